// The transmitter's side of the channels the technician opens: "puls" (pulses sent back),
// "soubory" (handed to the file layer) and "ovladani" (control). The control dispatcher takes the
// hello and then every control message and input event; around it live the switches those
// messages drive (quality, monitor, codec, sound), the capture rectangle input is placed in, the
// capture-restart queue, and the one function that sends on the control channel for the whole
// transmitter.
//
// The role makes one OvladaniVysilace for the process (with std::make_shared: the channels' handlers
// hold it weakly), hands it its options (Nastav) before the
// first channel can arrive, and registers PrijmiKanal as the peer connection's data-channel
// handler. The picture path reads Prepinace() and FrontaRestartu(); the quality regulation reports
// through HlaseniKvality(); the end step calls UvolniDrzene() and uklidZvuk(zvuk::Zastav, zvuk::Ztlum);
// the instruction reader calls NastavPocetKolegu(); the consent handler and the instructions send
// through Posilani().
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "prenos/zpravy.hpp"
#include "prenos/zpravy_ovladani.hpp"
#include "prikazy/vysilac/nahravani.hpp"
#include "prikazy/spolecne/ovladani.hpp"
#include "prikazy/vysilac/vysilac_kanal.hpp"
#include "prikazy/vysilac/vysilac_regulace.hpp"
#include "prikazy/vysilac/vysilac_relace.hpp"
#include "prikazy/vysilac/vysilac_stav.hpp"
#include "prikazy/vysilac/vysilac_vstupy.hpp"
#include "prikazy/vysilac/vysilac_zvuk.hpp"
#include "schranka/schranka.hpp"
#include "snimac/snimac.hpp"
#include "webrtc/datachannel.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/fronta.hpp"
#include "zaklad/log.hpp"
#include "zaklad/ulohy.hpp"
#include "zvuk/zvuk.hpp"

namespace prikazy {

// What the role hands over once, before the first channel can arrive.
struct VolbyOvladani {
  bool Sledovani = false;  // -sledovani: no input, no clipboard, no end of support from the technician
  std::string Firma;       // -firma, the name the customer is shown
  std::shared_ptr<webrtc::DataChannel> Zvuk;    // the "zvuk" channel; none when it could not be made
  std::shared_ptr<obsluhaNahravani> Nahravani;  // answers "NZ"; none: requests go unanswered
  // The primary screen: where input is placed while no capture rectangle is known.
  int VychoziSirka = 0;
  int VychoziVyska = 0;
  // -puvodni-ticho: "ano" or "ne" give the machine's mute state before the session; anything
  // else leaves it to be read from the device when listening starts.
  std::string PuvodniTicho;
};

// What the channel reaches outside the process; the real ones unless a test puts in others.
struct ZavislostiOvladani {
  RelaceVysilace* relace = &relaceVysilace();
  zaklad::Hodiny* hodiny = &zaklad::skutecneHodiny();
  zaklad::Log* chyby = &zaklad::chyby();
  zaklad::Log* vystup = &zaklad::vystup();
  std::function<std::pair<std::vector<snimac::Monitor>, bool>()> seznamMonitoru = snimac::SeznamMonitoru;
  std::function<bool()> pozadejKlicovy = snimac::PozadejOKlicovySnimek;
  std::function<bool()> vynutKlicovy = snimac::VynutKlicovySnimek;
  std::function<void(bool)> omezKodek = snimac::OmezKodek;
  // The machine's mute state before the session: (muted, known).
  std::function<std::pair<bool, bool>()> jeZtlumeno = [] { return zvuk::JeZtlumeno(); };
  schranka::Schranka* schranka = nullptr;  // nullptr: the process's clipboard
};

class OvladaniVysilace : public std::enable_shared_from_this<OvladaniVysilace> {
 public:
  explicit OvladaniVysilace(ZavislostiOvladani z = {});
  // Stops the tasks it started (the desktop watches, the Ctrl+Alt+Del reports, the recording requests).
  ~OvladaniVysilace();
  OvladaniVysilace(const OvladaniVysilace&) = delete;
  OvladaniVysilace& operator=(const OvladaniVysilace&) = delete;

  void Nastav(VolbyOvladani volby);

  // The incoming-channel handler: "puls", "soubory" and "ovladani"; other labels are ignored.
  void PrijmiKanal(std::shared_ptr<webrtc::DataChannel> kanal);

  // The control send function: on the latest control channel while it is open, else dropped;
  // a send error is ignored.
  void Posli(zaklad::Pohled zprava);
  // The same as a function (always succeeds) for the consent handler and the instructions.
  PosliOvladani Posilani();
  // For the reason of the session's end: a control channel the technician has not opened yet is
  // waited for, at most `limit`, so that it reads the reason instead of a broken connection.
  PosliOvladani PosilaniNaKonec(std::chrono::milliseconds limit);
  // Waits until what went on the control channel has left the send buffer, at most `limit`: a
  // connection closed right after a send would lose it.
  void PockejNaOdeslani(std::chrono::milliseconds limit);
  // The quality-state reporter: "SP" through the control send function.
  void HlasStavKvality(const prenos::StavKvality& s);
  HlasKvality HlaseniKvality();
  // The colleague instruction: stores the count and tells the technician ("SN", capped at 255).
  void NastavPocetKolegu(int pocet);

  // ---- the switches ----
  int vybranaKvalita();
  int vybranyMonitor();
  // The capture rectangle, or (0, 0, default width, default height) while there is none.
  Vyrez aktualniVyrez(int vychoziSirka, int vychoziVyska);
  // The three above and nastavMonitor, for the picture path.
  PrepinaceObrazu Prepinace();
  // Capacity 1; posts never wait, a post to a full queue is dropped. The capture restarter reads it.
  zaklad::Fronta<int>& FrontaRestartu() { return restart_; }

  void prepniKvalitu(int volba);
  void prepniKodek(std::uint8_t kodeky);
  void prepniMonitor(int index);
  // Only the selected index (going back after a failed switch); the rectangle stays.
  void nastavMonitor(int index);
  // The screen's outputs changed (capture's report): the technician gets the new list, the
  // rectangle follows it and capture is restarted on the selected monitor.
  void ZmenaObrazovky();
  // The same as a function holding this object weakly, for snimac::PriZmeneObrazovky.
  std::function<void()> HlaseniZmenObrazovky();

  // ---- sound ----
  // 1 listen, 2 listen and mute the machine, 0 stop; `kanal` is the "zvuk" channel or none. The
  // mute is touched only while its state before the session is known (given or read).
  void prepniZvuk(int prani, std::shared_ptr<kanalOdesilani> kanal);
  // At the end: stop listening and put back the machine's mute state if the session changed it.
  void uklidZvuk(const std::function<void()>& zastav, const std::function<zaklad::Vysledek<void>(bool)>& ztlum);

  // ---- held input and counters ----
  // Lets go of everything the technician holds (the end step).
  void UvolniDrzene() { drzene_.UvolniVstupy(); }
  std::int64_t ZadostiOKlicovy() const { return zadostiOKlicovy_.load(); }

 private:
  struct kanalTechnika;

  void otevriOvladani(const std::shared_ptr<webrtc::DataChannel>& kanal);
  void zprava(kanalTechnika& k, zaklad::Pohled z);
  void ohlaseni(kanalTechnika& k, const prenos::ZpravaOvladani& z);
  void poOhlaseni(kanalTechnika& k);
  void konecOdTechnika(const VolbyOvladani& v);
  void klicovySnimek(std::uint32_t chybi);
  void prepniMonitor(int index, std::pair<std::vector<snimac::Monitor>, bool> seznam);
  // The "SM" message of a monitor enumeration (logged line by line); none when it failed.
  std::optional<zaklad::Bajty> seznamProTechnika(const std::pair<std::vector<snimac::Monitor>, bool>& monitory);
  void vstup(const VolbyOvladani& v, const prenos::Udalost& u);
  void zastavOdposlechZamceno(const std::function<void()>& zastav);
  void vratTichoZamceno(const std::function<zaklad::Vysledek<void>(bool)>& ztlum);
  void spust(std::function<void(std::stop_token)> uloha);
  std::shared_ptr<const VolbyOvladani> volby();

  ZavislostiOvladani z_;

  std::mutex zamekVoleb_;
  std::shared_ptr<const VolbyOvladani> volby_;

  std::mutex zamekKanalu_;  // the control channel reference
  std::condition_variable ovladaniPrislo_;
  std::shared_ptr<webrtc::DataChannel> ovladani_;
  std::shared_ptr<webrtc::DataChannel> puls_;

  std::mutex zamekObrazu_;  // quality and monitor
  int kvalita_ = 0;
  int monitor_ = 0;
  std::optional<Vyrez> vyrez_;
  zaklad::Fronta<int> restart_{1};
  std::atomic<bool> hevcOdmitnut_{false};

  std::mutex zamekZvuku_;
  bool posloucha_ = false;
  std::shared_ptr<odposlech> odposlech_;
  bool puvodniTicho_ = false;
  bool puvodniZnamo_ = false;  // given by the parent or read from the device
  bool tichoZmeneno_ = false;  // this session set the machine's mute state

  std::atomic<int> kolegu_{-1};
  std::atomic<std::int64_t> zadostiOKlicovy_{0};
  std::atomic<bool> klicovyNeumiHlaseno_{false};
  drzeneVstupy drzene_;

  zaklad::SkupinaUloh ulohy_;
};

}  // namespace prikazy
