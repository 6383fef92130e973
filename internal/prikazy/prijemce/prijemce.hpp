// The technician's side of a session: its options, the surface it shows the picture on, and the
// session itself (PrijmiSVolbami). The console receiver and every session tab of the graphical
// application run the same session; they differ only in the options and the surface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prenos/spojeni.hpp"
#include "prenos/zpravy.hpp"
#include "prikazy/spolecne/ovladani.hpp"
#include "schranka/schranka.hpp"
#include "webrtc/datachannel.hpp"
#include "zaklad/bajty.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/signal.hpp"
#include "zobrazovac/plocha.hpp"

namespace prikazy {

// Handlers the session gives its surface.
using NaVstup = std::function<void(const prenos::Udalost&)>;
using NaVolbu = std::function<void(std::int64_t)>;

// Where the session shows the picture, plays the sound, draws its menus and status line, and
// from which it takes the technician's input. Called from several tasks at once: an
// implementation guards its own state and never blocks for long.
class PlochaRelace {
 public:
  virtual ~PlochaRelace() = default;

  // The connecting text with a count 0, 1, 2 …; an empty text and −1 end the waiting display.
  virtual void Cekani(std::string_view text, std::int64_t krok) = 0;
  // The session's "soubory" channel, right after it was created.
  virtual void KanalSouboru(std::shared_ptr<webrtc::DataChannel> kanal) = 0;
  // Never an empty list.
  virtual void NastavMonitory(const std::vector<zobrazovac::Monitor>& monitory) = 0;
  // Shows the picture (inside `rodic` at the rectangle when `rodic` is not 0) and returns only
  // once the surface is closed.
  virtual void Otevri(zobrazovac::OknoId rodic, std::int64_t x, std::int64_t y, std::int64_t sirka,
                      std::int64_t vyska) = 0;
  // The handler gets every captured input event while it is set; an empty one stops that.
  virtual void PosilejVstupy(NaVstup obsluha) = 0;
  // 48 kHz mono 16-bit PCM.
  virtual void Prehraj(zaklad::Pohled pcm) = 0;
  virtual void PrestanPrehravat() = 0;
  // 0 automatic, 1 low, 2 high.
  virtual void PriVyberuKvality(NaVolbu obsluha) = 0;
  // The Index of the picked monitor entry; 255 all monitors.
  virtual void PriVyberuMonitoru(NaVolbu obsluha) = 0;
  // 0 off, 1 on, 2 on with the machine muted.
  virtual void PriVyberuZvuku(NaVolbu obsluha) = 0;
  // Decodes and presents one encoded frame.
  virtual void Ukaz(zaklad::Pohled snimek, bool klicovy) = 0;
  virtual void Ukazatel(std::string_view text) = 0;
  // The technician can see this session now.
  virtual bool Videt() = 0;
  // Makes Otevri return; from any task, before, during or after Otevri.
  virtual void Zavri() = 0;
};

// Optional extras of a surface, asked for by the transfer-wish watch.
class NazevPlochy {
 public:
  virtual ~NazevPlochy() = default;
  virtual std::string NazevRelace() = 0;
};
class ViditelnostObrazu {
 public:
  virtual ~ViditelnostObrazu() = default;
  // The session's picture is on screen at all (a surface without this extra counts as shown).
  virtual bool ObrazSeUkazuje() = 0;
};
// Optional extra: a close of the surface as a signal, closed also when it came before Otevri. The
// session's set-up (the caller's Doplnit aside) ends on it, as the run does on Otevri's return: a
// closed surface never waits out the machine's offer.
class ZavreniPlochy {
 public:
  virtual ~ZavreniPlochy() = default;
  virtual zaklad::Signal Zavrena() = 0;
};

struct VolbyPrijemce {
  std::string Adresar;  // shared signalling folder, used only without Sluzba
  std::string Sluzba;   // signalling service address
  std::string Relace;
  std::string Klic;
  zaklad::Trvani Cekat = std::chrono::seconds(60);  // for the machine's offer
  bool JenIPv4 = false;
  bool JenRelay = false;
  bool Oknem = false;                    // show the picture: open the surface, pass it frames and the connecting phase
  bool Zkouska = false;                  // the scripted input test instead of menus and initial wishes
  std::int64_t Zahodit = 0;              // drop every N-th frame on arrival; 0 or less drops nothing
  bool BezZadosti = false;               // never ask for a key frame
  std::vector<prenos::TurnServer> Turn;  // read only after Doplnit; non-empty replaces the environment's
  std::string Technik;                   // sent as "ST"; empty sends nothing
  bool Sledovani = false;                // watch only: no name, no input, no clipboard
  std::uint8_t PraniZvuku = 0;           // "SZ" at the start; 0 sends nothing
  std::uint8_t Kvalita = 0;              // "SQ" at the start; 0 sends nothing

  std::function<void()> PriPrvnimObrazu;
  // Until when the session waits for the connection to come back; the zero time when it is up.
  std::function<void(zaklad::Okamzik)> PriObnoveSpojeni;
  std::function<void(const std::string&)> PriHlasceStroje;
  std::function<void(zaklad::Pohled, bool)> PriSnimku;
  std::function<void(std::uint32_t, zaklad::Pohled)> PriZvuku;
  std::function<void(std::uint8_t)> PriOdpovediNahravani;
  std::function<void(bool)> PriKonciPodpory;
  std::function<void(std::int64_t)> PriKolezich;
  // The control channel's send operation once the hello went out; an empty one on the way out.
  std::function<void(PosliOvladani)> PriOvladani;

  zobrazovac::OknoId Rodic = 0;
  std::int64_t MistoX = 0, MistoY = 0, MistoSirka = 0, MistoVyska = 0;
  std::shared_ptr<PlochaRelace> Plocha;  // none: the default surface
  // Fills Sluzba, Relace, Klic and Turn of the session's own copy; its error ends the session.
  std::function<zaklad::Vysledek<void>(VolbyPrijemce&)> Doplnit;

  // Tests only: the stack's tuning (pinned local addresses), a clock of their own, and the
  // clipboard to mirror (nullptr: the process's).
  std::optional<prenos::LadeniIce> Ladeni;
  zaklad::Hodiny* Hodiny = nullptr;
  schranka::Schranka* Schranka = nullptr;
};

// The session broke and was not restored (recognised by identity, also behind wrapping).
extern const zaklad::Chyba SpojeniPreruseno;

// Runs one session to its end. None when at least one frame arrived and the session was not
// lost to a break.
zaklad::Vysledek<void> PrijmiSVolbami(const VolbyPrijemce& volby);

// The surface a session without one gets (the console receiver's window). Installed by the
// module that provides it; a session without a surface fails while none is installed.
void NastavVychoziPlochu(std::function<std::shared_ptr<PlochaRelace>()> vyroba);

}  // namespace prikazy
