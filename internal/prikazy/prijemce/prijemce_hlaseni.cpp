/*
 * Once a second, turns the session's running counters into a status line, telemetry for the
 * machine, a log line and a verdict on whether the picture has stalled. hlasPrubezne keeps the
 * watch and the previous totals alive between ticks and passes both to tikHlaseni, which gets its
 * rates by subtraction. Counters and response samples are shared state, so they are taken out
 * under their mutex, and sending and drawing happen after it is released.
 */
#include "prikazy/prijemce/prijemce_hlaseni.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "prenos/zebricek.hpp"
#include "prikazy/prijemce/prijemce_relace.hpp"
#include "zaklad/casovac.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

using zaklad::Trvani;

// With the default limits and a picture that stops at 0 s, the tick at 2 s probes, the one at 3 s
// is still silent (under 2 + 1.5 s), 4 s gives the stall text and 5 s adds the restore. The probe
// returns early, so even a long gap between ticks probes before it restores.
hlidacObrazu::Vysledek hlidacObrazu::Tik(zaklad::Okamzik ted) {
  Vysledek v;
  // Zero means nothing was seen yet: counting starts now, so a picture that never arrives runs
  // into the limits too.
  if (posledniSnimek == zaklad::Okamzik{}) {
    posledniSnimek = ted;
    return v;
  }
  const Trvani d = ted - posledniSnimek;
  if (d < prahSondy) return v;
  if (!sondovano) {
    sondovano = true;
    v.sonda = true;
    return v;
  }
  if (d >= prahSondy + cekaniNaSondu) {
    v.zastaveno = TextZastaveni;
    if (d >= prahObnovy && !obnovovano) {
      obnovovano = true;
      v.obnovit = true;
    }
  }
  return v;
}

void hlidacObrazu::Snimek(zaklad::Okamzik ted) {
  posledniSnimek = ted;
  sondovano = false;
  obnovovano = false;
}

Trvani medianOdezvy(std::mutex& zamek, std::vector<Trvani>& odezvy) {
  std::vector<Trvani> vzorky;
  {
    std::lock_guard l(zamek);
    vzorky.swap(odezvy);
  }
  if (vzorky.empty()) return Trvani::zero();
  std::sort(vzorky.begin(), vzorky.end());
  // An even count takes the upper middle: 10, 20, 30 and 40 ms give 30 ms.
  return vzorky[vzorky.size() / 2];
}

std::uint16_t podilZtratyPromile(std::int64_t prijato, std::int64_t ztraceno) {
  if (ztraceno < 1 || prijato + ztraceno < 1) return 0;
  // 28 received and 2 lost give 2000 / 30 = 66.
  return static_cast<std::uint16_t>(std::min<std::int64_t>(ztraceno * 1000 / (prijato + ztraceno), 1000));
}

std::string doListy(std::int64_t snimku, Trvani odezva, std::string_view cesta, std::string_view zastaveno,
                    std::string_view kvalita) {
  std::string s;
  auto pridej = [&s](std::string_view cast) {
    if (!s.empty()) s += " · ";
    s += cast;
  };
  if (odezva > Trvani::zero()) {
    pridej(fmt::format("{} ms", std::chrono::duration_cast<std::chrono::milliseconds>(odezva).count()));
  }
  pridej(fmt::format("{} FPS", snimku));
  if (!zastaveno.empty()) pridej(zastaveno);
  if (!kvalita.empty()) pridej(kvalita);
  if (!cesta.empty()) pridej(cesta);
  return s;
}

namespace {

constexpr zaklad::Trvani Takt = std::chrono::seconds(1);

// What the previous tick saw.
struct minulyTik {
  std::int64_t snimku = 0, klicovych = 0, bajtu = 0, ztracenych = 0;
};

void tikHlaseni(relacePrijmu& r, hlidacObrazu& hlidac, minulyTik& minule) {
  stavPrijmu& s = r.stav;
  minulyTik ted;
  {
    std::lock_guard l(s.zamekPrijmu);
    ted = {s.snimku, s.klicovych, s.bajtu, s.ztracenych};
  }
  const Trvani odezva = medianOdezvy(s.zamekPrijmu, s.odezvySekundy);
  const std::int64_t u = ted.snimku - minule.snimku;
  const std::int64_t v = ted.ztracenych - minule.ztracenych;

  const zaklad::Okamzik kdy = r.hodiny.ted();
  // Must precede Tik: a paused picture counts as fresh, so a pause never grows into a stall.
  if (u >= 1 || s.obrazPozastaven) hlidac.Snimek(kdy);
  const hlidacObrazu::Vysledek stav = hlidac.Tik(kdy);

  if (stav.sonda) {
    zaklad::loguj("  obraz nejde {} — ověřuji žádostí o klíčový snímek", zaklad::trvani(hlidac.prahSondy));
    if (!r.volby.BezZadosti && s.ovladaniPripraveno && r.ovladaniOtevreno()) {
      (void)r.posliOvladani(prenos::ZabalZadostOKlicovy(0));
    }
  }
  // Nothing goes on the control channel before the hello: the machine refuses a channel whose
  // first message is another (the channel is open a moment before its open handler says hello).
  if (odezva > Trvani::zero() && s.ovladaniPripraveno && r.ovladaniOtevreno()) {
    // Sent only in seconds that brought a response sample; the frame count is capped at 255 to fit
    // its byte.
    const prenos::Telemetrie t{odezva, podilZtratyPromile(u, v),
                               static_cast<std::uint8_t>(std::clamp<std::int64_t>(u, 0, 255))};
    (void)r.posliOvladani(prenos::ZabalTelemetrii(t));
  }
  std::string kvalita;
  {
    std::lock_guard l(s.zamekPrijmu);
    kvalita = prenos::PopisKvality(s.zvolenaKvalita, s.stavKvality, s.kvalitaZnama);
  }
  std::string cesta;
  {
    std::lock_guard l(s.zamekCesty);
    cesta = s.cesta;
  }
  r.plocha->Ukazatel(doListy(u, odezva, cesta, stav.zastaveno, kvalita));

  if (stav.obnovit) {
    const std::string stoji = zaklad::trvani(hlidac.prahObnovy);
    zaklad::loguj("✗ obraz stojí {} a sonda zůstala bez odpovědi — obnovuji spojení", stoji);
    // This is the session's `s.hlidac`, not the picture watch passed in as `hlidac`.
    s.hlidac->Selhalo("obraz stojí " + stoji);
  }
  // Unchanged totals write nothing, so a standing picture does not fill the log.
  if (ted.snimku != minule.snimku || ted.ztracenych != minule.ztracenych) {
    std::string radek =
        fmt::format("  {:2d} snímků/s · {:5.1f} kB/s", u, static_cast<double>(ted.bajtu - minule.bajtu) / 1024.0);
    if (const std::int64_t k = ted.klicovych - minule.klicovych; k > 0) radek += fmt::format(" · {} klíčových", k);
    if (v > 0) radek += fmt::format(" · ZTRACENO {}", v);
    zaklad::chyby().pis(radek);
  }
  minule = ted;
}

}  // namespace

void hlasPrubezne(relacePrijmu& r) {
  hlidacObrazu hlidac;
  minulyTik minule;
  zaklad::tikej(r.hodiny, Takt, r.stav.stop.token(), [&] {
    // An ended session's picture stops for good: no probe, no restore.
    if (r.stav.konec.zavreny()) return false;
    tikHlaseni(r, hlidac, minule);
    return true;
  });
}

}  // namespace prikazy
