/*
 * Asks the user through the window and carries the answer back to whoever asked. Panel questions
 * and the invitation block the calling task, the first on a shared one-slot queue filled from the
 * window, the second on an answer object whose end travels in its message. The recording question
 * returns at once and leaves a callback, which the window's answer takes and runs as a task.
 * Recording and tab callbacks live in function-local statics, each group under its own mutex.
 */
#include "okno/most/otazky.hpp"

#include <chrono>
#include <mutex>

#include "okno/most/balik.hpp"
#include "okno/most/texty.hpp"
#include "okno/most/zokna.hpp"
#include "zaklad/fronta.hpp"

namespace okno {

namespace {

struct OdpovedPanelu {
  int volba = 2;
  bool neptat = false;
};

// Room for exactly one answer; never closed.
zaklad::Fronta<OdpovedPanelu>& kanal() {
  static zaklad::Fronta<OdpovedPanelu> f(1);
  return f;
}
// Held from asking to answer, so the single queue belongs to one question at a time.
std::mutex mOtazky;

struct StavNahravani {
  std::mutex m;
  std::function<void(int)> odpoved;
  std::function<void()> start;
  std::function<void(int, bool)> automaticky;
};
StavNahravani& nahravani() {
  static StavNahravani n;
  return n;
}

std::mutex mPozvani;

struct Zalozky {
  std::mutex m;
  std::function<void(int)> zavreni;
  std::function<void(int, int)> presun;
};
Zalozky& zalozky() {
  static Zalozky z;
  return z;
}

// A ticked box with choice 1 gives {1, false}; only choice 0 lets it through.
std::pair<int, bool> vysledek(const OdpovedPanelu& o) { return {o.volba, o.volba == 0 && o.neptat}; }

}  // namespace

std::pair<int, bool> zeptejSeSNeptat(const std::string& nadpis, const std::string& text, const std::string& prvni,
                                     const std::string& druha, bool nabidnoutNeptat, const std::string& treti,
                                     std::stop_token stop) {
  std::lock_guard otazka(mOtazky);
  if (stop.stop_requested()) return {2, false};
  // Throws out an answer left by an earlier question, such as a click after its wait ended;
  // otherwise it would answer this one.
  while (kanal().zkusPrijmout()) {}
  if (!detail::posli(zpravy::OtazkaPanelu{nadpis, text, prvni, druha, treti, nabidnoutNeptat})) return {2, false};
  for (;;) {
    if (auto o = kanal().prijmi(std::chrono::milliseconds(200), stop)) return vysledek(*o);
    if (stop.stop_requested()) return {2, false};
    auto okno = detail::okno();
    if (okno && okno->otazkaOtevrena()) continue;
    // The answer may arrive between the timed-out wait and the check that found the question
    // closed; without this last look it would be lost as 2.
    if (auto o = kanal().zkusPrijmout()) return vysledek(*o);
    return {2, false};
  }
}

int zeptejSe(const std::string& nadpis, const std::string& text, const std::string& prvni, const std::string& druha,
             const std::string& treti, std::stop_token stop) {
  return zeptejSeSNeptat(nadpis, text, prvni, druha, false, treti, stop).first;
}

void chceOdpovedNaOtazkuZOkna(int volba, int neptat) { kanal().zkusPoslat({volba, neptat != 0}); }

bool ZeptejNaNahravani(const std::string& technik, bool nabidnoutVzdy, std::function<void(int)> odpoved) {
  auto& n = nahravani();
  {
    std::lock_guard z(n.m);
    // Stored before posting, because the answer may come before posli returns. A newer question
    // replaces a pending callback, which then never runs.
    n.odpoved = std::move(odpoved);
  }
  if (detail::posli(zpravy::DotazNaNahravani{technik, nabidnoutVzdy})) return true;
  std::lock_guard z(n.m);
  n.odpoved = nullptr;
  return false;
}

void nahravaniRozhodnutoZOkna(int volba) {
  auto& n = nahravani();
  std::function<void(int)> f;
  {
    std::lock_guard z(n.m);
    // Taken out under the lock, so a second answer finds null and does nothing.
    f = std::exchange(n.odpoved, nullptr);
  }
  if (f) detail::ulohy().spust([f = std::move(f), volba] { f(volba); });
}

void ZrusDotazNaNahravani() {
  auto& n = nahravani();
  {
    std::lock_guard z(n.m);
    // Cleared before the window is told, so an answer given in between is dropped.
    n.odpoved = nullptr;
  }
  detail::posli(zpravy::ZrusDotazNaNahravani{});
}

void JenDotazNahravani() { detail::posli(zpravy::JenDotazNahravani{}); }
void Nahravani(int stav, const std::string& text) { detail::posli(zpravy::Nahravani{stav, text}); }

void PriNahravani(std::function<void()> f) {
  std::lock_guard z(nahravani().m);
  nahravani().start = std::move(f);
}
void PriAutomatickemNahravani(std::function<void(int, bool)> f) {
  std::lock_guard z(nahravani().m);
  nahravani().automaticky = std::move(f);
}
void chceNahravatZOkna() { detail::spustZeZamku(nahravani().m, nahravani().start); }
void automatickeNahravaniZOkna(int stroj, int zapnout) {
  detail::spustZeZamku(nahravani().m, nahravani().automaticky, stroj, zapnout != 0);
}

int ZeptejSeNaPozvani(const std::string& technik, const std::string& poznamka, const std::string& veta,
                      zaklad::Hodiny& hodiny) {
  if (!detail::okno()) return 0;
  std::lock_guard pozvani(mPozvani);
  const Souhlas s = ProSouhlas();
  detail::posli(zpravy::ZneniSouhlasu{s.Nadpis, s.Poznamka, s.Prijmout, s.Odmitnout, s.Body});
  Odpoved<int> odpoved;
  // Set only once the mutex is held: time spent waiting behind another invitation does not shorten
  // these 30 minutes.
  const zaklad::Okamzik termin = hodiny.ted() + std::chrono::minutes(30);
  detail::posli(zpravy::Pozvani{technik, poznamka, veta, odpoved.konec()});
  return odpoved.pockej(hodiny, termin).value_or(0);
}

void PriZavreniZalozky(std::function<void(int)> f) {
  std::lock_guard z(zalozky().m);
  zalozky().zavreni = std::move(f);
}
void PriPresunuZalozky(std::function<void(int, int)> f) {
  std::lock_guard z(zalozky().m);
  zalozky().presun = std::move(f);
}

void zavritZalozkuZOkna(int zalozka, int souborova) {
  std::function<void(int)> f;
  {
    std::lock_guard z(zalozky().m);
    // A copy, so the task keeps its function even if the handler is replaced meanwhile.
    f = zalozky().zavreni;
  }
  if (f) {
    detail::ulohy().spust([f = std::move(f), zalozka] { f(zalozka); });
  } else if (souborova != 0) {
    chceZavritSouboryZOkna();
  } else {
    chceUkoncitRelaciZOkna();
  }
}

void zalozkaPresunutaZOkna(int odkud, int kam) { detail::spustZeZamku(zalozky().m, zalozky().presun, odkud, kam); }

}  // namespace okno
