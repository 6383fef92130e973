// Every decoder of the "soubory" channel. The first byte picks the decoder, the rest is the
// message; every message also goes through the dispatcher both ends call.
#include <cstring>

#include "vyber.hpp"
#include "prenos/zpravy_soubory.hpp"
#include "prenos/zkousky_kusu_test.hpp"

namespace {

using namespace prenos;
using zaklad::Bajty;
using zaklad::Pohled;

using vyber::over;
using vyber::stejne;

// What a decoder accepted packs into a message that it accepts again, and that message comes back
// byte for byte through another read and pack (names over their limits are cut the first time,
// hence not the first bytes); `presne`: where the format has one spelling, the very same bytes.
template <class F, class Z>
void tamAZpet(Pohled m, F rozbal, Z zabal, bool presne = false) {
  if (auto v = rozbal(m)) {
    const Bajty znovu = zabal(*v);
    auto w = rozbal(Pohled(znovu));
    over(w.has_value());
    over(stejne(zabal(*w), znovu));
    if (presne) over(stejne(znovu, m));
  }
}

void zkus(std::uint8_t druh, Pohled m) {
  switch (druh % 24) {
    case 0:
      tamAZpet(
          m, RozbalSchopnostiZadost, [](Schopnosti s) { return ZabalSchopnostiZadost(s); }, true);
      break;
    case 1:
      tamAZpet(
          m, RozbalSchopnostiOdpoved, [](Schopnosti s) { return ZabalSchopnostiOdpoved(s); }, true);
      break;
    case 2: tamAZpet(m, RozbalVypisZadost, ZabalVypisZadost); break;
    case 3: tamAZpet(m, RozbalMisto, ZabalMisto, true); break;
    case 4:
      tamAZpet(m, RozbalVypisOdpoved, [](const Vypis& v) { return ZabalVypisOdpoved(v.Cesta, v.Polozky, v.Oriznuto); });
      break;
    case 5:
      tamAZpet(m, RozbalVypisCast, [](const Vypis& v) {
        auto casti = ZabalVypisPoCastech(v.Cesta, v.Polozky, v.Oriznuto);
        over(v.Polozky.size() <= PolozekVeZprave && casti.size() == 1);
        return casti[0];
      });
      break;
    case 6: tamAZpet(m, RozbalVypisChybu, [](const VypisChyba& c) { return ZabalVypisChybu(c.Cesta, c.Chyba); }); break;
    case 7: tamAZpet(m, RozbalVolnoZadost, [](const std::string& c) { return ZabalVolnoZadost(c); }); break;
    case 8: tamAZpet(m, RozbalVolnoOdpoved, [](const Volno& v) { return ZabalVolnoOdpoved(v.Bajtu, v.Cesta); }); break;
    case 9: tamAZpet(m, RozbalSmaz, [](const SouborVeSlozce& s) { return ZabalSmaz(s.Jmeno, s.Slozka); }); break;
    case 10: tamAZpet(m, RozbalStahni, [](const SouborVeSlozce& s) { return ZabalStahni(s.Jmeno, s.Slozka); }); break;
    case 11: tamAZpet(m, RozbalPrejmenuj, ZabalPrejmenuj); break;
    case 12:
      tamAZpet(m, RozbalVysledek, [](const VysledekOperace& v) { return ZabalVysledek(v.Uspech, v.Chyba); });
      break;
    case 13: tamAZpet(m, RozbalUloz, [](const Ulozeni& u) { return ZabalUloz(u.Velikost, u.Jmeno, u.Slozka); }); break;
    case 14: tamAZpet(m, RozbalUlozDo, ZabalUlozDo); break;
    case 15: tamAZpet(m, RozbalZacatek, [](const Zacatek& z) { return ZabalZacatek(z.Velikost, z.Jmeno); }); break;
    case 16:
      if (auto k = RozbalKus(m)) over(stejne(ZabalKus(*k), m));
      if (JeKonec(m)) over(stejne(ZabalKonec(), m));
      if (JeNedokonceneZadost(m)) over(stejne(ZabalNedokonceneZadost(), m));
      break;
    case 17: tamAZpet(m, RozbalZahajeni, ZabalZahajeni); break;
    case 18:
      if (auto k = RozbalKusV2(m)) {
        over(k->Data.data() == m.data() + 26);
        over(stejne(ZabalKusV2(k->Id, k->Offset, k->Data), m));
      }
      break;
    case 19: tamAZpet(m, RozbalDokonceni, ZabalDokonceni, m.size() == 59 && m[18] <= 1); break;
    case 20: tamAZpet(m, RozbalOverPredponu, ZabalOverPredponu, true); break;
    case 21: tamAZpet(m, RozbalOdpovedPredpony, ZabalOdpovedPredpony, true); break;
    case 22:
      tamAZpet(m, RozbalNedokonceneSeznam, [](const std::vector<Nedokonceny>& s) { return ZabalNedokonceneSeznam(s); });
      break;
    case 23:
      tamAZpet(m, RozbalSelhani, [](const std::string& t) { return ZabalSelhani(t); });
      tamAZpet(m, RozbalRizeni, ZabalRizeni, true);
      break;
  }
  // The dispatcher reads what the unpacker of its tag reads, and refuses what that refuses.
  const ZpravaSouboru z = RozbalSoubory(m);
  if (std::holds_alternative<NeznamaZpravaSouboru>(z) && m.size() >= 2) {
    if (m[0] == 'F' && m[1] == 'S') over(!RozbalVypisOdpoved(m));
    if (m[0] == 'F' && m[1] == 'C') over(!RozbalKusV2(m));
  }
  // Names come back from their wire form unchanged.
  const std::string_view text = zaklad::jakoText(m);
  if (text.find('\0') == std::string_view::npos) over(JmenoZDratu(JmenoNaDrat(text)) == text);
}

// The tag each decoder expects.
constexpr const char* Tagy[24] = {"FN", "FM", "FL", "FP", "FS", "FT", "FE", "FV", "FW", "FZ", "FG", "FR",
                                  "FA", "FU", "FO", "FH", "",   "FB", "FC", "FI", "FQ", "FJ", "F2", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vyber::sTagem(data, size, Tagy, zkus);
  return 0;
}
