// The technician's file panel: pane 0 this computer, pane 1 the machine of the session that owns
// the panel. The panes (panel_souboru.cpp) keep their paths, listings, search texts and sort choices
// under the panel lock; the transfer queue, its worker, the bar and the questions around transfers
// are in fronta_prenosu.cpp. No lock of the panel is held across a call into the file channel (but
// the request lock across sending a folder request), a folder listing, a question or the window.
#pragma once

#include <atomic>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "okno/most/zaznamy.hpp"
#include "prenos/zpravy_soubory.hpp"
#include "prikazy/soubory/navazani.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/fronta.hpp"

namespace aplikace {

struct Aplikace;

// ---- what the panes show ----

// The last listing of a pane; the empty path is the list of mounted file systems.
struct VypisPanelu {
  std::string cesta;
  std::vector<prenos::Polozka> polozky;
  bool useknuto = false;
};

// The entries whose lower-cased name holds the trimmed, lower-cased search text, folders first,
// then (by date) the newer first, then by lower-cased name, then by the unchanged name.
std::vector<prenos::Polozka> upravVypis(std::vector<prenos::Polozka> polozky, std::string_view hledani, bool podleData);
// "7. 3. 2026 09:05" in the local time zone; empty for zmeneno ≤ 0.
std::string sDatem(std::int64_t zmeneno);
// The window's rows: ".." unless at the drives, the entries, and a last row when the listing was cut.
std::vector<okno::PolozkaSouboru> doPanelu(const std::string& cesta, const std::vector<prenos::Polozka>& polozky,
                                           bool useknuto);
// The place 0..5 whose path is `cesta` (0: the empty path; others without case and trailing "/"),
// skipping places not known when `zname` is given; −1 when none.
int ktereMisto(const std::array<std::string, 6>& mista, const std::array<bool, 6>* zname, std::string_view cesta);
// "volných 1,2 GB" when known and above zero, else empty.
std::string popisVolna(std::uint64_t volno, bool zname);

// ---- transfers ----

// One queued transfer, copied by value; folders as the panes showed them when it was queued.
struct UkolPrenosu {
  bool zVzdaleneho = false;  // download from the machine
  std::string jmeno;
  std::string tady, tam;
  std::string doSlozky;  // a sub-folder of the target folder, empty for the folder itself
};

inline constexpr std::size_t MistVeFronte = 200;
// A transfer without a report for this long counts as stalled.
inline constexpr zaklad::Trvani TichoPrenosu = std::chrono::seconds(60);
// A remote listing without an answer for this long shows the no-answer text.
inline constexpr zaklad::Trvani TichoVypisu = std::chrono::seconds(3);
// A cancel asks first from this many bytes done, or after this long on one file.
inline constexpr std::uint64_t ZrusitBezPtaniDo = 100ull << 20;
inline constexpr zaklad::Trvani ZrusitBezPtaniPo = std::chrono::seconds(60);

class PanelSouboru {
 public:
  // `soubory`: the technician's file side the panel asks through and installs its hooks on.
  PanelSouboru(Aplikace& a, std::shared_ptr<prikazy::StavSouboruTechnika> soubory, zaklad::Hodiny& hodiny);
  ~PanelSouboru();
  PanelSouboru(const PanelSouboru&) = delete;
  PanelSouboru& operator=(const PanelSouboru&) = delete;

  // The window's file callbacks.
  void otevri();
  void prohledejSlozku(bool vzdaleny, const std::string& jmeno);
  void zadejCestu(bool vzdaleny, std::string_view cesta);
  void vyberMisto(bool vzdaleny, int misto);
  void prepniSkryte(bool ukazat);
  void hledej(bool vzdaleny, const std::string& text);
  void serad(bool vzdaleny, bool podleData);
  void smaz(bool vzdaleny, const std::vector<std::string>& jmena);
  void prejmenuj(bool vzdaleny, const std::string& stare, std::string_view nove);
  void mazatBezPtani(bool zapnuto);
  void zavri();

  // The file channel's hooks.
  void dorazilVypis(const std::string& cesta, const std::vector<prenos::Polozka>& polozky, bool useknuto,
                    const std::string& chyba);
  void dorazilVolno(const std::string& cesta, std::uint64_t volno);
  void dorazilVysledek(bool uspech, const std::string& text);

  // A session moves the panel to another machine: its places are learned afresh.
  void zapomenVzdalena();

  // ---- the queue, the bar and the questions (fronta_prenosu.cpp) ----
  void zahajPrenos(bool zVzdaleneho, const std::string& jmeno, const std::string& doSlozky);
  void ridPrenos(bool zrusit);
  void pokracuj();
  void hlasPrenos(const std::string& jmeno, const std::string& stav, std::uint64_t hotovo, std::uint64_t celkem,
                  std::uint8_t druh, double dil, prikazy::CisloPrenosu cislo);
  // Asks about the newest interrupted transfer on a task (never on the caller's thread).
  void nabidniPokracovani(std::vector<prikazy::Preruseny> prerusene);
  bool potvrdUkonceni();
  // A transfer of the panel runs or waits in the queue.
  bool prenosBezi();
  void ukazPruh(const std::string& jmeno, const std::string& text, int stav, double dil);
  bool pruhPozastaven();
  // The queue worker; runs until the stop.
  void odbavujFrontu(std::stop_token stop);

 private:
  // panes
  void ukazMuj();
  void posliZadostVzdalenemu(const std::string& cesta, const std::string& krok);
  // Numbers and sends a folder request with the request lock held, then lets the lock go.
  void posliZadost(std::unique_lock<std::mutex>& zadost, const std::string& cesta, const std::string& krok);
  void ukazVzdaleny();
  // Lists the machine's folder again after a change there, unless a listing is on its way.
  void obnovVzdaleny();
  void hlidejTicho(std::uint64_t n, const std::string& cesta);
  void ukazVypis(int panel, VypisPanelu vypis);
  void prekresliPanel(int panel);
  void nactiMistniMista();
  std::string nazevStroje();

  // queue
  void odbav(const UkolPrenosu& u, std::stop_token stop);
  bool pockejNaKlid(std::stop_token stop);
  // Whether a clash with an existing file is overwritten (asked when the settings say so).
  enum class Prepis { Nove, Prepsat, Preskocit };
  Prepis smiPrepsat(const UkolPrenosu& u, const std::string& cil, std::stop_token stop);
  void cekejNaKonec(const std::string& jmeno, prikazy::CisloPrenosu cislo, std::stop_token stop);
  // No report for as long as a stalled transfer gives, and no upload's bytes left the channel since.
  bool tichoPrenosu();
  std::string zmerRychlost(std::uint64_t hotovo);
  void zeptejSeNaPokracovani(std::vector<prikazy::Preruseny> prerusene, std::stop_token stop);
  void animujPruh(std::stop_token stop);
  void souhrnZa(std::uint64_t n);

  Aplikace& a_;
  const std::shared_ptr<prikazy::StavSouboruTechnika> soubory_;
  zaklad::Hodiny& hodiny_;

  // The request lock: held from numbering a remote folder or place request until it is sent, so
  // requests leave in the order of their numbers and the machine's answers (in the order asked)
  // end with the newest one. Taken before the panel lock; a send only queues the message.
  std::mutex zamekZadosti_;
  // The panel lock.
  std::mutex zamek_;
  std::array<VypisPanelu, 2> vypis_;
  std::array<std::string, 2> hledani_;
  std::array<bool, 2> podleData_{};
  std::string mistni_, vzdalena_;
  bool skryte_ = false;
  std::uint64_t citac_ = 0, zodpovezeno_ = 0;
  // Answers counted one by one: the machine answers each request once and in the order asked, so
  // fewer than citac_ means a listing is still on its way.
  std::uint64_t odpovedi_ = 0;
  int cekaMisto_ = -1;
  std::array<std::string, 6> vzdalenaMista_;
  std::array<bool, 6> znamaVzdalena_{};
  std::array<std::string, 6> mistniMista_;
  bool mistaNactena_ = false;

  zaklad::Fronta<UkolPrenosu> fronta_{MistVeFronte};

  // The transfer lock.
  std::mutex zamekPrenosu_;
  std::string soubor_;  // the file being reported
  std::uint64_t hotovo_ = 0;
  zaklad::Okamzik zacatek_{};  // zero: none
  zaklad::Okamzik pohyb_{};
  std::optional<std::pair<zaklad::Okamzik, std::uint64_t>> vzorek_;
  std::string rychlost_;
  bool zaneprazdnen_ = false;
  // Transfers handed to the queue and not yet through it: one taken from the queue counts until
  // its handling ends, also in the moment before it is marked busy.
  std::atomic<int> zadanych_{0};
  std::uint64_t dokonceno_ = 0;
  // The end of the transfer the worker waits for: a fresh source for each start, so an end of a
  // transfer the worker did not start (a resume) never ends the next wait.
  std::stop_source konecPrenosu_;
  prikazy::CisloPrenosu cekamNa_ = 0;

  // The bar lock.
  std::mutex zamekPruhu_;
  std::string pruhJmeno_, pruhText_;
  int pruhStav_ = 0;
  double cil_ = -1, ukazano_ = -1;
  bool animuje_ = false;
};

// Makes the panel in the record, installs the file channel's hooks (listing, progress, free space,
// action result, interrupted transfers) and starts the queue worker on the record's tasks. Once at
// start, by the technician's wiring, after it set the record's hooks.
void zapojPanelSouboru(Aplikace& a, zaklad::Hodiny& hodiny);

}  // namespace aplikace
