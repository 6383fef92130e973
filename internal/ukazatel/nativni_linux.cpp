// The overlay on X11. One thread owns one display connection and every window: an unmapped host,
// one ARGB veil per monitor (bounding shape = the glowing frame, empty input shape), the panel
// (empty input shape: clicks pass through), the end button and the dialog. The thread's loop polls
// the X connection, an eventfd for posted messages and two timerfds (panel 1 s, host 2 s).
// Clicks are taken from XInput 2, whose events name their source device: a click from an XTEST
// device is injected input and is refused.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "ukazatel/nativni.hpp"
#include "ukazatel/prekryv_linux.hpp"
#include "ukazatel/ukazatel.hpp"
#include "ukazatel/vzhled.hpp"
#include "x11/atomy.hpp"
#include "x11/pozadi.hpp"
#include "x11/spojeni.hpp"
#include "x11/vstup.hpp"
#include "zaklad/utf8.hpp"

namespace ukazatel {

namespace {

using namespace std::chrono_literals;
using Hodiny = std::chrono::steady_clock;
using platno::Barva;
using platno::Obraz;
using platno::Platno;
using platno::Rect;

// The terminator counts, so 255 units of text fit.
constexpr std::size_t JednotekTextu = 256;       // UTF-16 units of the panel text with the terminator
constexpr std::size_t JednotekOrganizace = 129;  // of the organisation name
constexpr unsigned long ChybaMalyBuffer = 7;     // E2BIG: a name too long for its buffer
constexpr int NejvicMonitoru = 16;
constexpr auto CekaniNaKonec = 3000ms;

const char* const TridaHostitele = "VorlanexUkazatel";
const char* const TridaZavoje = "VorlanexObrys";
const char* const TridaPanelu = "VorlanexPanel";
const char* const TridaTlacitka = "VorlanexPanelUkoncit";
const char* const TridaDotazu = "VorlanexDotaz";

// Native lines go through a 512-byte buffer, as every native module's.
template <class... A>
void pis(fmt::format_string<A...> f, A&&... a) {
  // 511 bytes leave room for the terminator, and the cut never splits a UTF-8 character.
  const std::string s = fmt::format(f, std::forward<A>(a)...);
  zapisZUkazatele(std::string(zaklad::orizniNaHraniciZnaku(s, 511)).c_str());
}

// UKAZATEL_SNIMATELNY of at most seven characters beginning with "1" lets the windows be captured.
bool snimatelne() {
  const char* v = std::getenv("UKAZATEL_SNIMATELNY");
  return v && std::strlen(v) <= 7 && v[0] == '1';
}

// The text as the native buffers hold it: invalid bytes become U+FFFD; nothing when it needs more
// than `jednotek` UTF-16 units with the terminator.
std::optional<std::string> proBuffer(std::string_view s, std::size_t jednotek) {
  std::string v;
  // Starts at 1 for the terminator. A character above U+FFFF needs a surrogate pair and counts as
  // two, so 127 of them make 255 units and fit a buffer of 256, while 128 make 257 and do not.
  std::size_t pocet = 1;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t od = i;
    const std::int32_t z = zaklad::dalsiZnak(s, i);
    if (z < 0) zaklad::pridejZnak(v, 0xFFFD);
    else v.append(s.substr(od, i - od));
    pocet += z > 0xFFFF ? 2 : 1;
  }
  if (pocet > jednotek) return std::nullopt;
  return v;
}

// The longest prefix that fits the buffer.
std::string oriznutyProBuffer(std::string_view s, std::size_t jednotek) {
  // Each turn drops at least one byte and backs up to a character boundary, so the loop ends at
  // length zero at the latest.
  for (std::size_t delka = s.size();; delka = zaklad::orizniNaHraniciZnaku(s, delka - 1).size()) {
    if (auto v = proBuffer(s.substr(0, delka), jednotek)) return *v;
    if (delka == 0) return {};
  }
}

}  // namespace

namespace prekryv {

// Never destroyed: a thread left running past its 3 s must not find it gone at exit.
Sdilene& sd() {
  static Sdilene* s = new Sdilene;
  return *s;
}

// The object lives on the overlay thread's stack. Posted messages reach it through this pointer,
// and smycka runs them on that same thread, so its members need no lock.
Prekryv* bezici = nullptr;

// The whole life of the overlay thread. Cleanup runs even when priprav gave up halfway. The end is
// announced last, because ukazatelVypni closes the eventfd as soon as it sees it and the loop must
// no longer be polling it then.
void Prekryv::bez(const std::shared_ptr<KonecVlakna>& konec) {
  if (priprav()) {
    sd().hostitel = true;
    smycka();
  }
  uklid();
  sd().hostitel = false;
  std::lock_guard l(konec->m);
  konec->hotovo = true;
  konec->cv.notify_all();
}

// Fails only without a display or the host window; missing XInput 2, RandR or a 32-bit visual just
// takes a feature away. The host must come before the panel, since prevezmiPanel makes it the
// owner of the selection.
bool Prekryv::priprav() {
  x_ = x11::Spojeni::otevri();
  if (!x_) {
    pis("⚠ ukazatel: X displej se nepodařilo otevřít, ukazatel se neukáže");
    return false;
  }
  d_ = x_->d();
  koren_ = DefaultRootWindow(d_);
  // Never shown: it only lends its canvas for measuring the panel text before a panel exists.
  merici_ = std::make_unique<Obraz>(1, 1);
  int udalost = 0, chyba = 0;
  if (XQueryExtension(d_, "XInputExtension", &xiOpcode_, &udalost, &chyba)) {
    int hlavni = 2, vedlejsi = 0;
    if (XIQueryVersion(d_, &hlavni, &vedlejsi) != Success) xiOpcode_ = -1;
  } else {
    // With -1 no event matches in zpracuj and chytejKliky selects nothing.
    xiOpcode_ = -1;
  }
  if (xiOpcode_ < 0) pis("⚠ ukazatel: X server nemá XInput 2, tlačítko Ukončit nepůjde stisknout");
  if (XRRQueryExtension(d_, &rrUdalost_, &chyba)) {
    XRRSelectInput(d_, koren_, RRScreenChangeNotifyMask);
  } else {
    rrUdalost_ = -1;
  }
  XVisualInfo vi{};
  // Without a 32-bit visual vytvor refuses the veils, while the panel, button and dialog use the
  // root's visual and still work.
  if (XMatchVisualInfo(d_, DefaultScreen(d_), 32, TrueColor, &vi)) {
    argb_ = vi.visual;
    argbMapa_ = XCreateColormap(d_, koren_, argb_, AllocNone);
  }
  sipka_ = XCreateFontCursor(d_, XC_left_ptr);
  ruka_ = XCreateFontCursor(d_, XC_hand2);
  zamekPanelu_ = XInternAtom(d_, "_VORLANEX_PANEL_RELACE", False);
  // Non-blocking, so a read after poll cannot hang when a handler has re-armed or stopped the
  // timer in the meantime. This one stays unarmed until postavPanel.
  tPanel_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  tHost_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);

  unsigned long chybaHosta = 0;
  host_ = vytvor({-10, -10, -9, -9}, TridaHostitele, false, sipka_, chybaHosta);
  if (!host_) return false;  // never shown
  postavZavoje();
  postavPanel();
  nastavTimer(tHost_, 2000);
  return true;
}

// On a dead connection the X calls are skipped, as the server frees a client's windows and cursors
// itself. The timers are closed after znicPanel, which still disarms one, and the connection goes
// last because d_ comes from it.
void Prekryv::uklid() {
  if (x_ && !x_->mrtve()) {
    zavriDotaz();
    znicPanel();
    znicZavoje();
    if (host_) XDestroyWindow(d_, host_);
    if (sipka_) XFreeCursor(d_, sipka_);
    if (ruka_) XFreeCursor(d_, ruka_);
    if (argbMapa_) XFreeColormap(d_, argbMapa_);
    XSync(d_, False);
  }
  host_ = 0;
  if (tPanel_ >= 0) close(tPanel_);
  if (tHost_ >= 0) close(tHost_);
  merici_.reset();
  x_.reset();
}

void Prekryv::smycka() {
  while (!konec_ && !x_->mrtve()) {
    while (!x_->mrtve() && XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
      zpracuj(e);
    }
    std::deque<std::function<void()>> zpravy;
    {
      // The queue is taken whole and run outside the lock, so threads that post do not wait for
      // painting.
      std::lock_guard l(sd().mZprav);
      zpravy.swap(sd().zpravy);
    }
    for (auto& z : zpravy) z();
    // A message may have just asked for the end; polling now could sleep with nothing left to wake
    // the loop.
    if (konec_ || x_->mrtve()) break;
    // Requests made by messages can pull events off the socket into Xlib's own queue, where poll
    // does not see them. After any message the loop therefore goes round again to XPending before
    // it sleeps.
    if (!zpravy.empty() || !x11::lzeUsnout(d_)) continue;
    pollfd p[4] = {{ConnectionNumber(d_), POLLIN, 0}, {sd().efd, POLLIN, 0}, {tPanel_, POLLIN, 0}, {tHost_, POLLIN, 0}};
    if (poll(p, 4, -1) <= 0) continue;
    std::uint64_t n;
    // Reading resets the counter. Its value does not matter, because the next turn takes all
    // waiting messages at once.
    if (p[1].revents & POLLIN) (void)!read(sd().efd, &n, sizeof n);
    // The read returns the number of expirations, so ticks missed while the thread was busy end in
    // a single repaint.
    if ((p[2].revents & POLLIN) && read(tPanel_, &n, sizeof n) == sizeof n) rozvrhniPanel(false);
    if ((p[3].revents & POLLIN) && read(tHost_, &n, sizeof n) == sizeof n) tikHostitele();
  }
}

void Prekryv::zpracuj(XEvent& e) {
  if (e.type == GenericEvent && e.xcookie.extension == xiOpcode_ && XGetEventData(d_, &e.xcookie)) {
    const auto* u = static_cast<const XIDeviceEvent*>(e.xcookie.data);
    // Only the release of button 1 acts; presses and other buttons are just freed.
    if (e.xcookie.evtype == XI_ButtonRelease && u->detail == 1) {
      const Window w = u->event;
      const int x = static_cast<int>(u->event_x), y = static_cast<int>(u->event_y);
      // The source device is the physical or XTEST one. The event's main device id would name the
      // master pointer, which both share, and so could not tell them apart.
      const bool vstrknuty = x11::JeVstrknuta(d_, u->sourceid);
      // The event data is invalid from here on, which is why the window, position and source were
      // read first.
      XFreeEventData(d_, &e.xcookie);
      if (w == tlacitko_ && tlacitko_) klikNaTlacitko(vstrknuty);
      else if (w == dotaz_ && dotaz_) klikDoDotazu(x, y, vstrknuty);
      return;
    }
    XFreeEventData(d_, &e.xcookie);
    return;
  }
  if (rrUdalost_ >= 0 && e.type == rrUdalost_ + RRScreenChangeNotify) {
    // Updates the screen size Xlib remembers, which monitory and pracovniPlocha fall back on, so
    // it must precede the rebuilding.
    XRRUpdateConfiguration(&e);
    znicZavoje();
    postavZavoje();
    rozvrhniPanel(true);
    obnovPoradi();
    return;
  }
  switch (e.type) {
    case ClientMessage:
      // Another process's panel takes the place of ours.
      if (e.xclient.window == panel_ && panel_ && x11::jeZadostOZavreni(d_, e)) {
        znicPanel();
        // Lets tikHostitele bring our panel back once no other is left.
        nahrazen_ = true;
      }
      break;
    case DestroyNotify:
      // Destroyed by someone else (ours are forgotten before we destroy them).
      if (e.xdestroywindow.window == panel_ && panel_) {
        // Cleared first so that znicPanel does not destroy a window that is already gone; it still
        // removes the button and stops the tick.
        panel_ = 0;
        znicPanel();
        nahrazen_ = true;
      }
      break;
    default: break;
  }
}

// Creates an unmapped window outside the window manager's control. Returns 0 with the X error in
// chyba on failure; on success chyba is left as it was.
Window Prekryv::vytvor(const Rect& r, const char* trida, bool argb, Cursor kurzor, unsigned long& chyba) {
  x_->vezmiChybu();  // errors of earlier requests are not this window's
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.cursor = kurzor;
  unsigned long maska = CWOverrideRedirect | CWCursor;
  Visual* vizual = CopyFromParent;
  int hloubka = CopyFromParent;
  Colormap mapa = 0;
  if (argb) {
    if (!argb_) {
      chyba = BadMatch;
      return 0;
    }
    vizual = argb_;
    hloubka = 32;
    mapa = argbMapa_;
    a.colormap = mapa;
    // A window whose depth differs from its parent's needs its own colormap and border pixel,
    // otherwise the server answers BadMatch.
    a.border_pixel = 0;
    a.background_pixel = 0;
    maska |= CWColormap | CWBorderPixel | CWBackPixel;
  }
  // XCreateWindow returns an id even when the server will refuse it, so success is known only from
  // the error check below. A zero size would be refused, hence the minimum of 1.
  const Window w =
      XCreateWindow(d_, koren_, r.l, r.t, static_cast<unsigned>(std::max(r.sirka(), 1)),
                    static_cast<unsigned>(std::max(r.vyska(), 1)), 0, hloubka, InputOutput, vizual, maska, &a);
  XClassHint trid{const_cast<char*>(trida), const_cast<char*>(trida)};
  XSetClassHint(d_, w, &trid);
  if (const int c = x_->vezmiChybu(); c != 0) {
    chyba = static_cast<unsigned long>(c);
    XDestroyWindow(d_, w);
    // Destroying a window that was never created is itself an error, taken here so it is not
    // blamed on a later request.
    x_->vezmiChybu();
    return 0;
  }
  return w;
}

// Button presses and releases of the window through XInput 2, whose events name the source device.
void Prekryv::chytejKliky(Window w) {
  if (xiOpcode_ < 0) return;
  unsigned char bity[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bity, XI_ButtonPress);
  XISetMask(bity, XI_ButtonRelease);
  XIEventMask m{XIAllMasterDevices, sizeof bity, bity};
  XISelectEvents(d_, w, &m, 1);
}

void Prekryv::nastavTimer(int fd, int ms) {
  itimerspec t{};
  // 1500 ms becomes 1 s and 500,000,000 ns. The first expiry comes after one whole interval, and 0
  // ms disarms the timer, as znicPanel uses it.
  t.it_interval.tv_sec = ms / 1000;
  t.it_interval.tv_nsec = (ms % 1000) * 1'000'000L;
  t.it_value = t.it_interval;
  timerfd_settime(fd, 0, &t, nullptr);
}

// Paints off-screen (an image in memory) and puts the picture into a pixmap that becomes the
// window's background, so the server repaints exposed parts by itself.
void Prekryv::nakresli(Window w, int sirka, int vyska, const std::function<void(Platno&)>& kresli) {
  Obraz o(sirka, vyska);
  kresli(o.platno());
  x11::nastavPozadi(d_, w, sirka, vyska, [&](int y) { return o.radek(y); });
}

std::vector<Rect> Prekryv::monitory() {
  std::vector<Rect> v;
  int pocet = 0;
  if (rrUdalost_ >= 0) {
    if (XRRMonitorInfo* m = XRRGetMonitors(d_, koren_, False, &pocet)) {
      for (int i = 0; i < pocet && i < NejvicMonitoru; ++i) {
        v.push_back({m[i].x, m[i].y, m[i].x + m[i].width, m[i].y + m[i].height});
      }
      XRRFreeMonitors(m);
    }
  }
  // Without RandR monitors the whole screen counts as one, so the result is never empty.
  if (v.empty()) v.push_back({0, 0, DisplayWidth(d_, DefaultScreen(d_)), DisplayHeight(d_, DefaultScreen(d_))});
  return v;
}

// The primary monitor, or the first when none is primary, cut to the published work area. A 1920 ×
// 1080 monitor with a work area starting at y = 32 and 1048 high gives the top 32 and the bottom
// 1080. If the two do not overlap, the whole monitor is kept.
Rect Prekryv::pracovniPlocha() {
  Rect p{0, 0, DisplayWidth(d_, DefaultScreen(d_)), DisplayHeight(d_, DefaultScreen(d_))};
  int pocet = 0;
  if (rrUdalost_ >= 0) {
    if (XRRMonitorInfo* m = XRRGetMonitors(d_, koren_, False, &pocet)) {
      for (int i = 0; i < pocet; ++i) {
        if (m[i].primary || i == 0) p = {m[i].x, m[i].y, m[i].x + m[i].width, m[i].y + m[i].height};
        if (m[i].primary) break;
      }
      XRRFreeMonitors(m);
    }
  }
  // A desktop's panels and docks are left out of the work area it publishes.
  if (const auto o = x11::pracovniPlocha(d_, koren_)) {
    const Rect prunik{std::max(p.l, o->x), std::max(p.t, o->y), std::min(p.r, o->x + o->sirka),
                      std::min(p.b, o->y + o->vyska)};
    if (prunik.sirka() > 0 && prunik.vyska() > 0) p = prunik;
  }
  return p;
}

// The session panels on this display (ours and other processes'), except `krome`.
std::vector<Window> Prekryv::panely(Window krome) {
  std::vector<Window> v;
  Window koren = 0, rodic = 0, *deti = nullptr;
  unsigned pocet = 0;
  // Looking at the root's direct children is enough: the panels are override-redirect, so no
  // window manager puts them inside a frame.
  if (!XQueryTree(d_, koren_, &koren, &rodic, &deti, &pocet)) return v;
  for (unsigned i = 0; i < pocet; ++i) {
    if (deti[i] == krome) continue;
    XClassHint h{};
    if (XGetClassHint(d_, deti[i], &h)) {
      if (h.res_class && std::strcmp(h.res_class, TridaPanelu) == 0) v.push_back(deti[i]);
      if (h.res_name) XFree(h.res_name);
      if (h.res_class) XFree(h.res_class);
    }
  }
  if (deti) XFree(deti);
  x_->vezmiChybu();  // windows that went away while we looked
  return v;
}

// Builds one veil per monitor. A veil that fails is reported and skipped, and the others still get
// made. Unlike the panel, a veil is mapped only when capture is allowed; otherwise it exists but
// stays hidden.
void Prekryv::postavZavoje() {
  const auto m = monitory();
  const bool bezKontroly = snimatelne();
  for (std::size_t i = 0; i < m.size(); ++i) {
    unsigned long chyba = 0;
    const Window w = vytvor(m[i], TridaZavoje, true, sipka_, chyba);
    if (!w) {
      pis("⚠ závoj na monitoru {} se nepodařilo vytvořit (chyba {})", i, chyba);
      continue;
    }
    zavoje_.push_back(w);
    // The glow, drawn once.
    auto pixely = kresliZavoj(m, m[i]);
    const unsigned sirka = static_cast<unsigned>(m[i].sirka()), vyska = static_cast<unsigned>(m[i].vyska());
    XImage* obr = XCreateImage(d_, argb_, 32, ZPixmap, 0, reinterpret_cast<char*>(pixely.data()), sirka, vyska, 32, 0);
    const Pixmap pm = XCreatePixmap(d_, w, sirka, vyska, 32);
    GC gc = XCreateGC(d_, pm, 0, nullptr);
    XPutImage(d_, pm, gc, obr, 0, 0, 0, 0, sirka, vyska);
    XFreeGC(d_, gc);
    // XDestroyImage would otherwise free memory that belongs to the pixel container, which frees
    // it again at the end of the turn.
    obr->data = nullptr;  // the pixels are ours
    XDestroyImage(obr);
    XSetWindowBackgroundPixmap(d_, w, pm);
    // The server keeps the pixmap as long as the window's background refers to it, so our handle
    // can go at once.
    XFreePixmap(d_, pm);
    // Only the frame that glows is there at all (a desktop without compositing shows no black middle);
    // clicks go through everywhere.
    const short s = static_cast<short>(std::min<int>(SirkaZavoje, static_cast<int>(std::min(sirka, vyska)) / 2));
    const unsigned short W = static_cast<unsigned short>(sirka), H = static_cast<unsigned short>(vyska);
    // Top, bottom, left and right strips. They overlap in the corners, so they are passed as
    // Unsorted. With W = 1920 and a strip of 10, the right one starts at x = 1910.
    XRectangle ram[4] = {{0, 0, W, static_cast<unsigned short>(s)},
                         {0, static_cast<short>(H - s), W, static_cast<unsigned short>(s)},
                         {0, 0, static_cast<unsigned short>(s), H},
                         {static_cast<short>(W - s), 0, static_cast<unsigned short>(s), H}};
    XShapeCombineRectangles(d_, w, ShapeBounding, 0, 0, ram, 4, ShapeSet, Unsorted);
    // Zero rectangles make an empty input region, which is different from no shape at all: the
    // pointer falls through to what lies below.
    XShapeCombineRectangles(d_, w, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    if (bezKontroly) {
      XMapWindow(d_, w);
    } else {
      pis("⚠ závoj na monitoru {} ({}x{}) nejde vyloučit ze snímání (chyba {}) — neukáže se, technik ho vidět nemá", i,
          sirka, vyska, ChybaBezVylouceni);
    }
  }
  XFlush(d_);
}

void Prekryv::znicZavoje() {
  for (Window w : zavoje_) XDestroyWindow(d_, w);
  zavoje_.clear();
}

// Only one session panel per desktop session: the newest takes the place of the others, which come
// back when it is gone. The display's selection marks that a panel is around.
void Prekryv::prevezmiPanel() {
  // Runs before our own panel is created, so any panel found here belongs to someone else.
  const bool byl = XGetSelectionOwner(d_, zamekPanelu_) != None || !panely(0).empty();
  // The host owns the selection because it outlives the panel, which may be replaced and rebuilt;
  // the selection is released when the host is destroyed.
  XSetSelectionOwner(d_, zamekPanelu_, host_, CurrentTime);
  if (!byl) return;
  pis("▸ panel relace už běží v jiném procesu, nahrazuji ho");
  for (Window w : panely(0)) x11::pozadejZavreni(d_, w);
  XFlush(d_);
  // Waits at most 20 × 50 ms, one second, and then goes on even if another panel is still there.
  for (int i = 0; i < 20 && !panely(0).empty(); ++i) std::this_thread::sleep_for(50ms);
}

Rect Prekryv::polohaPanelu(int sirka) {
  const Rect p = pracovniPlocha();
  // On a 1920 wide area starting at 0, a panel of 400 starts at x = 760.
  const int l = p.l + (p.sirka() - sirka) / 2;
  return {l, p.t, l + sirka, p.t + VyskaPanelu};
}

void Prekryv::postavPanel() {
  const StavPanelu s = sd().stavPanelu();
  const int sirka = sirkaPanelu(merici_->platno(), s);
  // Only the first panel of the thread pushes others out. One returning through tikHostitele is
  // built after the others have gone.
  if (prvniPanel_) {
    prvniPanel_ = false;
    prevezmiPanel();
  }
  const Rect r = polohaPanelu(sirka);
  unsigned long chyba = 0;
  panel_ = vytvor(r, TridaPanelu, false, sipka_, chyba);
  if (!panel_) {
    pis("⚠ panel s dobou relace se nepodařilo vytvořit (chyba {})", chyba);
    return;
  }
  sirkaPanelu_ = sirka;
  // Brings the DestroyNotify by which zpracuj learns that someone else destroyed the panel.
  XSelectInput(d_, panel_, StructureNotifyMask);
  x11::prijimejZavreni(d_, panel_);
  XShapeCombineRectangles(d_, panel_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  const bool bezKontroly = snimatelne();
  if (!bezKontroly) pis("⚠ panel uvidí i technik: okno nejde vyloučit ze snímání (chyba {})", ChybaBezVylouceni);
  if (s.sTlacitkem) {
    // The button is a window of its own, not a child of the panel, so the panel's empty input
    // shape does not take its clicks away. With the panel's right edge at 1160 and top at 0, it
    // starts at 1056, 8.
    const Rect t{r.r - 104, r.t + 8, r.r - 104 + SirkaTlacitka, r.t + 8 + VyskaTlacitka};
    tlacitko_ = vytvor(t, TridaTlacitka, false, ruka_, chyba);
    if (!tlacitko_) {
      pis("⚠ tlačítko Ukončit se nepodařilo vytvořit (chyba {})", chyba);
    } else {
      XSetTransientForHint(d_, tlacitko_, panel_);
      chytejKliky(tlacitko_);
      if (!bezKontroly) {
        pis("⚠ tlačítko Ukončit uvidí i technik: okno nejde vyloučit ze snímání (chyba {})", ChybaBezVylouceni);
      }
      nakresli(tlacitko_, SirkaTlacitka, VyskaTlacitka,
               [](Platno& p) { kresliTlacitko(p, SirkaTlacitka, VyskaTlacitka); });
    }
  }
  // Painted before mapping, so the panel appears with its content.
  prekresliPanel();
  XMapWindow(d_, panel_);
  if (tlacitko_) XMapWindow(d_, tlacitko_);
  nastavTimer(tPanel_, 1000);
  obnovPoradi();
}

// Can be called with no panel or button: it then only disarms the tick and flushes. The handles
// are cleared here, so the later DestroyNotify of our own panel is not taken for a replacement.
void Prekryv::znicPanel() {
  nastavTimer(tPanel_, 0);
  if (tlacitko_) XDestroyWindow(d_, tlacitko_);
  const Window p = panel_;
  tlacitko_ = panel_ = 0;
  if (p) XDestroyWindow(d_, p);
  XFlush(d_);
}

// The 1 s tick and display changes: the width follows the text, the time is repainted.
void Prekryv::rozvrhniPanel(bool vzdy) {
  if (!panel_) return;
  const StavPanelu s = sd().stavPanelu();
  const int sirka = sirkaPanelu(merici_->platno(), s);
  // A plain tick moves the windows only when the text has changed the width. After a display
  // change they move even at the same width, because the work area may have shifted. The button
  // follows the right edge.
  if (vzdy || sirka != sirkaPanelu_) {
    sirkaPanelu_ = sirka;
    const Rect r = polohaPanelu(sirka);
    XMoveResizeWindow(d_, panel_, r.l, r.t, static_cast<unsigned>(sirka), VyskaPanelu);
    if (tlacitko_) XMoveResizeWindow(d_, tlacitko_, r.r - 104, r.t + 8, SirkaTlacitka, VyskaPanelu - 16);
  }
  obnovPoradi();
  prekresliPanel();
}

void Prekryv::prekresliPanel() {
  if (!panel_) return;
  const StavPanelu s = sd().stavPanelu();
  nakresli(panel_, sirkaPanelu_, VyskaPanelu, [&](Platno& p) { kresliPanel(p, sirkaPanelu_, VyskaPanelu, s); });
  XFlush(d_);
}

// Panel, button and dialog on top; the veils (and the host) right below the panel.
void Prekryv::obnovPoradi() {
  // Each raise puts a window on top of the earlier ones, so the dialog ends above the button and
  // the button above the panel.
  for (Window w : {panel_, tlacitko_, dotaz_}) {
    if (w) XRaiseWindow(d_, w);
  }
  std::vector<Window> pod = zavoje_;
  pod.push_back(host_);
  for (Window w : pod) {
    if (!w) continue;
    if (panel_) {
      XWindowChanges z{};
      z.sibling = panel_;
      z.stack_mode = Below;
      XConfigureWindow(d_, w, CWSibling | CWStackMode, &z);
    } else {
      XRaiseWindow(d_, w);
    }
  }
  XFlush(d_);
}

void Prekryv::tikHostitele() {
  // Other programs may have raised windows over ours since the last tick.
  obnovPoradi();
  if (nahrazen_ && panely(0).empty()) {
    pis("▸ panel jiné relace skončil, panel téhle relace se vrací");
    nahrazen_ = false;
    postavPanel();
  }
}

// Without the dialog the click only sets a flag, which the program collects through
// ukazatelChceUkoncit; the session is not ended here. With the dialog, a second click just brings
// the open one to the front.
void Prekryv::klikNaTlacitko(bool vstrknuty) {
  if (vstrknuty) {
    pis("ukazatel: kliknutí na Ukončit přišlo od technika, zahozeno");
    return;
  }
  if (!sd().sDotazem) {
    sd().chceUkoncit = true;
    pis("ukazatel: zákazník ukončil relaci tlačítkem");
    return;
  }
  if (!dotaz_) otevriDotaz();
  obnovPoradi();
}

void Prekryv::otevriDotaz() {
  Rect r;
  if (panel_) {
    XWindowAttributes a{};
    // The position is asked from the server, since the panel moves as its width changes.
    XGetWindowAttributes(d_, panel_, &a);
    const int stred = a.x + a.width / 2;
    r = {stred - SirkaDotazu / 2, a.y + a.height + 8, 0, 0};
  } else {
    const Rect p = pracovniPlocha();
    r = {p.l + (p.sirka() - SirkaDotazu) / 2, p.t + 60, 0, 0};
  }
  r.r = r.l + SirkaDotazu;
  r.b = r.t + VyskaDotazu;
  unsigned long chyba = 0;
  dotaz_ = vytvor(r, TridaDotazu, false, ruka_, chyba);
  if (!dotaz_) {
    pis("⚠ dialog u Ukončit se nepodařilo otevřít (chyba {}), končím relaci", chyba);
    // The customer's wish to end must not be lost just because the question could not be shown.
    sd().chceUkoncit = true;
    return;
  }
  if (!snimatelne()) pis("⚠ dialog uvidí i technik: okno nejde vyloučit ze snímání (chyba {})", ChybaBezVylouceni);
  chytejKliky(dotaz_);
  std::string organizace;
  {
    // The name is copied under the lock so that painting does not hold up ukazatelTechnik.
    std::lock_guard l(sd().texty);
    organizace = sd().organizace;
  }
  nakresli(dotaz_, SirkaDotazu, VyskaDotazu, [&](Platno& p) { kresliDotaz(p, SirkaDotazu, VyskaDotazu, organizace); });
  XMapWindow(d_, dotaz_);
}

void Prekryv::zavriDotaz() {
  if (dotaz_) XDestroyWindow(d_, dotaz_);
  dotaz_ = 0;
  XFlush(d_);
}

// A click outside the choices leaves the dialog open; every choice closes it. Withdrawing access
// sets only its own flag, not the one for ending, so the caller has to ask for both.
void Prekryv::klikDoDotazu(int x, int y, bool vstrknuty) {
  if (vstrknuty) {
    pis("ukazatel: kliknutí do dialogu přišlo od technika, zahozeno");
    return;
  }
  switch (volbaDotazu(SirkaDotazu, x, y)) {
    case VolbaDotazu::Ukoncit:
      sd().chceUkoncit = true;
      pis("ukazatel: zákazník ukončil relaci v dialogu");
      break;
    case VolbaDotazu::Odebrat:
      sd().chceOdebrat = true;
      pis("ukazatel: zákazník ukončil relaci a odebral technikovi přístup");
      break;
    case VolbaDotazu::Zpet: break;
    case VolbaDotazu::Nic: return;
  }
  zavriDotaz();
}

}  // namespace prekryv

using prekryv::bezici;
using prekryv::KonecVlakna;
using prekryv::naVlakne;
using prekryv::Prekryv;
using prekryv::sd;
using prekryv::Sdilene;

// ---- the native interface ----

void ukazatelZapni(const char* text, bool sTlacitkem) {
  Sdilene& s = sd();
  std::lock_guard l(s.mVlakna);
  // On a running overlay only the text changes. The start time, the button setting and the pending
  // requests stay as they are.
  if (s.vlaknoBezi()) {
    {
      std::lock_guard t(s.texty);
      s.text = oriznutyProBuffer(text, JednotekTextu);
    }
    s.posli([] { bezici->prekresliPanel(); });
    return;
  }
  s.start = Hodiny::now().time_since_epoch().count();
  s.sTlacitkem = sTlacitkem;
  s.chceUkoncit = false;
  s.chceOdebrat = false;
  s.nahrava = false;
  {
    std::lock_guard t(s.texty);
    s.organizace.clear();
    s.text = oriznutyProBuffer(text, JednotekTextu);
  }
  {
    std::lock_guard z(s.mZprav);
    // A stop message left from an earlier thread would end the new one at once.
    s.zpravy.clear();
    if (s.efd < 0) s.efd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  auto konec = std::make_shared<KonecVlakna>();
  s.konec = konec;
  std::thread([konec] {
    Prekryv p;
    // Set before the loop starts, so a message never finds it null.
    bezici = &p;
    p.bez(konec);
    bezici = nullptr;
  }).detach();
}

// Holds mVlakna while waiting, so ukazatelZapni and ukazatelBezi can block for up to 3 s here.
void ukazatelVypni() {
  Sdilene& s = sd();
  std::lock_guard l(s.mVlakna);
  if (!s.konec) return;
  auto konec = s.konec;
  // Posted rather than set directly: the message wakes the poll, and konec_ is touched only on the
  // overlay thread.
  s.posli([] { bezici->konec_ = true; });
  std::unique_lock k(konec->m);
  if (!konec->cv.wait_for(k, CekaniNaKonec, [&] { return konec->hotovo; })) {
    pis("⚠ ukazatel: okno se do 3 s nezavřelo, nechávám ho být");
    // The thread may still be using the queue and the eventfd, so both are kept, as is konec, on
    // which a later call can wait again.
    return;
  }
  s.konec.reset();
  std::lock_guard z(s.mZprav);
  s.zpravy.clear();
  if (s.efd >= 0) close(s.efd);
  s.efd = -1;
}

void ukazatelTechnik(const char* organizace) {
  Sdilene& s = sd();
  {
    std::lock_guard t(s.texty);
    // A name over 128 units is left out whole, unlike the panel text, which is shortened.
    if (auto v = proBuffer(organizace, JednotekOrganizace)) {
      s.organizace = *v;
    } else {
      s.organizace.clear();
      pis("⚠ ukazatel: jméno technika se nepodařilo převést (chyba {}), panel ho neukáže", ChybaMalyBuffer);
    }
  }
  s.posli([] { bezici->prekresliPanel(); });
}

void ukazatelNahrava(bool nahrava) {
  // Stored before the message is posted, so the repaint sees the new value.
  sd().nahrava = nahrava;
  sd().posli([] { bezici->prekresliPanel(); });
}

bool ukazatelBezi() {
  Sdilene& s = sd();
  std::lock_guard l(s.mVlakna);
  // The thread alone is not enough: hostitel turns true only after priprav succeeded, so this can
  // still be false just after ukazatelZapni.
  return s.vlaknoBezi() && s.hostitel.load();
}

void ukazatelSDotazem(bool sDotazem) { sd().sDotazem = sDotazem; }
// Reading clears the request: after one click the first call returns true and the next false.
bool ukazatelChceUkoncit() { return sd().chceUkoncit.exchange(false); }
bool ukazatelChceOdebrat() { return sd().chceOdebrat.exchange(false); }

}  // namespace ukazatel
