/*
 * Picks the folder the service keeps its data in and moves the files of the old folder into it.
 * The identity goes first and has to be read back from the new folder before the old one is
 * deleted; the other files follow, and a failure among them is only logged. The error returned by
 * the move decides the folder: a distrusted old folder means the new one, while another failure
 * keeps the service in the old folder if the command line named it. Two separate tasks run a
 * marker writer over the old folder and delete that folder later.
 */
#include "prikazy/sluzba/sluzba_slozka.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "portal/stav.hpp"
#include "zaklad/log.hpp"
#include "zaklad/soubor.hpp"

namespace prikazy {

namespace {

constexpr std::array<const char*, 4> PresouvaneSoubory = {"pristup.json", "nastaveni.json", "sas.json",
                                                          "dostupnost.json"};
constexpr zaklad::Trvani UklidPo = std::chrono::seconds(600);

std::string spoj(const std::string& slozka, std::string_view soubor) {
  return (std::filesystem::path(slozka) / soubor).string();
}

// Looks at the entry itself, so a link counts as existing even when its target is gone. A failed
// lookup for whatever reason reads as absent.
bool existuje(const std::string& cesta) {
  struct stat st {};
  return ::lstat(cesta.c_str(), &st) == 0;
}

// Root's own and writable by nobody else; not a link.
zaklad::Vysledek<void> duveryhodna(const std::string& cesta, bool slozka) {
  struct stat st {};
  if (::lstat(cesta.c_str(), &st) != 0) {
    const auto c = zaklad::chybaCisla(errno);
    return zaklad::selhani(zaklad::obalf(c, "{}: {}", cesta, c.text()));
  }
  const bool druh = slozka ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
  // Because lstat describes a link and not its target, a link fails the type test. Mode 0755
  // passes, 0775 and 0777 do not.
  if (!druh || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return zaklad::selhani(zaklad::obalf(ChybaNeduveryhodnaSlozka, "{}: {} {}", ChybaNeduveryhodnaSlozka.text(),
                                         slozka ? "složka" : "soubor", cesta));
  }
  return zaklad::ok();
}

// The current folder holds the machine key: root's alone, also when an older installation or a start
// outside systemd left it readable to others.
void utahniSlozku(const std::string& slozka) {
  struct stat st {};
  // A missing folder is left for presunDataSluzby to create, and one owned by another user is not
  // touched.
  if (::lstat(slozka.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
  // The mask takes in the setuid, setgid and sticky bits, so 01700 is reset to 0700 too.
  if ((st.st_mode & 07777) != 0700 && ::chmod(slozka.c_str(), 0700) != 0) {
    zaklad::loguj("⚠ složka dat {} zůstává přístupná i jiným: {}", slozka, zaklad::chybaCisla(errno).text());
  }
}

// Copies a file the rename could not move: a new target, the owner's alone, never half left.
zaklad::Vysledek<void> zkopiruj(const std::string& zdroj, const std::string& cil) {
  const int z = ::open(zdroj.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (z < 0) return zaklad::selhani(zaklad::chybaSystemu("nejde otevřít " + zdroj, errno));
  // O_EXCL makes the call fail if anything already stands at the target, so an existing file is
  // never overwritten here.
  const int c = ::open(cil.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (c < 0) {
    // Saved first, because close may change errno.
    const int e = errno;
    ::close(z);
    return zaklad::selhani(zaklad::chybaSystemu("nejde vytvořit " + cil, e));
  }
  zaklad::Vysledek<void> r = zaklad::ok();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(z, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r = zaklad::selhani(zaklad::chybaSystemu("čtení " + zdroj, errno));
      break;
    }
    if (n == 0) break;
    // A write may take fewer bytes than it was given; the loop goes on from where it stopped until
    // the whole block is out.
    for (ssize_t hotovo = 0; hotovo < n;) {
      const ssize_t w = ::write(c, buf + hotovo, static_cast<std::size_t>(n - hotovo));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        r = zaklad::selhani(zaklad::chybaSystemu("zápis " + cil, errno));
        break;
      }
      hotovo += w;
    }
    if (!r) break;
  }
  ::close(z);
  // Some file systems report a failed write only at close. An earlier error is kept, as it is
  // nearer to the cause.
  if (::close(c) != 0 && r) r = zaklad::selhani(zaklad::chybaSystemu("zápis " + cil, errno));
  // A partial target must go: at the next try presunSoubor would take it for the new folder's own
  // file and delete the complete source.
  if (!r) ::unlink(cil.c_str());
  return r;
}

}  // namespace

const zaklad::Chyba ChybaNeduveryhodnaSlozka =
    zaklad::Chyba::pevna("stará složka nepatří rootovi nebo do ní smí zapisovat i jiní, nic z ní nepřebírám");

// Works on the text alone and follows no links. "/var/opt//x/./" becomes "/var/opt/x/" and then
// loses its last slash, while "/" stays as it is.
std::string pripravCestu(std::string_view cesta) {
  if (cesta.empty()) return {};
  std::string c = std::filesystem::path(cesta).lexically_normal().string();
  while (c.size() > 1 && c.back() == '/') c.pop_back();
  return c;
}

bool stejnaSlozka(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  return pripravCestu(a) == pripravCestu(b);
}

zaklad::Vysledek<void> presunSoubor(const std::string& zdroj, const std::string& cil) {
  // A missing source is a success, so a move can be repeated after it was done or broken off.
  if (!existuje(zdroj)) return zaklad::ok();
  // Checked before the rename, because rename would silently replace the target.
  if (!existuje(cil)) {
    if (::rename(zdroj.c_str(), cil.c_str()) == 0) return zaklad::ok();
    if (auto r = zkopiruj(zdroj, cil); !r) return r;
  }
  // The new folder's file wins over the old one.
  if (::unlink(zdroj.c_str()) != 0) return zaklad::selhani(zaklad::chybaSystemu("nejde smazat " + zdroj, errno));
  return zaklad::ok();
}

// The trust check comes before anything is created or read. An error on the way to the identity
// returns before the other files are touched, so the old folder is still usable as a whole.
zaklad::Vysledek<void> presunDataSluzby(const std::string& stara, const std::string& nova) {
  if (!existuje(stara)) return zaklad::ok();
  if (auto r = duveryhodna(stara, true); !r) return r;

  std::error_code e;
  // True only when the folder was created just now. An existing one keeps its mode here;
  // slozkaDatSluzby has tightened it before this call.
  if (std::filesystem::create_directories(nova, e)) ::chmod(nova.c_str(), 0700);
  if (e) {
    const zaklad::Chyba c(e.message());
    return zaklad::selhani(zaklad::obalf(c, "nová složka dat nejde založit: {}", c.text()));
  }

  const std::string staraTotoznost = portal::CestaKTotoznosti(stara);
  if (existuje(staraTotoznost)) {
    if (auto r = duveryhodna(staraTotoznost, false); !r) return r;
    // A complete identity in the new folder stays, and the old one is then only deleted.
    if (!portal::NactiTotoznost(nova).Uplna()) {
      const auto t = portal::NactiTotoznost(stara);
      if (!t.Uplna()) return zaklad::selhani("stará totožnost je neúplná, nechávám ji na místě");
      if (auto r = portal::UlozTotoznost(nova, t.Uid, t.Nazev, t.Klic); !r) {
        return zaklad::selhani(
            zaklad::obalf(r.error(), "totožnost se nepodařilo uložit do nové složky: {}", r.error().text()));
      }
      // Reads the saved identity back from disk, since the next step removes the only other copy.
      if (portal::NactiTotoznost(nova).Uid != t.Uid) return zaklad::selhani("nová totožnost se nedá přečíst zpátky");
      zaklad::loguj("přestěhování: totožnost stroje {} → {}", t.Uid, nova);
    }
    // Deleted only now: a verified copy exists (or the new folder had a complete one already).
    if (::unlink(staraTotoznost.c_str()) != 0) {
      const auto c = zaklad::chybaCisla(errno);
      return zaklad::selhani(zaklad::obalf(c, "starou totožnost se nepodařilo smazat: {}", c.text()));
    }
  }
  for (const char* soubor : PresouvaneSoubory) {
    // A failure here is not returned: the identity is already in the new folder, and an error
    // would send slozkaDatSluzby back to the old one, which no longer has it.
    if (auto r = presunSoubor(spoj(stara, soubor), spoj(nova, soubor)); !r) {
      zaklad::loguj("⚠ přestěhování {}: {}", soubor, r.error().text());
    }
  }
  (void)presunSoubor(cesty::ProtokolSluzbyV(stara), spoj(nova, "sluzba-pred-presunem.log"));
  return zaklad::ok();
}

void opravCestuSluzby(std::string_view sluzba, const OpravaCesty& oprava) {
  if (!oprava) return;
  if (auto r = oprava(sluzba); !r) zaklad::loguj("⚠ cestu služby se nepodařilo opravit: {}", r.error().text());
}

std::string slozkaDatSluzby(std::string_view totoznost, std::string_view sluzba, const OpravaCesty& oprava,
                            const SlozkyDatSluzby& slozky) {
  // A folder named on the command line other than the old one is used as given: nothing is moved
  // and no mode is changed.
  if (!totoznost.empty() && !stejnaSlozka(totoznost, slozky.stara)) return std::string(totoznost);
  utahniSlozku(slozky.nova);
  if (auto r = presunDataSluzby(slozky.stara, slozky.nova); !r) {
    // An old folder that cannot be trusted is never used: the service goes on in the current one.
    if (zaklad::je(r.error(), ChybaNeduveryhodnaSlozka)) {
      zaklad::loguj("⚠ přestěhování dat služby: {}", r.error().text());
      return slozky.nova;
    }
    zaklad::loguj("⚠ přestěhování dat služby: {} — zůstávám u staré složky", r.error().text());
    // Without -totoznost the command line does not point at the old folder, so even a failed move
    // leads to the current one.
    return totoznost.empty() ? slozky.nova : std::string(totoznost);
  }
  // A path that is not empty names the old folder at this point, so the registered command line
  // has to stop naming it.
  if (!totoznost.empty()) opravCestuSluzby(sluzba, oprava);
  return slozky.nova;
}

void zivotVeStareSlozce(const zaklad::Signal& konec, const Zivot& zivot, const std::string& stara) {
  if (zivot && existuje(stara)) zivot(konec, stara);
}

void uklidStarouSlozku(const zaklad::Signal& konec, zaklad::Hodiny& hodiny, const std::string& stara) {
  if (!hodiny.spi(UklidPo, konec.token())) return;
  // A remaining identity means the move did not finish, and deleting the folder would lose the
  // machine's pairing.
  if (!existuje(stara) || existuje(portal::CestaKTotoznosti(stara))) return;
  // Ownership and mode are checked again, as they may have changed during the wait.
  auto r = duveryhodna(stara, true);
  if (r) {
    std::error_code e;
    std::filesystem::remove_all(stara, e);
    if (e) r = zaklad::selhani(zaklad::Chyba(e.message()));
  }
  if (r) {
    zaklad::loguj("přestěhování: stará složka {} smazána", stara);
  } else {
    zaklad::loguj("⚠ starou složku {} se nepodařilo smazat (zkusím příště): {}", stara, r.error().text());
  }
}

}  // namespace prikazy
