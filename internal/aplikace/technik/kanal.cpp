#include "aplikace/technik/kanal.hpp"

#include <algorithm>

#include "aplikace/spolecne/udalosti.hpp"
#include "portal/volani.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace aplikace {

void UlozisteKanalu::uloz(std::optional<portal::Kanal> k) {
  std::lock_guard z(zamek_);
  if (k) poradi_ = k->Poradi;
  kanal_ = std::move(k);
}

std::pair<std::optional<portal::Kanal>, std::uint64_t> UlozisteKanalu::vezmi() {
  std::lock_guard z(zamek_);
  return {kanal_, poradi_};
}

void UlozisteKanalu::zapisPoradi(std::uint64_t poradi) {
  std::lock_guard z(zamek_);
  poradi_ = poradi;
}

void UlozisteKanalu::zapomen() {
  std::lock_guard z(zamek_);
  kanal_.reset();
}

bool UlozisteKanalu::ma() {
  std::lock_guard z(zamek_);
  return kanal_ && kanal_->Pouzitelny();
}

void poslouchejKanal(UlozisteKanalu& ulozeny, const ZdrojeKanalu& z, zaklad::Hodiny& hodiny, std::stop_token stop) {
  bool zaveseno = false;  // carries over between cycles
  // The wait after a token refused at once grows across cycles: each refusal ends its cycle with a
  // fresh channel, so a wait reset with every cycle would ask twice every 2 s for ever. Only an
  // answered poll resets it.
  zaklad::Trvani cekaniPropadu = PrvniCekaniKanalu;
  for (;;) {  // one cycle per channel taken into use
    const auto zacatek = hodiny.ted();
    zaklad::Trvani cekani = PrvniCekaniKanalu;
    // Sleeps the wait and doubles it; false when asked to stop.
    auto pockej = [&] {
      if (!hodiny.spi(cekani, stop)) return false;
      cekani = dalsiCekaniKanalu(cekani);
      return true;
    };
    for (;;) {
      if (stop.stop_requested() || !z.prihlasen()) return;
      auto [kanal, poradi] = ulozeny.vezmi();
      if (!kanal || !kanal->Pouzitelny()) {
        auto novy = z.kanalUctu();
        if (novy && *novy && (*novy)->Pouzitelny()) {
          ulozeny.uloz(std::move(*novy));
          break;
        }
        if (!pockej()) return;
        continue;
      }
      auto v = z.cekej(kanal, poradi);
      if (!v && zaklad::je(v.error(), portal::KanalNeznaToken())) {
        zaklad::loguj("kanál: token propadl, žádám portál o nový");
        ulozeny.zapomen();
        if (hodiny.ted() - zacatek < PropadlHned) {
          cekani = std::max(cekani, cekaniPropadu);
          cekaniPropadu = dalsiCekaniKanalu(cekani);
          zaklad::loguj("kanál: propadl hned po vydání, čekám {} — nemá ten token ještě někdo?",
                        zaklad::trvani(cekani));
          if (!pockej()) return;
        }
        zaveseno = false;
        continue;
      }
      if (!v) {
        if (stop.stop_requested()) return;  // broken off by the stop, not fallen
        if (zaveseno) zaklad::loguj("kanál: spadl ({}) — stav se dál dorovnává jen pomalou pojistkou", v.error());
        zaveseno = false;
        if (!pockej()) return;
        continue;
      }
      if (!zaveseno)
        zaklad::loguj("kanál: zavěšeno na {} jako {}, pořadí {}", zaklad::uvozovky(kanal->Sluzba),
                      zaklad::uvozovky(kanal->Kdo), poradi);
      if (*v) {
        ulozeny.zapisPoradi((*v)->Poradi);
        zaklad::loguj("kanál: {} (pořadí {})", zaklad::uvozovky((*v)->Druh), (*v)->Poradi);
        z.udalost((*v)->Druh);
      }
      cekani = PrvniCekaniKanalu;
      cekaniPropadu = PrvniCekaniKanalu;
      zaveseno = true;
    }
  }
}

void dorovnavej(const ZdrojeDorovnani& z, zaklad::Hodiny& hodiny, std::stop_token stop) {
  zaklad::Trvani cekani = KrokDorovnani;
  auto hodinyVerze = hodiny.ted();
  for (;;) {
    if (!hodiny.spi(cekani, stop) || !z.prihlasen()) return;
    if (z.beziNejakaRelace()) {
      cekani = KrokDorovnani;
      continue;
    }
    const bool zmena = z.dotahni();
    cekani = dalsiCekaniDorovnani(cekani, zmena, z.maKanal());
    if (hodiny.ted() - hodinyVerze >= KontrolaVerzeDorovnanim) {
      hodinyVerze = hodiny.ted();
      z.kontrolaVerze();
    }
  }
}

}  // namespace aplikace
