#include "prikazy/soubory/okno.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "prenos/zpravy.hpp"

namespace prikazy {

using namespace std::chrono_literals;
using zaklad::Okamzik;
using zaklad::Trvani;

namespace {

// What a sender may have waiting when nothing else limits it: 50 MiB/s over the round trip.
constexpr double RychlostStropu = 52'428'800;

struct sledovaniLinky {
  std::mutex zamek;
  std::function<StavLinky()> linka;
  std::function<std::uint64_t()> frontaObrazu;
};
sledovaniLinky& sledovani() {
  static sledovaniLinky s;
  return s;
}

// Bytes a rate (bytes/s) carries in one round trip (0 counts as 50 ms), within the window bounds.
std::uint64_t oknoZRychlosti(double rychlost, Trvani odezva) {
  const double s = odezva > 0ns ? zaklad::sekundy(odezva) : 0.05;
  const double w = rychlost * s;
  if (w <= static_cast<double>(NejmensiOkno)) return NejmensiOkno;
  if (w >= static_cast<double>(NejvetsiOkno)) return NejvetsiOkno;
  return static_cast<std::uint64_t>(w);
}

// Half of what the link carries beyond the video, in bytes/s (the video's own rate when the
// capacity is unknown).
double rozpocetProSoubory(std::int64_t kapacita, std::int64_t kodek) {
  if (kodek <= 0) return 0;
  const std::int64_t volno = kapacita > 0 ? kapacita - kodek : kodek;
  if (volno <= 0) return 0;
  return static_cast<double>(static_cast<std::uint64_t>(static_cast<double>(volno) * 1000 * 0.125 * 0.5));
}

// How far the round trip may rise above the base before the window halves.
Trvani prahOdezvy(Trvani zakladna) { return std::max<Trvani>(zakladna / 4, 10ms); }

}  // namespace

void SledujLinku(std::function<StavLinky()> linka) {
  auto& s = sledovani();
  std::lock_guard l(s.zamek);
  s.linka = std::move(linka);
}

void SledujFrontuObrazu(std::function<std::uint64_t()> fronta) {
  auto& s = sledovani();
  std::lock_guard l(s.zamek);
  s.frontaObrazu = std::move(fronta);
}

StavLinky stavLinkyTed(Trvani najdeleCekani) {
  std::function<StavLinky()> linka;
  std::function<std::uint64_t()> fronta;
  {
    auto& s = sledovani();
    std::lock_guard l(s.zamek);
    linka = s.linka;
    fronta = s.frontaObrazu;
  }
  StavLinky st;
  if (linka) st = linka();
  else st.BezObrazu = true;
  if (fronta) st.FrontaObrazu = fronta();
  st.Odezva = std::max(st.Odezva, najdeleCekani);
  return st;
}

std::uint64_t OknoPrenosu(const StavLinky& s) {
  const std::uint64_t strop = oknoZRychlosti(RychlostStropu, s.Odezva);
  if (!s.ObrazTece) return strop;
  if (s.FrontaObrazu > MezFrontyObrazu) return NejmensiOkno;
  return std::min(strop, oknoZRychlosti(rozpocetProSoubory(s.Kapacita, s.Kodek), s.Odezva));
}

std::pair<std::uint64_t, bool> VyberOkna(const StavLinky& s, std::uint64_t velikostOkna) {
  const std::uint64_t strop = oknoZRychlosti(RychlostStropu, s.Odezva);
  if (s.BezObrazu || s.Rezim == prenos::RezimRychlost) return {strop, false};
  if (s.Rezim == prenos::RezimPlnyObraz) return {OknoPrenosu(s), false};
  // Balanced: the floor as if video flowed, so a picture that starts again finds its share.
  StavLinky sObrazem = s;
  sObrazem.ObrazTece = true;
  return {std::min(strop, std::max(velikostOkna, OknoPrenosu(sObrazem))), true};
}

RizeniOkna::RizeniOkna(Loguj loguj) : loguj_(std::move(loguj)) {}

void RizeniOkna::Odeslano(Okamzik kdy, std::uint64_t delka) {
  poslano_ += delka;
  letici_.push_back({poslano_, kdy});
}

void RizeniOkna::Vyrovnavka(std::uint64_t naOdeslani, Trvani odezva, Okamzik ted) {
  // A report that counts more than this transfer sent is someone else's: ignored.
  if (poslano_ < naOdeslani) return;
  const std::uint64_t odeslo = poslano_ - naOdeslani;
  if (doruceno_ >= odeslo) return;
  std::size_t n = 0;
  while (n < letici_.size() && letici_[n].konec <= odeslo) ++n;
  if (n == 0) return;
  const Okamzik cas = letici_[n - 1].kdy;
  letici_.erase(letici_.begin(), letici_.begin() + static_cast<std::ptrdiff_t>(n));
  const std::uint64_t potvrzeno = odeslo - doruceno_;
  doruceno_ = odeslo;
  if (odezva < 1ns) odezva = ted - cas;
  vzorek(odezva, potvrzeno, ted);
}

void RizeniOkna::vzorek(Trvani odezva, std::uint64_t potvrzeno, Okamzik ted) {
  if (odezva < 1ns) return;
  posledniOdezva_ = odezva;
  zapisDoZakladny(odezva, ted);
  if (!aktivni_ || velikostOkna_ == 0) return;
  const Trvani z = Zakladna(ted);
  const Trvani prah = prahOdezvy(z);
  if (odezva > z + prah) {
    zmensi(ted, odezva);
    return;
  }
  if (pomalyStart_ && (odezva > z + prah / 2 || velikostOkna_ >= 128 * 1024)) pomalyStart_ = false;
  if (pomalyStart_) {
    velikostOkna_ += potvrzeno;
  } else {
    // One chunk more per window delivered.
    velikostOkna_ += static_cast<std::uint64_t>(static_cast<double>(potvrzeno) * static_cast<double>(NejmensiOkno) /
                                                static_cast<double>(velikostOkna_));
  }
}

void RizeniOkna::zmensi(Okamzik ted, Trvani odezva) {
  // At most once per round trip; the floor comes back with the next Strop.
  if (zmenseno_ != Okamzik{} && ted - zmenseno_ < odezva) return;
  zmenseno_ = ted;
  pomalyStart_ = false;
  velikostOkna_ /= 2;
}

void RizeniOkna::zapisDoZakladny(Trvani odezva, Okamzik ted) {
  const auto s = std::chrono::floor<std::chrono::seconds>(ted.time_since_epoch());
  zaklad_& slot = zaklady_[static_cast<std::size_t>(s.count() % 10)];
  if (slot.sekunda.time_since_epoch() != s) slot = {Okamzik(s), odezva};
  else slot.nejmene = std::min(slot.nejmene, odezva);
}

Trvani RizeniOkna::Zakladna(Okamzik ted) const {
  Trvani z{};
  bool je = false;
  for (const auto& slot : zaklady_) {
    if (slot.sekunda == Okamzik{} || ted - slot.sekunda >= 10s) continue;
    if (!je || slot.nejmene < z) z = slot.nejmene;
    je = true;
  }
  return z;
}

std::uint64_t RizeniOkna::Strop(const StavLinky& s, Okamzik ted) {
  auto [w, vede] = VyberOkna(s, velikostOkna_);
  // Every return to the balanced mode starts slowly again.
  if (vede && !aktivni_) {
    pomalyStart_ = true;
    zmenseno_ = {};
  }
  aktivni_ = vede;
  if (vede) {
    if (s.FrontaObrazu > MezFrontyObrazu) {
      zmensi(ted, posledniOdezva_);
      w = VyberOkna(s, velikostOkna_).first;
    }
    velikostOkna_ = w;
  }
  if (loguj_ && ted >= dalsiHlaseni_) {
    dalsiHlaseni_ = ted + 5s;
    loguj_(fmt::format("okno {} kB ({}{}), odezva {}, základna {}", w / 1024, prenos::JmenoRezimuPrenosu(s.Rezim),
                       s.BezObrazu ? ", bez obrazu" : "", zaklad::zaokrouhli(posledniOdezva_),
                       zaklad::zaokrouhli(Zakladna(ted))));
  }
  return w;
}

Trvani OdezvaSpojeni::Ted(const webrtc::DataChannel& kanal, Okamzik ted) {
  if (kdy != Okamzik{} && ted - kdy < 5ms) return odezva;
  kdy = ted;
  odezva = kanal.sctpRoundTripTime().value_or(Trvani{});
  return odezva;
}

}  // namespace prikazy
