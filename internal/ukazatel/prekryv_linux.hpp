// Inside the package: the overlay's state shared between threads and the object of its thread, for
// nativni_linux.cpp and the tests' hooks (nativni_zkousky_test.hpp), which run on that thread.
#pragma once

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platno/platno.hpp"
#include "ukazatel/nativni.hpp"
#include "ukazatel/vzhled.hpp"

namespace x11 {
class Spojeni;
}

namespace ukazatel::prekryv {

using Hodiny = std::chrono::steady_clock;

struct KonecVlakna {
  std::mutex m;
  std::condition_variable cv;
  bool hotovo = false;
};

struct Sdilene {
  std::mutex texty;  // the panel text and the organisation
  std::string text, organizace;
  std::atomic<bool> sTlacitkem{false}, sDotazem{false}, nahrava{false};
  std::atomic<bool> chceUkoncit{false}, chceOdebrat{false};
  std::atomic<bool> hostitel{false};
  std::atomic<Hodiny::rep> start{0};

  std::mutex mVlakna;  // the thread and its end
  std::shared_ptr<KonecVlakna> konec;

  std::mutex mZprav;  // messages for the overlay thread
  std::deque<std::function<void()>> zpravy;
  int efd = -1;

  bool vlaknoBezi() {
    if (!konec) return false;
    std::lock_guard l(konec->m);
    return !konec->hotovo;
  }
  // Runs `f` on the overlay thread; false when no thread takes messages.
  bool posli(std::function<void()> f) {
    std::lock_guard l(mZprav);
    if (efd < 0) return false;
    zpravy.push_back(std::move(f));
    const std::uint64_t jedna = 1;
    (void)!write(efd, &jedna, sizeof jedna);
    return true;
  }
  StavPanelu stavPanelu() {
    StavPanelu s;
    {
      std::lock_guard l(texty);
      s.text = text;
      s.organizace = organizace;
    }
    s.nahrava = nahrava.load();
    s.sTlacitkem = sTlacitkem.load();
    s.od = Hodiny::now() - Hodiny::time_point(Hodiny::duration(start.load()));
    return s;
  }
};

Sdilene& sd();

class Prekryv {
  friend struct PruhledPrekryvu;  // tests read its windows

 public:
  void bez(const std::shared_ptr<KonecVlakna>& konec);

 private:
  bool priprav();
  void smycka();
  void zpracuj(XEvent& e);
  void uklid();

  Window vytvor(const platno::Rect& r, const char* trida, bool argb, Cursor kurzor, unsigned long& chyba);
  void nastavTimer(int fd, int ms);
  void chytejKliky(Window w);
  void nakresli(Window w, int sirka, int vyska, const std::function<void(platno::Platno&)>& kresli);

  std::vector<platno::Rect> monitory();
  platno::Rect pracovniPlocha();
  std::vector<Window> panely(Window krome);

  void postavZavoje();
  void znicZavoje();
  void prevezmiPanel();
  void postavPanel();
  void znicPanel();
  platno::Rect polohaPanelu(int sirka);
  void rozvrhniPanel(bool vzdy);
  void obnovPoradi();
  void tikHostitele();
  void otevriDotaz();
  void zavriDotaz();

 public:
  void prekresliPanel();
  void klikNaTlacitko(bool vstrknuty);
  void klikDoDotazu(int x, int y, bool vstrknuty);
  bool konec_ = false;

 private:
  std::unique_ptr<x11::Spojeni> x_;
  Display* d_ = nullptr;
  Window koren_ = 0, host_ = 0, panel_ = 0, tlacitko_ = 0, dotaz_ = 0;
  std::vector<Window> zavoje_;
  int xiOpcode_ = -1, rrUdalost_ = -1;
  Visual* argb_ = nullptr;
  Colormap argbMapa_ = 0;
  Cursor sipka_ = 0, ruka_ = 0;
  Atom zamekPanelu_ = 0;
  int tPanel_ = -1, tHost_ = -1;
  bool nahrazen_ = false;
  bool prvniPanel_ = true;
  int sirkaPanelu_ = 0;
  std::unique_ptr<platno::Obraz> merici_;
};

// The overlay thread's object, for messages (touched on that thread only).
extern Prekryv* bezici;

// Runs `f` on the overlay thread and waits for it; nothing when no overlay runs.
template <class T>
std::optional<T> naVlakne(std::function<T(Prekryv&)> f) {
  auto slib = std::make_shared<std::promise<T>>();
  auto vysledek = slib->get_future();
  if (!sd().posli([slib, f = std::move(f)] { slib->set_value(f(*bezici)); })) return std::nullopt;
  if (vysledek.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
  return vysledek.get();
}

}  // namespace ukazatel::prekryv
