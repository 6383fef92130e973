#include "sluzba/sluzba.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "zaklad/proces.hpp"
#include "aktualizace/aktualizace.hpp"
#include "aktualizace/vymena.hpp"
#include "cesty/cesty.hpp"
#include "dostupnost/dostupnost.hpp"
#include "prikazy/sluzba/sas.hpp"
#include "zaklad/log.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

extern char** environ;

namespace sluzba {

namespace fs = std::filesystem;

const zaklad::Chyba ChybaOdmitnuto =
    zaklad::Chyba::pevna("potvrzení správce nebylo uděleno — bez něj službu zapnout nejde");

namespace {

std::mutex prostrediZamek;
Prostredi prostredi_;

// The output of a command that failed, carried by its error.
struct VystupPrikazu {
  std::string text;
};

bool existuje(const std::string& cesta) {
  std::error_code e;
  return fs::exists(fs::symlink_status(cesta, e));
}

// Whether the service manager knows the unit still: its file is in place.
bool jednotkaExistuje() { return existuje(SouborJednotky()); }

zaklad::Chyba selhaniKroku(std::string_view krok, const zaklad::Chyba& c) {
  return zaklad::obalf(c, "{} selhalo: {} — {}", krok, c.text(), vystupChyby(c));
}

// A path or address for ExecStart: in double quotes, with systemd's escapes for \ and " and its
// specifiers (%) and variables ($) taken literally.
std::string uvozProSystemd(std::string_view s) {
  std::string v = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') v += '\\';
    if (c == '%' || c == '$') v += c;
    v += c;
  }
  return v + "\"";
}

// A variable for Environment=: the assignment in double quotes, \ and " escaped, specifiers (%)
// taken literally (systemd expands no variables there).
std::string promennaProSystemd(std::string_view jmeno, std::string_view hodnota) {
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "…" + std::string&&.
  std::string v = "\"";
  v += jmeno;
  v += '=';
  for (char c : hodnota) {
    if (c == '\\' || c == '"') v += '\\';
    if (c == '%') v += c;
    v += c;
  }
  return v + "\"";
}

bool maRidici(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

void nastavProstredi(Prostredi p) {
  std::lock_guard l(prostrediZamek);
  prostredi_ = std::move(p);
}

Prostredi prostredi() {
  std::lock_guard l(prostrediZamek);
  return prostredi_;
}

std::string podKorenem(std::string_view cesta) {
  const std::string koren = prostredi().koren;
  if (koren.empty() || koren == "/") return std::string(cesta);
  return (fs::path(koren) / fs::path(cesta).relative_path()).string();
}

std::string vSystemu(std::string_view cesta) {
  const std::string koren = prostredi().koren;
  if (koren.empty() || koren == "/") return std::string(cesta);
  const fs::path k = fs::path(koren).lexically_normal();
  const fs::path vztah = fs::path(cesta).lexically_normal().lexically_relative(k);
  if (vztah.empty() || *vztah.begin() == "..") return std::string(cesta);
  return (fs::path("/") / vztah).string();
}

std::string SouborJednotky() { return podKorenem(fmt::format("/etc/systemd/system/{}.service", Jmeno)); }
std::string SlozkaProgramu() { return podKorenem(*cesty::SlozkaProgramu()); }
std::string Program() { return podKorenem(*cesty::Program()); }
std::string DataSluzby() { return podKorenem(cesty::DataSluzby()); }

zaklad::Vysledek<std::string> VlastniCesta() {
  if (auto p = prostredi().program; !p.empty()) return p;
  return zaklad::vlastniProgram();
}

bool stejnaCesta(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

std::string textVyprseni(const VyprselPrikaz& v) {
  return fmt::format("{} se do {} nevrátil a byl ukončen", v.Program, zaklad::trvani(v.Lhuta));
}

zaklad::Vysledek<std::string> spustSLhutou(const std::vector<std::string>& argv) {
  const Lhuty l = prostredi().lhuty;
  auto b = zaklad::spustSLimitem(argv, l.prikaz, l.dobeh);
  if (!b) return zaklad::selhani(zaklad::obalf(b.error(), "nešlo spustit {}: {}", argv.at(0), b.error().text()));
  std::string vystup(zaklad::orizniMezery(b->vystup));
  if (b->vyprselo) {
    VyprselPrikaz v{fs::path(argv.at(0)).filename().string(), l.prikaz};
    return zaklad::selhani(zaklad::Chyba::sDetailem(textVyprseni(v), v));
  }
  if (auto c = zaklad::selhaniBehu(*b)) {
    return zaklad::selhani(
        zaklad::Chyba::sDetailem(fmt::format("{} {}", argv.at(0), c->text()), VystupPrikazu{vystup}));
  }
  return vystup;
}

zaklad::Vysledek<std::string> systemctl(const std::vector<std::string>& argumenty) {
  std::vector<std::string> argv{prostredi().systemctl};
  argv.insert(argv.end(), argumenty.begin(), argumenty.end());
  return spustSLhutou(argv);
}

std::string vystupChyby(const zaklad::Chyba& c) {
  const auto* v = zaklad::jako<VystupPrikazu>(c);
  return v ? v->text : "";
}

namespace {

// The unit's state as `is-active` says it ("active", "inactive", "deactivating", ...).
std::string stav() {
  auto r = systemctl({"is-active", Jmeno});
  return r ? *r : vystupChyby(r.error());
}

}  // namespace

bool Bezi() { return stav() == "active"; }

void pockejNaZastaveni() {
  const Lhuty l = prostredi().lhuty;
  const auto konec = std::chrono::steady_clock::now() + l.zastaveni;
  for (;;) {
    const std::string s = stav();
    if (s != "active" && s != "deactivating") return;
    if (std::chrono::steady_clock::now() >= konec) return;
    std::this_thread::sleep_for(l.dotaz);
  }
}

void ZastavAPockej() {
  (void)systemctl({"stop", Jmeno});
  pockejNaZastaveni();
}

zaklad::Vysledek<std::string> textJednotky(std::string_view program, std::string_view seznameni,
                                           std::string_view popis) {
  if (maRidici(program)) return zaklad::selhani("cesta k programu obsahuje řídicí znaky");
  if (maRidici(seznameni)) return zaklad::selhani("adresa seznamovací služby obsahuje řídicí znaky");
  const std::string adresa = seznameni.empty()
                                 ? std::string()
                                 : fmt::format("Environment={}\n", promennaProSystemd("VORLANEX_SLUZBA", seznameni));
  return fmt::format(R"(# Written by the installation of Vorlanex; removed by its uninstallation. The application checks
# that the socket's holder is this unit.
[Unit]
Description={} – {}
After=network-online.target systemd-logind.service
Wants=network-online.target
# The deployment's settings, each explained there.
Documentation=file:/etc/default/vorlanex
# Restarted after every failure, however many, but for a usage error (exit 2: a bad flag or
# address), which every restart would repeat.
StartLimitIntervalSec=0

[Service]
Type=notify
# Under systemd the service writes its lines to the journal and, stamped, into
# /var/lib/vorlanex/sluzba.log, cut to its last 4 MiB whenever it passes 8 MiB.
# The signalling address: VORLANEX_SLUZBA=https://host/seznameni in /etc/default/vorlanex, else
# the address the installation wrote into this unit when it did, else the build's own address.
{}EnvironmentFile=-/etc/default/vorlanex
ExecStart={} sluzba
# The socket's folder for the application: root's own, reachable by everyone; the service checks
# every caller itself.
RuntimeDirectory=vorlanex
RuntimeDirectoryMode=0755
# The data folder holds the machine key; only the service (and its transmitters, also root) reads it.
StateDirectory=vorlanex
StateDirectoryMode=0700
# A stop waits for the running sessions to report their end; the service extends this while it
# works on it and gives up by itself after 20 s.
TimeoutStopSec=25
KillMode=mixed
Restart=on-failure
RestartSec=10
RestartPreventExitStatus=2
# Confinement that leaves its work whole: it starts transmitters as root on the console's X display
# and the console user's sound server (sockets in /tmp/.X11-unix and /run/user, X authority and
# sound cookie in the user's home, /proc of the session's processes), lets the technician's file
# service save, rename and delete in any folder of the machine, rewrites /opt/vorlanex and its own
# unit on update, runs systemctl and nft, and wakes machines with broadcast datagrams. Left out, as
# they would break part of that: ProtectSystem and ProtectHome (the file service writes anywhere; the
# update writes /opt and /etc/systemd/system), PrivateTmp (the X sockets), ProtectProc (the session's
# X authority is read from its processes' environment), PrivateDevices and DeviceAllow (hardware
# video encoders under /dev/dri), ProtectHostname (a renamed machine would keep its old name here),
# MemoryDenyWriteExecute (video drivers may generate code), UMask (the placed program must stay
# readable for all), a capability bounding set and PrivateUsers/PrivateNetwork (root's own work: the
# user's identity for its children, nft, other users' sockets and files). The system calls that
# work never makes (setting the clock, CPU emulation, tracing, kernel modules, mounts, obsolete
# calls, raw port access, reboot and swap) fail with EPERM, for its children too.
NoNewPrivileges=yes
ProtectKernelTunables=yes
ProtectKernelModules=yes
ProtectKernelLogs=yes
ProtectControlGroups=yes
ProtectClock=yes
LockPersonality=yes
RestrictRealtime=yes
RestrictSUIDSGID=yes
RestrictNamespaces=yes
PrivateMounts=yes
RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK
SystemCallArchitectures=native
SystemCallFilter=~@clock @cpu-emulation @debug @module @mount @obsolete @raw-io @reboot @swap
SystemCallErrorNumber=EPERM

[Install]
WantedBy=multi-user.target
)",
                     Zobrazeni, popis, adresa, uvozProSystemd(program));
}

namespace {

zaklad::Chyba chybaPrav(std::string_view co, const zaklad::Chyba& c) {
  return zaklad::obalf(c, "na {} služby chybí práva správce ({}: Access denied)", co, c.text());
}

bool odepreno(const zaklad::Chyba& c) {
  const auto* e = zaklad::jako<zaklad::CisloChyby>(c);
  return (e && (e->cislo == EACCES || e->cislo == EPERM || e->cislo == EROFS)) ||
         vystupChyby(c).find("Access denied") != std::string::npos;
}

// The unit switched off and its file deleted; an error only when the file stays.
zaklad::Vysledek<void> smazJednotku() {
  auto vypnuti = systemctl({"disable", Jmeno});
  const std::string soubor = SouborJednotky();
  if (::unlink(soubor.c_str()) != 0 && errno != ENOENT) {
    auto c = zaklad::chybaSystemu(soubor, errno);
    if (odepreno(c) || (!vypnuti && odepreno(vypnuti.error()))) {
      return zaklad::selhani(
          zaklad::obalf(c, "na odstranění služby chybí práva správce (systemctl disable: Access denied)"));
    }
    return zaklad::selhani(zaklad::obalf(c, "odstranění služby selhalo (systemctl disable): {}",
                                         vypnuti ? c.text() : vystupChyby(vypnuti.error())));
  }
  (void)systemctl({"daemon-reload"});
  return zaklad::ok();
}

}  // namespace

namespace {

// The unit as a set-up found it, put back when the set-up fails.
struct PredchoziJednotka {
  std::optional<std::string> text;  // none: there was no unit file
  bool zapnuta = false;
  bool bezela = false;
};

zaklad::Vysledek<PredchoziJednotka> zjistiJednotku() {
  PredchoziJednotka p;
  const std::string soubor = SouborJednotky();
  if (existuje(soubor)) {
    auto t = zaklad::prectiSoubor(soubor);
    if (!t)
      return zaklad::selhani(
          zaklad::obalf(t.error(), "založení služby selhalo (čtení jednotky): {}", t.error().text()));
    p.text = std::move(*t);
  }
  auto z = systemctl({"is-enabled", Jmeno});
  p.zapnuta = z && *z == "enabled";
  p.bezela = Bezi();
  return p;
}

// The unit found before back in place, enabled as it was and started when it ran; each step is
// tried even when one before it failed.
void vratJednotku(const PredchoziJednotka& p) {
  const std::string soubor = SouborJednotky();
  if (!p.text) {
    (void)systemctl({"disable", Jmeno});
    if (::unlink(soubor.c_str()) != 0 && errno != ENOENT) {
      zaklad::loguj("⚠ služba: nová jednotka zůstala: {}", zaklad::chybaSystemu(soubor, errno));
    }
  } else if (auto t = zaklad::prectiSoubor(soubor); !t || *t != *p.text) {
    if (auto r = zaklad::zapisAtomicky(soubor, *p.text, 0644); !r)
      zaklad::loguj("⚠ služba: předchozí jednotka se nevrátila: {}", r.error());
  }
  if (auto r = systemctl({"daemon-reload"}); !r)
    zaklad::loguj("⚠ služba: systemctl daemon-reload po nezdaru: {}", r.error());
  if (p.text) {
    const char* zapnuti = p.zapnuta ? "enable" : "disable";
    if (auto r = systemctl({zapnuti, Jmeno}); !r)
      zaklad::loguj("⚠ služba: systemctl {} po nezdaru: {}", zapnuti, r.error());
  }
  if (p.bezela) {
    if (auto r = systemctl({"start", Jmeno}); !r)
      zaklad::loguj("⚠ služba: po nezdaru se znovu nespustila: {}", r.error());
  }
}

// The new unit over the old one (written beside it and renamed over, never deleted first), then
// reloaded, enabled and started.
zaklad::Vysledek<void> zapniJednotku(const std::string& text,
                                     const std::function<zaklad::Vysledek<void>()>& predStartem) {
  const std::string soubor = SouborJednotky();
  std::error_code e;
  fs::create_directories(fs::path(soubor).parent_path(), e);
  if (auto r = zaklad::zapisAtomicky(soubor, text, 0644); !r) {
    if (odepreno(r.error())) return zaklad::selhani(chybaPrav("založení", r.error()));
    return zaklad::selhani(zaklad::obalf(r.error(), "založení služby selhalo (zápis jednotky): {}", r.error().text()));
  }
  for (const char* prikaz : {"daemon-reload", "enable"}) {
    std::vector<std::string> a{prikaz};
    if (std::string_view(prikaz) == "enable") a.push_back(Jmeno);
    if (auto r = systemctl(a); !r) {
      if (odepreno(r.error()))
        return zaklad::selhani(
            zaklad::obalf(r.error(), "na založení služby chybí práva správce (systemctl {}: Access denied)", prikaz));
      return zaklad::selhani(zaklad::obalf(r.error(), "založení služby selhalo (systemctl {}): {}", prikaz,
                                           vystupChyby(r.error()).empty() ? r.error().text() : vystupChyby(r.error())));
    }
  }
  if (predStartem) {
    if (auto r = predStartem(); !r) return r;
  }
  if (auto r = systemctl({"start", Jmeno}); !r) return zaklad::selhani(selhaniKroku("spuštění služby", r.error()));
  return zaklad::ok();
}

// The deployment file as the installation leaves it for an administrator: every setting explained
// and commented out, so the build's own values apply until someone sets one, but for the signalling
// address the installation was made with: the application of every user reads its portal there, so
// it meets the customer on the service's portal.
std::string vzorNasazeni(std::string_view seznameni) {
  std::string vzor =
      R"(# Nastavení nasazení Vorlanexu. Čte ho služba cz.morvak.vorlanex i aplikace všech uživatelů;
# odinstalace ho nechává. Po změně: systemctl restart cz.morvak.vorlanex
# (Deployment settings of Vorlanex, read by the service and by every user's application.)

# Adresa seznamovací služby; portál leží na téže adrese bez koncového /seznameni. Obyčejné http
# k jinému počítači se odmítne. Bez ní platí adresa z instalace, jinak ta zabudovaná.
#VORLANEX_SLUZBA=https://podpora.firma.cz/seznameni
)";
  if (!seznameni.empty()) vzor += fmt::format("VORLANEX_SLUZBA={}\n", seznameni);
  vzor += R"(
# Servery STUN pro obě strany relace, oddělené mezerou nebo čárkou. Bez nich se dva počítače za
# různými NAT spojí jen přes přeposílací server (VORLANEX_TURN).
#VORLANEX_STUN="stun:stun1.firma.cz:19302 stun:stun2.firma.cz:3478"
)";
  return vzor;
}

// An address that reads the same to systemd and to the application without quoting: no blank,
// quote, backslash, "$" or control character.
bool prostaAdresa(std::string_view a) {
  return std::none_of(a.begin(), a.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'' || c == '\\' || c == '$' || c == 0x7f;
  });
}

// Whether a deployment file assigns VORLANEX_SLUZBA on a line of its own (not commented out).
bool nastavujeSluzbu(std::string_view obsah) {
  while (!obsah.empty()) {
    const auto lf = obsah.find('\n');
    const std::string_view radek = zaklad::orizniMezery(obsah.substr(0, lf));
    obsah.remove_prefix(lf == std::string_view::npos ? obsah.size() : lf + 1);
    if (radek.starts_with("VORLANEX_SLUZBA") &&
        zaklad::orizniMezery(radek.substr(std::string_view("VORLANEX_SLUZBA").size())).starts_with('='))
      return true;
  }
  return false;
}

// The file as an installation wrote it and nobody touched since: the template without an address
// or with the one line an earlier installation put there.
bool nasVzor(std::string_view obsah) {
  if (obsah == vzorNasazeni("")) return true;
  constexpr std::string_view radek = "\nVORLANEX_SLUZBA=";
  const auto od = obsah.find(radek);
  const auto lf = od == std::string_view::npos ? od : obsah.find('\n', od + radek.size());
  if (lf == std::string_view::npos) return false;
  const std::string_view adresa = obsah.substr(od + radek.size(), lf - od - radek.size());
  return !adresa.empty() && obsah == vzorNasazeni(adresa);
}

// What the deployment file held before an installation wrote it, for the way back when the
// installation fails.
struct PredchoziNasazeni {
  bool zapsan = false;              // the installation wrote the file
  std::optional<std::string> text;  // its content before; none: there was no file
};

// Written beside it and linked into place: never over an administrator's file, never half written.
// Only a template an earlier installation left untouched takes the address of this one: an
// installation made for another portal moves the service and every user's application there
// together.
PredchoziNasazeni zalozSouborNasazeni(std::string_view seznameni) {
  const std::string soubor = podKorenem("/etc/default/vorlanex");
  if (!prostaAdresa(seznameni)) {
    zaklad::loguj("⚠ adresa {} se do {} nezapíše: obsahuje mezeru, uvozovky nebo řídicí znak",
                  zaklad::uvozovky(seznameni), vSystemu(soubor));
    seznameni = {};
  }
  const std::string vzor = vzorNasazeni(seznameni);
  if (existuje(soubor)) {
    auto stary = zaklad::prectiSoubor(soubor, 64u << 10);
    if (stary && !seznameni.empty() && *stary != vzorNasazeni("") && !nastavujeSluzbu(*stary)) {
      // The service waits at the unit's address; every user's application would not know it.
      zaklad::loguj(
          "⚠ {} nenastavuje VORLANEX_SLUZBA: služba čeká na {}, aplikace uživatelů na adrese sestavení; "
          "sjednotí je tam řádek VORLANEX_SLUZBA={}",
          vSystemu(soubor), seznameni, seznameni);
    }
    if (!stary || seznameni.empty() || !nasVzor(*stary) || vzor == *stary) return {};
    if (auto r = zaklad::zapisAtomicky(soubor, vzor, 0644); !r) {
      zaklad::loguj("⚠ adresu instalace se do {} nepodařilo zapsat: {}", vSystemu(soubor), r.error());
      return {};
    }
    return {true, std::move(*stary)};
  }
  std::error_code e;
  fs::create_directories(fs::path(soubor).parent_path(), e);
  const std::string docasny = soubor + ".novy";
  auto r = zaklad::zapisAtomicky(docasny, vzor, 0644);
  bool nas = r.has_value();
  if (r && ::link(docasny.c_str(), soubor.c_str()) != 0) {
    nas = false;  // someone else's file came meanwhile
    if (errno != EEXIST) r = zaklad::selhani(zaklad::chybaCisla(errno));
  }
  ::unlink(docasny.c_str());
  if (!r) zaklad::loguj("⚠ vzor nastavení {} se nepodařilo zapsat: {}", vSystemu(soubor), r.error());
  return {nas, std::nullopt};
}

void vratSouborNasazeni(const PredchoziNasazeni& p) {
  if (!p.zapsan) return;
  const std::string soubor = podKorenem("/etc/default/vorlanex");
  if (!p.text) {
    if (::unlink(soubor.c_str()) != 0 && errno != ENOENT)
      zaklad::loguj("⚠ nový {} zůstal: {}", vSystemu(soubor), zaklad::chybaSystemu(soubor, errno));
  } else if (auto r = zaklad::zapisAtomicky(soubor, *p.text, 0644); !r) {
    zaklad::loguj("⚠ předchozí {} se nevrátil: {}", vSystemu(soubor), r.error());
  }
}

}  // namespace

zaklad::Vysledek<void> zalozSluzbu(std::string_view program, std::string_view seznameni, std::string_view popis,
                                   const std::function<zaklad::Vysledek<void>()>& predStartem) {
  auto text = textJednotky(program, seznameni, popis);
  if (!text) return zaklad::selhani(zaklad::obal("založení služby selhalo", text.error()));
  auto predchozi = zjistiJednotku();
  if (!predchozi) return zaklad::selhani(predchozi.error());
  ZastavAPockej();
  // The deployment file before the start: its line wins over the unit's address, and the service
  // reads it once, as it starts.
  PredchoziNasazeni nasazeni;
  auto r = zapniJednotku(*text, [&]() -> zaklad::Vysledek<void> {
    if (predStartem) {
      if (auto p = predStartem(); !p) return p;
    }
    nasazeni = zalozSouborNasazeni(seznameni);
    return zaklad::ok();
  });
  // A failed step must not leave the machine without its service until someone reinstalls, nor
  // with the old service on the new address.
  if (!r) {
    vratSouborNasazeni(nasazeni);
    vratJednotku(*predchozi);
  }
  return r;
}

zaklad::Vysledek<void> ZalozProProgram(std::string_view program, std::string_view seznameni) {
  return zalozSluzbu(vSystemu(program), seznameni, PopisInstalace);
}

zaklad::Vysledek<void> Nastav(const VolbyNastaveni& v) {
  if (v.Slozka.empty()) return zaklad::selhani("chybí složka s totožností stroje");
  ZastavAPockej();
  auto cil = usadProgram();
  if (!cil) {
    (void)systemctl({"start", Jmeno});
    return zaklad::selhani(cil.error());
  }
  if (auto r = UsadCertifikatVydani(); !r) {
    (void)systemctl({"start", Jmeno});
    return r;
  }
  auto r = zalozSluzbu(vSystemu(*cil), v.Seznameni, PopisNastaveni, [&]() -> zaklad::Vysledek<void> {
    if (existuje(*cil)) return zaklad::ok();
    if (auto u = usadProgram(); !u) {
      return zaklad::selhani(
          zaklad::obalf(u.error(), "program služby zmizel a nešel zkopírovat znovu: {}", u.error().text()));
    }
    return zaklad::ok();
  });
  // The unit found before is back in place: it runs again, as after the other failures above.
  if (!r) (void)systemctl({"start", Jmeno});
  return r;
}

zaklad::Vysledek<void> OpravCestu(std::string_view seznameni) {
  auto ja = VlastniCesta();
  if (!ja) return zaklad::selhani(ja.error());
  auto text = textJednotky(*ja, seznameni, PopisInstalace);
  if (!text) return zaklad::selhani(zaklad::obalf(text.error(), "úprava jednotky služby: {}", text.error().text()));
  if (auto r = zaklad::zapisAtomicky(SouborJednotky(), *text, 0644); !r) {
    return zaklad::selhani(zaklad::obalf(r.error(), "úprava jednotky služby: {}", r.error().text()));
  }
  if (auto r = systemctl({"daemon-reload"}); !r) {
    return zaklad::selhani(
        zaklad::obalf(r.error(), "systemctl daemon-reload: {} — {}", r.error().text(), vystupChyby(r.error())));
  }
  return zaklad::ok();
}

zaklad::Vysledek<void> Zrus() {
  const std::string data = DataSluzby();
  if (auto r = dostupnost::Pust(data); !r) zaklad::loguj("⚠ odstranění služby: dostupnost se nevrátila: {}", r.error());
  if (auto r = prikazy::VratSAS(data); !r)
    zaklad::loguj("⚠ odstranění služby: zásada Ctrl+Alt+Del se nevrátila: {}", r.error());
  ZastavAPockej();
  if (auto r = smazJednotku(); !r) return r;
  if (!jednotkaExistuje()) {
    std::error_code e;
    fs::remove_all(SlozkaProgramu(), e);
    if (e) zaklad::loguj("⚠ odstranění služby: složka programu zůstala: {}", e.message());
  }
  return zaklad::ok();
}

bool JsmeSpravce() {
  if (auto s = prostredi().spravce) return *s;
  return ::geteuid() == 0;
}

const zaklad::Chyba ChybaPotvrzeniZavreno = zaklad::Chyba::pevna("aplikace končí, potvrzení správce se zavřelo");

namespace {

// After the stop: how long the prompt has to end on SIGTERM, and again on SIGKILL.
constexpr auto DobehPotvrzeni = std::chrono::seconds(2);

}  // namespace

zaklad::Vysledek<int> SpustPodSpravcem(const std::string& program, const std::vector<std::string>& argumenty,
                                       std::stop_token zastaveni) {
  std::vector<std::string> argv{prostredi().pkexec, program};
  argv.insert(argv.end(), argumenty.begin(), argumenty.end());
  std::vector<char*> a;
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  // The prompt runs in a process group of its own, which the stop ends: pkexec and the text prompt
  // it may start are the caller's until the administrator answered. A start in the foreground of a
  // terminal keeps the terminal's group, where that text prompt reads; the stop ends pkexec alone.
  const bool vlastniSkupina = ::tcgetpgrp(STDIN_FILENO) != ::getpgrp();
  posix_spawnattr_t vlastnosti;
  posix_spawnattr_init(&vlastnosti);
  if (vlastniSkupina) {
    posix_spawnattr_setflags(&vlastnosti, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&vlastnosti, 0);
  }
  pid_t pid = 0;
  const int e = ::posix_spawnp(&pid, a[0], nullptr, &vlastnosti, a.data(), environ);
  posix_spawnattr_destroy(&vlastnosti);
  if (e != 0) {
    const auto c = zaklad::chybaCisla(e);
    return zaklad::selhani(zaklad::obalf(c, "nepodařilo se spustit pod správcem (pkexec): {}", c.text()));
  }
  using Hodiny = std::chrono::steady_clock;
  const pid_t komu = vlastniSkupina ? -pid : pid;
  std::optional<Hodiny::time_point> zastaveno;
  bool zabito = false;
  int stav = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &stav, WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) {
      const auto c = zaklad::chybaCisla(errno);
      return zaklad::selhani(zaklad::obalf(c, "čekání na dokončení selhalo: {}", c.text()));
    }
    if (!zastaveno) {
      std::mutex m;
      std::condition_variable_any budik;
      std::unique_lock l(m);
      budik.wait_for(l, zastaveni, std::chrono::milliseconds(50), [] { return false; });
      if (zastaveni.stop_requested()) {
        ::kill(komu, SIGTERM);
        zastaveno = Hodiny::now();
      }
      continue;
    }
    const auto uplynulo = Hodiny::now() - *zastaveno;
    if (!zabito && uplynulo >= DobehPotvrzeni) {
      ::kill(komu, SIGKILL);
      zabito = true;
    }
    // Confirmed by then, the program runs as root, out of our reach, and finishes on its own.
    if (uplynulo >= 2 * DobehPotvrzeni) {
      zaklad::loguj("⚠ {} pod správcem běží dál sám, aplikace na něj nečeká", program);
      return zaklad::selhani(ChybaPotvrzeniZavreno);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (zastaveno && !WIFEXITED(stav)) return zaklad::selhani(ChybaPotvrzeniZavreno);
  if (!WIFEXITED(stav))
    return zaklad::selhani(zaklad::chybaf("nešlo zjistit, jak nastavení dopadlo: ukončen signálem {}", WTERMSIG(stav)));
  // pkexec's own answers: 126 the prompt was dismissed, 127 no authorisation (or pkexec failed).
  const int kod = WEXITSTATUS(stav);
  if (kod == 126) return zaklad::selhani(ChybaOdmitnuto);
  if (kod == 127)
    return zaklad::selhani(
        zaklad::Chyba::zabal("nepodařilo se spustit pod správcem (pkexec): oprávnění nebylo uděleno", ChybaOdmitnuto));
  return kod;
}

namespace {

// One copy attempt: into a sibling, synced and renamed over the target (mode 0755), so a crash or
// a full disk midway leaves the installed program whole and a running one is never written into.
zaklad::Vysledek<void> zkopiruj(const std::string& z, const std::string& na) {
  auto r = aktualizace::ZkopirujSoubor(z, na);
  if (r) r = aktualizace::ZdedPrava(na);
  if (!r) return zaklad::selhani(zaklad::obalf(r.error(), "kopírování do {} se nedokončilo: {}", na, r.error().text()));
  return zaklad::ok();
}

}  // namespace

zaklad::Vysledek<void> UsadCertifikatVydani() {
  const aktualizace::Vydani v = aktualizace::vydani();
  if (v.pem.empty()) {
    zaklad::loguj("⚠ sestavení nenese certifikát vydání: aktualizace na tomhle stroji neprojdou kontrolou podpisu");
    return zaklad::ok();
  }
  const std::string cil = podKorenem(v.certifikat);
  std::error_code e;
  fs::create_directories(fs::path(cil).parent_path(), e);
  if (auto r = zaklad::zapisAtomicky(cil, v.pem, 0644); !r) {
    return zaklad::selhani(zaklad::obalf(r.error(), "certifikát vydání nejde zapsat: {}", r.error().text()));
  }
  return zaklad::ok();
}

zaklad::Vysledek<std::string> usadProgram() {
  auto ja = VlastniCesta();
  if (!ja)
    return zaklad::selhani(
        zaklad::obalf(ja.error(), "nezjistil jsem vlastní cestu (/proc/self/exe): {}", ja.error().text()));
  const std::string cil = Program();
  if (stejnaCesta(*ja, cil)) return cil;
  const std::string slozka = SlozkaProgramu();
  std::error_code e;
  fs::create_directories(slozka, e);
  if (e) {
    const auto c = zaklad::chybaCisla(e.value());
    return zaklad::selhani(zaklad::obalf(c, "nešlo založit {}: {}", slozka, c.text()));
  }
  ::chmod(slozka.c_str(), 0755);
  if (Bezi()) ZastavAPockej();
  const Lhuty l = prostredi().lhuty;
  const auto zacatek = std::chrono::steady_clock::now();
  for (;;) {
    auto r = zkopiruj(*ja, cil);
    if (r) return cil;
    const auto uplynulo = std::chrono::steady_clock::now() - zacatek;
    if (uplynulo >= l.kopieCelkem) {
      const double s = std::chrono::duration<double>(uplynulo).count();
      return zaklad::selhani(
          zaklad::obalf(r.error(), "{} — soubor po {:.0f} s pořád někdo drží; nejspíš běží starší kopie programu",
                        r.error().text(), s));
    }
    std::this_thread::sleep_for(l.kopie);
  }
}

}  // namespace sluzba
