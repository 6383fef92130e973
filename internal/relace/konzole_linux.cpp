// The console from logind (sd-login), or from the service's environment where logind does not run.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "relace/relace.hpp"
#include "zaklad/soubor.hpp"

namespace relace {

namespace {

std::string promenna(const char* jmeno) {
  const char* v = std::getenv(jmeno);
  return v ? v : "";
}

// Takes over a text that sd-login allocated.
std::string vezmi(char* s) {
  std::string r = s ? s : "";
  std::free(s);
  return r;
}

// An X authority file is read by root on the user's behalf: only a regular file of that user (or
// of root, as display managers keep them) counts, never one that someone else may have placed.
bool duveryhodnaAutorita(const std::string& cesta, uid_t uzivatel) {
  struct stat st {};
  if (cesta.empty() || cesta[0] != '/' || ::lstat(cesta.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_uid == uzivatel || st.st_uid == 0) && (st.st_mode & S_IWOTH) == 0;
}

// The value of `jmeno` in a process's environment block.
std::string zProstredi(const std::string& blok, std::string_view jmeno) {
  std::size_t i = 0;
  while (i < blok.size()) {
    const std::size_t konec = blok.find('\0', i);
    const std::string_view z(blok.data() + i, (konec == std::string::npos ? blok.size() : konec) - i);
    if (z.size() > jmeno.size() && z.substr(0, jmeno.size()) == jmeno && z[jmeno.size()] == '=') {
      return std::string(z.substr(jmeno.size() + 1));
    }
    if (konec == std::string::npos) break;
    i = konec + 1;
  }
  return {};
}

// logind knows the display but not its authority: the session's own processes carry it in
// their environment. The user's ~/.Xauthority is the fallback.
std::string najdiXAutoritu(const std::string& id, const std::string& displej, uid_t uid, const std::string& domov) {
  if (DIR* d = ::opendir("/proc")) {
    std::string nalezena;
    while (dirent* e = ::readdir(d)) {
      char* konec = nullptr;
      const long pid = std::strtol(e->d_name, &konec, 10);
      if (pid <= 0 || *konec != '\0') continue;
      char* relace = nullptr;
      if (sd_pid_get_session(static_cast<pid_t>(pid), &relace) < 0) continue;
      if (vezmi(relace) != id) continue;
      auto blok = zaklad::prectiSoubor("/proc/" + std::string(e->d_name) + "/environ", 1u << 20);
      if (!blok) continue;
      const std::string a = zProstredi(*blok, "XAUTHORITY");
      const std::string dsp = zProstredi(*blok, "DISPLAY");
      if (!a.empty() && (dsp.empty() || dsp == displej) && duveryhodnaAutorita(a, uid)) {
        nalezena = a;
        break;
      }
    }
    ::closedir(d);
    if (!nalezena.empty()) return nalezena;
  }
  const std::string vychozi = domov + "/.Xauthority";
  return duveryhodnaAutorita(vychozi, uid) ? vychozi : "";
}

zaklad::Vysledek<Relace> zastupnaRelace(std::string_view id) {
  const std::string moje = promenna("VORLANEX_KONZOLE_RELACE");
  if (moje.empty() || moje != id) return zaklad::selhani(zaklad::chybaf("relace {} neexistuje", id));
  Relace r;
  r.Id = moje;
  r.Displej = promenna("VORLANEX_KONZOLE_DISPLEJ");
  r.Typ = promenna("VORLANEX_KONZOLE_TYP");
  if (const std::string jmeno = promenna("VORLANEX_KONZOLE_UZIVATEL"); !jmeno.empty()) {
    auto kdo = identitaUzivatele(jmeno);
    if (!kdo) return zaklad::selhani(kdo.error());
    r.Uid = kdo->Uid;
    r.Jmeno = kdo->Jmeno;
    r.Beh = promenna("VORLANEX_KONZOLE_BEH");
    if (r.Beh.empty()) r.Beh = "/run/user/" + std::to_string(kdo->Uid);
  }
  // Held to what logind's sessions are held to: root reads it on the console user's behalf (an
  // unusable one is left out, as there).
  if (const std::string a = promenna("VORLANEX_KONZOLE_XAUTORITA"); !a.empty()) {
    if (duveryhodnaAutorita(a, r.Uid.value_or(0))) r.XAutorita = a;
  }
  return r;
}

}  // namespace

const zaklad::Chyba ErrNeniPrihlaseny = zaklad::Chyba::pevna("v relaci není přihlášený uživatel");
const zaklad::Chyba ErrBezOpravneni =
    zaklad::Chyba::pevna("program pod jiným uživatelem smí spustit jen root (neběží to jako služba?)");

bool bezLogind() { return sd_booted() <= 0; }

zaklad::Vysledek<Relace> relaceId(std::string_view id) {
  if (bezLogind()) return zastupnaRelace(id);
  const std::string s(id);
  uid_t uid = 0;
  if (const int r = sd_session_get_uid(s.c_str(), &uid); r < 0) {
    return zaklad::selhani(zaklad::obal("relace " + s, zaklad::chybaCisla(-r)));
  }
  Relace rel;
  rel.Id = s;
  char* t = nullptr;
  if (sd_session_get_display(s.c_str(), &t) >= 0) rel.Displej = vezmi(t);
  t = nullptr;
  if (sd_session_get_type(s.c_str(), &t) >= 0) rel.Typ = vezmi(t);
  t = nullptr;
  // A greeter or lock screen runs under a system account: nobody is signed in there.
  const std::string trida = sd_session_get_class(s.c_str(), &t) >= 0 ? vezmi(t) : "";
  auto kdo = identitaUzivatele(uid);
  if (!kdo) return zaklad::selhani(kdo.error());
  if (trida == "user") {
    rel.Uid = uid;
    rel.Jmeno = kdo->Jmeno;
    rel.Beh = "/run/user/" + std::to_string(uid);
  }
  if (!rel.Displej.empty()) rel.XAutorita = najdiXAutoritu(s, rel.Displej, uid, kdo->Domov);
  return rel;
}

zaklad::Vysledek<std::optional<Relace>> konzole() {
  if (bezLogind()) {
    const std::string id = promenna("VORLANEX_KONZOLE_RELACE");
    if (id.empty()) return std::optional<Relace>();
    auto r = zastupnaRelace(id);
    if (!r) return zaklad::selhani(r.error());
    return std::optional<Relace>(std::move(*r));
  }
  char* relace = nullptr;
  const int r = sd_seat_get_active("seat0", &relace, nullptr);
  const std::string id = vezmi(relace);
  if (r == -ENODATA || r == -ENXIO || r == -ENOENT || (r >= 0 && id.empty())) return std::optional<Relace>();
  if (r < 0) return zaklad::selhani(zaklad::obal("aktivní relaci konzole nejde zjistit", zaklad::chybaCisla(-r)));
  auto rel = relaceId(id);
  if (!rel) return zaklad::selhani(rel.error());
  return std::optional<Relace>(std::move(*rel));
}

bool maMistniRelaci(uid_t uid) {
  if (bezLogind()) {
    auto k = konzole();
    return k && *k && (*k)->Uid && *(*k)->Uid == uid;
  }
  return sd_uid_get_seats(uid, 0, nullptr) > 0;
}

}  // namespace relace
