// Uninstallation: the service, the firewall rules, the traces, an old per-user installation, and
// finally the program and machine data folders. A running program's file may be deleted on this
// platform, so the folders go at once, not by a loop that outlives the process.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>
#include <filesystem>

#include <fmt/format.h>

#include "cesty/cesty.hpp"
#include "instalace/brana.hpp"
#include "instalace/instalace.hpp"
#include "instalace/stopy.hpp"
#include "sluzba/sluzba.hpp"
#include "zaklad/log.hpp"
#include "zaklad/soubor.hpp"

namespace instalace {

namespace fs = std::filesystem;

namespace {

Misto misto() { return Misto{sluzba::prostredi().koren, ""}; }

// The home of the user who asked for the removal. Elevated through pkexec or sudo, the environment
// is root's; the invoking uid is in PKEXEC_UID or SUDO_UID, and the home comes from the password
// database, never from the environment. Empty when no such user is known.
std::string domovVolajiciho() {
  if (::geteuid() != 0) return {};
  for (const char* promenna : {"PKEXEC_UID", "SUDO_UID"}) {
    const char* h = std::getenv(promenna);
    if (!h || *h < '0' || *h > '9') continue;
    char* konec = nullptr;
    errno = 0;
    const unsigned long long uid = std::strtoull(h, &konec, 10);
    if (errno != 0 || *konec != '\0' || uid >= static_cast<uid_t>(-1)) continue;
    passwd pw{};
    passwd* nalezen = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &nalezen) == 0 && nalezen && pw.pw_dir &&
        pw.pw_dir[0] == '/') {
      return pw.pw_dir;
    }
  }
  return {};
}

void smazSlozku(const std::string& slozka) {
  std::error_code e;
  fs::remove_all(slozka, e);
  if (e) zaklad::loguj("⚠ odinstalace: {} zůstala: {}", slozka, e.message());
}

// The former per-user install folder is where the user's recordings wait now: the old install goes,
// they stay.
void smazStarouSlozkuProgramu(const std::string& slozka) {
  std::error_code e;
  const auto zaznamy = cesty::ZaznamyUzivatele();
  if (!zaznamy || !fs::is_directory(fs::symlink_status(slozka, e))) return smazSlozku(slozka);
  const auto ponechat = fs::path(*zaznamy).lexically_normal();
  for (fs::directory_iterator it(slozka, e), konec; !e && it != konec; it.increment(e)) {
    if (it->path().lexically_normal() != ponechat) smazSlozku(it->path().string());
  }
  fs::remove(slozka, e);  // only when nothing stayed
}

}  // namespace

zaklad::Vysledek<void> Odinstaluj(std::stop_token zastaveni) {
  if (!sluzba::JsmeSpravce()) {
    auto ja = sluzba::VlastniCesta();
    if (!ja)
      return zaklad::selhani(
          zaklad::obalf(ja.error(), "nezjistil jsem, odkud běžím (/proc/self/exe): {}", ja.error().text()));
    auto kod = sluzba::SpustPodSpravcem(*ja, {"-odinstalovat"}, zastaveni);
    if (!kod) return zaklad::selhani(kod.error());
    if (*kod != 0) return zaklad::selhani(zaklad::chybaf("odinstalace pod správcem skončila s kódem {}", *kod));
    return zaklad::ok();
  }
  auto c = cil();
  if (!c) return zaklad::selhani(c.error());
  const std::string program = sluzba::vSystemu(*c);
  if (auto r = sluzba::Zrus(); !r) return r;
  SmazPravidlaBrany(program);  // the rules an earlier installation wrote
  const Misto m = misto();
  smazZastupce(m, Slozka::Programy);
  smazZastupce(m, Slozka::Plocha);
  smazIkony(m);
  (void)nastavSpousteniVsem(m, program, false);
  smazSpousteniUzivatele(m);
  // The invoking user's own start at logon would start a program that is gone.
  if (Misto volajici{m.koren, domovVolajiciho()}; !volajici.domov.empty()) smazSpousteniUzivatele(volajici);
  if (auto r = smazOdkazZKorene(m, KorenOdkazu::VsemUzivatelum); !r) return r;
  const std::string seznam = cestaSeznamuProgramu(m);
  if (::unlink(seznam.c_str()) != 0 && errno != ENOENT) {
    const auto e = zaklad::chybaCisla(errno);
    return zaklad::selhani(zaklad::obalf(e, "nešlo smazat záznam v seznamu programů {}: {}", seznam, e.text()));
  }
  (void)UklidStarouInstalaciUzivatele();
  smazSlozku(fs::path(*c).parent_path().string());
  smazSlozku(sluzba::DataSluzby());
  return zaklad::ok();
}

bool UklidStarouInstalaciUzivatele() {
  const Misto m = misto();
  bool spoustel = SpoustiUzivatel(m);
  if (auto z = cestaZastupce(m, Slozka::PoSpusteniUzivatele)) {
    for (const auto& cesta : *z) {
      std::error_code e;
      spoustel = spoustel || fs::exists(fs::symlink_status(cesta, e));
    }
  }
  for (Slozka s : {Slozka::ProgramyUzivatele, Slozka::PlochaUzivatele, Slozka::PoSpusteniUzivatele}) smazZastupce(m, s);
  (void)smazOdkazZKorene(m, KorenOdkazu::Uzivateli);
  if (auto stara = cesty::StaraSlozkaProgramuUzivatele()) {
    std::error_code e;
    if (fs::exists(fs::symlink_status(*stara, e))) smazStarouSlozkuProgramu(*stara);
  }
  return spoustel;
}

std::vector<zaklad::Chyba> DoplnProVsechny(const std::string& program) {
  std::vector<zaklad::Chyba> chyby;
  const Misto m = misto();
  std::error_code e;
  if (!fs::exists(cestaSeznamuProgramu(m), e)) {
    if (auto r = zapisDoSeznamuProgramu(m, program); !r) chyby.push_back(r.error());
    if (auto r = zastupceVe(m, Slozka::Programy, program, "nabídka aplikací"); !r) chyby.push_back(r.error());
  }
  // An installation from before the icon: the icon, and the menu's shortcut that names it.
  if (!fs::exists(cestyIkon(m).front(), e)) {
    if (auto r = zapisIkony(m); !r) chyby.push_back(r.error());
    auto menu = cestaZastupce(m, Slozka::Programy);
    if (menu && fs::exists(menu->front(), e)) {
      if (auto r = zastupceVe(m, Slozka::Programy, program, "nabídka aplikací"); !r) chyby.push_back(r.error());
    }
  }
  auto odkaz = cestaOdkazu(m, KorenOdkazu::VsemUzivatelum);
  if (!odkaz || !fs::exists(*odkaz, e)) {
    if (auto r = zapisOdkazDoKorene(m, KorenOdkazu::VsemUzivatelum, program); !r) chyby.push_back(r.error());
  }
  return chyby;
}

}  // namespace instalace
