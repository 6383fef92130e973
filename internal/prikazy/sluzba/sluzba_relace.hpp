// One technician session on the serviced machine: the portal says whether this technician may use
// this machine and with which rights; an admitted session joins the session group and runs one
// transmitter as root inside the console's graphical session, with the session's flags, its key in
// the environment (never on the command line), rights changes and end instructions on its standard
// input and its output copied to the service's log; the way it ended becomes the end reason the
// portal is told.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "relace/relace.hpp"
#include "signalizace/cekarna.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/signal.hpp"

namespace prikazy {

class skupinaRelaci;

// The reported reason's longest form, in bytes.
inline constexpr std::size_t NejdelsiDuvod = 190;

// "služba se zastavuje": the session ended because the service stops.
extern const zaklad::Chyba ChybaSluzbaSeZastavuje;
// "trvalý přístup vypnut": the session ended because permanent access was switched off (the
// service keeps running).
extern const zaklad::Chyba ChybaPristupVypnut;

// The portal address that belongs to a signalling address: trailing "/" and a final "/seznameni" off.
std::string adresaPortalu(std::string_view sluzba);

// What the service starts its transmitters with (the role's flags).
struct ParametryVysilace {
  std::string cesta;      // the program
  std::string podprikaz;  // the role word put first ("vysilac"), or empty
  std::string sluzba;     // the signalling service
  std::int64_t sirka = 0, kbitu = 0, vterin = 3600;
  zaklad::Trvani cekatNaTechnika = std::chrono::seconds(20);
  // From asking a transmitter to end to killing it: its end step may wait 5 s for the clipboard
  // manager, then its summary pauses 2 s before the process ends.
  zaklad::Trvani lhutaKonce = std::chrono::seconds(10);
};

// The rights the portal gave the session.
struct PravaPredRelaci {
  bool povoleno = false;
  std::string duvod;
  bool smiSoubory = false, smiNahravat = false, smiUkoncit = false;
  std::string firma;
};
// Asks the portal. Only a portal that cannot be reached lets the machine's own settings apply
// (files as the shared settings say, no recording, no ending); any answer of the portal, a refusal
// or an error status included, decides, and a certificate that fails verification refuses.
PravaPredRelaci pravaPredRelaci(const std::string& portal, const std::string& stroj, const std::string& klic,
                                const std::string& relace);

// What a session needs of its rights watch.
struct HlidkaRelace {
  std::function<void(std::string)> posli;                  // queues a line, never blocks
  std::function<void()> zazvon;                            // wakes the rights check
  std::function<void(const zaklad::Signal& stop)> hlidej;  // a rights check per wake-up until stop
  // Lines into `fd` (taken over; below 0: the child has no input) until stop; `ukonciDite` gets each
  // end line written (true) and a line that cannot be delivered (false), which ends the writer.
  std::function<void(int fd, const zaklad::Signal& stop,
                     std::function<void(std::string_view radek, bool doruceno)> ukonciDite)>
      zapisuj;
  std::function<std::string()> duvodKonce;  // why access was lost; empty when it was not
};
struct ZadaniHlidky {
  std::string portal, stroj, klic, relace;
  std::map<std::string, bool> prava;  // in force when the transmitter starts
};
using VyrobaHlidky = std::function<HlidkaRelace(const ZadaniHlidky&)>;
// The sessions' rights watches (tests replace them; none: hlidkaPrav asking the portal).
void NastavVyrobuHlidky(VyrobaHlidky v);
HlidkaRelace hlidkaZPortalu(const ZadaniHlidky& z);

// What one transmitter is started with.
struct SpusteniVysilace {
  std::string relace, token, firma, puvodniTicho;
  bool sledovani = false, soubory = false, nahravat = false, ukoncit = false;
};

std::vector<std::string> argumentyVysilace(const ParametryVysilace& p, const SpusteniVysilace& s);
// The service's own environment with exactly one SEZNAMENI_KLIC (the session key) and the shared relay.
// A command that runs `program` as root in the console's session; the error when there is none.
zaklad::Vysledek<relace::Prikaz> spustVRelaciUKonzole(const std::string& program, std::vector<std::string> argumenty);

// Keeps the last "✗" line of a transmitter's output (without the mark), line by line; every line is
// also handed to `radek` (the log).
class posledniStiznost {
 public:
  explicit posledniStiznost(std::function<void(std::string_view)> radek = {}) : radek_(std::move(radek)) {}
  // Takes bytes as they come; always all of them.
  std::size_t Write(std::string_view bajty);
  // Weighs what is left after the last line feed.
  void dovaz();
  const std::string& stiznost() const { return stiznost_; }

 private:
  void zvaz(std::string_view radek);
  std::function<void(std::string_view)> radek_;
  std::string zbytek_;
  std::string stiznost_;
};

// Starts the transmitter and waits for it: none after exit code 0, ChybaSluzbaSeZastavuje when
// `sparovano` closed first (ChybaPristupVypnut when `vypnuti`, the switch-off, had closed it), the
// fixed end reason of codes 3 to 7, else the last complaint or the failure. A transmitter that is to
// end is asked to (an end line, or SIGTERM saying why) and killed only when it is not gone within
// `lhutaKonce`; one that did not end with a code of its own then ends with the end it was asked for.
zaklad::Vysledek<void> spustVysilac(const zaklad::Signal& sparovano, HlidkaRelace* hlidka, const ParametryVysilace& p,
                                    const SpusteniVysilace& s, const zaklad::Signal& vypnuti = {});

// The transmitter's command (tests replace it; none: spustVRelaciUKonzole).
using PripravaVysilace =
    std::function<zaklad::Vysledek<relace::Prikaz>(const std::string& program, std::vector<std::string> argumenty)>;
void NastavPripravuVysilace(PripravaVysilace p);

// A session instruction handed over by the waiting room.
struct ZadostORelaci {
  std::string adresa, stroj, klic;  // the waiting room and the machine
  zaklad::Signal sparovano;
  signalizace::Pokyn pokyn;
  ParametryVysilace vysilac;
  skupinaRelaci* skupina = nullptr;  // none: the process's
  zaklad::Signal vypnuti;            // closes when permanent access is switched off
};
// Handles one session to its end (the end is reported to the portal in every case).
void obsluzRelaci(const ZadostORelaci& z);

}  // namespace prikazy
