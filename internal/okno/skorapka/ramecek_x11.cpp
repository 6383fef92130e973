/*
 * Shows the customer that someone is connected: a glow along the edges of the primary monitor, a
 * bar with the name and a running clock, and a button that ends the connection. zapniRamec builds
 * the windows and starts the clock through a hook, tik then repaints the bar and keeps everything
 * on top, and vypniRamec takes it all down. Button events go from the connection's descriptor
 * through zpracujUdalosti and udalost to klik. The last function ties all this to the main
 * window's loop, with an X connection of its own.
 */
#include "okno/skorapka/ramecek_x11.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "okno/most/zokna.hpp"
#include "okno/skorapka/hlavni.hpp"
#include "okno/skorapka/tvar_x11.hpp"
#include "x11/pozadi.hpp"
#include "x11/vstup.hpp"

namespace okno {

namespace {

constexpr platno::Barva PozadiListy{0x10, 0x14, 0x18}, Tecka{0xD2, 0x4B, 0x3A}, TextListy{0xFC, 0xF9, 0xF5},
    CasListy{0xA6, 0xA2, 0x9B}, Tlacitko{0xD2, 0x4B, 0x3A}, StisknuteTlacitko{0xAA, 0x3A, 0x2D}, Bila{0xFF, 0xFF, 0xFF};
const platno::Pismo Normalni{"Segoe UI", 14, 400}, Polotucne{"Segoe UI", 14, 600};

// The loop's timer of the bar's clock.
constexpr int CasovacRamce = 105;

// An empty input region lets clicks fall through to whatever lies beneath, while the window stays
// visible. The server copies the region, so it can be destroyed right away.
void bezVstupu(Display* d, Window w) {
  const XserverRegion prazdna = XFixesCreateRegion(d, nullptr, 0);
  XFixesSetWindowShapeRegion(d, w, ShapeInput, 0, 0, prazdna);
  XFixesDestroyRegion(d, prazdna);
}

void trida(Display* d, Window w, const char* jmeno) {
  // XClassHint takes pointers to writable characters, hence the local copies; they only need to
  // live until the call returns.
  std::string n = "vorlanex", t = jmeno;
  XClassHint h{n.data(), t.data()};
  XSetClassHint(d, w, &h);
}

}  // namespace

// Negative times count as zero. 65 000 ms gives 1:05, 3 599 999 ms gives 59:59, and 3 661 000 ms
// gives 1:01:01.
std::string trvaniRamce(std::int64_t ms) {
  const std::uint64_t s = static_cast<std::uint64_t>(std::max<std::int64_t>(ms, 0)) / 1000;
  if (ms < 3'600'000) return fmt::format("{}:{:02}", s / 60, s % 60);
  return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
}

std::string titulekRamce(std::string_view jmeno) {
  Text<192> t;
  t.nastav(fmt::format("{} je připojený", jmeno.empty() ? "Technik" : jmeno));
  return std::string(t.pohled());
}

// The colour of a glow pixel d pixels from the nearest edge. Alpha falls with the square of the
// remaining distance: it equals SirkaZare at the edge and about a quarter of that halfway in.
// Outside the band the pixel is fully transparent.
std::uint32_t pixelZare(int d) {
  if (d < 0 || d >= SirkaZare) return 0;
  const double zbyva = 1 - static_cast<double>(d) / SirkaZare;
  const auto a = static_cast<std::uint32_t>(SirkaZare * zbyva * zbyva);
  // The colours are premultiplied, as a 32-bit visual expects, so no channel exceeds alpha. With a
  // = 100 they come to 83, 23 and 18.
  return a << 24 | (214 * a / 255) << 16 | (60 * a / 255) << 8 | (48 * a / 255);
}

Ramecek::Ramecek(std::unique_ptr<x11::Spojeni> spojeni, HakyRamce haky, zaklad::Hodiny& hodiny, zaklad::Log& log)
    : spojeni_(std::move(spojeni)), d_(spojeni_->d()), haky_(std::move(haky)), hodiny_(&hodiny), log_(&log) {
  // The version has to be announced before XInput2 events are selected. If that fails, xi_ is -1,
  // the button's events are not selected and udalost ignores whatever arrives.
  int udalost = 0, chyba = 0, hlavni = 2, vedlejsi = 2;
  if (!XQueryExtension(d_, "XInputExtension", &xi_, &udalost, &chyba) ||
      XIQueryVersion(d_, &hlavni, &vedlejsi) != Success)
    xi_ = -1;
}

// The windows go first, while the connection and the clock hook still work. Then the loop stops
// watching the descriptor, before the connection member is destroyed and closes it.
Ramecek::~Ramecek() {
  vypniRamec();
  if (haky_.konec) haky_.konec();
}

int Ramecek::fd() const { return ConnectionNumber(d_); }

std::optional<Ramecek::Monitor> Ramecek::primarni() const {
  const int obr = DefaultScreen(d_);
  const Window koren = RootWindow(d_, obr);
  std::optional<Monitor> m;
  int udalost = 0, chyba = 0, pocet = 0;
  if (XRRQueryExtension(d_, &udalost, &chyba)) {
    if (XRRMonitorInfo* info = XRRGetMonitors(d_, koren, True, &pocet)) {
      for (int i = 0; i < pocet; ++i) {
        // The first monitor stands in until one marked primary replaces it, so a setup without a
        // primary still gets a frame.
        if (!m || info[i].primary) m = Monitor{info[i].x, info[i].y, info[i].width, info[i].height};
        if (info[i].primary) break;
      }
      XRRFreeMonitors(info);
    }
  }
  // Without RandR, or with no monitor reported, the whole screen is used as one.
  if (!m) m = Monitor{0, 0, DisplayWidth(d_, obr), DisplayHeight(d_, obr)};
  if (m->sirka <= 0 || m->vyska <= 0) return std::nullopt;
  return m;
}

Window Ramecek::vytvorZari(const Monitor& m) {
  const int obr = DefaultScreen(d_);
  const Window koren = RootWindow(d_, obr);
  XSetWindowAttributes a{};
  // Keeps the window manager from decorating, moving or focusing the window.
  a.override_redirect = True;
  a.background_pixel = 0;
  a.border_pixel = 0;
  unsigned long maska = CWOverrideRedirect | CWBackPixel | CWBorderPixel;
  // A 32-bit visual keeps the glow's alpha for a compositing manager to blend; without one X shows
  // the premultiplied colours as they are, which the shape below keeps to the band along the edges.
  XVisualInfo vi{};
  Visual* visual = DefaultVisual(d_, obr);
  int hloubka = DefaultDepth(d_, obr);
  if (XMatchVisualInfo(d_, obr, 32, TrueColor, &vi)) {
    barvyZare_ = XCreateColormap(d_, koren, vi.visual, AllocNone);
    a.colormap = barvyZare_;
    // A window whose depth differs from its parent's needs its own colormap and a border pixel,
    // otherwise the server rejects it.
    maska |= CWColormap;
    visual = vi.visual;
    hloubka = 32;
  }
  const Window w = XCreateWindow(d_, koren, m.x, m.y, static_cast<unsigned>(m.sirka), static_cast<unsigned>(m.vyska), 0,
                                 hloubka, InputOutput, visual, maska, &a);
  if (w == None) return None;
  trida(d_, w, "VorlanexRamec");
  bezVstupu(d_, w);
  // On a very small monitor the band shrinks to the monitor's shorter side.
  const int pas = std::min({SirkaZare, m.sirka, m.vyska});
  const auto us = [](int v) { return static_cast<unsigned short>(std::max(v, 0)); };
  // Top and bottom strips take the full width and the side strips only the height between them.
  // With a band of 50 on 1920 × 1080 the sides start at y = 50 and are 980 high. When the strips
  // would overlap, the negative height becomes zero.
  XRectangle okraje[] = {{0, 0, us(m.sirka), us(pas)},
                         {0, static_cast<short>(m.vyska - pas), us(m.sirka), us(pas)},
                         {0, static_cast<short>(pas), us(pas), us(m.vyska - 2 * pas)},
                         {static_cast<short>(m.sirka - pas), static_cast<short>(pas), us(pas), us(m.vyska - 2 * pas)}};
  XShapeCombineRectangles(d_, w, ShapeBounding, 0, 0, okraje, 4, ShapeSet, Unsorted);
  std::vector<std::uint32_t> radek(static_cast<std::size_t>(m.sirka));
  x11::nastavPozadi(d_, w, visual, static_cast<unsigned>(hloubka), m.sirka, m.vyska, [&](int y) {
    // The glow depends on the nearest of the four edges: a pixel at x = 3, y = 10 far from the
    // other two counts as 3. The same row buffer is refilled for every y.
    const int odKraje = std::min(y, m.vyska - 1 - y);
    for (int x = 0; x < m.sirka; ++x)
      radek[static_cast<std::size_t>(x)] = pixelZare(std::min({odKraje, x, m.sirka - 1 - x}));
    return radek.data();
  });
  return w;
}

Window Ramecek::novyPrekryv(Window rodic, int x, int y, int sirka, int vyska, const char* jmeno) {
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = BlackPixel(d_, DefaultScreen(d_));
  const Window w = XCreateWindow(d_, rodic, x, y, static_cast<unsigned>(sirka), static_cast<unsigned>(vyska), 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  if (w != None && jmeno) trida(d_, w, jmeno);
  return w;
}

// Returns true only when the bar and its button both exist. After a failure there the glow may
// still be showing, so vypniRamec is needed to remove it.
bool Ramecek::zapniRamec(MoznyText jmeno) {
  // An earlier frame is removed first, as its window handles would otherwise be overwritten and
  // lost.
  vypniRamec();
  jmeno_.nastav(jmeno.value_or(""));  // a frame without a name is no earlier technician's
  zacatek_ = hodiny_->ted();
  const std::optional<Monitor> m = primarni();
  if (!m) {
    (*log_)("okno: rámeček připojení nevznikl, primární monitor se nenašel");
    return false;
  }
  // The trap has to be set before the first window is made. Xlib returns an identifier even for a
  // window the server refuses, so the error code tells what a comparison with None cannot.
  x11::ZachytChyb past(d_);
  zare_ = vytvorZari(*m);
  if (zare_ != None) XMapWindow(d_, zare_);
  const Window koren = DefaultRootWindow(d_);
  const int x = m->x + (m->sirka - SirkaListy) / 2, y = m->y + 24;
  lista_ = novyPrekryv(koren, x, y, SirkaListy, VyskaListy, "VorlanexLista");
  if (lista_ != None) {
    bezVstupu(d_, lista_);
    zaobli(d_, lista_, SirkaListy, VyskaListy, 16);
    // The button's holder hangs from the root and not from the bar, because the bar's empty input
    // shape would cut its children off from clicks as well.
    drzak_ = novyPrekryv(koren, x + 316, y + 7, SirkaTlacitkaRamce, VyskaTlacitkaRamce, "VorlanexUkoncit");
  }
  if (drzak_ != None) tlacitko_ = novyPrekryv(drzak_, 0, 0, SirkaTlacitkaRamce, VyskaTlacitkaRamce, nullptr);
  if (tlacitko_ != None && xi_ >= 0) {
    unsigned char bity[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bity, XI_ButtonPress);
    XISetMask(bity, XI_ButtonRelease);
    XIEventMask maska{XIAllMasterDevices, sizeof bity, bity};
    XISelectEvents(d_, tlacitko_, &maska, 1);
  }
  if (const int chyba = past.kod(); chyba != 0 || tlacitko_ == None) {
    (*log_)("okno: lišta rámečku připojení nevznikla ({})", chyba);
    zrusListu();  // the glow stays
    return false;
  }
  nakresliListu();
  nakresliTlacitko();
  XMapRaised(d_, lista_);
  // The button is mapped inside its still hidden holder, so both appear together. The holder is
  // raised after the bar and therefore lies above it.
  XMapWindow(d_, tlacitko_);
  XMapRaised(d_, drzak_);
  XFlush(d_);
  // The clock starts last, when there is a bar for tik to draw on.
  if (haky_.hodiny) haky_.hodiny(true);
  return true;
}

void Ramecek::zrusListu() {
  // Destroying the holder destroys the button inside it, so both handles are cleared together.
  if (drzak_ != None) XDestroyWindow(d_, drzak_);
  drzak_ = tlacitko_ = None;
  if (lista_ != None) {
    if (haky_.hodiny) haky_.hodiny(false);
    XDestroyWindow(d_, lista_);
    lista_ = None;
  }
  // A press left unfinished must not turn a release on the next bar into a click.
  stisknuto_ = stiskVstrknuty_ = false;
}

void Ramecek::vypniRamec() {
  zrusListu();
  if (zare_ != None) XDestroyWindow(d_, zare_);
  zare_ = None;
  // The colormap is freed after the window that uses it, and its handle is cleared so a repeated
  // call does nothing.
  if (barvyZare_ != None) XFreeColormap(d_, barvyZare_);
  barvyZare_ = None;
  XFlush(d_);
}

std::string Ramecek::cas() const {
  return trvaniRamce(std::chrono::duration_cast<std::chrono::milliseconds>(hodiny_->ted() - zacatek_).count());
}

void Ramecek::nakresliListu() {
  const std::string titulek = titulekRamce(jmeno_.pohled()), ted = cas();
  namalujPozadi(d_, lista_, SirkaListy, VyskaListy, [&](platno::Platno& p, int w, int h) {
    p.vypln({0, 0, w, h}, PozadiListy);
    p.vypln({14, h / 2 - 4, 22, h / 2 + 4}, Tecka);
    p.text(titulek, {32, 0, w / 2, h}, Polotucne, TextListy, platno::Zarovnani::Vlevo);
    p.text(ted, {w / 2, 0, w - 118, h}, Normalni, CasListy, platno::Zarovnani::Vpravo);
  });
}

void Ramecek::nakresliTlacitko() {
  namalujPozadi(d_, tlacitko_, SirkaTlacitkaRamce, VyskaTlacitkaRamce, [&](platno::Platno& p, int w, int h) {
    p.vypln({0, 0, w, h}, stisknuto_ ? StisknuteTlacitko : Tlacitko);
    p.text("Ukončit", {0, 0, w, h}, Polotucne, Bila, platno::Zarovnani::NaStred);
  });
}

void Ramecek::navrch() {
  // Each window is raised above the previous one, so the button ends up over the bar and the bar
  // over the glow.
  for (Window w : {zare_, lista_, drzak_})
    if (w != None) XRaiseWindow(d_, w);
}

void Ramecek::tik() {
  if (lista_ == None) return;
  nakresliListu();
  navrch();
  XFlush(d_);
  // Xlib may have read events into its own queue during the drawing. The descriptor no longer
  // signals those, so they are taken here.
  zpracujUdalosti();
}

void Ramecek::zpracujUdalosti() {
  while (XPending(d_) > 0) {
    XEvent e;
    XNextEvent(d_, &e);
    udalost(e);
  }
}

void Ramecek::udalost(XEvent& e) {
  if (xi_ < 0 || e.type != GenericEvent || e.xcookie.extension != xi_) return;
  // The event's data has to be fetched separately and released again, so the code past this point
  // runs through to the XFreeEventData at the end.
  if (!XGetEventData(d_, &e.xcookie)) return;
  const auto* u = static_cast<const XIDeviceEvent*>(e.xcookie.data);
  const bool leve = u->event == tlacitko_ && tlacitko_ != None && u->detail == 1;
  if (leve && e.xcookie.evtype == XI_ButtonPress) {
    stisknuto_ = true;
    // Remembered from the press, because the release may come from another device.
    stiskVstrknuty_ = x11::JeVstrknuta(d_, u->sourceid);
    nakresliTlacitko();
  } else if (leve && e.xcookie.evtype == XI_ButtonRelease && stisknuto_) {
    stisknuto_ = false;
    nakresliTlacitko();
    // After a press the server keeps sending the pointer's events to the button even when the
    // pointer has left it. Checking the position lets the customer cancel by dragging away; x
    // equal to SirkaTlacitkaRamce is already outside.
    const bool uvnitr =
        u->event_x >= 0 && u->event_y >= 0 && u->event_x < SirkaTlacitkaRamce && u->event_y < VyskaTlacitkaRamce;
    // A click counts as injected when its press or its release came through XTEST.
    if (uvnitr) klik(stiskVstrknuty_ || x11::JeVstrknuta(d_, u->sourceid));
  }
  XFreeEventData(d_, &e.xcookie);
  XFlush(d_);
}

// An injected click is dropped, so control sent through XTEST does not end the connection by way
// of this button.
void Ramecek::klik(bool vstrknuty) {
  if (vstrknuty) return;
  if (haky_.ukoncit) haky_.ukoncit();
}

std::unique_ptr<Ramecek> ramecekHlavnihoOkna(HlavniOkno& o) {
  // A second connection to the same display keeps the frame's events and errors apart from those
  // of the main window.
  auto spojeni = x11::Spojeni::otevri(DisplayString(o.displej()));
  if (!spojeni) return nullptr;
  Smycka* smycka = &o.smycka();
  // The hooks are needed to construct the frame but must call into it, so they share a pointer
  // that is filled once it exists. The constructor calls none of them, and the frame's destructor
  // stops the timer and the watch that use the pointer.
  auto ja = std::make_shared<Ramecek*>(nullptr);
  HakyRamce h{
      .ukoncit = [] { chceUkoncitZOkna(); },
      .hodiny =
          [smycka, ja](bool zapnout) {
            if (!zapnout) smycka->zrusCasovac(CasovacRamce);
            else smycka->spustCasovac(CasovacRamce, std::chrono::seconds(1), true, [ja] { (*ja)->tik(); });
          },
      .konec = {},
  };
  // Read before the connection is moved into the frame, after which the local pointer is empty.
  const int fd = ConnectionNumber(spojeni->d());
  h.konec = [smycka, fd] { smycka->odeberFd(fd); };
  auto r = std::make_unique<Ramecek>(std::move(spojeni), std::move(h));
  *ja = r.get();
  smycka->pridejFd(fd, [ja] { (*ja)->zpracujUdalosti(); });
  return r;
}

}  // namespace okno
