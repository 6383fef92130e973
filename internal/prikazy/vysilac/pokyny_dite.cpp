// Tests only: a transmitter's instruction reader and its wait for the parent's SIGTERM, with the
// role's handlers. It says "připraven" once the parent may signal it, prints what it was told and
// what it sent the technician, one line each, and
// ends with the session's exit code once the end step ran; like the transmitter it runs on when its
// input ends.
#include <unistd.h>

#include <string>
#include <thread>

#include <fmt/format.h>

#include "prenos/zpravy.hpp"
#include "prikazy/vysilac/vysilac_pokyny.hpp"
#include "prikazy/vysilac/vysilac_relace.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"

namespace {

void radek(const std::string& r) {
  const std::string s = r + "\n";
  (void)::write(1, s.data(), s.size());
}

}  // namespace

int main() {
  using namespace prikazy;
  zaklad::chyby().nastavCil([](std::string_view r) { radek(fmt::format("log {}", r.substr(0, r.size() - 1))); });
  zachytavejZadostOKonec();
  radek("připraven");
  NastavSmiSoubory(true);
  PosliOvladani posli = [](zaklad::Pohled z) -> zaklad::Vysledek<void> {
    if (auto h = prenos::RozbalHlasku(z)) radek("SH " + *h);
    return {};
  };
  auto o = obsluhyPokynuVysilace(
      posli, [](int n) { radek(fmt::format("kolegove {}", n)); }, nullptr);
  std::jthread zadost([&](std::stop_token stop) {
    if (const auto kod = cekejNaZadostOKonec(stop)) ukonciNaZadost(*kod, posli);
  });
  std::jthread ctec([&] {
    ctiPokynyPrav(
        0,
        [&](const std::string& pravo, bool hodnota) {
          radek(fmt::format("pravo {} {}", pravo, hodnota ? "ano" : "ne"));
          o.naPravo(pravo, hodnota);
        },
        o.naKonec, o.naKolegy);
  });
  relaceVysilace().Konec().pockej();
  radek(fmt::format("soubory {}", SmiSoubory() ? "ano" : "ne"));
  radek("konec relace");
  std::_Exit(relaceVysilace().Kod());
}
