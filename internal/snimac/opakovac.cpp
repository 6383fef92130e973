/*
 * Keeps one process-wide thread that re-encodes the last desktop a few times after a key-frame
 * request. A request updates the schedule under the shared state's lock and then wakes the thread,
 * which asks the schedule whether a repeat is due, runs the callback and sleeps until the next due
 * time. The schedule has no lock or clock of its own: callers hold the mutex and pass in the time.
 * A frame that is not a key frame, or a callback returning false, cancels the repeats still owed.
 */
#include "snimac/opakovac.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "snimac/snimac.hpp"

namespace snimac {

void opakovacPlochy::Zadost(zaklad::Okamzik t) {
  zbyva = Pokusu;
  odstup = Odstup;
  nejdrivV = t + Prodleva;
}

void opakovacPlochy::Snimek(bool klicovy) {
  if (!klicovy) zbyva = 0;
}

// A repeat is counted when granted, before it runs. With a 100 ms delay and a 400 ms gap, a
// request at 0 is granted at 100, 500 and 1300 ms; each gap starts at `ted`, so a late call shifts
// the later repeats.
bool opakovacPlochy::Tik(zaklad::Okamzik ted) {
  if (zbyva <= 0 || ted < nejdrivV) return false;
  if (SmyckaZije && !SmyckaZije()) {
    zbyva = 0;
    return false;
  }
  --zbyva;
  nejdrivV = ted + odstup;
  odstup *= 2;
  return true;
}

void opakovacPlochy::NeniPlocha() { zbyva = 0; }

std::optional<zaklad::Trvani> opakovacPlochy::DoDalsiho(zaklad::Okamzik ted) const {
  if (zbyva <= 0) return std::nullopt;
  return std::max(zaklad::Trvani{0}, nejdrivV - ted);
}

namespace {

constexpr auto BezOpakovani = std::chrono::hours(1);

// The wake-up (holding at most one) and the stop of the repeater task, waited on
// together with the task's timer on the repeater's clock.
class Buzeni {
 public:
  enum Proc { Cas, Probuzeni, Konec };

  void probud() {
    std::lock_guard l(m_);
    if (spici_) {
      spici_->request_stop();
    } else {
      ceka_ = true;
    }
  }
  void zastav() {
    std::lock_guard l(m_);
    zastaveno_ = true;
    if (spici_) spici_->request_stop();
  }
  Proc cekej(zaklad::Hodiny& h, zaklad::Okamzik kdy) {
    std::stop_source preruseni;
    {
      std::lock_guard l(m_);
      if (zastaveno_) return Konec;
      if (ceka_) {
        ceka_ = false;
        return Probuzeni;
      }
      // The stop source lives on this stack frame, so it is published and withdrawn under `m_`;
      // `probud` and `zastav` cannot reach it after the return.
      spici_ = &preruseni;
    }
    const bool dospal = h.spiDo(kdy, preruseni.get_token());
    std::lock_guard l(m_);
    spici_ = nullptr;
    if (zastaveno_) return Konec;
    if (!dospal) return Probuzeni;
    // A wake-up that came with the timer waits for the next round.
    if (preruseni.stop_requested()) ceka_ = true;
    return Cas;
  }

 private:
  std::mutex m_;
  std::stop_source* spici_ = nullptr;
  bool ceka_ = false;
  bool zastaveno_ = false;
};

struct Stav {
  std::mutex m;
  std::shared_ptr<opakovacPlochy> opakovac;
  std::shared_ptr<Buzeni> buzeni;
  zaklad::Hodiny* hodiny = &zaklad::skutecneHodiny();
  std::thread uloha;
};

Stav& stav() {
  // Never destroyed, so process exit does not destruct a still joinable thread, which would call
  // std::terminate.
  static Stav* s = new Stav;
  return *s;
}

// True while the capture loop has spent less than 3 s in its current step.
bool smyckaZije() { return Faze().second < std::chrono::seconds(3); }

void obsluhujOpakovani(std::shared_ptr<opakovacPlochy> op, std::shared_ptr<Buzeni> buzeni, std::function<bool()> opakuj,
                       zaklad::Hodiny& h) {
  Stav& s = stav();
  zaklad::Okamzik kdy = h.ted() + BezOpakovani;
  while (buzeni->cekej(h, kdy) != Buzeni::Konec) {
    bool tik;
    {
      std::lock_guard l(s.m);
      tik = op->Tik(h.ted());
    }
    // `opakuj` runs without `s.m`, so it may itself call functions that take that lock.
    if (tik && !opakuj()) {
      std::lock_guard l(s.m);
      op->NeniPlocha();
    }
    std::optional<zaklad::Trvani> dalsi;
    {
      std::lock_guard l(s.m);
      dalsi = op->DoDalsiho(h.ted());
    }
    kdy = h.ted() + (dalsi ? *dalsi : zaklad::Trvani(BezOpakovani));
  }
}

}  // namespace

void spustOpakovac(int fps, std::function<bool()> opakuj, zaklad::Hodiny& hodiny, std::function<bool()> zije) {
  zastavOpakovac();
  Stav& s = stav();
  auto op = std::make_shared<opakovacPlochy>();
  // Three frame times, but at least 50 ms: 100 ms at 30 fps, 50 instead of 25 at 120.
  op->Prodleva =
      fps > 0 ? std::max<zaklad::Trvani>(zaklad::Trvani(std::chrono::seconds(3)) / fps, std::chrono::milliseconds(50))
              : std::chrono::milliseconds(50);
  op->Odstup = std::chrono::milliseconds(400);
  op->Pokusu = 3;
  op->SmyckaZije = zije ? std::move(zije) : std::function<bool()>(smyckaZije);
  auto buzeni = std::make_shared<Buzeni>();
  std::lock_guard l(s.m);
  s.opakovac = op;
  s.buzeni = buzeni;
  s.hodiny = &hodiny;
  s.uloha = std::thread(obsluhujOpakovani, op, buzeni, std::move(opakuj), std::ref(hodiny));
}

void zastavOpakovac() {
  Stav& s = stav();
  std::shared_ptr<Buzeni> buzeni;
  std::thread uloha;
  {
    std::lock_guard l(s.m);
    buzeni = std::move(s.buzeni);
    s.opakovac.reset();
    uloha = std::move(s.uloha);
  }
  // Stopped and joined outside the lock, because the task takes `s.m` itself and could otherwise
  // never finish.
  if (buzeni) buzeni->zastav();
  if (uloha.joinable()) uloha.join();
}

void oznamZadost() {
  zaklad::Hodiny* h;
  {
    std::lock_guard l(stav().m);
    h = stav().hodiny;
  }
  oznamZadost(h->ted());
}

void oznamZadost(zaklad::Okamzik t) {
  Stav& s = stav();
  std::shared_ptr<Buzeni> buzeni;
  {
    std::lock_guard l(s.m);
    if (!s.opakovac) return;
    // The schedule changes before the wake-up, so the woken task computes its sleep from the new
    // request.
    s.opakovac->Zadost(t);
    buzeni = s.buzeni;
  }
  buzeni->probud();
}

void zaznamenejSnimek(bool klicovy) {
  Stav& s = stav();
  std::lock_guard l(s.m);
  if (s.opakovac) s.opakovac->Snimek(klicovy);
}

}  // namespace snimac
