// Inside one receiver session: the state its handlers share and the handlers of its channels.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "prenos/rozpad.hpp"
#include "prenos/sledovace.hpp"
#include "prenos/zpravy.hpp"
#include "prikazy/spolecne/obnova.hpp"
#include "prikazy/prijemce/prijemce.hpp"
#include "prikazy/spolecne/mereni.hpp"
#include "prikazy/prijemce/prijemce_vstupy.hpp"
#include "schranka/schranka.hpp"
#include "webrtc/webrtc.hpp"
#include "zaklad/signal.hpp"
#include "zaklad/ulohy.hpp"

namespace prikazy {

struct stavPrijmu {
  std::mutex zamekPrijmu;
  std::int64_t snimku = 0;
  std::int64_t klicovych = 0;
  std::int64_t bajtu = 0;
  std::int64_t ztracenych = 0;
  zaklad::Okamzik prvniSnimek{};
  prenos::SledovacPoradi poradi;
  Vzorky vzorkyZpozdeni = NoveVzorky();
  Vzorky vzorkyOdezvy = NoveVzorky();
  std::vector<zaklad::Trvani> odezvySekundy;
  prenos::StavKvality stavKvality;
  bool kvalitaZnama = false;
  std::uint8_t zvolenaKvalita = 0;

  std::atomic<bool> ovladaniPripraveno{false};
  std::atomic<bool> obrazPozastaven{false};
  std::atomic<bool> prerusene{false};
  std::atomic<bool> bylSpojen{false};  // the connection was up at least once
  std::atomic<bool> skonceno{false};
  zaklad::Signal konec;  // closed once (Signal::zavri)
  zaklad::Signal stop;

  std::mutex zamekCesty;
  std::string cesta;

  std::atomic<std::shared_ptr<obnovaProtejsku>> obnova;
  // The running restore's own stop: the session's end, or a frame over a connected link (the break
  // healed by itself, and the machine offers nothing before its own grace period ends).
  std::atomic<std::shared_ptr<std::stop_source>> beziciObnova;
  std::shared_ptr<prenos::HlidacRozpadu> hlidac;
};

// One session: its options, surface, connection, channels and shared state.
struct relacePrijmu {
  VolbyPrijemce volby;
  std::shared_ptr<PlochaRelace> plocha;
  zaklad::Hodiny& hodiny;
  std::unique_ptr<mereni> mereni_;  // created first, with the session's clock
  stavPrijmu stav;

  std::shared_ptr<webrtc::PeerConnection> spojeni;
  std::shared_ptr<webrtc::DataChannel> ovladani;
  std::shared_ptr<webrtc::DataChannel> puls;
  // The machine's picture and sound channels, the first of each: held here, or the stack would let
  // go of them before their close event. Any other channel the machine opens is closed and forgotten.
  std::mutex zamekKanalu;
  std::shared_ptr<webrtc::DataChannel> kanalObrazu;
  std::shared_ptr<webrtc::DataChannel> kanalZvuku;
  std::int64_t kanaluNavic = 0;  // channels refused so far

  frontaVstupu vstupy;
  prenos::SlucovacPohybu slucovac = prenos::NovySlucovacPohybu();  // the input pump's only
  std::unique_ptr<schranka::Hlidac> schranka;
  // Its tasks: all of them end and are joined on its way out (also those started meanwhile), and none
  // starts after that.
  zaklad::SkupinaUloh ulohy;

  // What the control channel's open handler hands out (the caller's sender, the surface's
  // handlers) and the way out takes back; after the way out nothing more is handed out.
  std::mutex zamekPredani;
  bool predaniZruseno = false;
  bool ovladaniPredano = false;
  bool vstupyVzaty = false;  // the input pump ended and took the surface's input handler back

  relacePrijmu(const VolbyPrijemce& v, zaklad::Hodiny& h) : volby(v), hodiny(h), mereni_(std::make_unique<mereni>(h)) {}
  mereni& faze() { return *mereni_; }

  bool ovladaniOtevreno() const;
  zaklad::Vysledek<void> posliOvladani(zaklad::Pohled zprava) const;
  // Ends the session: the end signal, and the surface closed when it shows the picture.
  void ukonci();
  // Ends the session as a lost connection with nothing left to restore: this side gave its
  // association up (what arrived was not taken for too long). Nothing when it ends anyway.
  void prijemVzdan();
  // The input pump has ended: the surface stops taking input nobody sends any more.
  void prestanBratVstupy();

  // The disconnect watch runs its end callback on threads of its own: the way out waits for one
  // that runs (its restore gives up on `stop`), and none starts after `skonceno`.
  std::mutex zamekObnovy;
  std::condition_variable cvObnovy;
  int obnov = 0;
};

// ---- control channel ----
void otevrenoOvladani(const std::shared_ptr<relacePrijmu>& r);
void zpravaOvladani(relacePrijmu& r, zaklad::Pohled zprava);
void ukazNabidkuMonitoru(relacePrijmu& r, const std::vector<prenos::Monitor>& monitory);
// The clipboard watcher's send operation.
void posliSchranku(relacePrijmu& r, const std::string& text);

// ---- picture and sound ----
void zpravaObrazu(relacePrijmu& r, zaklad::Pohled zprava);
// Installs the sound handlers on the machine's "zvuk" channel.
void prijmiZvukZeStroje(const std::shared_ptr<webrtc::DataChannel>& kanal, std::shared_ptr<PlochaRelace> plocha,
                        std::function<void(std::uint32_t, zaklad::Pohled)> priZvuku);
// Channel-arrival handler: the first "obraz" is the picture, the first "zvuk" the sound; any other
// channel (another label, a second one of a label) is closed at once and touches nothing.
void kanalOdStroje(const std::shared_ptr<relacePrijmu>& r, const std::shared_ptr<webrtc::DataChannel>& kanal);

// ---- input and pulses ----
void pumpujVstupy(relacePrijmu& r);
void otevrenPuls(const std::shared_ptr<relacePrijmu>& r);
void zpravaPulzu(relacePrijmu& r, zaklad::Pohled zprava);
void poslizkousku(const PosliOvladani& posli, zaklad::Hodiny& hodiny, std::stop_token stop);

// ---- status line, telemetry, stalled picture ----
void hlasPrubezne(relacePrijmu& r);

}  // namespace prikazy
