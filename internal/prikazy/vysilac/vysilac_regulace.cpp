/*
 * Turns link measurements into a video quality rung. One thread samples the send buffer every 100
 * ms; another closes a window every 2 s, joining counter differences, the samples' p90, path facts
 * and the receiver's telemetry into a prenos::Okno for the ladder. A changed rung is stored in
 * kvalitaVysilace() before the restart is requested, because nastaveniProStart reads it from
 * there. Sharpening is a loop of its own that obeys the same paused flag.
 */
#include "prikazy/vysilac/vysilac_regulace.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "prenos/spojeni.hpp"
#include "prikazy/vysilac/vysilac_linka.hpp"
#include "zaklad/casovac.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

using namespace std::chrono_literals;
using zaklad::Okamzik;
using zaklad::Trvani;
using zaklad::zaokrouhli;

namespace {

// mezRungu brings the rung into the table's range before it serves as an index: 9 reads the entry
// of rung 7.
const prenos::NastaveniRungu& rungZTabulky(int rung) {
  return prenos::TabulkaRungu[static_cast<std::size_t>(mezRungu(rung))];
}

// Clamps in 64 bits before narrowing, so 70,000 becomes 65,535 in a 16-bit field instead of
// wrapping to 4,464. `strop` must fit in T.
template <class T>
T omez(std::int64_t n, std::int64_t strop) {
  return static_cast<T>(std::clamp<std::int64_t>(n, 0, strop));
}

}  // namespace

// ---- send-buffer samples ----

void sberacFronty::vzorek(std::uint64_t bajtu) {
  std::lock_guard l(zamek_);
  vzorky_.push_back(bajtu);
}

std::uint64_t sberacFronty::p90() {
  std::vector<std::uint64_t> v;
  {
    std::lock_guard l(zamek_);
    // The swap empties the collector in one short step; sorting happens outside the lock, so the
    // sampling thread is not held up by it.
    v.swap(vzorky_);
  }
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // 20 samples give index 18, the second largest; 10 give index 9, the largest.
  return v[std::min(v.size() * 9 / 10, v.size() - 1)];
}

void sbirejFrontu(const kanalOdesilani& obraz, sberacFronty& sberac, const zaklad::Signal& stop,
                  zaklad::Hodiny& hodiny) {
  zaklad::tikej(hodiny, 100ms, stop.token(), [&] {
    sberac.vzorek(obraz.BufferedAmount());
    return true;
  });
}

// ---- round-trip baseline ----

void odezvoveZaklady::pridej(Trvani odezva, Okamzik ted) {
  if (odezva <= Trvani::zero()) return;
  std::lock_guard l(zamek_);
  vzorky_.push_back(odezva);
  kdy_.push_back(ted);
  // Both deques are pushed and popped together, so equal positions belong to one sample. Ageing
  // happens only here: without new samples, median() goes on using the old ones.
  while (!kdy_.empty() && ted - kdy_.front() > 30s) {
    kdy_.pop_front();
    vzorky_.pop_front();
  }
}

Trvani odezvoveZaklady::median() const {
  // Sorts a copy, because vzorky_ must keep its order of arrival to stay paired with kdy_.
  std::vector<Trvani> v;
  {
    std::lock_guard l(zamek_);
    v.assign(vzorky_.begin(), vzorky_.end());
  }
  if (v.empty()) return Trvani::zero();
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

odezvoveZaklady& zakladyOdezvy() {
  static odezvoveZaklady z;
  return z;
}

void prijmiTelemetrii(Trvani odezva, std::uint16_t ztrataPromile, std::uint8_t, zaklad::Hodiny& hodiny) {
  StavKvalityVysilace& k = kvalitaVysilace();
  k.Odezva = odezva.count();
  // Stored one higher so that 0 can mean no loss figure yet; okno() takes the one off again. A
  // loss of 50 per mille is kept as 51 and read back as 0.05.
  k.Ztrata = static_cast<int>(ztrataPromile) + 1;
  // Set after the two values, since okno() tests this flag before it reads them.
  k.TelemetrieVidena = true;
  // While the picture is paused the last round trip is still updated, but the baseline is not: it
  // has to describe the link under video.
  if (!k.ObrazPozastaven.load()) zakladyOdezvy().pridej(odezva, hodiny.ted());
}

// ---- metered connection and relayed path ----

std::pair<bool, bool> mereniZNakladu(std::uint32_t f, bool ok) {
  if (!ok) return {false, false};
  // Tested before the unrestricted and fixed flags, so a metered sign wins: unrestricted with
  // roaming (0x40001) is metered.
  if (f & (NakladPromenny | NakladPresLimit | NakladRoaming | NakladBlizkoLimitu)) return {true, true};
  const bool volne = f & (NakladBezOmezeni | NakladPevny);
  // Flags that name neither a free nor a metered plan count as metered: 0x20000 alone does, while
  // 0x20001 is unrestricted. Only a value of 0 stays unknown.
  if (f != 0 && !volne) return {true, true};
  if (volne) return {false, true};
  return {false, false};
}

std::pair<bool, bool> MereneSpojeni() {
  const auto [priznaky, ok] = nakladSpojeni();
  return mereniZNakladu(priznaky, ok);
}

sberacProstredi::sberacProstredi(std::shared_ptr<webrtc::PeerConnection> spojeni, zaklad::Hodiny& hodiny)
    : spojeni_(std::move(spojeni)), hodiny_(hodiny) {}

void sberacProstredi::obnov() {
  const Okamzik ted = hodiny_.ted();
  {
    std::lock_guard l(zamek_);
    // A default kdy_ means the probe has not run yet. At 14 s the stored answer serves; at exactly
    // 15 s the probe runs again.
    if (kdy_ != Okamzik{} && ted - kdy_ < 15s) return;
  }
  // Runs without the lock, so a slow probe does not block presRelay(). An unknown answer is stored
  // too and holds for the same 15 s.
  const auto [mereno, vime] = Mereni ? Mereni() : std::pair{false, false};
  std::lock_guard l(zamek_);
  kdy_ = ted;
  jeMereno_ = mereno;
  vime_ = vime;
}

std::pair<bool, bool> sberacProstredi::mereno() {
  obnov();
  std::lock_guard l(zamek_);
  return {jeMereno_, vime_};
}

bool sberacProstredi::presRelay() {
  {
    std::lock_guard l(zamek_);
    if (znameCest_) return jeRelay_;
  }
  if (!spojeni_) return false;
  const auto cesta = prenos::DruhCestyTed(*spojeni_);
  // An undecided path is reported as not relayed but not remembered, so the next window asks
  // again. Once znameCest_ is set, the answer is final for this object.
  if (!cesta) return false;
  std::lock_guard l(zamek_);
  znameCest_ = true;
  jeRelay_ = *cesta == prenos::DruhCesty::PresRelay;
  return jeRelay_;
}

// ---- settings and state ----

NastaveniStartu nastaveniProStart(int sirka, int kbitu, int fps, int vychoziSirka, int vychoziVyska,
                                  const PrepinaceObrazu& prepinace) {
  const prenos::NastaveniRungu& r = rungZTabulky(kvalitaVysilace().Rung.load());
  NastaveniStartu n;
  n.Pixelu = r.Pixelu;
  n.FpsRungu = r.Fps;
  // A positive kbitu replaces the rung's rate in either direction: 3000 holds on rung 7 as well as
  // on rung 0.
  n.Kbitu = kbitu > 0 ? kbitu : static_cast<int>(r.Kbitu);
  const Vyrez v = prepinace.aktualniVyrez ? prepinace.aktualniVyrez(vychoziSirka, vychoziVyska)
                                          : Vyrez{0, 0, vychoziSirka, vychoziVyska};
  n.Sirka = prenos::RozmeryProRung(r.Pixelu, v.Sirka, v.Vyska).first;
  // The requested width may only narrow the rung's. On rung 5 with a 1920×1080 picture, 1280 is
  // taken, but 1600 leaves the rung's smaller width. A width of 0 means unscaled, so it needs its
  // own test.
  if (sirka > 0 && (n.Sirka == 0 || n.Sirka > sirka)) n.Sirka = sirka;
  // The request can lower the frame rate but not raise it: on a 15 fps rung, 10 gives 10 and 60
  // gives 15.
  n.Fps = fps > 0 && fps < r.Fps ? fps : r.Fps;
  return n;
}

int vyskaProSirku(const Vyrez& v, int sirka) {
  if (v.Vyska <= 0 || v.Sirka <= 0) return 0;
  // The product is formed in 64 bits. For 1920×1080 and a width of 1000 it gives 562, then 560.
  const std::int64_t h = static_cast<std::int64_t>(v.Vyska) * sirka / v.Sirka;
  return static_cast<int>(h - h % 16);
}

prenos::StavKvality stavKvalityZKoderu(const prenos::Zebricek& zebricek, Okamzik ted, const prenos::Okno& okno,
                                       const PrepinaceObrazu& prepinace, const snimac::FaktaObrazu& zjisteno) {
  const prenos::NastaveniRungu& r = rungZTabulky(zebricek.Rung());
  std::int64_t sirka = 0, vyska = 0;
  // The size comes from the first source that knows it: the encoder's report, the width the
  // capture was started with, the rung's scaling, and last the unscaled rectangle.
  if (zjisteno.Sirka >= 1 && zjisteno.Vyska >= 1) {
    sirka = zjisteno.Sirka;
    vyska = zjisteno.Vyska;
  } else {
    const Vyrez v = prepinace.aktualniVyrez ? prepinace.aktualniVyrez(0, 0) : Vyrez{};
    const int zacata = kvalitaVysilace().Sirka.load();
    if (zacata > 0 && zacata < v.Sirka) {
      sirka = zacata;
      vyska = vyskaProSirku(v, zacata);
    } else if (const auto [w, h] = prenos::RozmeryProRung(r.Pixelu, v.Sirka, v.Vyska); w > 0) {
      sirka = w;
      vyska = h;
    } else {
      sirka = v.Sirka;
      vyska = v.Vyska;
    }
  }
  const int kbitu = kvalitaVysilace().Kbitu.load();
  prenos::StavKvality s;
  s.Rung = omez<std::uint8_t>(zebricek.Rung(), 255);
  s.Strop = omez<std::uint8_t>(zebricek.StropRungu(ted, okno).Strop, 255);
  s.Duvod = zebricek.Duvod();
  s.Sirka = omez<std::uint16_t>(sirka, 65535);
  s.Vyska = omez<std::uint16_t>(vyska, 65535);
  s.Kbitu = omez<std::uint16_t>(kbitu >= 1 ? kbitu : r.Kbitu, 65535);
  s.Fps = omez<std::uint8_t>(zjisteno.Fps >= 1 ? zjisteno.Fps : r.Fps, 255);
  return s;
}

std::string_view popisDuvoduDoLogu(std::uint8_t duvod) {
  switch (duvod) {
    case prenos::DuvodRezerva: return "linka má rezervu, přidávám";
    case prenos::DuvodZtraty: return "zahazuje se, ubírám";
    case prenos::DuvodFronta: return "odesílací fronta se plní, ubírám dřív, než se začne zahazovat";
    case prenos::DuvodOdezva: return "roste odezva bez ztráty — něco po cestě se plní";
    case prenos::DuvodMerene: return "měřené připojení, šetřím data zákazníka";
    case prenos::DuvodRelay: return "jede se přes přeposílání";
    case prenos::DuvodStroj: return "nestíhá stroj, ne linka";
    // Also reached by reasons without a case of their own, such as DuvodZadny.
    default: return "strop zvolené kvality";
  }
}

// ---- the loop ----

regulaceZebriku::regulaceZebriku(VstupyRegulace vstupy, zaklad::Hodiny& hodiny, zaklad::Log& log)
    : v_(std::move(vstupy)), log_(log), prostredi_(v_.spojeni, hodiny) {
  const Okamzik ted = hodiny.ted();
  volba_ = v_.prepinace.vybranaKvalita ? v_.prepinace.vybranaKvalita() : prenos::KvalitaAuto;
  const prenos::Pasmo p = prenos::Rozsah(volba_);
  zebricek_ = prenos::NovyZebricek(p.Nej, p.Dno, p.Start, ted);
  kvalitaVysilace().Rung = p.Start;
  minuleKdy_ = ted;
}

// Restarts the counting, so that frames sent or dropped under the previous quality choice are not
// charged to the new ladder.
void regulaceZebriku::zaklady(Okamzik ted) {
  minule_ = v_.odesilatel->Pocitadla();
  minuleZahozeno_ = v_.fronta->Zahozeno();
  minuleKdy_ = ted;
}

void regulaceZebriku::okno(Okamzik ted) {
  const int volba = v_.prepinace.vybranaKvalita ? v_.prepinace.vybranaKvalita() : prenos::KvalitaAuto;
  if (volba != volba_) {
    // The quality switch has published its rung and asked for a restart already; the samples
    // stay, so the next window's p90 covers both periods.
    volba_ = volba;
    const prenos::Pasmo p = prenos::Rozsah(volba);
    zebricek_ = prenos::NovyZebricek(p.Nej, p.Dno, p.Start, ted);
    zaklady(ted);
    return;
  }

  // The counters are read once and the same values become the next baseline at the end. Reading
  // them again there would lose the frames that passed in between.
  const PocitadlaSnimku c = v_.odesilatel->Pocitadla();
  const std::int64_t zahozeno = v_.fronta->Zahozeno();
  const auto [mereno, vime] = prostredi_.mereno();
  prenos::Okno o;
  o.Odeslanych = c.Odeslano - minule_.Odeslano;
  // Adds up two places of loss: frames the sender dropped and frames displaced from the queue
  // before it.
  o.Zahozenych = c.Zahozeno - minule_.Zahozeno + (zahozeno - minuleZahozeno_);
  o.Bajtu = c.Bajtu - minule_.Bajtu;
  o.Trvani = ted - minuleKdy_;
  o.FrontaP90 = sberac_.p90();
  o.PresRelay = prostredi_.presRelay();
  // Drops with a nearly empty send buffer point to the machine, not the link: with displaced
  // frames, a p90 of 60,000 blames the machine and 70,000 does not.
  o.StrojNestiha = o.Zahozenych > 0 && o.FrontaP90 < 65'536;
  o.Merene = mereno && vime;
  const StavKvalityVysilace& k = kvalitaVysilace();
  if (k.TelemetrieVidena.load()) {
    o.Odezva = k.PosledniOdezva();
    o.ZakladOdezvy = zakladyOdezvy().median();
    if (const int z = k.Ztrata.load(); z >= 1) o.Ztrata = (z - 1) / 1000.0;
  }

  // A paused picture gives no evidence about video, so the ladder stands still; the file sender is
  // still told about the link, and the baselines below still move on.
  if (k.ObrazPozastaven.load()) {
    ohlasLinkuSouborum(zebricek_, ted, o);
  } else {
    // The step comes first, so the file sender and the technician both get the rung that results
    // from this window.
    const bool zmena = zebricek_.Krok(ted, o);
    ohlasLinkuSouborum(zebricek_, ted, o);
    const prenos::StavKvality stav = stavKvalityZKoderu(zebricek_, ted, o, v_.prepinace,
                                                        v_.zjistenyObraz ? v_.zjistenyObraz() : snimac::FaktaObrazu{});
    // hlaseno_ makes the first window report even if its state equals the default nahlaseno_.
    if (zmena || !hlaseno_ || stav != nahlaseno_) {
      nahlaseno_ = stav;
      hlaseno_ = true;
      if (v_.hlas) v_.hlas(stav);
    }
    if (zmena) {
      const prenos::NastaveniRungu& r = zebricek_.Nastaveni();
      const auto [dolni, horni] = zebricek_.Kapacita().Zmereno();
      log_("kvalita: R{} → {} kbit/s, {} fps, rozpočet {:.1f} Mpx ({}; kapacita: unese ≥ {}, zlom {} kbit/s)",
           zebricek_.Rung(), r.Kbitu, r.Fps, static_cast<double>(r.Pixelu) / 1'000'000.0,
           popisDuvoduDoLogu(zebricek_.Duvod()), dolni, horni);
      // Must precede the restart request, or the new capture could start with the old rung's
      // settings.
      kvalitaVysilace().Rung = zebricek_.Rung();
      const int monitor = v_.prepinace.vybranyMonitor ? v_.prepinace.vybranyMonitor() : 0;
      if (v_.restart) v_.restart->zkusPoslat(monitor);
    }
  }

  minule_ = c;
  minuleZahozeno_ = zahozeno;
  minuleKdy_ = ted;
}

void regulujZebrik(VstupyRegulace vstupy, const zaklad::Signal& stop, zaklad::Hodiny& hodiny, zaklad::Log& log) {
  // Copied before vstupy is moved from; the copy also keeps the channel alive for the sampling
  // thread.
  auto obraz = vstupy.obraz;
  regulaceZebriku r(std::move(vstupy), hodiny, log);
  // Declared after r, so it is joined before r and its collector are destroyed.
  std::jthread vzorkovani;
  if (obraz) vzorkovani = std::jthread([&] { sbirejFrontu(*obraz, r.Sberac(), stop, hodiny); });
  zaklad::tikej(hodiny, 2s, stop.token(), [&] {
    r.okno(hodiny.ted());
    return true;
  });
}

// ---- a still picture sharpened ----

bool doostrovac::tik(std::int64_t ted) {
  const auto ns = [](Trvani d) { return d.count(); };
  if (kvalitaVysilace().ObrazPozastaven.load()) return false;
  const std::int64_t posledni = casy_.Posledni.load();
  if (posledni == 0) return false;
  if (ted - posledni < ns(400ms)) return false;  // not still yet
  // With a sharpening at 4600 ms and motion at 5000 ms, the tick at 5600 ms is refused and the one
  // at 7600 ms passes.
  if (doostreno_ != 0 && ted - doostreno_ < ns(3s)) return false;
  // One sharpening per still period: only after motion that came since the previous one.
  const std::int64_t pohyb = casy_.Pohyb.load();
  if (pohyb == 0 || pohyb <= doostreno_) return false;
  // A key frame less than 2 s old makes another one unnecessary for now; the still period is not
  // used up and a later tick may sharpen.
  if (const std::int64_t klicovy = casy_.Klicovy.load(); klicovy != 0 && ted - klicovy < ns(2s)) return false;
  // Noted before the request, so a refused one also uses up this still period; it is just not
  // counted or logged.
  doostreno_ = ted;
  if (!vynut_ || !vynut_()) return false;
  ++pocet_;
  if (pocet_ <= 3 || pocet_ == 10 || pocet_ % 100 == 0) {
    log_("obraz: doostřuji po {} klidu ({}. za relaci)", zaokrouhli(Trvani(ted - posledni)), pocet_);
  }
  return true;
}

void doostrujVKlidu(const CasySnimku& casy, const zaklad::Signal& stop, zaklad::Hodiny& hodiny, zaklad::Log& log,
                    const std::function<bool()>& vynut) {
  doostrovac d(casy, log, vynut);
  zaklad::tikej(hodiny, 200ms, stop.token(), [&] {
    // Uses Unix time because tik() compares it with the frame times in CasySnimku, which are Unix
    // nanoseconds.
    d.tik(hodiny.unixNs());
    return true;
  });
}

// ---- the encoder report ----

std::string cisloNeboNevim(std::int64_t n) { return n < 0 ? "nevím" : std::to_string(n); }

std::string_view jmenoRezimuRegulace(int rezim) {
  switch (rezim) {
    case 0: return "CBR";
    case 1: return "VBR se stropem";
    case 2: return "VBR";
    case 3: return "podle kvality";
    case 4: return "VBR s nízkým zpožděním";
    // Includes the negative value that stands for a mode the encoder did not report.
    default: return "žádná";
  }
}

std::string popisKoderu(const snimac::FaktaStroje& stroj, int rung, const snimac::FaktaObrazu& obraz,
                        const snimac::FaktaRegulace& r, std::pair<int, int> rozestup) {
  // Text facts are unknown when empty, numeric ones when negative; both print as "nevím".
  const auto neboNevim = [](const std::string& s) { return s.empty() ? std::string("nevím") : s; };
  return fmt::format(
      "kodér: {} na {} · R{} · {}×{} @ {} fps · regulace: umí={}, prosazeno={}, hlásí={}, zápis=0x{:08X} · průměr {} "
      "bit/s · špička {} bit/s · QP {}–{} · rozestup klíčových {} (typ) / {} (kodér)",
      neboNevim(stroj.Kodek), neboNevim(stroj.Adapter), mezRungu(rung), cisloNeboNevim(obraz.Sirka),
      cisloNeboNevim(obraz.Vyska), cisloNeboNevim(obraz.Fps), zaklad::pravda(r.LzeVolitRezim),
      jmenoRezimuRegulace(r.PrijatyRezim), jmenoRezimuRegulace(r.RezimZpet), r.VysledekZapisu, cisloNeboNevim(r.Prumer),
      cisloNeboNevim(r.Spicka), cisloNeboNevim(r.MinKvantizer), cisloNeboNevim(r.MaxKvantizer),
      cisloNeboNevim(rozestup.first), cisloNeboNevim(rozestup.second));
}

void vypisKoder(zaklad::Log& log) {
  log.pis(popisKoderu(snimac::ZjistenyStroj(), kvalitaVysilace().Rung.load(), snimac::ZjistenyObraz(),
                      snimac::DiagnostikaRegulace(), snimac::ZjistenyRozestup()));
}

}  // namespace prikazy
