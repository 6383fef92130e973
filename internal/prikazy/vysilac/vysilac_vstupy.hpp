// Small helpers around the transmitter's input injection: the keys and buttons the technician
// holds (released when the session ends), the keyboard's state when control begins, the watch of
// the input desktop (keeps the machine from idling, tells the technician when a lock screen stops
// the picture), the Ctrl+Alt+Del outcome for the technician, the SAS policy for services, and the
// diagnostic log of received input.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "prenos/zpravy.hpp"
#include "schranka/schranka.hpp"
#include "vstupy/vstupy.hpp"
#include "webrtc/datachannel.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/log.hpp"
#include "zaklad/signal.hpp"

namespace prikazy {

// ---- held inputs ----

struct bodMysi {
  double X = 0;
  double Y = 0;
};

// The keys (HID usages) and mouse buttons (with their press points) the technician holds down.
class drzeneVstupy {
 public:
  void Klavesa(std::uint16_t hid, bool stisk);
  void Tlacitko(int tlacitko, bool stisk, double x, double y);
  // Calls the release functions for everything held (in no fixed order) and forgets it. The
  // functions run under the record's lock: they may only post input.
  void Uvolni(const std::function<void(std::uint16_t)>& pustKlavesu,
              const std::function<void(int, double, double)>& pustTlacitko);
  // The transmitter's release at the end: a key-up for each key, a move back to the press point
  // and a button-up for each button, all through vstupy.
  void UvolniVstupy();

 private:
  std::mutex zamek;
  std::set<std::uint16_t> klavesy;
  std::map<int, bodMysi> tlacitka;
};

// ---- keyboard state ----

// Names of the modifier keys held now ("levý Shift", ...).
std::vector<std::string> drzeneModifikatory();
// Names of the toggle keys that are on ("Caps Lock", ...).
std::vector<std::string> zapnutePrepinace();
// "klávesnice: nic se nedrží, přepínače: …" or the warning form with the held keys.
std::string PopisStavuKlavesnice();

// ---- the input desktop ----

// One watch of the input desktop for one control channel; tik() is one 2 s tick.
class hlidkaObrazovky {
 public:
  explicit hlidkaObrazovky(std::shared_ptr<webrtc::DataChannel> kanal, zaklad::Log& log = zaklad::chyby());
  // False when the channel is closing or closed (the watch ends).
  bool tik(zaklad::Okamzik ted);

 private:
  std::shared_ptr<webrtc::DataChannel> kanal_;
  zaklad::Log& log_;
  bool epizoda_ = false;  // a notice went out since the desktop was last "Default"
  zaklad::Okamzik posledni_{};
};

// Every 2 s until the channel closes (or `stop`).
void hlidejObrazovku(std::shared_ptr<webrtc::DataChannel> kanal, std::stop_token stop = {},
                     zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(), zaklad::Log& log = zaklad::chyby());

// The notice the technician gets while the input desktop is not the user's. On X11 a screen locker
// on the session's own display is captured like any window; a sign-in screen of another session
// leaves this display's last picture standing.
inline constexpr std::string_view HlaskaZamceneObrazovky =
    "Počítač u zákazníka je zamčený nebo ukazuje přihlášení — požádejte zákazníka, ať ho odemkne. "
    "Do té doby obraz ukazuje jen zámek obrazovky, nebo stojí.";

// ---- Ctrl+Alt+Del outcome ----

// The hook for vstupy and the task that sends its notices; the task ends with the session's end.
struct HlaseniSAS {
  vstupy::HlaseniSAS hook;
  std::jthread uloha;
};
// `posli` sends on the control channel; its errors are ignored.
HlaseniSAS hlaseniSAS(schranka::PosliZpravu posli, zaklad::Signal konec);
// The failure text as the technician reads it.
std::string vetaSAS(std::string_view text);

// ---- input log ----

// Whether received input is logged: VORLANEX_LOG_VSTUPY was exactly "1" at process start.
bool zapisVstupuZapnuty();
// Switches the input log (tests).
void nastavZapisVstupu(bool zapnuto);
// "zápis přijatých vstupů: …", the line printed when a control channel opens.
std::string popisZapisuVstupu();
// The log line of one received event placed at (x, y), or empty. Typed text never appears:
// characters and printable keys are written without what they were.
std::string radekVstupu(const prenos::Udalost& u, double x, double y);
void zapisVstup(const prenos::Udalost& u, double x, double y, zaklad::Log& log = zaklad::chyby());

}  // namespace prikazy
