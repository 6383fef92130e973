// The X11 CLIPBOARD selection as a clipboard. One thread per display connection owns every X call:
// it counts ownership changes reported by XFixes (the change counter), converts the selection to
// UTF8_STRING when asked for the text (INCR for large ones), and while we own the selection answers
// other programs' requests for it (INCR above 64 KiB). Before the process goes, a text we own is handed
// to the clipboard manager where one runs (CLIPBOARD_MANAGER, SAVE_TARGETS), which then keeps it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <vector>
#include <algorithm>

#include "schranka/schranka.hpp"
#include "x11/atomy.hpp"
#include "x11/spojeni.hpp"
#include "x11/vyber.hpp"
#include "zaklad/text.hpp"

namespace schranka {

namespace {

using namespace std::chrono_literals;
using Hodiny = std::chrono::steady_clock;

constexpr std::size_t Kus = 64 * 1024;                  // one INCR piece, and the size from which INCR is used
constexpr std::size_t NejvetsiText = 64 * 1024 * 1024;  // what we read from another program at most
constexpr auto CekaniNaVlastnika = 2s;                  // for an answer or an INCR piece of the owner
constexpr auto CekaniNaSpravce = 5s;                    // for the manager to have read what we hold
constexpr auto CekaniNaVlakno = 10s;                    // for our own thread to take a request
constexpr auto ZivotPrenosu = 10s;                      // an INCR transfer to a requestor that went quiet

const char* const TextDrzi = "schránku drží jiný program";

class SchrankaX11 final : public Schranka {
 public:
  static zaklad::Vysledek<std::unique_ptr<Schranka>> otevri(const std::string& displej) {
    auto s = x11::Spojeni::otevri(displej);
    if (!s) return zaklad::selhani(zaklad::chybaf("X displej {} se nepodařilo otevřít", zaklad::uvozovky(displej)));
    int udalost = 0, chyba = 0;
    if (!XFixesQueryExtension(s->d(), &udalost, &chyba)) {
      return zaklad::selhani(zaklad::Chyba("X server nemá rozšíření XFIXES, změny schránky nejde sledovat"));
    }
    int hlavni = 0, vedlejsi = 0;
    XFixesQueryVersion(s->d(), &hlavni, &vedlejsi);
    return std::unique_ptr<Schranka>(new SchrankaX11(std::move(s), udalost));
  }

  ~SchrankaX11() override {
    vlakno_.request_stop();
    budik();
    if (vlakno_.joinable()) vlakno_.join();
    close(efd_);
  }

  std::uint32_t poradi() override { return x_->mrtve() ? 0 : poradi_.load(); }

  zaklad::Vysledek<std::string> text() override {
    return proved<std::string>([this] { return ctiText(); });
  }

  zaklad::Vysledek<void> nastavText(std::string_view text) override {
    if (text.find('\0') != std::string_view::npos) {
      return zaklad::selhani(zaklad::Chyba("text se znakem NUL do schránky nejde"));
    }
    std::string t = x11::ocisti(text);
    auto r = proved<bool>([this, t = std::move(t)]() mutable { return prevezmi(std::move(t)); });
    if (!r) return zaklad::selhani(r.error());
    return zaklad::ok();
  }

  zaklad::Vysledek<bool> predejSpravci() override {
    return proved<bool>([this] { return predej(); });
  }

 private:
  struct Prenos {  // one INCR transfer of our text to a requestor
    std::string data;
    std::size_t hotovo = 0;
    Atom typ = None;
    Hodiny::time_point posledne;
  };
  using Ukol = std::function<void(bool zruseno)>;

  SchrankaX11(std::unique_ptr<x11::Spojeni> x, int udalostFixes) : x_(std::move(x)), fixes_(udalostFixes) {
    Display* d = x_->d();
    x11::atomy(d, {{"CLIPBOARD", &clipboard_},
                   {"UTF8_STRING", &utf8_},
                   {"text/plain;charset=utf-8", &textPlain_},
                   {"TARGETS", &targets_},
                   {"TIMESTAMP", &timestamp_},
                   {"INCR", &incr_},
                   {"CLIPBOARD_MANAGER", &spravce_},
                   {"SAVE_TARGETS", &ulozCile_},
                   {"_VORLANEX_ULOZIT", &ulozit_},
                   {"_VORLANEX_SCHRANKA", &vlastnost_}});
    XSetWindowAttributes a{};
    a.event_mask = PropertyChangeMask;
    okno_ = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                          CWEventMask, &a);
    XFixesSelectSelectionInput(d, okno_, clipboard_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XSync(d, False);
    efd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    vlakno_ = std::jthread([this](std::stop_token stop) {
      // The process's clipboard lives as long as the process: named, so a look at the threads knows it.
      pthread_setname_np(pthread_self(), "schranka");
      smycka(stop);
    });
  }

  // Runs `f` on the X thread and waits for its result.
  template <class T>
  zaklad::Vysledek<T> proved(std::function<zaklad::Vysledek<T>()> f) {
    if (x_->mrtve()) return zaklad::selhani(zaklad::Chyba("spojení s X serverem se přerušilo"));
    auto slib = std::make_shared<std::promise<zaklad::Vysledek<T>>>();
    auto budouci = slib->get_future();
    {
      std::lock_guard l(mUkolu_);
      ukoly_.push_back([slib, f = std::move(f)](bool zruseno) {
        if (zruseno) slib->set_value(zaklad::selhani(zaklad::Chyba("schránka se zavírá")));
        else slib->set_value(f());
      });
    }
    budik();
    if (budouci.wait_for(CekaniNaVlakno) != std::future_status::ready) return zaklad::selhani(zaklad::Chyba(TextDrzi));
    return budouci.get();
  }

  void budik() {
    const std::uint64_t jedna = 1;
    (void)!write(efd_, &jedna, sizeof jedna);
  }

  void smycka(std::stop_token stop) {
    Display* d = x_->d();
    while (!stop.stop_requested() && !x_->mrtve()) {
      while (!x_->mrtve() && XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        zpracuj(e);
      }
      std::deque<Ukol> ukoly;
      {
        std::lock_guard l(mUkolu_);
        ukoly.swap(ukoly_);
      }
      for (auto& u : ukoly) u(false);
      if (!ukoly.empty()) continue;
      vyprsPrenosy();
      if (!x11::lzeUsnout(d)) continue;
      pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {efd_, POLLIN, 0}};
      poll(p, 2, 500);
      if (p[1].revents & POLLIN) {
        std::uint64_t n;
        (void)!read(efd_, &n, sizeof n);
      }
    }
    std::lock_guard l(mUkolu_);
    for (auto& u : ukoly_) u(true);
    ukoly_.clear();
  }

  // Waits for the event `hledana` accepts, handling every other event meanwhile.
  bool cekej(const std::function<bool(const XEvent&)>& hledana, XEvent& nalezena,
             Hodiny::duration max = CekaniNaVlastnika) {
    Display* d = x_->d();
    const auto konec = Hodiny::now() + max;
    while (!x_->mrtve()) {
      while (XPending(d) > 0) {
        XNextEvent(d, &nalezena);
        if (hledana(nalezena)) return true;
        zpracuj(nalezena);
      }
      const auto zbyva = std::chrono::duration_cast<std::chrono::milliseconds>(konec - Hodiny::now()).count();
      if (zbyva <= 0) return false;
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, static_cast<int>(zbyva));
    }
    return false;
  }

  void zpracuj(const XEvent& e) {
    if (e.type == fixes_ + XFixesSelectionNotify) {
      const auto& f = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
      if (f.selection == clipboard_) {
        std::uint32_t n = poradi_.load() + 1;
        if (n == 0) n = 1;
        poradi_.store(n);
      }
    } else if (e.type == SelectionRequest) {
      obsluz(e.xselectionrequest);
    } else if (e.type == SelectionClear && e.xselectionclear.selection == clipboard_) {
      vlastnim_ = false;
      muj_.clear();
      muj_.shrink_to_fit();
    } else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
      dalsiKus(e.xproperty.window, e.xproperty.atom);
    }
  }

  // ---- reading ----

  using Hodnota = x11::Hodnota;

  zaklad::Vysledek<std::string> ctiText() {
    if (vlastnim_ && XGetSelectionOwner(x_->d(), clipboard_) == okno_) return muj_;
    // Some owners hand out whatever they hold for any target, so the offered targets decide.
    Atom cil = utf8_;
    auto nabidka = konvertuj(targets_);
    if (!nabidka) return zaklad::selhani(nabidka.error());
    if (*nabidka && (*nabidka)->typ == XA_ATOM && (*nabidka)->format == 32) {
      const auto& d = (*nabidka)->data;
      std::vector<Atom> cile(d.size() / sizeof(Atom));
      std::memcpy(cile.data(), d.data(), cile.size() * sizeof(Atom));
      auto ma = [&](Atom a) { return std::find(cile.begin(), cile.end(), a) != cile.end(); };
      if (ma(utf8_)) cil = utf8_;
      else if (ma(textPlain_)) cil = textPlain_;
      else if (ma(XA_STRING)) cil = XA_STRING;
      else return std::string();  // no text on the clipboard
    }
    auto h = konvertuj(cil);
    if (!h) return zaklad::selhani(h.error());
    if (!*h) return std::string();
    return x11::textHodnoty(**h);
  }

  // The selection converted to `cil`; nothing when the owner refused (or there is none).
  zaklad::Vysledek<std::optional<Hodnota>> konvertuj(Atom cil) {
    Display* d = x_->d();
    XDeleteProperty(d, okno_, vlastnost_);
    XConvertSelection(d, clipboard_, cil, vlastnost_, okno_, CurrentTime);
    XEvent e;
    if (!cekej(
            [this](const XEvent& u) {
              return u.type == SelectionNotify && u.xselection.requestor == okno_ &&
                     u.xselection.selection == clipboard_;
            },
            e)) {
      return zaklad::selhani(zaklad::Chyba(TextDrzi));
    }
    if (e.xselection.property == None) return std::optional<Hodnota>();
    auto kus = ctiVlastnost();
    if (!kus) return zaklad::selhani(kus.error());
    if (kus->typ == incr_) {
      auto cely = ctiPoKusech();
      if (!cely) return zaklad::selhani(cely.error());
      return std::optional<Hodnota>(std::move(*cely));
    }
    return std::optional<Hodnota>(std::move(*kus));
  }

  // Our property's value, deleted as it is read (which asks an INCR owner for the next piece).
  zaklad::Vysledek<Hodnota> ctiVlastnost() {
    auto h = x11::vezmiVlastnost(x_->d(), okno_, vlastnost_, NejvetsiText);
    if (h) return std::move(*h);
    if (h.error() == x11::Necteno::PresMez) {
      return zaklad::selhani(zaklad::chybaf("text ve schránce je nad {} B", NejvetsiText));
    }
    return zaklad::selhani(zaklad::Chyba("text ze schránky nejde přečíst"));
  }

  zaklad::Vysledek<Hodnota> ctiPoKusech() {
    std::string vse;
    Atom typ = None;
    for (;;) {
      XEvent e;
      if (!cekej(
              [this](const XEvent& u) {
                return u.type == PropertyNotify && u.xproperty.window == okno_ && u.xproperty.atom == vlastnost_ &&
                       u.xproperty.state == PropertyNewValue;
              },
              e)) {
        return zaklad::selhani(zaklad::Chyba(TextDrzi));
      }
      auto kus = ctiVlastnost();
      if (!kus) return zaklad::selhani(kus.error());
      if (kus->data.empty()) break;
      typ = kus->typ;
      vse += kus->data;
      if (vse.size() > NejvetsiText)
        return zaklad::selhani(zaklad::chybaf("text ve schránce je nad {} B", NejvetsiText));
    }
    return Hodnota{typ, 8, std::move(vse)};
  }

  // ---- owning ----

  // A server time stamp for taking the selection: a zero-length append to our own property.
  Time ted() {
    Display* d = x_->d();
    const Atom cas = XInternAtom(d, "_VORLANEX_CAS", False);
    XChangeProperty(d, okno_, cas, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    if (cekej(
            [&](const XEvent& u) {
              return u.type == PropertyNotify && u.xproperty.window == okno_ && u.xproperty.atom == cas;
            },
            e)) {
      return e.xproperty.time;
    }
    return CurrentTime;
  }

  zaklad::Vysledek<bool> prevezmi(std::string text) {
    Display* d = x_->d();
    const Time t = ted();
    XSetSelectionOwner(d, clipboard_, okno_, t);
    if (XGetSelectionOwner(d, clipboard_) != okno_) {
      return zaklad::selhani(zaklad::Chyba("schránku se nepodařilo nastavit"));
    }
    muj_ = std::move(text);
    casVlastnictvi_ = t;
    vlastnim_ = true;
    // Count our own change before answering, so the caller's counter already includes it.
    XSync(d, False);
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      zpracuj(e);
    }
    return true;
  }

  // Asks the manager to save our text's targets; it reads them from us (answered while we wait)
  // and tells whether it took them.
  zaklad::Vysledek<bool> predej() {
    Display* d = x_->d();
    if (!vlastnim_ || XGetSelectionOwner(d, clipboard_) != okno_ || XGetSelectionOwner(d, spravce_) == None) {
      return false;
    }
    const Atom cile[] = {utf8_, textPlain_};
    XChangeProperty(d, okno_, ulozit_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(cile), 2);
    XConvertSelection(d, spravce_, ulozCile_, ulozit_, okno_, CurrentTime);
    XEvent e;
    if (!cekej(
            [this](const XEvent& u) {
              return u.type == SelectionNotify && u.xselection.requestor == okno_ && u.xselection.selection == spravce_;
            },
            e, CekaniNaSpravce)) {
      return zaklad::selhani(zaklad::Chyba("správce schránky neodpověděl"));
    }
    if (e.xselection.property == None) return zaklad::selhani(zaklad::Chyba("správce schránky text nepřevzal"));
    return true;
  }

  void obsluz(const XSelectionRequestEvent& z) {
    Display* d = x_->d();
    Atom odpoved = None;  // where the answer was put
    // Requests from before we took the selection are not ours to answer.
    const bool nase = vlastnim_ && z.selection == clipboard_ && z.owner == okno_ &&
                      (z.time == CurrentTime || casVlastnictvi_ == CurrentTime || z.time >= casVlastnictvi_);
    const Atom kam = z.property != None ? z.property : z.target;  // obsolete requestors give no property
    if (nase) {
      if (z.target == targets_) {
        const Atom umim[] = {targets_, timestamp_, utf8_, textPlain_};
        XChangeProperty(d, z.requestor, kam, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(umim),
                        4);
        odpoved = kam;
      } else if (z.target == timestamp_) {
        const long cas = static_cast<long>(casVlastnictvi_);
        XChangeProperty(d, z.requestor, kam, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&cas), 1);
        odpoved = kam;
      } else if (z.target == utf8_ || z.target == textPlain_) {
        if (muj_.size() < Kus) {
          XChangeProperty(d, z.requestor, kam, z.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(muj_.data()), static_cast<int>(muj_.size()));
        } else {
          // Too big for one go: announce INCR and hand out pieces as the requestor deletes them.
          XSelectInput(d, z.requestor, PropertyChangeMask);
          const long velikost = static_cast<long>(muj_.size());
          XChangeProperty(d, z.requestor, kam, incr_, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&velikost), 1);
          prenosy_[{z.requestor, kam}] = Prenos{muj_, 0, z.target, Hodiny::now()};
        }
        odpoved = kam;
      }
    }
    x11::odpovez(d, z, odpoved);
  }

  void dalsiKus(Window okno, Atom vlastnost) {
    auto it = prenosy_.find({okno, vlastnost});
    if (it == prenosy_.end()) return;
    Prenos& p = it->second;
    const std::size_t n = std::min(Kus, p.data.size() - p.hotovo);
    XChangeProperty(x_->d(), okno, vlastnost, p.typ, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(p.data.data() + p.hotovo), static_cast<int>(n));
    p.hotovo += n;
    p.posledne = Hodiny::now();
    if (n == 0) {  // the empty piece that ends the transfer has gone out
      XSelectInput(x_->d(), okno, NoEventMask);
      prenosy_.erase(it);
    }
    XFlush(x_->d());
  }

  void vyprsPrenosy() {
    const auto ted = Hodiny::now();
    std::erase_if(prenosy_, [&](const auto& p) { return ted - p.second.posledne > ZivotPrenosu; });
  }

  std::unique_ptr<x11::Spojeni> x_;
  const int fixes_;
  Atom clipboard_, utf8_, textPlain_, targets_, timestamp_, incr_, spravce_, ulozCile_, ulozit_, vlastnost_;
  Window okno_ = 0;
  int efd_ = -1;
  std::atomic<std::uint32_t> poradi_{1};
  // Owned by the X thread:
  bool vlastnim_ = false;
  std::string muj_;
  Time casVlastnictvi_ = CurrentTime;
  std::map<std::pair<Window, Atom>, Prenos> prenosy_;

  std::mutex mUkolu_;
  std::deque<Ukol> ukoly_;
  std::jthread vlakno_;  // last: stops before the rest goes
};

// The process's clipboard while $DISPLAY cannot be reached.
class Nedostupna final : public Schranka {
 public:
  explicit Nedostupna(zaklad::Chyba c) : c_(std::move(c)) {}
  std::uint32_t poradi() override { return 0; }
  zaklad::Vysledek<std::string> text() override { return zaklad::selhani(c_); }
  zaklad::Vysledek<void> nastavText(std::string_view) override { return zaklad::selhani(c_); }

 private:
  zaklad::Chyba c_;
};

// Opens $DISPLAY's clipboard on first use and again whenever the last attempt failed or the
// connection died; the object handed out stays valid for the life of the process.
class Systemova final : public Schranka {
 public:
  std::uint32_t poradi() override { return aktualni()->poradi(); }
  zaklad::Vysledek<std::string> text() override { return aktualni()->text(); }
  zaklad::Vysledek<void> nastavText(std::string_view t) override { return aktualni()->nastavText(t); }
  zaklad::Vysledek<bool> predejSpravci() override {
    std::shared_ptr<Schranka> s;
    {
      std::lock_guard l(m_);
      s = s_;
    }
    return s ? s->predejSpravci() : false;
  }

 private:
  std::shared_ptr<Schranka> aktualni() {
    std::lock_guard l(m_);
    // A clipboard that reads 0 could not be opened or lost its server.
    if (!s_ || s_->poradi() == 0) {
      auto r = otevriX11();
      if (r) s_ = std::move(*r);
      else s_ = std::make_shared<Nedostupna>(r.error());
    }
    return s_;
  }
  std::mutex m_;
  std::shared_ptr<Schranka> s_;
};

}  // namespace

zaklad::Vysledek<std::unique_ptr<Schranka>> otevriX11(const std::string& displej) {
  return SchrankaX11::otevri(displej);
}

Schranka& systemova() {
  static Systemova s;
  return s;
}

zaklad::Vysledek<std::string> Text() { return systemova().text(); }
zaklad::Vysledek<bool> PredejSpravci() { return systemova().predejSpravci(); }

}  // namespace schranka
