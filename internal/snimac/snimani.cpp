/*
 * Runs screen capture and encoding on one background thread and offers the calls that start, stop,
 * steer and query it. A start creates a fresh shared state and a thread; the thread prepares the
 * outputs and the encoder, then loops over collecting finished frames, submitting the pending
 * picture and grabbing the next. Callers and the loop meet only in that state: requests go in as
 * atomic flags, while phase, times and end reason come back. The thread signals completion after
 * its clean-up, and a new start is accepted only once the previous thread was told to stop and has
 * been joined.
 */
#include "snimac/snimani.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "zaklad/log.hpp"
#include "zaklad/utf8.hpp"

namespace snimac {

namespace {

// Shown with failures that bring no code of their own, such as a start without outputs or an
// encoder error.
constexpr std::uint32_t KodNeuspech = 0x80004005;
constexpr int PocetPokusu = 5;
constexpr int NejvicVystupu = 8;
constexpr auto CekaniNaVlakno = std::chrono::milliseconds(5000);
constexpr auto PauzaPoNeuspechu = std::chrono::milliseconds(200);
// After a layout change the old capture waits this long for its restart, then gives up.
constexpr auto CekaniNaRestart = std::chrono::seconds(10);
// Short steps keep the waiting loop responsive to a stop and to frames still in the encoder.
constexpr auto KrokCekaniNaRestart = std::chrono::milliseconds(20);

std::unique_ptr<Zdroj> zdrojX11(zaklad::Trvani interval) { return novyZdrojX11(interval); }

// A steady-clock reading, so only differences between two values mean anything; stored stamps use
// 0 for "not yet".
double tedMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Phase numbers (their names are the logic's).
enum CisloFaze : int {
  FazeStart = 0,
  FazeUdalosti = 1,
  FazeVyzvedavani = 2,
  FazeDoruceni = 3,
  FazeOpakovani = 4,
  FazePredani = 5,
  FazeCekani = 6,
  FazePrevod = 7,
  FazeObnova = 8,
  FazeKonec = 9,
  FazeCekaniNaRestart = 10,
};

// The state of one start. Each start gets a fresh one, so a thread that outlives
// its stop can never write into the state of the next capture.
struct Stav {
  std::atomic<bool> stop{false};
  std::atomic<bool> bezi{false};
  std::atomic<bool> skoncilo{false};
  std::string duvod;  // written before skoncilo is set
  std::atomic<int> faze{FazeStart};
  std::atomic<double> razitko{0};
  std::atomic<bool> vynutit{false};
  std::atomic<bool> opakovat{false};
  // Tells other threads whether a last desktop exists to encode again. They read this flag and
  // never the picture, which belongs to the capture thread.
  std::atomic<bool> kopie{false};
  // Written before the thread is created and only read afterwards, so these need no lock.
  int fps = 60, kbitu = 4000, sirka = 0, monitor = 0;
  std::atomic<double> t0{0}, t1{0}, t2{0}, t3{0};

  std::mutex m;
  std::condition_variable cv;
  // This flag and the three fields after it are exchanged under m and announced through cv.
  bool startHotov = false;
  bool startSelhal = false;
  std::string chybaStartu;
  // Set as the thread's last act, after clean-up, so a join that follows it is brief.
  bool dobehlo = false;

  void nastavFazi(int n) {
    razitko.store(tedMs());
    faze.store(n);
  }
};

struct Modul {
  std::mutex startZamek;  // one start or stop at a time
  std::mutex m;           // guards the pointers below
  // stav and tovarna are accessed under m, while vlakno and stavVlakna are touched only by starts
  // and stops holding startZamek. stav is never null, so queries work even before the first start.
  std::shared_ptr<Stav> stav = std::make_shared<Stav>();
  std::thread vlakno;
  std::shared_ptr<Stav> stavVlakna;
  TovarnaZdroje tovarna = zdrojX11;
};

// Never destroyed: a capture thread may still run while the process exits.
Modul& modul() {
  static Modul* m = new Modul;
  return *m;
}

// Hands out a shared copy, so the caller can go on reading it without the lock even if a new start
// replaces the current state.
std::shared_ptr<Stav> aktualni() {
  std::lock_guard l(modul().m);
  return modul().stav;
}

// Returns a copy, so the factory itself runs outside the lock.
TovarnaZdroje tovarna() {
  std::lock_guard l(modul().m);
  return modul().tovarna;
}

// For example, "žádná obrazovka" with 0x80004005 gives "žádná obrazovka (0x80004005)".
std::string sKodem(std::string_view text, std::uint32_t kod) { return fmt::format("{} (0x{:08X})", text, kod); }

// One capture's working data, used only on the capture thread. Call priprav first, bez only if it
// succeeded, and uklid in both cases. The state is held by reference, so the thread function must
// keep it alive.
class Smycka {
 public:
  Smycka(Stav& s, std::unique_ptr<Zdroj> zdroj) : s_(s), zdroj_(std::move(zdroj)) {}

  // Start-up; false (with the start error set) when capture cannot begin.
  bool priprav(std::string& chyba);
  void bez();
  void uklid();

 private:
  // The position of an entry in polozky_ is also the slot number given to the source for that
  // output.
  struct Polozka {
    Vystup vystup;
    int x = 0, y = 0;  // inside the picture
    bool maObraz = false;
  };

  void dorucit(zaklad::Pohled data, bool klicovy);
  bool vyzvedniHotove();
  void obnovPoChybe(std::string_view text);
  void uschovejPlochu(const ObrazBgra& o);
  void zapomenPlochu();
  bool zdvojPrvni();
  void uvolniVse();
  void sejmiJeden(zaklad::Trvani cekej);
  void sejmiSlozeny(zaklad::Trvani cekej);
  void cekaPrevedeny(zaklad::Vysledek<int> slot, std::string_view textChyby, bool klic);
  bool rozlozeniZmeneno();
  bool rozlozeniZmeneno(const std::vector<Vystup>& nove);
  void cekejNaRestart();

  Stav& s_;
  std::unique_ptr<Zdroj> zdroj_;
  std::vector<Polozka> polozky_;
  std::vector<Vystup> rozlozeni_;                                  // the outputs at start
  std::optional<std::chrono::steady_clock::time_point> zmenenoV_;  // the layout changed: waiting for a restart
  bool slozeny_ = false;
  std::vector<std::uint8_t> slozenina_;
  // Size of the grabbed or composed picture; the pair below is the size handed to the encoder as
  // its output, which may be smaller.
  int sirkaObrazu_ = 0, vyskaObrazu_ = 0;
  int sirkaKod_ = 0, vyskaKod_ = 0;
  KodovacPtr kodovac_;
  // The last desktop converted: the source's own picture (valid until its next picture or its
  // release) or the composition. No copy: a repeat converts it again.
  ObrazBgra posledni_{};
  // True while slot_ holds a converted picture the encoder has not taken yet.
  bool ceka_ = false;
  int slot_ = 0;
  bool klicCeka_ = false;
  // Frames the encoder has accepted but not yet delivered; it limits how many are submitted ahead.
  int vLetu_ = 0;
  // Advances only when the encoder accepts a picture, so a refused attempt is repeated under the
  // same number.
  std::int64_t cislo_ = 0;
  // Failures since the last successful recovery, counted together for grabbing and for the
  // encoder.
  int chyb_ = 0;
  zaklad::Trvani interval_{};
  bool konec_ = false;
};

bool Smycka::priprav(std::string& chyba) {
  if (auto r = zdroj_->otevri(); !r) {
    chyba = r.error().text();
    return false;
  }
  std::vector<Vystup> vystupy = zdroj_->vystupy();
  rozlozeni_ = vystupy;
  if (s_.monitor == MonitorSlozeny) {
    int polozka = 0;
    // The limit applies to the outputs looked at, including those that fail, not to the ones
    // finally used.
    for (std::size_t i = 0; i < vystupy.size() && i < NejvicVystupu; ++i) {
      // An output that cannot be duplicated is left out; its slot serves the next one.
      if (!zdroj_->zdvoj(polozka, vystupy[i])) continue;
      polozky_.push_back({vystupy[i], vystupy[i].X, vystupy[i].Y, false});
      ++polozka;
    }
    if (polozky_.empty()) {
      chyba = sKodem("žádná obrazovka", KodNeuspech);
      return false;
    }
    // A single usable output needs no composition: it moves to the origin and is grabbed directly
    // like a chosen monitor.
    if (polozky_.size() == 1) {
      polozky_[0].x = polozky_[0].y = 0;
      sirkaObrazu_ = polozky_[0].vystup.Sirka;
      vyskaObrazu_ = polozky_[0].vystup.Vyska;
    } else {
      // Finds the bounding box of all outputs. With 640×360 at (-640,0) and 800×480 at (0,0), x
      // runs from -640 to 800 and y from 0 to 480, giving 1440×480.
      int x0 = polozky_[0].x, y0 = polozky_[0].y, x1 = x0, y1 = y0;
      for (const Polozka& p : polozky_) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x + p.vystup.Sirka);
        y1 = std::max(y1, p.y + p.vystup.Vyska);
      }
      // Desktop coordinates may be negative; subtracting the box corner makes them offsets into
      // the composition. In the example above, x becomes 0 and 640.
      for (Polozka& p : polozky_) {
        p.x -= x0;
        p.y -= y0;
      }
      sirkaObrazu_ = x1 - x0;
      vyskaObrazu_ = y1 - y0;
      // A failed allocation becomes an ordinary start error; left uncaught, it would leave the
      // thread function and end the process.
      try {
        // Black where no output lies.
        slozenina_.assign(static_cast<std::size_t>(sirkaObrazu_) * vyskaObrazu_ * 4, 0);
      } catch (const std::bad_alloc&) {
        chyba = sKodem("plocha pro složený obraz nevznikla", 0x8007000E);
        return false;
      }
      slozeny_ = true;
    }
  } else {
    if (vystupy.empty()) {
      chyba = sKodem("žádná obrazovka", KodNeuspech);
      return false;
    }
    // A negative number or one past the end selects the first output: with two outputs, both -1
    // and 5 give index 0.
    std::size_t index = static_cast<std::size_t>(std::max(s_.monitor, 0));
    if (index >= vystupy.size()) index = 0;
    const Vystup& v = vystupy[index];
    if (auto r = zdroj_->zdvoj(0, v); !r) {
      chyba = r.error().text();
      return false;
    }
    polozky_.push_back({v, 0, 0, false});
    sirkaObrazu_ = v.Sirka;
    vyskaObrazu_ = v.Vyska;
  }
  s_.t1.store(tedMs());

  sirkaKod_ = sirkaObrazu_;
  vyskaKod_ = vyskaObrazu_;
  // Width is only ever reduced and the height follows the ratio: 1280 requested for 2560×1440
  // gives 1280·1440/2560 = 720. The product is computed in 64 bits so it cannot overflow an int.
  if (s_.sirka > 0 && s_.sirka < sirkaObrazu_) {
    sirkaKod_ = s_.sirka;
    vyskaKod_ = static_cast<int>(std::int64_t{s_.sirka} * vyskaObrazu_ / sirkaObrazu_);
  }
  auto k = vytvorKodovac(sirkaObrazu_, vyskaObrazu_, sirkaKod_, vyskaKod_, s_.fps, s_.kbitu);
  if (!k) {
    chyba = k.error().text();
    return false;
  }
  kodovac_ = std::move(*k);
  s_.t2.store(tedMs());
  // Integer division gives 16 ms for 60 fps; the lower bound keeps the wait above zero for rates
  // over 1000. The start call has already made fps positive.
  interval_ = std::chrono::milliseconds(std::max(1, 1000 / s_.fps));
  return true;
}

// The first delivery fixes the first-frame time. The phase is set around the callback, so a
// receiver that blocks shows up as time spent in delivery.
void Smycka::dorucit(zaklad::Pohled data, bool klicovy) {
  if (s_.t3.load() == 0) s_.t3.store(tedMs());
  s_.nastavFazi(FazeDoruceni);
  prijmiSnimek(data, klicovy);
  s_.nastavFazi(FazeVyzvedavani);
}

// Counts the failure, then either ends the loop at the fifth or replaces the encoder. A successful
// rebuild clears the count; a failed one pauses, and the main loop comes back here on its next
// pass.
void Smycka::obnovPoChybe(std::string_view text) {
  s_.nastavFazi(FazeObnova);
  ++chyb_;
  zaklad::chyby().pis(
      fmt::format("✗ snímání: {}, pokus o obnovu {}/{}", sKodem(text, KodNeuspech), chyb_, PocetPokusu));
  if (chyb_ >= PocetPokusu) {
    s_.duvod = sKodem(text, KodNeuspech);
    konec_ = true;
    return;
  }
  uvolniKodovac(kodovac_);
  // The pending slot and the frames in flight belonged to the released encoder and mean nothing to
  // its successor.
  ceka_ = false;
  vLetu_ = 0;
  auto k = vytvorKodovac(sirkaObrazu_, vyskaObrazu_, sirkaKod_, vyskaKod_, s_.fps, s_.kbitu);
  if (k) {
    kodovac_ = std::move(*k);
    klicCeka_ = true;
    // Both flags are needed: the next grabbed picture overwrites klicCeka_ with false, while the
    // shared request survives until that picture is submitted.
    s_.vynutit.store(true);
    chyb_ = 0;
    zaklad::chyby().pis("snímání: kodér postaven znovu, další snímek bude klíčový");
  } else {
    std::this_thread::sleep_for(PauzaPoNeuspechu);
  }
}

void Smycka::uschovejPlochu(const ObrazBgra& o) {
  posledni_ = o;
  s_.kopie.store(true);
}

// The source's picture goes with its duplication; the composition stays.
void Smycka::zapomenPlochu() {
  // The composition lives in slozenina_, which this object owns, so releasing a duplication does
  // not invalidate it.
  if (slozeny_) return;
  s_.kopie.store(false);
  posledni_ = {};
}

// Duplicates slot 0 again, first dropping the last picture because it may point into the old
// duplication.
bool Smycka::zdvojPrvni() {
  zapomenPlochu();
  return zdroj_->zdvoj(0, polozky_[0].vystup).has_value();
}

// The last picture is forgotten before the duplications go, so a repeat cannot read released
// memory.
void Smycka::uvolniVse() {
  zapomenPlochu();
  for (std::size_t i = 0; i < polozky_.size(); ++i) zdroj_->uvolni(static_cast<int>(i));
}

// A converted picture becomes the pending one.
void Smycka::cekaPrevedeny(zaklad::Vysledek<int> slot, std::string_view textChyby, bool klic) {
  if (!slot) {
    obnovPoChybe(textChyby);
    return;
  }
  // A newer picture simply takes the place of one still waiting, together with its key-frame mark.
  klicCeka_ = klic;
  ceka_ = true;
  slot_ = *slot;
}

// The layout this capture was made for is gone (a new screen size, an output moved, added or
// removed): the pictures, the composition and the encoder would all be wrong. The capture stops
// grabbing and tells the logic, whose restart builds everything anew.
bool Smycka::rozlozeniZmeneno() { return zmenenoV_ || rozlozeniZmeneno(zdroj_->vystupy()); }

bool Smycka::rozlozeniZmeneno(const std::vector<Vystup>& nove) {
  // Once noted, a change stays noted, so the logic is told once per capture and the waiting time
  // is not restarted.
  if (zmenenoV_) return true;
  // Compares position and size only; a renamed output is no change. Count and order matter too,
  // since the lists are compared element by element.
  const auto stejne = [](const Vystup& a, const Vystup& b) {
    return a.X == b.X && a.Y == b.Y && a.Sirka == b.Sirka && a.Vyska == b.Vyska;
  };
  if (std::ranges::equal(nove, rozlozeni_, stejne)) return false;
  uvolniVse();
  zmenenoV_ = std::chrono::steady_clock::now();
  std::string popis;
  for (const Vystup& v : nove)
    popis += fmt::format("{}{}×{} na [{},{}]", popis.empty() ? "" : ", ", v.Sirka, v.Vyska, v.X, v.Y);
  zaklad::chyby().pis(fmt::format("snímání: obrazovka se změnila ({}), čekám na nové spuštění",
                                  popis.empty() ? "žádný výstup" : popis));
  prijmiZmenuObrazovky();
  return true;
}

// Needs zmenenoV_ to be set. While it waits, the main loop still delivers frames in flight and
// checks for a stop; a restart therefore ends this thread through the ordinary stop.
void Smycka::cekejNaRestart() {
  s_.nastavFazi(FazeCekaniNaRestart);
  if (std::chrono::steady_clock::now() - *zmenenoV_ >= CekaniNaRestart) {
    s_.duvod = "obrazovka se změnila a snímání se znovu nespustilo";
    konec_ = true;
    return;
  }
  std::this_thread::sleep_for(KrokCekaniNaRestart);
}

// Makes one grab attempt on slot 0 and leaves any new picture pending for the main loop. Each
// failing path that will be retried pauses, so a broken source does not make the loop spin.
void Smycka::sejmiJeden(zaklad::Trvani cekej) {
  if (!zdroj_->maZdvojeni(0)) {
    // A failed duplication may itself come from a layout change, so that is checked before
    // pausing.
    if (!zdvojPrvni() && !rozlozeniZmeneno()) std::this_thread::sleep_for(PauzaPoNeuspechu);
    return;
  }
  s_.nastavFazi(FazeCekani);
  Ziskano z = zdroj_->ziskej(0, cekej);
  switch (z.stav) {
    case Ziskani::Vyprselo: return;
    case Ziskani::PristupZtracen:
      // Lost access is not counted as a failure: over an unchanged layout the output is just
      // duplicated again.
      uvolniVse();
      if (rozlozeniZmeneno()) return;
      if (!zdvojPrvni()) std::this_thread::sleep_for(PauzaPoNeuspechu);
      return;
    case Ziskani::Chyba: {
      // A grab of the old size on a screen that has just changed fails before the change is
      // announced: that is the change, not a fault to count. (No outputs at all is a server that
      // went away, a fault.)
      if (const std::vector<Vystup> ted = zdroj_->vystupy(); !ted.empty() && rozlozeniZmeneno(ted)) return;
      // With four failures already counted, predtim is 4, the log says 5/5 and the loop ends.
      const int predtim = chyb_++;
      zaklad::chyby().pis(fmt::format("✗ snímání: {}, pokus o obnovu {}/{}",
                                      sKodem("snímek se nepodařilo získat", z.kod), chyb_, PocetPokusu));
      if (predtim >= PocetPokusu - 1) {
        s_.duvod = sKodem("snímek se nepodařilo získat", z.kod);
        konec_ = true;
        return;
      }
      uvolniVse();
      // Only a duplication that works right here clears the count. If it fails, the next pass
      // duplicates at the top of the method without clearing it, so alternating failures still add
      // up to five.
      if (zdvojPrvni()) {
        // The shared request is set as well because the next picture resets klicCeka_.
        s_.vynutit.store(true);
        klicCeka_ = true;
        chyb_ = 0;
      } else {
        std::this_thread::sleep_for(PauzaPoNeuspechu);
      }
      return;
    }
    case Ziskani::Snimek: break;
  }
  s_.nastavFazi(FazePrevod);
  auto slot = prevedDoNV12(*kodovac_, z.obraz, z.zmena);
  // Remembered only after a successful conversion, and before the result is moved away in the next
  // call.
  if (slot) uschovejPlochu(z.obraz);
  cekaPrevedeny(std::move(slot), "sejmutou plochu nelze převést", false);
}

// Copies every output that has a new picture into the composition and converts the whole if
// anything changed. Failures here release just the affected output and are not counted; later
// passes duplicate it again.
void Smycka::sejmiSlozeny(zaklad::Trvani cekej) {
  bool zmena = false;
  bool cekano = false;
  for (std::size_t i = 0; i < polozky_.size(); ++i) {
    Polozka& p = polozky_[i];
    const int n = static_cast<int>(i);
    if (!zdroj_->maZdvojeni(n)) {
      (void)zdroj_->zdvoj(n, p.vystup);
      p.maObraz = false;
      continue;
    }
    // Waits on the first output and on those that have shown nothing yet; the rest are polled with
    // zero wait, so several idle screens do not add up their waits.
    const bool cekat = i == 0 || !p.maObraz;
    cekano = cekano || cekat;
    if (i == 0 || !p.maObraz) s_.nastavFazi(FazeCekani);
    Ziskano z = zdroj_->ziskej(n, cekat ? cekej : zaklad::Trvani{0});
    if (z.stav == Ziskani::Vyprselo) continue;
    // Lost access over an unchanged layout falls through to the next check, which releases the
    // output for re-duplication.
    if (z.stav == Ziskani::PristupZtracen && rozlozeniZmeneno()) return;
    if (z.stav != Ziskani::Snimek) {
      zdroj_->uvolni(n);
      continue;
    }
    // Clips to the composition in case the picture is larger than the output was at start.
    const int w = std::min(z.obraz.sirka, sirkaObrazu_ - p.x);
    const int h = std::min(z.obraz.vyska, vyskaObrazu_ - p.y);
    for (int y = 0; y < h; ++y) {
      // Source and target rows have different strides, so copying goes row by row. For an output
      // at x = 640 in a 1440-wide composition, row 0 starts at byte (0·1440 + 640)·4 = 2560.
      std::memcpy(slozenina_.data() + (static_cast<std::size_t>(p.y + y) * sirkaObrazu_ + p.x) * 4,
                  z.obraz.data + static_cast<std::ptrdiff_t>(z.obraz.radek) * y, static_cast<std::size_t>(w) * 4);
    }
    p.maObraz = true;
    zmena = true;
  }
  if (!zmena) {
    // With no output to wait on the pass would only spin.
    if (!cekano) std::this_thread::sleep_for(PauzaPoNeuspechu);
    return;
  }
  s_.nastavFazi(FazePrevod);
  const ObrazBgra o{slozenina_.data(), sirkaObrazu_ * 4, sirkaObrazu_, vyskaObrazu_};
  auto slot = prevedDoNV12(*kodovac_, o);
  if (slot) uschovejPlochu(o);
  cekaPrevedeny(std::move(slot), "složenou plochu nelze převést", false);
}

// Delivers every finished frame; false after a failure (recovery done).
bool Smycka::vyzvedniHotove() {
  const Doruceni dorucitFn = [this](zaklad::Pohled d, bool k) { dorucit(d, k); };
  s_.nastavFazi(FazeVyzvedavani);
  while (true) {
    auto r = vyzvedniSnimek(*kodovac_, dorucitFn);
    if (!r) {
      obnovPoChybe("hotový snímek nelze vyzvednout");
      return false;
    }
    // An empty result means nothing more is ready at the moment.
    if (!*r) return true;
    vLetu_ = std::max(0, vLetu_ - 1);
  }
}

// Each pass first empties the encoder, then serves a repeat request, submits the pending picture
// and finally grabs. After a recovery the pass starts over, because the encoder may be missing or
// the loop may have to end.
void Smycka::bez() {
  while (!s_.stop.load() && !konec_) {
    if (!kodovac_) {
      // A rebuild that failed: try again.
      obnovPoChybe("události kodéru nelze číst");
      continue;
    }
    if (!vyzvedniHotove()) continue;

    if (s_.opakovat.exchange(false) && !ceka_ && s_.kopie.load()) {
      s_.nastavFazi(FazeOpakovani);
      // A repeated desktop is always marked as a key frame.
      cekaPrevedeny(prevedDoNV12(*kodovac_, posledni_), "opakovanou plochu nelze převést", true);
      if (!kodovac_ || konec_) continue;
    }

    // A picture is submitted with at most two in flight, so there are never more than three;
    // beyond that it stays pending until a frame is delivered.
    if (ceka_ && vLetu_ <= 2) {
      const bool vynuceny = klicCeka_ || s_.vynutit.exchange(false);
      if (vynuceny) zadejKlicovy(*kodovac_);
      s_.nastavFazi(FazePredani);
      auto r = predejSnimek(*kodovac_, slot_, cislo_);
      if (!r) {
        obnovPoChybe("kodér nepřevzal snímek");
        continue;
      }
      // A false result is no error: the encoder had no room, so the picture stays pending for the
      // next pass.
      if (*r) {
        ceka_ = false;
        klicCeka_ = false;
        ++cislo_;
        ++vLetu_;
        // A software encoder has the frame ready now: out with it before waiting for the screen.
        if (!vyzvedniHotove()) continue;
      } else if (vynuceny) {
        // Reading the shared request cleared it, so it is kept here for the next attempt.
        klicCeka_ = true;
      }
    }

    // With work outstanding the grab waits just 1 ms, so finished frames are collected promptly;
    // otherwise it may wait a whole frame interval.
    const zaklad::Trvani cekej = (ceka_ || vLetu_ > 0) ? zaklad::Trvani(std::chrono::milliseconds(1)) : interval_;
    if (zmenenoV_) {
      cekejNaRestart();
    } else if (slozeny_) {
      sejmiSlozeny(cekej);
    } else {
      sejmiJeden(cekej);
    }
  }
}

// Also works after a start that failed halfway. Repeats are refused first, and the source goes
// last because releasing the duplications still needs it.
void Smycka::uklid() {
  s_.kopie.store(false);
  posledni_ = {};
  uvolniKodovac(kodovac_);
  uvolniVse();
  zdroj_.reset();
}

// The thread's function. Its own shared pointer keeps the state alive even when a caller has
// stopped waiting.
void smyckaSnimani(std::shared_ptr<Stav> s, TovarnaZdroje tovarna) {
  Smycka smycka(*s, tovarna(zaklad::Trvani(std::chrono::seconds(1)) / s->fps));
  std::string chyba;
  if (!smycka.priprav(chyba)) {
    // Clean-up comes before the signal, so the caller learns of the failure when the source and
    // encoder are already released.
    smycka.uklid();
    std::lock_guard l(s->m);
    s->chybaStartu = chyba;
    s->startSelhal = true;
    s->startHotov = true;
    s->dobehlo = true;
    s->cv.notify_all();
    return;
  }
  // Set before the start is announced, so a caller returning from a successful start does not find
  // it still false from before.
  s->bezi.store(true);
  {
    std::lock_guard l(s->m);
    s->startHotov = true;
    s->cv.notify_all();
  }
  smycka.bez();
  s->nastavFazi(FazeKonec);
  s->bezi.store(false);
  // Without a stop request the loop ended by itself. The reason is completed before skoncilo is
  // set, since readers look at the text only after seeing that flag.
  if (!s->stop.load()) {
    if (s->duvod.empty()) s->duvod = "snímací smyčka skončila bez udání důvodu";
    s->skoncilo.store(true);
    zaklad::chyby().pis(fmt::format("✗ snímání skončilo: {}", s->duvod));
  }
  smycka.uklid();
  std::lock_guard l(s->m);
  s->dobehlo = true;
  s->cv.notify_all();
}

// Waits up to `kolik` for the thread of `s` to finish its function.
bool pockejNaKonec(Stav& s, std::chrono::milliseconds kolik) {
  std::unique_lock l(s.m);
  return s.cv.wait_for(l, kolik, [&] { return s.dobehlo; });
}

// Joins a held thread that has ended after a stop; false while one still runs.
bool uvolniDobehle(Modul& m) {
  if (!m.vlakno.joinable()) return true;
  // A capture that ended by itself stays held until a stop is requested, so a new start is refused
  // until then.
  if (!m.stavVlakna || !m.stavVlakna->stop.load()) return false;
  {
    std::lock_guard l(m.stavVlakna->m);
    if (!m.stavVlakna->dobehlo) return false;
  }
  m.vlakno.join();
  m.stavVlakna.reset();
  return true;
}

}  // namespace

// Starts and stops are serialised for the whole call. The wait for start-up has no time limit,
// because the thread reports either outcome through startHotov.
zaklad::Vysledek<void> spustVysilani(int fps, int kbitu, int sirka, int monitor) {
  Modul& m = modul();
  std::lock_guard start(m.startZamek);
  if (!uvolniDobehle(m)) return zaklad::selhani("vysílání už běží");
  auto s = std::make_shared<Stav>();
  s->t0.store(tedMs());
  s->fps = fps <= 0 ? 60 : fps;
  s->kbitu = kbitu <= 0 ? 4000 : kbitu;
  s->sirka = sirka;
  s->monitor = monitor;
  TovarnaZdroje t;
  {
    std::lock_guard l(m.m);
    // Published before the thread runs, so key-frame requests and queries already reach the new
    // capture during start-up.
    m.stav = s;
    t = m.tovarna;
  }
  try {
    m.vlakno = std::thread(smyckaSnimani, s, std::move(t));
  } catch (const std::system_error&) { return zaklad::selhani("vlákno snímače nevzniklo"); }
  m.stavVlakna = s;
  std::string chyba;
  {
    std::unique_lock l(s->m);
    s->cv.wait(l, [&] { return s->startHotov; });
    if (!s->startSelhal) return {};
    chyba = s->chybaStartu;
  }
  // The failed thread is marked as stopped, which uvolniDobehle requires before joining; the next
  // start then finds nothing held.
  s->stop.store(true);
  if (pockejNaKonec(*s, CekaniNaVlakno)) uvolniDobehle(m);
  return zaklad::selhani(chyba);
}

void zastavVysilani() {
  Modul& m = modul();
  std::lock_guard start(m.startZamek);
  if (!m.vlakno.joinable()) return;
  // Set whenever a joinable thread is held, so it is not null here.
  std::shared_ptr<Stav> s = m.stavVlakna;
  s->stop.store(true);
  // A thread that is not done in time stays held: the next start waits for it.
  if (pockejNaKonec(*s, CekaniNaVlakno)) uvolniDobehle(m);
}

void vynutKlicovy() { aktualni()->vynutit.store(true); }

// Only leaves a request; the capture thread does the encoding on a later pass. True therefore
// means accepted, not delivered.
bool zopakujPosledniPlochu() {
  auto s = aktualni();
  if (!s->kopie.load()) return false;
  s->opakovat.store(true);
  return true;
}

// Gives the phase and its age in milliseconds, which lets a caller spot a thread stuck in one
// step.
FazeSnimani vysilaniFaze() {
  auto s = aktualni();
  const double r = s->razitko.load();
  const int n = s->faze.load();
  return {n, r == 0 ? 0 : static_cast<std::int64_t>(tedMs() - r)};
}

std::optional<std::string> vysilaniSkoncilo() {
  auto s = aktualni();
  // Must be checked before duvod is read: the thread writes the text first and then sets this
  // flag.
  if (!s->skoncilo.load()) return std::nullopt;
  return std::string(zaklad::orizniNaHraniciZnaku(s->duvod, 511));
}

CasyStartuMs casyStartu() {
  auto s = aktualni();
  const double t0 = s->t0.load();
  // Times are relative to the start call: t0 = 1000 and t1 = 1030 give 30, while a stamp still at
  // 0 gives -1.
  auto od = [&](double t) { return t == 0 ? -1.0 : t - t0; };
  return {od(s->t1.load()), od(s->t2.load()), od(s->t3.load())};
}

namespace {
// Opens a separate short-lived source, so outputs can be listed with or without a running capture.
std::optional<std::vector<Vystup>> nactiVystupy() {
  auto z = tovarna()(std::chrono::milliseconds(16));
  if (!z || !z->otevri()) return std::nullopt;
  return z->vystupy();
}
}  // namespace

// Distinguishes a desktop with no outputs (0) from one that could not be opened (-1).
int pocetVystupu() {
  auto v = nactiVystupy();
  return v ? static_cast<int>(v->size()) : -1;
}

std::optional<PopisVystupu> popisVystupu(int index) {
  auto v = nactiVystupy();
  if (!v || index < 0 || static_cast<std::size_t>(index) >= v->size()) return std::nullopt;
  const Vystup& o = (*v)[static_cast<std::size_t>(index)];
  PopisVystupu p{o.X, o.Y, o.Sirka, o.Vyska, {}};
  const std::string zarizeni(zaklad::orizniNaHraniciZnaku(o.Jmeno, 95));
  if (!zarizeni.empty()) {
    // The number is added only when there is something to tell apart: "DP-1" alone, but "2 ·
    // HDMI-2" as the second of two.
    p.Jmeno = v->size() >= 2 ? fmt::format("{} · {}", index + 1, zarizeni) : zarizeni;
  } else {
    p.Jmeno = index == 0 ? std::string("Hlavní obrazovka") : fmt::format("Obrazovka {}", index + 1);
  }
  return p;
}

// Affects later starts and output queries; a running capture keeps the source it already has. An
// empty factory restores the X11 one.
void nastavZdroj(TovarnaZdroje t) {
  std::lock_guard l(modul().m);
  modul().tovarna = t ? std::move(t) : TovarnaZdroje(zdrojX11);
}

}  // namespace snimac
