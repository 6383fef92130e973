// The file sender of both ends of a session and the control that pauses or cancels it. One call of
// posliSoubor sends one file on the "soubory" channel: version 1 (FH, FD chunks, FK) without a
// transfer description, version 2 (FB, FC chunks from an offset, FI with the SHA-256 of the whole
// file) with one, keeping the sender's record so that a paused or cut-off transfer can continue.
// Chunks go only while the channel's send buffer holds less than the send window (okno.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "prenos/zpravy_soubory.hpp"
#include "prikazy/soubory/okno.hpp"
#include "soubory/soubory.hpp"
#include "soubory/uzivatel.hpp"
#include "webrtc/datachannel.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/fronta.hpp"
#include "zaklad/log.hpp"
#include "zaklad/signal.hpp"

namespace prikazy {

// A version-2 transfer as its caller describes it.
struct OdchoziPrenos {
  prenos::IdPrenosu Id{};
  std::uint8_t Smer = prenos::SmerKTechnikovi;
  bool Obnova = false;         // continues from a prefix both ends agreed on
  std::uint64_t Offset = 0;    // first byte to send
  std::uint64_t Velikost = 0;  // with Obnova: the size recorded when the transfer began
  std::int64_t Zmeneno = 0;    // with Obnova: the recorded modification time (Unix seconds)
  bool NaStroji = false;       // the records live in the machine's folder
};

// Stop reasons.
inline constexpr std::uint8_t DuvodZadny = 0;
inline constexpr std::uint8_t DuvodZrusit = prenos::RizeniZrusit;
inline constexpr std::uint8_t DuvodPozastavit = prenos::RizeniPozastavit;

// The stop control of the senders of one file channel. Every running transfer has its own stop
// signal and reason, so a transfer that starts never takes over another one's; a stop without an
// id reaches every running transfer ("FY" names none), one with an id only that transfer. The
// first reason given to a transfer wins.
class RizeniPrenosu {
 public:
  using Klic = std::uint64_t;  // one run of a sender

  RizeniPrenosu();
  RizeniPrenosu(const RizeniPrenosu&) = delete;
  RizeniPrenosu& operator=(const RizeniPrenosu&) = delete;

  // A transfer starts: its key; no reason yet.
  Klic zacni();
  // It ended: its signal closes and it is forgotten.
  void dobehl(Klic k);
  // All its data went and only its end is left: unless it was stopped (the reason is returned), it
  // stops running here, so a later stop finds nothing of it; it counts until it ended (prazdne).
  std::uint8_t dokonci(Klic k);
  // The run's start goes out (`posli`) unless the run was cancelled, under the lock a stop takes: a
  // cancel is either in before it (nothing goes) or told to the peer after it, never overtaken by a
  // start the peer would then keep receiving. Empty when cancelled; `posli` gets the reason
  // recorded so far (none, or a pause).
  std::optional<zaklad::Vysledek<void>> zacniPokudNezruseno(
      Klic k, const std::function<zaklad::Vysledek<void>(std::uint8_t)>& posli);
  // False when nothing runs; otherwise records the reason in every run unless one is recorded,
  // closes the stop signals and returns true.
  bool zastav(std::uint8_t duvod);
  // Runs and no reason is recorded: that run, or any run.
  bool bezi(Klic k) const;
  bool bezi() const;
  // No run is left, stopped, ending or not.
  bool prazdne() const;
  // Waits (at most `nejdele`) until no run is left: what the stopped and ending ones still send is
  // then out before anything the caller sends next. Whether none is left.
  bool dobehni(zaklad::Trvani nejdele) const;
  std::uint8_t duvod(Klic k) const;
  // The run's stop signal; a closed one when it does not run.
  zaklad::Signal kdyzStop(Klic k) const;
  // The run's wake queue, which the channel's low-buffer event fills (one slot, never blocks).
  std::shared_ptr<zaklad::Fronta<char>> budik(Klic k) const;
  // Installs on the channel the low-buffer handler that wakes every run of this control.
  void hlidejVyrovnavku(webrtc::DataChannel& kanal);

 private:
  struct Beh {
    zaklad::Signal stop;
    std::uint8_t duvod = DuvodZadny;
    std::shared_ptr<zaklad::Fronta<char>> budik;
    bool konci = false;  // past dokonci: no stop reaches it, only its end is still sent
  };
  struct Stav {
    mutable std::mutex zamek;
    Klic dalsi = 1;
    std::map<Klic, Beh> behy;
  };
  static bool zastavBeh(Beh& b, std::uint8_t duvod);
  std::shared_ptr<Stav> stav_;
};

// After every chunk: bytes sent so far (from byte 0) and the announced size.
using PrubehOdeslani = std::function<void(std::uint64_t odeslano, std::uint64_t velikost)>;

struct VolbyOdeslani {
  // Set on the machine: the file is opened with the console user's rights.
  const soubory::Uzivatel* uzivatel = nullptr;
  zaklad::Log* log = nullptr;  // the process log when empty
  zaklad::Hodiny* hodiny = nullptr;
  // Whether the transfer still goes on (none: always), asked under the control's lock just before
  // the start goes out and before every chunk: false ends the run with nothing more sent (and its
  // record dropped), as its transfer ended meanwhile without a stop reaching this run.
  std::function<bool()> trva;
  // Version 1 names no transfer: once every announced byte went (with 0 announced, at once) the
  // end goes even after a stop. The receiver that stopped it counts the bytes still coming and so
  // knows that end for this transfer's, never the answer to what it started next.
  bool konecVzdy = false;
  // Called just before the end goes, once no stop can reach the run any more.
  std::function<void()> poKonci;
};

// Sends one file and returns when it ended. A failure on this side goes to the peer ("FX") and is
// returned (the caller may tell its own user); a stop or a closed channel is no failure.
zaklad::Vysledek<void> posliSoubor(const std::shared_ptr<webrtc::DataChannel>& kanal, const std::string& slozka,
                                   const std::string& jmeno, RizeniPrenosu& rizeni, PrubehOdeslani prubeh,
                                   std::optional<OdchoziPrenos> popis, const VolbyOdeslani& volby = {});

// Waits until the send buffer is below the window. Returns the longest wait so far and whether to
// go on (false: the channel is not open or the run was stopped).
std::pair<zaklad::Trvani, bool> pockejNaLinku(webrtc::DataChannel& kanal, zaklad::Fronta<char>& budik,
                                              const RizeniPrenosu& rizeni, RizeniPrenosu::Klic k,
                                              zaklad::Trvani najdele, RizeniOkna& okno, OdezvaSpojeni& odezva,
                                              zaklad::Hodiny& hodiny);

// Feeds the first n bytes of the file into the hash (a shorter file: soubory::ErrKratsi).
zaklad::Vysledek<void> nasypOtiskZdroje(soubory::StavOtisku& otisk, int fd, std::uint64_t n);

// Writes the sender's record; a failure is only logged.
void ulozOdesilaneho(const OdchoziPrenos& p, const std::string& slozka, const std::string& jmeno,
                     std::uint64_t velikost, std::int64_t zmeneno, zaklad::Log& log);

}  // namespace prikazy
