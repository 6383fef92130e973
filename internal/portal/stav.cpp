/*
 * Stores and reads the small state files of the profile folder and of a data folder given by the
 * caller. Profile files take their folder from CestaKTokenu, so they stay beside the token whether
 * the folder was set or is the per-user default. Writers create missing folders, write through a
 * sibling file and, for files with credentials, run a replaceable protection step; JSON readers
 * fall back to default values. One mutex guards the configured folder and the protection function,
 * but not the files themselves.
 */
#include "portal/stav.hpp"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "cesty/cesty.hpp"
#include "portal/pozvanky.hpp"
#include "zaklad/json.hpp"
#include "zaklad/log.hpp"
#include "zaklad/soubor.hpp"

namespace portal {

namespace {

// Guards slozkaTokenu and omezeni, which hand out references; take it before touching either. It
// is not recursive.
std::mutex zamek;
// A static inside the function is built at first use, so it is ready even for a call made during
// static initialisation.
std::string& slozkaTokenu() {
  static std::string s;
  return s;
}
std::function<zaklad::Vysledek<void>(const std::string&)>& omezeni() {
  static std::function<zaklad::Vysledek<void>(const std::string&)> o = &omezPristupLinux;
  return o;
}

// The function is copied under the lock and called after its release, so a protection function may
// itself call something that takes zamek without a deadlock.
zaklad::Vysledek<void> omezPristup(const std::string& cesta) {
  std::function<zaklad::Vysledek<void>(const std::string&)> o;
  {
    std::lock_guard l(zamek);
    o = omezeni();
  }
  return o ? o(cesta) : zaklad::ok();
}

// An empty folder adds no slash, so the result stays relative instead of pointing at the root.
std::string spoj(std::string_view slozka, std::string_view soubor) {
  std::string r(slozka);
  if (!r.empty() && r.back() != '/') r.push_back('/');
  return r + std::string(soubor);
}

// "/a/token" gives "/a", "/token" gives "/" and a bare "token" gives ".".
std::string slozkaSouboru(const std::string& cesta) {
  const auto lomitko = cesta.rfind('/');
  return lomitko == std::string::npos ? "." : cesta.substr(0, lomitko == 0 ? 1 : lomitko);
}

// Creates the folder and its missing parents; new ones get `mod`.
zaklad::Vysledek<void> vytvorSlozku(const std::string& slozka, mode_t mod) {
  // Starting at 1 skips the empty prefix before a leading slash. For "/a/b" the prefixes tried are
  // "/a" at i = 2 and "/a/b" at i = 4.
  for (std::size_t i = 1; i <= slozka.size(); ++i) {
    if (i < slozka.size() && slozka[i] != '/') continue;
    const std::string cast = slozka.substr(0, i);
    // Folders that already exist are accepted and keep their mode.
    if (::mkdir(cast.c_str(), mod) != 0 && errno != EEXIST) {
      return zaklad::selhani(zaklad::chybaSystemu("nejde vytvořit složku " + cast, errno));
    }
  }
  // EEXIST is also what mkdir gives when a plain file has the name, so the final path is checked
  // to be a folder. stat follows links, so a link to a folder passes.
  struct stat s {};
  if (::stat(slozka.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) {
    return zaklad::selhani(zaklad::chybaf("{} není složka", slozka));
  }
  return zaklad::ok();
}

// A JSON state file through a ".novy" sibling: written, protected, then moved over the target.
zaklad::Vysledek<void> zapisJson(const std::string& cesta, const zaklad::Json& j, mode_t mod) {
  const std::string novy = cesta + ".novy";
  ::unlink(novy.c_str());  // an earlier sibling may carry other permissions
  if (auto r = zaklad::zapisNaMiste(novy, zaklad::jsonText(j, 2), mod); !r) return r;
  // Protecting before the rename means a failure leaves the previous target untouched; the new
  // content then stays in the ".novy" file until the next write removes it.
  if (auto r = omezPristup(novy); !r) return r;
  if (::rename(novy.c_str(), cesta.c_str()) != 0) {
    return zaklad::selhani(zaklad::chybaSystemu("nejde přejmenovat na " + cesta, errno));
  }
  return zaklad::ok();
}

// A file written whole (sibling, sync, rename) into a folder that is created when missing: a cut
// write never leaves half a token or account behind.
zaklad::Vysledek<void> zapisDoSlozky(const std::string& cesta, std::string_view data) {
  // New folders are open to this user only. An already existing folder is not tightened.
  if (auto r = vytvorSlozku(slozkaSouboru(cesta), 0700); !r) return r;
  return zaklad::zapisAtomicky(cesta, data, 0600);
}

// False covers a file that cannot be read as well as one that does not decode, so callers cannot
// tell the two apart.
template <class T>
bool nactiJson(const std::string& cesta, T& cil) {
  auto obsah = zaklad::prectiSoubor(cesta, 1 << 20);
  return obsah && zaklad::dekodujJson(*obsah, cil);
}

// Deletes a file; one that is not there counts as deleted.
zaklad::Vysledek<void> smaz(const std::string& cesta) {
  if (::unlink(cesta.c_str()) != 0 && errno != ENOENT) {
    return zaklad::selhani(zaklad::chybaSystemu("nejde smazat " + cesta, errno));
  }
  return zaklad::ok();
}

zaklad::Vysledek<std::string> vProfilu(std::string_view soubor) {
  auto t = CestaKTokenu();
  if (!t) return t;
  return spoj(slozkaSouboru(*t), soubor);
}

}  // namespace

zaklad::Vysledek<void> omezPristupLinux(const std::string& cesta) {
  // O_NOFOLLOW makes a symbolic link fail at the open. The checks and the mode change then use the
  // descriptor, so they concern the same file even if the path is replaced meanwhile.
  const int fd = ::open(cesta.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return zaklad::selhani(zaklad::chybaSystemu("nešlo nastavit práva souboru " + cesta, errno));
  struct stat s {};
  zaklad::Vysledek<void> r = zaklad::ok();
  // The owner is checked before the mode, so a file of another user is an error even at 0600. A
  // mode such as 0664 becomes 0600, and a correct one is left alone.
  if (::fstat(fd, &s) != 0) {
    r = zaklad::selhani(zaklad::chybaSystemu("nešlo nastavit práva souboru " + cesta, errno));
  } else if (s.st_uid != ::geteuid()) {
    r = zaklad::selhani(zaklad::chybaf("soubor {} patří jinému uživateli", cesta));
  } else if ((s.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0) {
    r = zaklad::selhani(zaklad::chybaSystemu("nešlo nastavit práva souboru " + cesta, errno));
  }
  ::close(fd);
  return r;
}

void NastavOmezeniPristupu(std::function<zaklad::Vysledek<void>(const std::string&)> omez) {
  std::lock_guard l(zamek);
  omezeni() = std::move(omez);
}

void NastavSlozkuTokenu(std::string slozka) {
  // An empty value leaves an earlier setting in place; it does not reset it to the default.
  if (slozka.empty()) return;
  std::lock_guard l(zamek);
  slozkaTokenu() = std::move(slozka);
}

zaklad::Vysledek<std::string> CestaKTokenu() {
  std::string slozka;
  {
    std::lock_guard l(zamek);
    slozka = slozkaTokenu();
  }
  // The per-user folder is looked up on each call and not stored, after the lock has been
  // released.
  if (slozka.empty()) {
    auto d = cesty::DataUzivatele();
    if (!d) return d;
    slozka = *d;
  }
  return spoj(slozka, "token");
}

zaklad::Vysledek<void> UlozToken(std::string_view token) {
  auto cesta = CestaKTokenu();
  if (!cesta) return zaklad::selhani(cesta.error());
  if (auto r = zapisDoSlozky(*cesta, token); !r) return r;
  // The new token is already in place when this step fails, so an error here does not mean that
  // the old one was kept.
  return omezPristup(*cesta);
}

std::string NactiToken() {
  auto cesta = CestaKTokenu();
  if (!cesta) return "";
  auto t = zaklad::prectiSoubor(*cesta, 1 << 20);
  return t ? *t : "";
}

std::string OdlozNepouzitelnyToken() {
  auto cesta = CestaKTokenu();
  if (!cesta) return "";
  auto t = zaklad::prectiSoubor(*cesta, 1 << 20, false);
  std::string proc;
  if (!t) {
    const auto* c = zaklad::jako<zaklad::CisloChyby>(t.error());
    // A missing file is the normal signed-out state, so nothing is moved or logged.
    if (c && c->cislo == ENOENT) return "";
    proc = t.error().text();
  } else if (t->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    // The search set is given with its length 3 because its last character is a zero byte, which
    // would otherwise end the literal. A token stored as "abc\n" ends up here, although NactiToken
    // returns it unchanged.
    proc = "obsahuje řídicí znaky";  // no request could carry it in its header
  } else if (t->size() > MaxDelkaTokenu) {
    // Exactly MaxDelkaTokenu bytes still pass; one more is too long.
    proc = fmt::format("je delší než {} B", MaxDelkaTokenu);
  } else {
    return "";
  }
  auto kam = zaklad::odlozStranou(*cesta);
  if (!kam) {
    zaklad::loguj("⚠ přihlášení: uložený token se nedá použít ({}) ani odložit: {}", proc, kam.error().text());
    return "";
  }
  zaklad::loguj("⚠ přihlášení: uložený token se nedá použít ({}); je odložen jako {}", proc, *kam);
  return *kam;
}

zaklad::Vysledek<void> ZapomenToken() {
  auto token = CestaKTokenu();
  if (!token) return zaklad::selhani(token.error());
  zaklad::Vysledek<void> r = smaz(*token);
  // The account cache is deleted even when the token could not be, and its own error is reported
  // only if the token went well, so the first failure is the one kept.
  if (auto ucet = vProfilu("ucet.json")) {
    auto u = smaz(*ucet);
    if (r && !u) r = u;
  }
  if (!r) return zaklad::selhani(zaklad::obalf(r.error(), "odhlášení se nepodařilo: {}", r.error().text()));
  return r;
}

void UlozUcet(std::string_view jmeno, std::string_view email, bool admin, std::string_view firma,
              std::optional<bool> smiPozvat) {
  auto cesta = vProfilu("ucet.json");
  if (!cesta) return;
  const UlozenyUcet u{std::string(jmeno), std::string(email), admin, std::string(firma), smiPozvat};
  // Protection runs only on a file that was written, and its result is dropped because this cache
  // may be lost without harm to the sign-in.
  if (zapisDoSlozky(*cesta, zaklad::zakodujJson(u))) (void)omezPristup(*cesta);
}

NactenyUcet NactiUcet() {
  NactenyUcet n;
  auto cesta = vProfilu("ucet.json");
  if (!cesta) return n;
  const bool precteno = nactiJson(*cesta, n.Ucet);
  // Ucet is returned even when Platny is false, for example a stored name without a token, so
  // callers have to look at Platny first.
  n.Platny = precteno && !n.Ucet.Jmeno.empty() && !NactiToken().empty();
  return n;
}

zaklad::Vysledek<std::string> CestaKPozvance() { return vProfilu("pozvanka"); }

void ZapamatujPozvanku(std::string_view kod) {
  const std::string cisty = UklidKodPozvanky(kod);
  // Input such as " -- " cleans to nothing; returning here keeps a code remembered earlier.
  if (cisty.empty()) return;
  if (auto cesta = CestaKPozvance()) (void)zapisDoSlozky(*cesta, cisty);
}

void ZapomenPozvanku() {
  if (auto cesta = CestaKPozvance()) ::unlink(cesta->c_str());
}

std::string CestaKTotoznosti(std::string_view slozka) { return spoj(slozka, "stroj.json"); }

zaklad::Vysledek<void> UlozTotoznost(std::string_view slozka, std::string_view uid, std::string_view nazev,
                                     std::string_view klic) {
  // zapisJson does not create folders, so this has to come first.
  if (auto r = vytvorSlozku(std::string(slozka), 0700); !r) return r;
  const Totoznost t{std::string(uid), std::string(nazev), std::string(klic)};
  return zapisJson(CestaKTotoznosti(slozka), zaklad::Json(t), 0600);
}

Totoznost NactiTotoznost(std::string_view slozka) {
  Totoznost t;
  // Returning a fresh value instead of t keeps fields of a half-decoded file from reaching the
  // caller as part of an identity.
  if (!nactiJson(CestaKTotoznosti(slozka), t)) return {};
  return t;
}

zaklad::Vysledek<void> ZapomenTotoznost(std::string_view slozka) { return smaz(CestaKTotoznosti(slozka)); }

std::string CestaKNastaveni(std::string_view slozka) { return spoj(slozka, "nastaveni.json"); }

zaklad::Vysledek<void> UlozNastaveni(std::string_view slozka, const NastaveniStroje& n) {
  const std::string cesta = CestaKNastaveni(slozka);
  // Unlike the identity, the settings are replaced first and protected afterwards, so a protection
  // error is returned with the new settings already stored.
  if (auto r = zapisDoSlozky(cesta, zaklad::zakodujJson(n)); !r) return r;
  return omezPristup(cesta);  // it holds the relay password
}

zaklad::Vysledek<void> UlozNastaveni(std::string_view slozka, bool automaticky, bool viditelna, bool soubory,
                                     std::string_view turnUrl, std::string_view turnUzivatel,
                                     std::string_view turnHeslo) {
  // The values are positional and must follow the field order of NastaveniStroje; the three
  // neighbouring booleans would swap without a compile error.
  return UlozNastaveni(slozka, NastaveniStroje{automaticky, viditelna, soubory, std::string(turnUrl),
                                               std::string(turnUzivatel), std::string(turnHeslo)});
}

NastaveniStroje NactiNastaveni(std::string_view slozka) {
  NastaveniStroje n;
  if (!nactiJson(CestaKNastaveni(slozka), n)) return {};
  return n;
}

std::string CestaKPristupu(std::string_view slozka) { return spoj(slozka, "pristup.json"); }

zaklad::Vysledek<void> UlozVolbu(std::string_view slozka, const Volba& volba) {
  // No protection step follows here; the 0600 mode comes from zapisDoSlozky alone.
  return zapisDoSlozky(CestaKPristupu(slozka), zaklad::zakodujJson(volba, 2));
}

zaklad::Vysledek<void> UlozVolbu(std::string_view slozka, bool vyplnena, const Prava& prava) {
  return UlozVolbu(slozka, Volba{vyplnena, prava});
}

Volba NactiVolbu(std::string_view slozka) {
  Volba v;
  if (!nactiJson(CestaKPristupu(slozka), v)) return {};
  return v;
}

}  // namespace portal
