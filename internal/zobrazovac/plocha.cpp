/*
 * Joins the application to the native windows that show a remote desktop. Calls go down through a
 * view to its native object `c_`. Events come back up carrying just a numeric id, which is looked
 * up in a registry of weak pointers, so a late event for a view that is gone is dropped.
 * Application callbacks live either in process-wide hooks or in the view itself under `zamek_`.
 * Both kinds are copied under their lock and called after it is released, so a callback may call
 * back in here without a deadlock.
 */
#include "zobrazovac/plocha.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>
#include <utility>

#include "prenos/klavesy.hpp"
#include "zaklad/log.hpp"

namespace zobrazovac {

namespace {

// Holds weak pointers, so being listed here does not keep a view alive. Ids come from a counter
// that only grows, so a stale id cannot reach a newer view.
struct Rejstrik {
  std::mutex m;
  std::uint64_t citac = 0;
  std::map<std::uint64_t, std::weak_ptr<Plocha>> plochy;
};
// Never destroyed: windows and tasks may still call in while the process ends.
Rejstrik& rejstrik() {
  static auto* r = new Rejstrik;
  return *r;
}

struct Hacky {
  std::mutex m;
  std::function<void(PlochaPtr, std::string_view)> stav;
  std::function<void(PlochaPtr, int)> monitory;
  std::function<void(PlochaPtr)> celaObrazovka;
  std::function<void(PlochaPtr)> zavreniRelace;
  std::function<void(PlochaPtr, int)> sousedniMonitor;
  std::function<void(PlochaPtr, std::string_view, int)> cekani;
};
Hacky& hacky() {
  static auto* h = new Hacky;
  return *h;
}

// Returns a copy of the hook. The caller runs it with the mutex free, and a hook replaced
// meanwhile may still be called once more.
template <class F>
F precti(F Hacky::*pole) {
  std::lock_guard l(hacky().m);
  return hacky().*pole;
}
template <class F>
void uloz(F Hacky::*pole, F hacek) {
  std::lock_guard l(hacky().m);
  hacky().*pole = std::move(hacek);
}

// Gives null for an unknown id and also for a view whose last owner has let go but whose
// destructor has not erased the entry yet. A non-null result keeps the view alive while the caller
// uses it.
PlochaPtr najdi(std::uint64_t id) {
  std::lock_guard l(rejstrik().m);
  auto it = rejstrik().plochy.find(id);
  return it == rejstrik().plochy.end() ? nullptr : it->second.lock();
}

const PlochaPtr& vychozi() {
  static auto* p = new PlochaPtr(NovaPlocha());
  return *p;
}
// Made when the package starts, so it holds id 1.
[[maybe_unused]] const bool vychoziVznikla = (vychozi(), true);

// A shortcut acts on a new task, so the window never waits for the application.
template <class... A>
void naNoveUloze(std::function<void(PlochaPtr, A...)> hacek, PlochaPtr p, A... a) {
  // The thread owns copies of the hook, the view pointer and the arguments, so the view cannot be
  // destroyed before the hook returns. Nobody joins it.
  std::thread([hacek = std::move(hacek), p = std::move(p), a...] { hacek(p, a...); }).detach();
}

}  // namespace

// --- wheel ---

std::pair<int, int> prevodKolecka::Zuby(double svisle, double vodorovne, bool jemne) {
  // Fine deltas count 50 to a notch, coarse ones are whole notches already. Two fine turns of 30
  // give 0.6, so 0 notches, then 1.2, so 1 notch with 0.2 carried over.
  const double delitel = jemne ? 50 : 1;
  auto osa = [&](double& zbytek, double delta) {
    // A turn the other way starts from nothing.
    if ((zbytek > 0 && delta < 0) || (zbytek < 0 && delta > 0)) zbytek = 0;
    const double soucet = zbytek + delta / delitel;
    // The nudge of 1e-9 away from zero makes up for rounding: ten fine deltas of 5 add up to just
    // under 1 in binary and would otherwise be cut to 0.
    double cele = std::trunc(soucet + std::copysign(1e-9, soucet));
    // At most 10 notches leave per call. The rest stays in the remainder: a delta of 12 gives 10
    // now, and a following 1 gives 3.
    cele = std::clamp(cele, -10.0, 10.0);
    zbytek = soucet - cele;
    return static_cast<int>(cele);
  };
  const int v = osa(zbytekSvisle, svisle);
  const int h = osa(zbytekVodorovne, vodorovne);
  return {v, h};
}

// --- package functions ---

PlochaPtr NovaPlocha() {
  std::uint64_t id = 0;
  {
    std::lock_guard l(rejstrik().m);
    id = ++rejstrik().citac;
  }
  Zobrazovac* c = zobrazovacNovy(id);
  // Callers never get a null view: without the native object the process ends here.
  if (!c) {
    zaklad::chyby().pis("zobrazovač: na plochu nezbyla paměť");
    std::abort();
  }
  PlochaPtr p(new Plocha(c, id));
  // The lock is taken a second time because the native object was made without it. Until this
  // entry exists, `najdi` returns null for the new id.
  std::lock_guard l(rejstrik().m);
  rejstrik().plochy[id] = p;
  return p;
}

PlochaPtr VychoziPlocha() { return vychozi(); }

void DoOkna(OknoId rodic, int x, int y, int sirka, int vyska) { vychozi()->DoOkna(rodic, x, y, sirka, vyska); }

void NastavZkratkuOkna(int druh, bool ctrl, bool shift, bool alt, std::uint32_t klavesa, int rezim) {
  zobrazovacZkratkaOkna(druh, ctrl, shift, alt, klavesa, rezim);
}

int UmimKodeky() { return zobrazovacUmimKodeky(); }

Podil PodilVPlose(bool omezit, bool otocit, double x, double y, double vlevo, double nahore, double sirka,
                  double vyska) {
  // Written as `!(sirka > 0)` so that NaN sizes fail too. A NaN position has to be refused here
  // because it would pass the edge comparisons below, and converting it to int is undefined.
  if (!(sirka > 0) || !(vyska > 0) || std::isnan(x) || std::isnan(y)) return {};
  const double vpravo = vlevo + sirka, dole = nahore + vyska;
  // Both edges belong to the picture. A point outside gives a result with `ok` unset, unless
  // `omezit` pulls it to the nearest edge.
  if (x < vlevo || x > vpravo || y < nahore || y > dole) {
    if (!omezit) return {};
    x = std::clamp(x, vlevo, vpravo);
    y = std::clamp(y, nahore, dole);
  }
  double fx = (x - vlevo) / sirka;
  double fy = (y - nahore) / vyska;
  if (otocit) fy = 1 - fy;
  fx = std::clamp(fx, 0.0, 1.0);
  fy = std::clamp(fy, 0.0, 1.0);
  // The scale runs from 0 to 65535 inclusive and the fraction is cut off: the middle is 32767.5,
  // so 32767, and the far edge is exactly 65535.
  return {static_cast<int>(fx * 65535), static_cast<int>(fy * 65535), true};
}

void PriStavu(std::function<void(PlochaPtr, std::string_view)> h) { uloz(&Hacky::stav, std::move(h)); }
void PriMonitorech(std::function<void(PlochaPtr, int)> h) { uloz(&Hacky::monitory, std::move(h)); }
void PriCeleObrazovce(std::function<void(PlochaPtr)> h) { uloz(&Hacky::celaObrazovka, std::move(h)); }
void PriZavreniRelace(std::function<void(PlochaPtr)> h) { uloz(&Hacky::zavreniRelace, std::move(h)); }
void PriSousednimMonitoru(std::function<void(PlochaPtr, int)> h) { uloz(&Hacky::sousedniMonitor, std::move(h)); }
void PriCekani(std::function<void(PlochaPtr, std::string_view, int)> h) { uloz(&Hacky::cekani, std::move(h)); }

// --- the view ---

Plocha::~Plocha() {
  {
    // The entry goes first, so events still coming from the window no longer find the view. The
    // block ends the lock before the native call.
    std::lock_guard l(rejstrik().m);
    rejstrik().plochy.erase(id_);
  }
  // Freed only when its window is gone; a window still running keeps the native object.
  zobrazovacUvolni(c_);
}

OknoId Plocha::Okno() const { return zobrazovacOkno(c_); }

void Plocha::DoOkna(OknoId rodic, int x, int y, int sirka, int vyska) {
  zobrazovacDoOkna(c_, rodic, x, y, sirka, vyska);
}

void Plocha::Priprav(std::string_view titulek, int sirka, int vyska) {
  // A string_view need not end with a zero byte, which the C string passed below must have.
  const std::string t(titulek);
  pripravOkno(c_, t.c_str(), sirka, vyska);
}

void Plocha::Bez() { bezOknem(c_); }

void Plocha::Ukaz(zaklad::Pohled snimek, bool klicovy) {
  // The native side takes the length as a signed 32-bit number, so a larger frame is dropped
  // rather than passed with a wrong size.
  if (snimek.empty() || snimek.size() > INT32_MAX) return;
  ukazSnimek(c_, snimek.data(), static_cast<std::int32_t>(snimek.size()), klicovy ? 1 : 0);
}

void Plocha::Ukazatel(std::string_view text) {
  // The hook replaces the native indicator: when one is set, the text does not go to the window.
  if (auto h = precti(&Hacky::stav)) {
    h(shared_from_this(), text);
    return;
  }
  const std::string t(text);
  zobrazovacUkazatel(c_, t.c_str());
}

void Plocha::NastavMonitory(const std::vector<Monitor>& monitory) {
  // With fewer than two monitors there is nothing to choose, so neither the hook nor the text is
  // used.
  if (monitory.size() < 2) return;
  if (auto h = precti(&Hacky::monitory)) {
    h(shared_from_this(), static_cast<int>(monitory.size()));
    return;
  }
  std::string text = "obrazovky: ";
  for (std::size_t i = 0; i < monitory.size(); ++i) {
    if (i) text += " | ";
    text += monitory[i].Popis;
  }
  // Goes through `Ukazatel`, so without a monitor hook the list, such as "obrazovky: A | B", still
  // reaches a state hook if one is set.
  Ukazatel(text);
}

void Plocha::Cekani(std::string_view faze, int krok) {
  if (auto h = precti(&Hacky::cekani)) h(shared_from_this(), faze, krok);
}

void Plocha::Posad(int x, int y, int sirka, int vyska) { zobrazovacPosad(c_, x, y, sirka, vyska); }
void Plocha::Presad(OknoId rodic, int x, int y, int sirka, int vyska) {
  zobrazovacPresad(c_, rodic, x, y, sirka, vyska);
}
void Plocha::Roztahni(bool roztahnout) { zobrazovacRoztahni(c_, roztahnout ? 1 : 0); }
void Plocha::Viditelny(bool viditelny) { zobrazovacViditelny(c_, viditelny ? 1 : 0); }
void Plocha::KlavesniceVzdalena(bool vzdalena) { zobrazovacKlavesniceVzdalena(c_, vzdalena ? 1 : 0); }
bool Plocha::JeKlavesniceVzdalena() const { return zobrazovacJeKlavesniceVzdalena(c_) != 0; }
void Plocha::Zavri() { zobrazovacZavri(c_); }

NaVstupy Plocha::vstupy() {
  std::lock_guard l(zamek_);
  return naVstupy_;
}

// A choice made before its handler is set is kept, and a later one overwrites it. The check and
// the store share one lock, so a handler being registered at the same moment cannot miss the
// choice.
void Plocha::vyber(NaVyber Plocha::*pole, std::optional<int> Plocha::*cekajici, int volba) {
  NaVyber h;
  {
    std::lock_guard l(zamek_);
    h = this->*pole;
    if (!h) this->*cekajici = volba;
  }
  if (h) h(volba);
}

void Plocha::priVyberu(NaVyber Plocha::*pole, std::optional<int> Plocha::*cekajici, NaVyber obsluha) {
  std::optional<int> volba;
  {
    std::lock_guard l(zamek_);
    this->*pole = obsluha;
    // Takes the waiting choice out, so it is delivered once: after `VyberMonitor(1)` and
    // `VyberMonitor(2)`, a new handler gets 2 straight away on the registering thread. Setting an
    // empty handler leaves the choice waiting.
    if (obsluha) volba = std::exchange(this->*cekajici, std::nullopt);
  }
  if (volba) obsluha(*volba);
}

template <class F>
void Plocha::nastav(F Plocha::*pole, F obsluha) {
  std::lock_guard l(zamek_);
  this->*pole = std::move(obsluha);
}

void Plocha::PosilejVstupy(NaVstupy obsluha) { nastav(&Plocha::naVstupy_, std::move(obsluha)); }
void Plocha::PriVyberuMonitoru(NaVyber obsluha) {
  priVyberu(&Plocha::naVyberMonitoru_, &Plocha::cekaMonitor_, std::move(obsluha));
}
void Plocha::PriVyberuKvality(NaVyber obsluha) {
  priVyberu(&Plocha::naVyberKvality_, &Plocha::cekaKvalita_, std::move(obsluha));
}
void Plocha::PriVyberuZvuku(NaVyber obsluha) {
  priVyberu(&Plocha::naVyberZvuku_, &Plocha::cekaZvuk_, std::move(obsluha));
}
void Plocha::VyberMonitor(int index) { vyber(&Plocha::naVyberMonitoru_, &Plocha::cekaMonitor_, index); }
void Plocha::VyberKvalitu(int volba) { vyber(&Plocha::naVyberKvality_, &Plocha::cekaKvalita_, volba); }
void Plocha::VyberZvuk(int volba) { vyber(&Plocha::naVyberZvuku_, &Plocha::cekaZvuk_, volba); }

void Plocha::PosliCtrlAltDel() {
  // One copy serves the whole sequence, so each press and its release reach the same handler even
  // if it is replaced midway.
  const NaVstupy h = vstupy();
  if (!h) return;
  struct Krok {
    std::uint16_t kod;
    bool stisk;
    std::uint32_t mody;
  };
  // `mody` is the modifier state after the step: 2 with Ctrl, 6 once Alt joins, then back through
  // 2 to 0. Releases run in reverse order, so no key is left down.
  static constexpr Krok posloupnostCtrlAltDel[] = {
      {224, true, 2}, {226, true, 6}, {76, true, 6}, {76, false, 6}, {226, false, 2}, {224, false, 0},
  };
  for (const Krok& k : posloupnostCtrlAltDel) {
    prenos::Udalost u;
    u.Druh = prenos::UdalostKlavesa;
    u.Kod = k.kod;
    u.Stisk = k.stisk;
    u.Modifikatory = k.mody;
    h(u);
    // Spaces the events out. The caller is blocked for at least 60 ms in total, as the pause
    // follows the last event too.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// --- calls from the native window ---

void prijmiVstup(std::uint64_t id, int druh, int x, int y, std::uint32_t kod, int stisk, std::uint32_t modifikatory,
                 int svisle, int vodorovne) {
  const PlochaPtr p = najdi(id);
  if (!p) return;
  const NaVstupy h = p->vstupy();
  if (!h) return;
  if (druh == prenos::UdalostKlavesa) {
    // Keeps the low byte and reduces any extended prefix to 0xE000: both 0xE01D and 0xE11D become
    // 0xE01D, while 0x001D stays 0x1D.
    const std::uint32_t klic = (kod & 0xFF) | ((kod & 0xE000) ? 0xE000u : 0u);
    const std::uint16_t hid = prenos::HIDzeScancode(klic);
    // A key with no HID code is dropped for press and release alike, so the handler never sees
    // half a pair.
    if (hid == 0) return;
    kod = hid;
  }
  prenos::Udalost u;
  u.Druh = static_cast<std::uint8_t>(druh & 0xFF);
  u.X = static_cast<std::uint16_t>(x);
  u.Y = static_cast<std::uint16_t>(y);
  u.Kod = static_cast<std::uint16_t>(kod);
  // Just the value 1 is a press; any other value goes out as a release.
  u.Stisk = stisk == 1;
  u.Modifikatory = modifikatory;
  u.Svisle = static_cast<std::int16_t>(svisle);
  u.Vodorovne = static_cast<std::int16_t>(vodorovne);
  h(u);
}

void prijmiKolecko(std::uint64_t id, int x, int y, std::uint32_t modifikatory, double svisle, double vodorovne,
                   int jemne) {
  const PlochaPtr p = najdi(id);
  if (!p) return;
  const NaVstupy h = p->vstupy();
  if (!h) return;
  // The remainders live in the view and `Zuby` takes no lock, so wheel calls for one view must not
  // overlap.
  const auto [v, hz] = p->kolecko_.Zuby(svisle, vodorovne, jemne != 0);
  // Less than a whole notch sends nothing; the part turned so far waits in the remainder for the
  // next call.
  if (v == 0 && hz == 0) return;
  prenos::Udalost u;
  u.Druh = prenos::UdalostKolecko;
  u.X = static_cast<std::uint16_t>(x);
  u.Y = static_cast<std::uint16_t>(y);
  u.Modifikatory = modifikatory;
  u.Svisle = static_cast<std::int16_t>(v);
  u.Vodorovne = static_cast<std::int16_t>(hz);
  h(u);
}

// Form of `PodilVPlose` for the native window, never flipped vertically. On 0 the outputs are left
// untouched, and either pointer may be null.
int podilVPlose(double x, double y, double vlevo, double nahore, double sirka, double vyska, int omezit, int* px,
                int* py) {
  const Podil p = PodilVPlose(omezit != 0, false, x, y, vlevo, nahore, sirka, vyska);
  if (!p.ok) return 0;
  if (px) *px = p.x;
  if (py) *py = p.y;
  return 1;
}

void zapisZeZobrazovace(std::uint64_t id, std::string_view text) {
  // Lines of the default view go out without a prefix; other views are told apart by their id.
  if (id == vychozi()->Id()) {
    zaklad::chyby().pis(text);
  } else {
    zaklad::chyby().pis(fmt::format("plocha {}: {}", id, text));
  }
}

void chceCelouObrazovkuZOkna(std::uint64_t id) {
  auto h = precti(&Hacky::celaObrazovka);
  if (!h) return;
  // The view is looked up before the thread starts, and the pointer moves into it. If the view is
  // already gone, no thread is made.
  if (PlochaPtr p = najdi(id)) naNoveUloze(std::move(h), std::move(p));
}

void chceZavritRelaciZOkna(std::uint64_t id) {
  auto h = precti(&Hacky::zavreniRelace);
  if (!h) return;
  if (PlochaPtr p = najdi(id)) naNoveUloze(std::move(h), std::move(p));
}

// `smer` is passed on unchanged: +1 for Ctrl+Shift+Right, -1 for Ctrl+Shift+Left.
void chceSousedniMonitorZOkna(std::uint64_t id, int smer) {
  auto h = precti(&Hacky::sousedniMonitor);
  if (!h) return;
  if (PlochaPtr p = najdi(id)) naNoveUloze(std::move(h), std::move(p), smer);
}

}  // namespace zobrazovac
