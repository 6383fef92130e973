/*
 * Switches one bit of a policy kept in a JSON store, and can undo that. ZajistiSAS reads the
 * store, writes the earlier value to a second file unless that file exists, then sets the bit;
 * VratSAS reads the second file, puts the value back or erases the key, and deletes the file last.
 * The presence of the second file is what marks a change to undo. zajistiSAS wraps the first step
 * and turns its result into a log line.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include "prikazy/sluzba/sas.hpp"
#include "zaklad/json.hpp"
#include "zaklad/soubor.hpp"

namespace prikazy {

namespace {

std::string cesta(const std::string& slozka, const char* soubor) { return slozka + "/" + soubor; }

// Whether a file is there; an error other than "there is none" is reported.
zaklad::Vysledek<bool> existuje(const std::string& soubor) {
  struct stat s {};
  // lstat does not follow links, so a dangling link counts as present. A missing folder also gives
  // ENOENT and reads as "no file"; it shows up as an error only at the first write.
  if (::lstat(soubor.c_str(), &s) == 0) return true;
  if (errno == ENOENT) return false;
  return zaklad::selhani(zaklad::chybaSystemu(soubor, errno));
}

// The policy store as one JSON object; an empty one while the file does not exist.
zaklad::Vysledek<zaklad::Json> ctiZasady(const std::string& slozka) {
  const std::string soubor = cesta(slozka, SouborZasad);
  auto je = existuje(soubor);
  if (!je) return zaklad::selhani(je.error());
  if (!*je) return zaklad::Json::object();
  auto text = zaklad::prectiSoubor(soubor, 1 << 20);
  if (!text) return zaklad::selhani(text.error());
  auto j = zaklad::ctiJson(*text);
  if (!j) return zaklad::selhani(j.error());
  if (!j->is_object()) return zaklad::selhani(zaklad::chybaf("{}: není objekt JSON", soubor));
  return std::move(*j);
}

zaklad::Vysledek<void> zapisZasady(const std::string& slozka, const zaklad::Json& zasady) {
  return zaklad::zapisAtomicky(cesta(slozka, SouborZasad), zaklad::jsonText(zasady, 2) + "\n", 0644);
}

// An integer value of the store (a DWORD or a QWORD); nothing when it is absent or no such number.
// A wide value is kept whole, so that restoring it gives back what was there.
std::optional<std::uint64_t> hodnota(const zaklad::Json& zasady, const char* jmeno) {
  auto it = zasady.find(jmeno);
  // The parser stores non-negative integers as unsigned, so -1, 1.5 or "4" count as absent here,
  // while 0 is a real value.
  if (it == zasady.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

struct PuvodniSAS {
  bool byla = false;
  std::uint64_t hodnota = 0;
};

void dekoduj(zaklad::JsonCtenar& r, PuvodniSAS& p) { r.pole("byla", p.byla).pole("hodnota", p.hodnota); }

}  // namespace

zaklad::Vysledek<void> ZajistiSAS(const std::string& slozka) {
  auto zasady = ctiZasady(slozka);
  if (!zasady) return zaklad::selhani(zaklad::obal("klíč zásad nejde otevřít", zasady.error()));
  const auto puvodni = hodnota(*zasady, ZasadaSAS);

  const std::string ulozena = cesta(slozka, SouborSAS);
  auto je = existuje(ulozena);
  if (!je) return zaklad::selhani(zaklad::obal("původní zásadu nejde uložit", je.error()));
  // The old value is saved before the store changes, so a failed save leaves the policy untouched.
  // An existing file stays: with 4 saved and 5 now in the store, saving again would make 5 the
  // value to return to.
  if (!*je) {
    zaklad::Json stav = {{"byla", puvodni.has_value()}, {"hodnota", puvodni.value_or(0)}};
    if (auto r = zaklad::zapisAtomicky(ulozena, zaklad::jsonText(stav) + "\n", 0644); !r) {
      return zaklad::selhani(zaklad::obal("původní zásadu nejde uložit", r.error()));
    }
  }
  // With the bit already set (3, say) the store is not rewritten, but the state above was still
  // saved for VratSAS.
  if (puvodni && (*puvodni & 1)) return {};
  (*zasady)[ZasadaSAS] = puvodni.value_or(0) | 1u;
  return zapisZasady(slozka, *zasady);
}

zaklad::Vysledek<void> VratSAS(const std::string& slozka) {
  const std::string ulozena = cesta(slozka, SouborSAS);
  auto je = existuje(ulozena);
  if (!je) return zaklad::selhani(je.error());
  if (!*je) return {};
  auto text = zaklad::prectiSoubor(ulozena, 1 << 16);
  if (!text) return zaklad::selhani(zaklad::obal("uloženou zásadu nejde přečíst", text.error()));
  PuvodniSAS puvodni;
  if (auto r = zaklad::dekodujJson(*text, puvodni); !r) {
    return zaklad::selhani(zaklad::obal("uloženou zásadu nejde přečíst", r.error()));
  }

  auto zasady = ctiZasady(slozka);
  if (!zasady) return zaklad::selhani(zaklad::obal("klíč zásad nejde otevřít", zasady.error()));
  if (puvodni.byla) (*zasady)[ZasadaSAS] = puvodni.hodnota;
  else zasady->erase(ZasadaSAS);
  // The store is written before the saved file goes, so a failed write keeps the saved value for
  // another try.
  if (auto r = zapisZasady(slozka, *zasady); !r) return r;
  if (::unlink(ulozena.c_str()) != 0 && errno != ENOENT) {
    return zaklad::selhani(zaklad::chybaSystemu("nejde smazat " + ulozena, errno));
  }
  return {};
}

void zajistiSAS(const std::string& slozka, zaklad::Log& log) {
  if (slozka.empty()) return;
  if (auto r = ZajistiSAS(slozka); !r) {
    log("⚠ zásadu pro Ctrl+Alt+Del se nepodařilo zapnout: {}", r.error());
    return;
  }
  log.pis("Ctrl+Alt+Del: zásada pro služby zapnutá");
}

}  // namespace prikazy
