// The display object's record on Linux (X11 + libavcodec), shared by the renderer and the window.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "x11/spojeni.hpp"
#include "zobrazovac/zobrazovac.hpp"

struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct AVBufferRef;
struct SwsContext;

namespace zobrazovac {

struct Zobrazovac {
  std::uint64_t id = 0;

  // Window (owned by the window thread).
  std::unique_ptr<x11::Spojeni> xOkna;  // the window thread's own connection
  Display* displej = nullptr;           // its display
  std::atomic<::Window> okno{0};        // 0 before pripravOkno and after the loop ends
  ::Window rodic = 0;
  int x = 0, y = 0;
  bool konec = false;                     // the window was destroyed: the loop ends
  std::atomic<bool> spojeniPadlo{false};  // the window connection failed

  // Actions posted from other threads to the window thread.
  int udalostFd = -1;
  std::mutex frontaZamek;
  std::deque<std::function<void()>> fronta;

  // Renderer (under `zamek`).
  std::unique_ptr<x11::Spojeni> xKresleni;  // connection used for drawing from the delivery task
  Display* kresleni = nullptr;              // its display
  GC gc = nullptr;
  Visual* vizual = nullptr;
  int hloubka = 0;
  int formatPixelu = -1;    // AVPixelFormat of the window's pixels
  int bajtuNaPixel = 4;     // of those pixels in the back buffer
  XImage* obraz = nullptr;  // client-sized back buffer
  XShmSegmentInfo shm{};
  bool sdilena = false;  // `obraz` lives in MIT-SHM
  bool spojeniKresleniPadlo = false;
  bool hlasenPad = false;

  AVCodecContext* dekoder = nullptr;
  AVPacket* paket = nullptr;
  AVFrame* snimek = nullptr;
  AVFrame* prenesenyZKarty = nullptr;  // hardware pictures copied to memory
  AVFrame* posledni = nullptr;         // last picture shown, for repaints
  std::uint8_t* vstup = nullptr;       // frame copy with the decoder's padding
  std::size_t vstupMisto = 0;
  SwsContext* prevodnik = nullptr;
  int dekSirka = 0, dekVyska = 0;
  int orezSirka = 0, orezVyska = 0;
  int prevSirka = 0, prevVyska = 0, prevFormat = -1;  // converter's source
  Obdelnik prevCil;                                   // converter's target
  bool bezPozadi = true;                              // bars not yet painted black

  int roztahnout = 0;
  int klientSirka = 0, klientVyska = 0;
  std::mutex zamek;
  int pripraveno = 0;
  std::uint64_t podanoSnimku = 0;
  char chyba[512] = {};

  // Input (window thread; the remote-keyboard flag is written by other threads).
  std::atomic<int> vzdalenaKlavesnice{0};
  std::array<std::uint32_t, 512> klavesy{};  // code sent for each key down; index = scan (+256)
  std::uint32_t tlacitka = 0;                // held buttons: left 1, right 2, middle 4
  std::array<std::uint64_t, 3> polohyTlacitek{};
  std::array<bool, 256> drzeneKody{};  // X keycodes down in this window (modifier state)

  // Counters of runs.
  std::uint32_t zahozenoZaSebou = 0;
  std::uint32_t dekoderMlci = 0;
  std::uint32_t nepripraveno = 0;
  std::uint32_t neznamyFormat = 0;
  std::array<int, 4> posledniGeometrie{};
};

// One log line of the object (cut at 1024 bytes) through the logic's callback.
void zapis(Zobrazovac* z, std::string_view text);
template <class... A>
void loguj(Zobrazovac* z, fmt::format_string<A...> f, A&&... a) {
  zapis(z, fmt::format(f, std::forward<A>(a)...));
}

// A connection of this package: protocol errors that no call caught are logged.
std::unique_ptr<x11::Spojeni> otevriSpojeni(const std::string& jmeno);

// Renderer steps called by the window (dekoder_linux.cpp).
int postavGrafiku(Zobrazovac* z);  // 0 ok, 1 failure (reported)
void zmenVelikost(Zobrazovac* z, int sirka, int vyska);
void prekresli(Zobrazovac* z);  // repaint the last picture (the window was exposed)
void strhni(Zobrazovac* z);

// The picture rectangle in the current client area (input mapping); call under `zamek`.
Obdelnik obdelnikObrazu(const Zobrazovac* z);

// "%s (0x%08lX)" into the object's error text.
void zapisChybu(Zobrazovac* z, std::string_view popis, unsigned long kod);
// "✗ okno se vzdálenou plochou nevzniklo: %s" on standard error with the error text.
void ohlasNevzniklo(Zobrazovac* z);

// The window diagnostic with a step label (window thread, or anywhere while there is no window).
void diagnostikaOkna(Zobrazovac* z, const char* stitek);

}  // namespace zobrazovac
