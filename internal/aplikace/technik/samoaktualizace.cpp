// The self-update: download, signature, test run, a build later than ours, then either our own
// program file replaced and started again, or (the installed copy, whose file the service shares)
// the build handed over to the service, which swaps it, and a restart once the service runs the new
// version.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>

#include <fmt/format.h>

#include "aktualizace/aktualizace.hpp"
#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/sluzba.hpp"
#include "aplikace/spolecne/usazeni.hpp"
#include "aplikace/technik/aktualizace.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/technik.hpp"
#include "cesty/cesty.hpp"
#include "portal/stav.hpp"
#include "sprava/sprava.hpp"
#include "verze/verze.hpp"
#include "zaklad/log.hpp"
#include "zaklad/proces.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace aplikace {

namespace {

// The file name of a download and the suffix of the replaced program kept beside it.
constexpr std::string_view JmenoStazeneho = "vorlanex-nova";
constexpr std::string_view PriponaZalohy = "~predchozi";

zaklad::Vysledek<std::string> vlastniCesta(const Aplikace& a) {
  if (!a.ja.empty()) return a.ja;
  auto p = zaklad::vlastniProgram();
  if (!p) return zaklad::selhani(zaklad::obalf(p.error(), "nelze zjistit vlastní cestu: {}", p.error().text()));
  return p;
}

// "https://portal:8443" of an address, lower case; empty when it has none.
std::string puvod(std::string_view adresa) {
  const auto d = adresa.find("://");
  if (d == std::string_view::npos) return {};
  const auto konec = adresa.find_first_of("/?#", d + 3);
  std::string p(adresa.substr(0, konec));
  for (auto& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return p;
}

// The login token goes only to the portal that issued it: a build address elsewhere is fetched
// without it.
std::map<std::string, std::string> hlavickyStazeni(const Aplikace& a, const std::string& adresa) {
  const auto token = portal::NactiToken();
  const auto p = puvod(adresa);
  if (token.empty() || p.empty() || p != puvod(a.portalAdresa)) return {};
  return {{"Authorization", "Bearer " + token}};
}

// The file's mode bits, 0755 when they cannot be read.
mode_t pravaSouboru(const std::string& cesta) {
  struct stat st {};
  if (::stat(cesta.c_str(), &st) != 0) return 0755;
  return st.st_mode & 0777;
}

// The download folder, open and locked: one self-update at a time for the user (instances of other
// profiles share the folder), and a start clears only what no running update holds. -1 when the
// folder is not there, not only ours, or held.
int zamkniSlozku(const std::string& slozka) {
  const int fd = ::open(slozka.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct Zamek {
  int fd = -1;
  ~Zamek() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void uklidStazeni() {
  const auto slozka = cesty::AktualizaceUzivatele();
  if (!slozka) return;
  const Zamek z{zamkniSlozku(*slozka)};
  if (z.fd < 0) return;
  const std::string jmeno(JmenoStazeneho);
  for (const std::string& soubor : {jmeno, aktualizace::cestaPodpisu(jmeno)}) {
    struct stat st {};
    if (::fstatat(z.fd, soubor.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (::unlinkat(z.fd, soubor.c_str(), 0) == 0) {
      zaklad::loguj("verze: smazáno, co zbylo z minulé aktualizace: {} ({} B)", soubor, st.st_size);
    }
  }
}

zaklad::Vysledek<std::string> cilStazeni() {
  // A folder of the user's own cache, never the shared temporary folder, where another user could
  // take the name first and block every update.
  auto cesta = cesty::AktualizaceUzivatele();
  if (!cesta) return zaklad::selhani(zaklad::obalf(cesta.error(), "složka pro stažení není: {}", cesta.error().text()));
  const std::filesystem::path slozka(*cesta);
  std::error_code e;
  std::filesystem::create_directories(slozka.parent_path(), e);
  if (::mkdir(slozka.c_str(), 0700) != 0 && errno != EEXIST) {
    const auto c = zaklad::chybaSystemu(slozka.string(), errno);
    return zaklad::selhani(zaklad::obalf(c, "složka pro stažení {} nejde založit: {}", slozka.string(), c.text()));
  }
  struct stat st {};
  if (::lstat(slozka.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 0077) != 0) {
    return zaklad::selhani(fmt::format("složka pro stažení {} nepatří jen nám — smažte ji", slozka.string()));
  }
  return (slozka / JmenoStazeneho).string();
}

namespace {

// Starts the build in place; a session that runs keeps it waiting, remembered, for the next try,
// and an application that is ending leaves it for its next start.
zaklad::Vysledek<void> spustUsazenou(Aplikace& a, const std::string& ja, std::string_view selhani) {
  auto r = predejBeh(ja, {});
  if (r) return r;
  if (zaklad::je(r.error(), ChybaAplikaceKonci)) {
    zaklad::loguj("verze: aplikace končí, nová verze v {} poběží od příštího spuštění", ja);
    return r;
  }
  if (zaklad::je(r.error(), ChybaBeziRelace)) {
    a.technik->nabidka.cekaRestart();
    return r;
  }
  return zaklad::selhani(zaklad::obalf(r.error(), "{}: {}", selhani, r.error().text()));
}

}  // namespace

zaklad::Vysledek<void> aktualizujSe(Aplikace& a, const portal::Sestaveni& s) {
  auto ja = vlastniCesta(a);
  if (!ja) return zaklad::selhani(ja.error());
  if (a.technik->nabidka.cekaNaRestart()) {
    zaklad::loguj("verze: nová verze je už na místě, jen spouštím znovu");
    return spustUsazenou(a, *ja, fmt::format("nová verze je na místě v {}, ale nespustila se", *ja));
  }
  zaklad::loguj("verze: stahuji {}", zaklad::uvozovky(s.Soubor));
  auto cil = cilStazeni();
  if (!cil) return zaklad::selhani(cil.error());
  // Held for the whole update, the service's swap included.
  const Zamek zamek{zamkniSlozku(std::filesystem::path(*cil).parent_path())};
  if (zamek.fd < 0) return zaklad::selhani("aktualizaci právě stahuje jiná spuštěná aplikace — zkuste to později");
  if (auto r = aktualizace::Stahni(s.Soubor, s.Soucet, *cil, hlavickyStazeni(a, s.Soubor),
                                   {.zastaveni = a.konec.get_token()});
      !r) {
    return r;
  }
  // Nothing of the file runs before its signature passed.
  if (auto p = aktualizace::OverPodpis(*cil); !p) {
    aktualizace::SmazSestaveni(*cil);
    return zaklad::selhani(p.error());
  }
  ::chmod(cil->c_str(), 0700);
  auto verzeSouboru = aktualizace::Vyzkousej(*cil);
  if (!verzeSouboru) {
    aktualizace::SmazSestaveni(*cil);
    return zaklad::selhani(verzeSouboru.error());
  }
  zaklad::loguj("verze: stažené sestavení se hlásí jako {}", zaklad::uvozovky(*verzeSouboru));
  // The portal's record is not enough: the build's own fields must be later than ours.
  if (auto pole = aktualizace::NovejsiNezBezici(*cil, *verzeSouboru); !pole) {
    aktualizace::SmazSestaveni(*cil);
    return zaklad::selhani(pole.error());
  }
  if (nainstalovano()) return aktualizujPresSluzbu(a, *cil, *verzeSouboru);

  // The old program stays as a second name of the same file, and the new one takes its path in
  // one rename: at no moment is there no program at the path.
  const std::string zaloha = *ja + std::string(PriponaZalohy);
  if (::unlink(zaloha.c_str()) != 0 && errno != ENOENT) {
    zaklad::loguj("verze: starou zálohu {} nešlo smazat — {}", zaloha, zaklad::chybaSystemu(zaloha, errno));
  }
  if (::link(ja->c_str(), zaloha.c_str()) != 0 && errno != ENOENT) {
    const auto c = zaklad::chybaSystemu(zaloha, errno);
    aktualizace::SmazSestaveni(*cil);
    return zaklad::selhani(zaklad::obalf(c, "dosavadní program nešel odložit: {}", c.text()));
  }
  ::chmod(cil->c_str(), pravaSouboru(*ja));
  if (::rename(cil->c_str(), ja->c_str()) != 0) {
    const auto c = zaklad::chybaSystemu(*ja, errno);
    ::unlink(zaloha.c_str());
    aktualizace::SmazSestaveni(*cil);
    return zaklad::selhani(zaklad::obalf(c, "novou verzi nešlo usadit, vrácena předchozí: {}", c.text()));
  }
  ::unlink(aktualizace::cestaPodpisu(*cil).c_str());
  zaklad::loguj("verze: usazeno do {}, spouštím znovu", *ja);
  return spustUsazenou(a, *ja, fmt::format("nová verze je usazená v {}, ale nespustila se", *ja));
}

zaklad::Vysledek<void> aktualizujPresSluzbu(Aplikace& a, const std::string& soubor, const std::string& verzeSouboru) {
  auto ja = vlastniCesta(a);
  if (!ja) return zaklad::selhani(ja.error());
  zaklad::loguj("verze: předávám {} službě k výměně", soubor);
  // Compared by the fields, never by the text: the service's local time may be another zone's.
  auto pole = aktualizace::ZjistiSestaveni(soubor);
  const HlaseneSestaveni ocekavana{verzeSouboru, pole ? *pole : verze::ZPopisu(verzeSouboru)};
  const PredaniSluzbe p{
      .predej = [&soubor]() -> zaklad::Vysledek<void> {
        auto r = sprava::Aktualizuj(soubor);
        if (!r) return zaklad::selhani(prekladChybySluzby(r.error()));
        return r;
      },
      .verzeSluzby = []() -> zaklad::Vysledek<HlaseneSestaveni> {
        auto s = sprava::NactiStav();
        if (!s) return zaklad::selhani(s.error());
        return HlaseneSestaveni{s->Verze, sprava::SestaveniSluzby(*s)};
      },
      .spi = [&a](zaklad::Trvani d) { return a.hodiny->spi(d, a.konec.get_token()); },
      .ted = [&a] { return a.hodiny->ted(); },
      .zapis = [](const std::string& radek) { zaklad::loguj("{}", radek); },
  };
  if (auto r = p.proved(ocekavana); !r) return r;
  aktualizace::SmazSestaveni(soubor);  // the service runs its own copy now
  zaklad::loguj("verze: služba běží na {}, spouštím aplikaci znovu", verzeSouboru);
  return spustUsazenou(a, *ja, "nová verze je na místě, ale aplikace se nespustila");
}

namespace {
const zaklad::Chyba ChybaKonci = zaklad::Chyba::pevna("aplikace končí, aktualizace se přerušila");
}  // namespace

zaklad::Vysledek<void> PredaniSluzbe::proved(const HlaseneSestaveni& ocekavana) const {
  auto r = predej();
  if (r) return cekejNaVerzi(ocekavana);
  zapis(fmt::format("verze: služba novou verzi zatím nepřevzala ({}) — do {} sleduji, jestli se to nevyřeší",
                    r.error().text(), zaklad::trvani(LhutaPredani)));
  const auto konec = ted() + LhutaPredani;
  auto posledni = ted();
  int predani = 1;
  zaklad::Chyba chyba = r.error();
  for (;;) {
    if (ted() >= konec) return zaklad::selhani(zaklad::obalf(chyba, "služba novou verzi nepřevzala: {}", chyba.text()));
    if (!spi(KrokDotazuSluzby)) return zaklad::selhani(ChybaKonci);
    auto v = verzeSluzby();
    if (!v) continue;  // no new hand-over while the service does not answer
    if (verze::StejneSestaveni(v->pole, ocekavana.pole)) {
      zapis(fmt::format("verze: služba mezitím naběhla na {} sama", v->popis));
      return zaklad::ok();
    }
    if (predani >= NejvicPredani || ted() - posledni < OdstupPredani) continue;
    ++predani;
    zapis(fmt::format("verze: služba běží na {}, předávám znovu ({}. pokus)", v->popis, predani));
    const auto zacatek = ted();
    auto p = predej();
    if (p) return cekejNaVerzi(ocekavana);
    zapis(fmt::format("verze: ani {}. předání se nepovedlo — {}", predani, p.error().text()));
    chyba = p.error();
    posledni = zacatek;
  }
}

zaklad::Vysledek<void> PredaniSluzbe::cekejNaVerzi(const HlaseneSestaveni& ocekavana) const {
  const auto konec = ted() + LhutaNoveVerzeSluzby;
  while (ted() < konec) {
    if (!spi(KrokDotazuSluzby)) return zaklad::selhani(ChybaKonci);
    // A failed question: the watcher is restarting the service.
    if (auto v = verzeSluzby(); v && verze::StejneSestaveni(v->pole, ocekavana.pole)) return zaklad::ok();
  }
  return zaklad::selhani(
      fmt::format("služba se do tří minut neozvala verzí {} — výměna se možná vrátila, podívejte se do logu služby",
                  ocekavana.popis));
}

}  // namespace aplikace
