// Every file the product reads back, through the reader the product calls, on a file of any content
// in a folder of the target's own: the first byte picks the file, the rest is its content. What a
// reader accepts and the product writes again reads back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "adresa/adresa.hpp"
#include "aktualizace/vymena.hpp"
#include "dostupnost/dostupnost.hpp"
#include "nahravani/nahravka.hpp"
#include "nastaveni/nastaveni.hpp"
#include "portal/pozvanky.hpp"
#include "portal/stav.hpp"
#include "prikazy/sluzba/sas.hpp"
#include "prikazy/sluzba/sluzba_aktualizace.hpp"
#include "prikazy/soubory/zapisy_prenosu.hpp"
#include "verze/verze.hpp"
#include "vyber.hpp"
#include "zaklad/json.hpp"
#include "zaklad/log.hpp"
#include "zaklad/soubor.hpp"

namespace {

namespace fs = std::filesystem;
using vyber::over;

// Shared by every helper here and set once at start-up; the static is built on first use.
std::string& slozka() {
  static std::string s;
  return s;
}

// A failed write aborts as well, so a full or unwritable disk looks like a finding in the reader.
std::string napis(std::string_view jmeno, std::string_view obsah) {
  const std::string cesta = slozka() + "/" + std::string(jmeno);
  over(zaklad::zapisAtomicky(cesta, obsah, 0600).has_value());
  return cesta;
}

// A record read, written and read again is written the same.
template <class T>
void tamAZpet(std::string_view text) {
  T t{};
  if (!zaklad::dekodujJson(text, t)) return;
  // The second writing is compared with this one, not with the input, whose spacing or key order
  // may differ from what the encoder produces.
  const std::string znovu = zaklad::zakodujJson(t);
  T u{};
  over(zaklad::dekodujJson(znovu, u).has_value());
  over(zaklad::zakodujJson(u) == znovu);
}

// A transfer record is read under the name its id gives it (the reader checks the two agree).
void zapisPrenosu(std::string_view text) {
  // Thirty-two zeros name the file when the text is no JSON object or has no usable id, so the
  // reader is still run on such content.
  std::string id(32, '0');
  if (auto j = zaklad::ctiJson(text); j && j->is_object()) {
    // The id comes from the input and becomes part of a path, so it is used only once IdZTextu has
    // accepted it.
    if (auto i = j->find("id"); i != j->end() && i->is_string() && prikazy::IdZTextu(i->get<std::string>())) {
      id = i->get<std::string>();
    }
  }
  const std::string jmeno = id + ".json";
  auto z = prikazy::nactiZapisZeSouboru(napis(jmeno, text));
  if (!z) return;
  (void)prikazy::NavazatelnyOffset(*z);
  // Written over the same file, since the id, and with it the expected name, has not changed.
  auto znovu = prikazy::nactiZapisZeSouboru(napis(jmeno, prikazy::textZapisu(*z)));
  over(znovu.has_value() && *znovu == *z);
}

void zkus(std::uint8_t volba, std::string_view t) {
  const std::string& s = slozka();
  switch (volba % 16) {
    case 0:
      napis("nastaveni.json", t);
      (void)nastaveni::Otevri(s);
      (void)nastaveni::Ted();
      break;
    case 1: zapisPrenosu(t); break;
    case 2: tamAZpet<nahravani::StavNahravky>(t); break;
    case 3:
      napis(aktualizace::SouborZivota, t);
      (void)aktualizace::PrectiZivot(s);
      break;
    case 4: {
      napis("aktualizace-pokus.json", t);
      const prikazy::pokusOVymenu p = prikazy::nactiPokus(s);
      // nactiPokus returns a record for any content, with no failure to test, so whatever it made
      // of the file must survive being saved and loaded.
      over(prikazy::ulozPokus(s, p).has_value());
      const prikazy::pokusOVymenu q = prikazy::nactiPokus(s);
      over(q.Cil == p.Cil && q.Bezelo == p.Bezelo && q.Pokusu == p.Pokusu && q.Ohlaseno == p.Ohlaseno);
      break;
    }
    case 5:
      // The portal code decides the file name; only its last part is taken, because napis puts the
      // folder in front itself.
      napis(fs::path(portal::CestaKTotoznosti(s)).filename().string(), t);
      (void)portal::NactiTotoznost(s).Uplna();
      break;
    case 6:
      napis(fs::path(portal::CestaKNastaveni(s)).filename().string(), t);
      (void)portal::NactiNastaveni(s).MaTurn();
      break;
    case 7: {
      napis(fs::path(portal::CestaKPristupu(s)).filename().string(), t);
      const portal::Volba v = portal::NactiVolbu(s);
      (void)v.Prunik(v);
      break;
    }
    case 8:
      // NactiUcet takes no folder and depends on the one registered in LLVMFuzzerInitialize. The
      // token stays fixed, so only the account file varies.
      napis("token", "t");
      napis("ucet.json", t);
      (void)portal::NactiUcet();
      break;
    case 9:
      napis("token", t);
      (void)portal::NactiToken();
      break;
    case 10:
      napis("pozvanka", t);
      (void)portal::NactiPozvanku(s + "/bez-kodu", [](const std::string&) { return false; });
      break;
    case 11:
      napis(prikazy::SouborZasad, t);
      (void)prikazy::ZajistiSAS(s);
      break;
    case 12:
      napis(prikazy::SouborSAS, t);
      (void)prikazy::VratSAS(s);
      break;
    case 13: tamAZpet<dostupnost::Zmena>(t); break;
    case 14:
      // Must be the same name as the one given to NastavSouborNasazeni at start-up, or the reader
      // would look at another file.
      napis("vorlanex", t);
      (void)adresa::HodnotaNasazeniSeZdrojem(adresa::PromennaNasazeni);
      break;
    case 15:
      if (auto h = verze::ZeStrojovych(t)) {
        // Builds are compared with StejneSestaveni, not as text, so the input need not be spelled
        // the way Strojove writes it.
        auto znovu = verze::ZeStrojovych(verze::Strojove(*h));
        over(znovu && verze::StejneSestaveni(*znovu, *h));
      }
      (void)verze::ZPopisu(t);
      break;
  }
  // Each input starts from an empty folder.
  std::error_code e;
  // Clears everything, not just the file written above, as the code under test may save files too.
  // A leftover would make a result depend on earlier inputs, and a crash could not be repeated
  // from its input alone.
  for (const auto& f : fs::directory_iterator(s, e)) fs::remove_all(f.path(), e);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Log lines are dropped, as rejected content is the normal case here and would flood the output.
  zaklad::chyby().nastavCil([](std::string_view) {});
  // A writable array, because mkdtemp replaces the six X characters in place; the folder name is
  // valid only after that call.
  char vzor[] = "/tmp/fuzz-stav-XXXXXX";
  over(::mkdtemp(vzor) != nullptr);
  // Set before the two registrations below, which build on it, and before atexit, so that the
  // string is destroyed only after the handler has used it.
  slozka() = vzor;
  portal::NastavSlozkuTokenu(slozka());
  adresa::NastavSouborNasazeni(slozka() + "/vorlanex");
  // The folder goes with the process.
  std::atexit([] {
    std::error_code e;
    fs::remove_all(slozka(), e);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The selector is taken modulo 16, so a first byte of 20 picks case 4; a one-byte input tests
  // that reader on an empty file.
  zkus(data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
