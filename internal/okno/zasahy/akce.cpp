#include "okno/zasahy/akce.hpp"

#include <algorithm>

#include "okno/zasahy/idy.hpp"

namespace okno {

bool odmitnoutVstup(int kde, bool vlozeny) {
  return vlozeny && std::ranges::find(OdmitajiVlozeny, kde) != OdmitajiVlozeny.end();
}

std::optional<AkceStroje> akceStroje(const StavKresleni& s, int id) {
  struct Radky {
    idy::Rozsah r;
    AkceStroje::Druh druh;
    bool relace;
  };
  static constexpr std::array<Radky, 6> tabulka{{
      {idy::UkoncitStroj, AkceStroje::Ukoncit, false},
      {idy::OtevritStroj, AkceStroje::Otevrit, false},
      {idy::SledovatStroj, AkceStroje::Sledovat, false},
      {idy::JinaAkceStroje, AkceStroje::ZKarty, false},
      {idy::UkoncitRelaci, AkceStroje::Ukoncit, true},
      {idy::OtevritRelaci, AkceStroje::Otevrit, true},
  }};
  for (const auto& t : tabulka) {
    if (!t.r.obsahuje(id)) continue;
    const int n = t.r.index(id);
    const std::int32_t stroj = t.relace ? s.kresleniStrojRelace(n) : s.kresleniIdStroje(n);
    if (stroj == 0) return std::nullopt;
    return AkceStroje{t.druh, stroj};
  }
  return std::nullopt;
}

std::optional<int> monitorZId(int id, int pocetMonitoru) {
  if (!idy::Monitory.obsahuje(id)) return std::nullopt;
  const int n = idy::Monitory.index(id);
  // The buttons shown, not the monitors: with more monitors than buttons, the one after the last
  // button is "Vše", not the next monitor.
  return n < std::min(pocetMonitoru, idy::MaxTlacitekMonitoru) ? n : VsechnyMonitory;
}

}  // namespace okno
