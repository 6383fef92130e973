#include "prikazy/vysilac/vysilac_pokyny.hpp"

#include <algorithm>
#include <limits>

#include "prenos/zpravy.hpp"
#include "prikazy/pokyny/konec.hpp"
#include "prikazy/vysilac/nahravani.hpp"
#include "prikazy/vysilac/vysilac_relace.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"

namespace prikazy {

namespace {

// A text for the technician; the control channel may not be open, then it is dropped.
void hlaska(const PosliOvladani& posli, std::string_view text) {
  if (posli) (void)posli(prenos::ZabalHlasku(text));
}

}  // namespace

void pouzijPravoZaBehu(std::string_view pravo, bool hodnota, obsluhaNahravani* nahravani,
                       const PosliOvladani& posli, zaklad::Log& log) {
  if (pravo == PravoSoubory) {
    if (hodnota) {
      VratPravoSouboru(log);
    } else {
      OdeberPravoSouboru(log);
      hlaska(posli, "zákazník odebral právo na soubory");
    }
  } else if (pravo == PravoUkoncit) {
    relaceVysilace().SmiUkoncit.store(hodnota);
  } else if (pravo == PravoNahravat) {
    if (nahravani) nahravani->zmenPravo(hodnota, posli);
  }
}

void ukonciPokynem(std::string_view duvod, const PosliOvladani& posli, zaklad::Log& log) {
  auto& relace = relaceVysilace();
  if (duvod == "pristup") {
    constexpr std::string_view text = "✗ přišel jsi o přístup k tomuto počítači, relace končí";
    log.pis(text);
    hlaska(posli, text);
  } else if (duvod == "technik") {
    log.pis("✗ technik ukončil vzdálenou podporu, končí i tahle relace");
  } else {
    log.pis("✗ zákazník ukončil vzdálenou podporu, končí i tahle relace");
  }
  relace.UlozKod(kodKonce(duvod));
  relace.Ukonci();
}

ObsluhyPokynu obsluhyPokynuVysilace(PosliOvladani posli, std::function<void(int)> nastavKolegy,
                                    std::shared_ptr<obsluhaNahravani> nahravani, zaklad::Log& log) {
  ObsluhyPokynu o;
  o.naPravo = [posli, nahravani, &log](const std::string& pravo, bool hodnota) {
    pouzijPravoZaBehu(pravo, hodnota, nahravani.get(), posli, log);
  };
  o.naKonec = [posli, &log](const std::string& duvod) { ukonciPokynem(duvod, posli, log); };
  o.naKolegy = [nastavKolegy = std::move(nastavKolegy)](std::int64_t n) {
    if (nastavKolegy) nastavKolegy(static_cast<int>(std::min<std::int64_t>(n, std::numeric_limits<int>::max())));
  };
  return o;
}

}  // namespace prikazy
