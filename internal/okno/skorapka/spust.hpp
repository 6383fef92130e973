// The main window as the application sees it: `OknoAplikace` is the NativniOkno the shell installs.
// Before the window exists it keeps the few values the window replays; `spust` then makes the
// window, replays them and runs the loop on the calling thread (the process's main thread) until
// the window is destroyed. Posts from any thread go into the window thread's queue; queries are
// answered on the caller's thread under the state mutex.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "okno/most/nativni.hpp"
#include "okno/skorapka/hlavni.hpp"
#include "okno/skorapka/posty.hpp"
#include "okno/skorapka/predani.hpp"

namespace okno {

class VypisPanelu;

class SpojenaSkorapka;

struct VolbySpusteni {
  std::string displej;  // empty: $DISPLAY
  zaklad::Hodiny* hodiny = &zaklad::skutecneHodiny();
  HlavniOkno::Kresli kresli;              // one frame; empty: the whole shell (frame entries, input, fields, menus)
  bool predani = true;                    // listen for later starts (cestaPredani of OknoAplikace)
  std::unique_ptr<PrijemPredani> prijem;  // already listening there (the start checked for a running one)
  // A descriptor whose readiness ends the application as the tray's "Ukončit" does (a stop signal
  // writes its number there); -1: none.
  int konec = -1;
  // Runs on the window thread when the window is ready, before the loop: the other shell parts
  // hook in here (edit fields, menus, input).
  std::function<void(HlavniOkno&, Skorapka&)> pripravene;
};

class OknoAplikace final : public NativniOkno {
 public:
  // `cestaPredani`: the hand-off socket of this instance (cestaPredani()).
  explicit OknoAplikace(std::string cestaPredani);
  ~OknoAplikace() override;

  // oknoSpust: once, on the thread that will own the window; 0 when it ends or cannot start.
  int spust(VolbySpusteni v);

  bool posli(Zprava z) override;
  bool existuje() override;
  bool hlavniVidet() override;
  Popisovac popisovac() override;
  bool predejOdkaz(const std::string& odkaz) override;
  ObdelnikOkna mistoProRelaci() override;
  int zvukRelace() override;
  bool celaObrazovka() override;
  bool vytrzeneVidet() override;
  VolbyRelaciOkna volbyRelaci() override;
  bool otazkaOtevrena() override;
  void prijimatPredani(bool ano) override;

  // Whether the window is gone (or never came).
  bool skoncilo();
  // Whether spust could not make the window at all (no display to open).
  bool neotevreno();
  // For the window thread's hooks and tests: the window while it runs, else null.
  HlavniOkno* hlavni();
  Skorapka* skorapka();
  // The joined shell (input, fields, menus) of a start without a frame of its own, else null. For
  // tests: a local user's wheel cannot come through a private Xvfb (its own mouse has three
  // buttons and no scroll axes; XTEST's wheel is injected input).
  SpojenaSkorapka* spojena();

 private:
  struct Jadro;
  // Runs `f(jadro)` under the state mutex (without it on the window thread, which holds it);
  // `jinak` without a window.
  template <class T, class F>
  T dotaz(F f, T jinak);

  std::string cestaPredani_;
  bool neotevreno_ = false;  // under m_
  // Questions of the panel posted but not yet applied: they count as open, so an asker never takes
  // a window thread that has not got to them yet for a closed question. Read without any lock.
  std::atomic<int> neprovedeneOtazky_{0};
  std::mutex m_;
  enum class Zivot { Pred, Bezi, Po } zivot_ = Zivot::Pred;
  std::shared_ptr<Jadro> jadro_;
  std::thread::id vlakno_;
  // Queues a post for the window's loop (a listing parsed already, or here); false when the queue
  // refused it.
  bool zarad(Jadro& j, Zprava z, std::optional<VypisPanelu> vypis);
  // Every post made before the window runs, in order, for its first turn.
  std::vector<Zprava> predOknem_;
};

}  // namespace okno
