// Session tabs: one record per technician session, the ordered tab list of the main window (and of
// the detached window while a session is detached), the two selections, the session whose sound
// may play and the session that owns the file panel. Every change is made under the one tab lock
// and then pushed to the window by `ukazZalozky`, which also decides which views are shown.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "aplikace/nahravani/nahravani_relace.hpp"
#include "prenos/zebricek.hpp"
#include "prenos/zpravy.hpp"
#include "zaklad/bajty.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/signal.hpp"

namespace zobrazovac {
class Plocha;
}
namespace webrtc {
class DataChannel;
}

namespace aplikace {

struct Aplikace;

// The composed view of all remote monitors, as the machine numbers it.
inline constexpr int VsechnyMonitory = prenos::VsechnyMonitory;

// The picture quality a session asks for; the machine's ("SQ") and the settings' values.
enum class KvalitaObrazu : std::uint8_t {
  Auto = prenos::KvalitaAuto,
  Nizka = prenos::KvalitaNizka,
  Vysoka = prenos::KvalitaVysoka,
};
// What the technician wants of the session's sound; the machine's values ("SZ").
enum class PraniZvuku : std::uint8_t {
  Vypnuto = 0,
  Zapnuto = 1,
  JenTechnik = 2,  // the machine's own output is muted
};
// A choice of the window or of the settings (0 to 2, in the order above); none outside.
constexpr std::optional<KvalitaObrazu> kvalitaZVolby(int volba) {
  if (volba < 0 || volba > 2) return std::nullopt;
  return static_cast<KvalitaObrazu>(volba);
}
constexpr std::optional<PraniZvuku> zvukZVolby(int volba) {
  if (volba < 0 || volba > 2) return std::nullopt;
  return static_cast<PraniZvuku>(volba);
}

// What the session bar shows for one session.
struct StavListy {
  std::string stav;         // the receiver's status text (the pill over the view)
  std::string cekaniPopis;  // connecting text
  int cekaniKrok = -1;
  int monitoru = 0;                    // remote monitors, 0 until reported
  int monitorVidet = VsechnyMonitory;  // shown monitor, or all composed
  KvalitaObrazu kvalita = KvalitaObrazu::Auto;
  PraniZvuku zvukPrani = PraniZvuku::Vypnuto;
  bool klavesnice = false;  // remote keyboard mode
  bool roztazeno = false;
};

// One technician session (one tab). Fields without a note are guarded by the tab lock. Its machine,
// whether it is a watching session and its recording state are the part recording sees
// (`NahravanaRelace`).
struct RelaceTechnika : NahravanaRelace {
  std::string nazev;
  std::shared_ptr<zobrazovac::Plocha> plocha;  // set before the tab is listed, then read only
  StavListy stavListy;
  std::shared_ptr<webrtc::DataChannel> kanalSouboru;
  std::string spolu;  // colleagues text
  bool smimUkoncit = false;
  int kolegu = -1;                                                       // −1 until the machine reports
  std::atomic<bool> koncimSam{false};                                    // the technician closed it; no lock
  std::function<zaklad::Vysledek<void>(zaklad::Pohled)> posliOvladanim;  // set while "ovladani" is open
  std::atomic<std::int64_t> odKdy{0};  // Unix seconds of the first shown frame; no lock
  std::int64_t zaznam = 0;             // portal session id, 0 until the portal answered
  int konciPodporu = 0;                // generation of end-of-support requests
  std::string hlaskaStroje;            // the machine's last notice ("SH")
  bool zaviraSe = false;               // the view was told to close
  zaklad::Signal zavrena;              // closed with the view: ends the receiver's set-up too
};
using RelacePtr = std::shared_ptr<RelaceTechnika>;

// One tab: a session's tab, or (soubory) the file tab of the session that owns the file panel.
struct Zalozka {
  RelacePtr relace;
  bool soubory = false;
};

// The tab state of the application (a member of `Aplikace`), everything under `zamek`.
struct StavZalozek {
  std::mutex zamek;
  std::vector<Zalozka> zalozky;
  int vybrana = -1;          // selected tab of the main window; −1 the console home
  int vybranaVytrzena = -1;  // selected tab of the detached window
  RelacePtr vytrzena;        // the detached session
  RelacePtr hrajiciRelace;   // the session whose sound may play
  bool zvukHraje = false;    // playback was started for hrajiciRelace
  // The last start of playback failed (logged once per streak); none is tried before zvukZnovuOd.
  bool zvukSelhava = false;
  zaklad::Okamzik zvukZnovuOd{};
  RelacePtr vlastnikSouboru;
  std::string nazevProSoubory;
};

// A selection index after the tab at `z` moved to `na` (negative stays).
int posunutyIndex(int i, int z, int na);
// A selection index after the tab at `odebrany` was removed: −1 when it pointed there.
int posunutyPoOdebrani(int i, int odebrany);

// ---- session life ----
// A new tab for a session (docked back first when another is detached), appended and selected.
RelacePtr pridejZalozkuRelace(Aplikace& a, int stroj, const std::string& nazev, bool sledovani);
// The one way to end a session: its view closes once, which ends its receiver.
void zavriRelaci(Aplikace& a, const RelacePtr& r);
// Removes a session's tabs once its receiver has returned.
void zavriZalozkuRelace(Aplikace& a, const RelacePtr& r);
bool ukonciPlochuStroje(Aplikace& a, int stroj);
void ukazBezici(Aplikace& a, int stroj);
void zavriVsechnyRelace(Aplikace& a);
int pocetBezicichRelaci(Aplikace& a);

// ---- window callbacks (prepniZalozku is in obsluhy.hpp) ----
void presunZalozku(Aplikace& a, int z, int na);
void zavriZalozku(Aplikace& a, int index);

// ---- lookups, each under the lock ----
RelacePtr relaceProPlochu(Aplikace& a, const zobrazovac::Plocha* plocha);
int indexRelace(Aplikace& a, const RelacePtr& r);
RelacePtr videtRelace(Aplikace& a);
bool relaceJeVidet(Aplikace& a, const RelacePtr& r);
// With the lock held: the session's picture is the one shown.
bool obrazJeVidetBezZamku(const StavZalozek& s, const RelacePtr& r);
RelacePtr videtRelaceBezZamku(const StavZalozek& s);

// ---- the file panel ----
bool pripravSouboryRelace(Aplikace& a);
int strojSouboru(Aplikace& a);
std::int64_t relaceSouboru(Aplikace& a);
void otevriZalozkuSouboru(Aplikace& a, const std::string& nazev);
void zavriZalozkuSouboru(Aplikace& a);
// Before a session ends: when it owns the file panel and a transfer runs, the panel's question
// decides (false: the session stays); true for any other session.
bool potvrdKdyzPrenasi(Aplikace& a, const RelacePtr& r);

// The status pill: the colleagues text and the receiver's status, " · " between when both exist.
std::string textStavuRelace(const std::string& spolu, const std::string& stav);

// Pushes the tabs to the window, shows and hides the views and fills the bar of the visible session.
void ukazZalozky(Aplikace& a);
// Shows the view of the visible session and hides the others (the window hides them all while it
// shows no console, and shows them again through this when its session area comes back).
void ukazPlochy(Aplikace& a);

}  // namespace aplikace
