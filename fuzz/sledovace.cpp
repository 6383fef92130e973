// The receiver's trackers fed with whatever a peer could send: arbitrary sequence
// numbers, sound messages and event streams, at arbitrary times.
#include <algorithm>
#include <cstdlib>

#include "prenos/sledovace.hpp"

namespace {

using namespace prenos;
using namespace std::chrono_literals;

// Aborts instead of using assert, so the check also holds in builds with NDEBUG and the fuzzer
// keeps the input as a crash.
void over(bool podminka) {
  if (!podminka) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SledovacPoradi poradi;
  SledovacZvuku zvuk;
  SlucovacPohybu pohyby = NovySlucovacPohybu();
  zaklad::Okamzik t = zaklad::Okamzik{} + 1000h;
  zaklad::Ctenar c(Pohled(data, size));

  bool prvni = true;
  std::uint32_t od = 0, nejvyssi = 0;
  std::int64_t davek = 0;
  // A step starts with two bytes, the operation and 0 to 255 ms to move the clock forward; fewer
  // left, or a failed read, ends the run.
  while (c.ok() && c.zbyva() >= 2) {
    const std::uint8_t op = c.u8();
    t += std::chrono::milliseconds(c.u8());
    switch (op % 4) {
      case 0: {
        const std::uint32_t n = c.u32();
        // This break leaves only the switch; the loop condition then stops on the failed reader,
        // before the tracker sees a number built from missing bytes.
        if (!c.ok()) break;
        const auto predtim = poradi.Zadosti();
        const auto ztracenoPred = poradi.Ztraceno();
        // The top bit of op is free to serve as a flag, because op % 4 looks only at the lowest
        // two.
        const PrijetiSnimku r = poradi.Prijat(n, (op & 0x80) != 0, t);
        // The first number starts the range in which losses can be counted: 5 first and 9 as the
        // highest allow at most 4.
        if (prvni) od = nejvyssi = n;
        prvni = false;
        nejvyssi = std::max(nejvyssi, n);
        over(poradi.Zadosti() == predtim + (r.Zadej ? 1 : 0));
        over(poradi.Ztraceno() >= ztracenoPred);
        // Every number is settled once at most.
        over(poradi.Ztraceno() <= static_cast<std::int64_t>(nejvyssi - std::min(od, nejvyssi)));
        over(poradi.DobyRozbitehoObrazu().size() <= 1000);
        break;
      }
      case 1: {
        const std::size_t delka = std::min<std::size_t>(c.u8(), c.zbyva());
        const Pohled m = c.bajty(delka);
        // Counted before parsing, so a message that Prijmi refuses must still show up as played or
        // dropped in the totals below.
        ++davek;
        if (auto d = zvuk.Prijmi(m); d && !d->Vzorky.empty()) {
          // The samples are a view into the message, not a copy, and must run exactly to its end.
          over(d->Vzorky.data() >= m.data() && d->Vzorky.data() + d->Vzorky.size() == m.data() + m.size());
        }
        const StavZvuku s = zvuk.Stav();
        over(s.Prehrano + s.Zahozeno == davek);
        break;
      }
      case 2: {
        Udalost u;
        u.Druh = static_cast<std::uint8_t>(c.u8() % 6);
        u.X = c.u16();
        const bool zahlceno = (op & 0x80) != 0;
        const std::vector<Udalost> ven = pohyby.Prisel(t, zahlceno, u);
        over(ven.size() <= 2);
        // An event other than movement may not be held back: it leaves at once and last, with at
        // most one held movement before it.
        if (u.Druh != UdalostPohyb) over(!ven.empty() && ven.back() == u);
        if (zahlceno && u.Druh == UdalostPohyb) over(ven.empty());
        if (ven.size() == 2) over(ven[0].Druh == UdalostPohyb);
        break;
      }
      case 3:
        if (auto u = pohyby.Dozralo(t)) over(u->Druh == UdalostPohyb);
        break;
    }
  }
  return 0;
}
