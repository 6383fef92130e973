// The window as the bridge sees it: the native shell implements NativniOkno and installs it once at
// start-up. The screen functions (obrazovka.hpp) hand it copies of what changed as messages, which
// the window thread applies in the order they were posted; the few questions it answers on the
// caller's thread are methods. Nothing here includes X: tests use a recording fake.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "okno/most/obdelnik.hpp"
#include "okno/most/obsluha.hpp"
#include "okno/most/popisy.hpp"
#include "okno/most/zaznamy.hpp"
#include "zaklad/cas.hpp"

namespace okno {

// An answer the window gives a waiting logic task later. The message carries the window's end
// (Konec); the task waits on Odpoved. A message the window drops (no window, or it closed first)
// takes its end with it, which wakes the task without an answer.
template <class T>
class Odpoved {
  struct Stav {
    std::mutex m;
    std::optional<T> hodnota;
    std::stop_source hotovo;
  };

 public:
  class Konec {
   public:
    explicit Konec(std::shared_ptr<Stav> s) : s_(std::move(s)) {}
    Konec(const Konec&) = delete;
    Konec& operator=(const Konec&) = delete;
    ~Konec() { s_->hotovo.request_stop(); }
    // The first answer counts.
    void odpovez(T hodnota) {
      {
        std::lock_guard z(s_->m);
        if (!s_->hodnota) s_->hodnota = std::move(hodnota);
      }
      s_->hotovo.request_stop();
    }

   private:
    std::shared_ptr<Stav> s_;
  };

  Odpoved() : s_(std::make_shared<Stav>()) {}
  std::shared_ptr<Konec> konec() const { return std::make_shared<Konec>(s_); }
  // Waits until the window answered or let its end go, or until `termin` on `hodiny`.
  std::optional<T> pockej(zaklad::Hodiny& hodiny, zaklad::Okamzik termin) {
    hodiny.spiDo(termin, s_->hotovo.get_token());
    std::lock_guard z(s_->m);
    return s_->hodnota;
  }
  // The same without a time limit.
  std::optional<T> pockej(zaklad::Hodiny& hodiny) {
    while (!s_->hotovo.stop_requested()) hodiny.spi(std::chrono::hours(1), s_->hotovo.get_token());
    std::lock_guard z(s_->m);
    return s_->hodnota;
  }

 private:
  std::shared_ptr<Stav> s_;
};

// What a general status text reports; the window chooses by this, never by the text's wording.
enum class DruhStavu {
  Zprava,      // plain news
  Selhani,     // a failure ("✗" before the text): the console's number card shows it in orange
  NoveCislo,   // the support number was renewed: a short toast instead of the status line
  Varovani,    // a warning ("⚠"): the customer's status line shows it in the warning colour
  Upozorneni,  // what the person at the window must read (a finding of the start): a notice on the
               // customer's screen and on the console, over an outage page too, until it is closed
  Zakaznik,    // the customer side's own news (its waits for the portal): the customer's status line
               // only, never the technician's number card
};

namespace zpravy {

// ---- Start, general, the customer side ----
struct Stav {
  std::string text;
  DruhStavu druh = DruhStavu::Zprava;
};                     // the general status line
struct UkazHlavni {};  // back to the home layout
struct Ukonci {};      // the application ends, as by its tray's "Ukončit"
struct DoSchranky {
  std::string text;
};
struct Prekresli {};
struct UkazKod {
  std::string cislo;
};
struct VyprazdniKod {};
struct UkazZadost {
  std::string kdo;
  std::uint64_t cislo = 0;
};  // cislo: the request the answer names
struct SkryjZadost {};
struct PopisTechnika {
  std::string technik, odkud;
};
struct ZvukZadosti {};  // sound and attention when not in front
struct SouhrnRelace {
  std::string nadpis, veta;
};
struct NastavSpojeni {
  bool odpovida;
};  // kept for replay
struct RamecekZakaznika {
  bool zapnout;
  std::string technik;
};  // the frame while a technician is connected
struct StavServeru {
  int stav;
};  // 0 fine, 1 trouble, 2 unreachable
struct BezSite {
  bool ukazat;
  std::array<std::string, 5> texty;
};
struct UkazPozvanku {
  std::string text;
};  // the window also copies it to the clipboard
struct StavPozvanky {
  std::string text;
};
struct UkazKodPozvanky {
  bool pozdeji;
};
struct TrvalyCeka {
  bool ceka;
};
struct NastavTrvaly {
  bool zapnuto;
};
struct UkazPristup {
  std::vector<Pravo> prava;
};  // empties the list, fills it, shows the screen
struct RezimPristupu {
  bool proZapnuti;
};
struct PristupHlaska {
  std::string text;
  bool priznak;
};
struct ZadostNavic {
  std::string nadpis;
  std::vector<PravoNavic> prava;
};
struct TechnikSPristupem {
  std::string jmeno, naposledy;
  bool odebrano;
  std::uint64_t prava;
};  // bit i: right i
struct KdoMaPristup {
  std::string hlavicka1, hlavicka2;
  std::vector<TechnikSPristupem> technici;
};
struct UkazNastaveni {
  bool poPrihlaseni, nainstalovano;
  std::string pristup;
};
struct NabidniInstalaci {
  bool nabidnuta;
};  // kept for replay
struct OtevriInstalaci {
  bool kTrvalemu;
};
struct JmenoStroje {
  std::string jmeno;
};
struct InstalaceKrok {
  std::string text;
};
struct InstalaceHotova {
  std::string slozka, veta;
};
struct InstalaceNezdar {
  std::string nadpis, vysvetleni, rada, detail;
  bool naMiste, castecne;
};
struct Nacitani {
  std::string nadpis, text;
};  // kept for replay
struct KrokNacitani {
  int krok;
};
struct KonecNacitani {};  // back to the previous screen

// ---- The technician console ----
struct UkazParovani {
  std::string kod;
};
struct OdkazParovani {
  std::string odkaz;
};
struct PlatnostParovani {
  std::string text;
};
struct StavPrihlaseni {
  std::string text;
};
struct PrihlasovaniBezi {
  bool bezi;
};
struct UkazSeznam {
  std::string titulek;
};
struct ZamkniSeznam {};
struct NastavUcet {
  std::string jmeno, organizace;
};
struct NastavSpravce {
  bool spravce;
};
struct NastavSmiPozvat {
  bool smi;
};
struct Odhlas {};
struct NabidkaStavu {
  std::vector<StavovaPolozka> polozky;
};  // the status menu, catalogue order
struct Stroje {
  std::vector<StrojOkna> stroje;
};
struct NastavPrehled {
  int relaciDnes, relaciVcera;
  std::string cas;
  int strojuDostupnych, strojuCelkem;
};
struct Posledni {
  std::vector<int> id;
};
struct ZobrazeniStroju {
  bool skupiny, dlazdice;
};
struct StrojuNaStrance {
  int n;
};
struct Relace {
  std::vector<RelaceOkna> relace;
};
struct VolbyFiltru {
  std::vector<std::string> zakaznici, technici;
};  // replaces both, supplied by the application
struct CelkemRelaci {
  int celkem;
  bool nejaka;
};
struct RelaciNaStrance {
  int n;
};
struct NastavVerzi {
  std::string text;
};  // kept for replay
struct StavVerze {
  int stav;
};  // 1 current, 2 a newer one offered
struct AutoAktualizace {
  bool znama, zapnuta;
};
struct Zarizeni {
  std::array<std::string, 3> texty;
};  // kept for replay
struct Predvolby {
  bool poPrihlaseni, naPozadi, zvukZadosti;
  int kvalita, vzhled, slozka;
  bool skupiny, dlazdice;
  int strojuNaStrance, relaciNaStrance, rezimPrenosu;
  bool ptatSePrepsani;
};
struct Zkratka {
  int slot;
  bool ctrl, shift, alt;
  int klavesa, druh;
  bool zmenena;
};
struct VolbaOrganizace {
  bool nahravani;
  bool hodnota, zamceno;
  std::string puvod;
};  // nahravani false: files

// ---- Session tabs, session view, detached window, files view ----
struct Zalozky {
  std::vector<ZalozkaOkna> zalozky;
  int aktivni;
};
struct UmistiPilulku {};
struct ZalozkyVytrzene {
  std::vector<ZalozkaOkna> zalozky;
  int aktivni;
};
struct StavRelace {
  std::string text;
};
struct CekaniRelace {
  std::string text;
  int krok;
};
struct MonitoryRelace {
  int pocet, zobrazeny;
};
struct HlaskaRelace {
  std::string text;
};
struct KlavesniceRelace {
  bool vzdalena;
};
struct KvalitaRelace {
  int volba;
};
struct ZvukRelace {
  int volba;
};
struct RoztazeniRelace {
  bool roztazeno;
};
struct CelaObrazovka {
  bool zapnout;
};
struct PozadejOVytrzeni {
  std::string titulek;
  int sirka, vyska;
};
struct VytrzenaRelace {
  std::string titulek;
  bool sledovani, maUkoncit, maOdejit;
  std::int64_t odKdy;
};
struct Vytrzeno {
  bool vytrzeno;
};
struct ZavriVytrzenou {};
struct VytrzenouDoPopredi {};
struct OtevriSoubory {
  std::string stroj;
};
struct ZavriSoubory {};  // closes the files view and resets both panes
struct PanelSouboru {
  bool vzdaleny;
  std::string cesta, polozky, oznameni;
};  // polozky: lines of kind TAB name TAB size TAB date
struct Prenos {
  std::string soubor, detail;
  int promile;
};  // -1 unknown
struct AktivniMisto {
  bool vzdaleny;
  int misto;
};
struct VolnoSouboru {
  bool vzdaleny;
  std::string text;
};
struct RychlostSouboru {
  std::string text;
};
struct StavPrenosu {
  int stav;
};
struct ObnovaPrenosu {
  bool mozna;
};
struct RazeniSouboru {
  bool vzdaleny, podleData;
};
struct SmazHledaniSouboru {
  bool vzdaleny;
};
struct MazatBezPtani {
  bool zapnuto;
};

// ---- Questions and recording ----
struct OtazkaPanelu {
  std::string nadpis, text, prvni, druha, treti;
  bool nabidnoutNeptat;
};
struct Nahravani {
  int stav;
  std::string text;
};  // 0 off, 1 waiting, 2 recording, 3 a colleague records
struct DotazNaNahravani {
  std::string technik;
  bool nabidnoutVzdy;
};
struct ZrusDotazNaNahravani {};
struct JenDotazNahravani {};  // before the window starts: only the recording question
struct ZneniSouhlasu {
  std::string nadpis, poznamka, prijmout, odmitnout;
  std::array<std::string, 3> body;
};
// A yes/no box owned by the main window (question icon, No the default); true on Yes.
struct AnoNe {
  std::string nadpis, text;
  std::shared_ptr<Odpoved<bool>::Konec> odpoved;
};
// The window answers 1 accept, 2 adjust the rights first, 0 refuse.
struct Pozvani {
  std::string technik, poznamka, veta;
  std::shared_ptr<Odpoved<int>::Konec> odpoved;
};

}  // namespace zpravy

using Zprava = std::variant<
    zpravy::Stav, zpravy::UkazHlavni, zpravy::Ukonci, zpravy::DoSchranky, zpravy::Prekresli, zpravy::UkazKod,
    zpravy::VyprazdniKod, zpravy::UkazZadost, zpravy::SkryjZadost, zpravy::PopisTechnika, zpravy::ZvukZadosti,
    zpravy::SouhrnRelace, zpravy::NastavSpojeni, zpravy::StavServeru, zpravy::BezSite, zpravy::UkazPozvanku,
    zpravy::StavPozvanky, zpravy::UkazKodPozvanky, zpravy::TrvalyCeka, zpravy::NastavTrvaly, zpravy::UkazPristup,
    zpravy::RezimPristupu, zpravy::PristupHlaska, zpravy::ZadostNavic, zpravy::KdoMaPristup, zpravy::UkazNastaveni,
    zpravy::NabidniInstalaci, zpravy::OtevriInstalaci, zpravy::JmenoStroje, zpravy::InstalaceKrok,
    zpravy::InstalaceHotova, zpravy::InstalaceNezdar, zpravy::Nacitani, zpravy::KrokNacitani, zpravy::KonecNacitani,
    zpravy::UkazParovani, zpravy::OdkazParovani, zpravy::PlatnostParovani, zpravy::StavPrihlaseni,
    zpravy::PrihlasovaniBezi, zpravy::UkazSeznam, zpravy::ZamkniSeznam, zpravy::NastavUcet, zpravy::NastavSpravce,
    zpravy::NastavSmiPozvat, zpravy::Odhlas, zpravy::NabidkaStavu, zpravy::Stroje, zpravy::NastavPrehled,
    zpravy::Posledni, zpravy::ZobrazeniStroju, zpravy::StrojuNaStrance, zpravy::Relace, zpravy::VolbyFiltru,
    zpravy::CelkemRelaci, zpravy::RelaciNaStrance, zpravy::NastavVerzi, zpravy::StavVerze, zpravy::AutoAktualizace,
    zpravy::Zarizeni, zpravy::Predvolby, zpravy::Zkratka, zpravy::VolbaOrganizace, zpravy::Zalozky,
    zpravy::UmistiPilulku, zpravy::ZalozkyVytrzene, zpravy::StavRelace, zpravy::CekaniRelace, zpravy::MonitoryRelace,
    zpravy::HlaskaRelace, zpravy::KlavesniceRelace, zpravy::KvalitaRelace, zpravy::ZvukRelace, zpravy::RoztazeniRelace,
    zpravy::CelaObrazovka, zpravy::PozadejOVytrzeni, zpravy::VytrzenaRelace, zpravy::Vytrzeno, zpravy::ZavriVytrzenou,
    zpravy::VytrzenouDoPopredi, zpravy::OtevriSoubory, zpravy::ZavriSoubory, zpravy::PanelSouboru, zpravy::Prenos,
    zpravy::AktivniMisto, zpravy::VolnoSouboru, zpravy::RychlostSouboru, zpravy::StavPrenosu, zpravy::ObnovaPrenosu,
    zpravy::RazeniSouboru, zpravy::SmazHledaniSouboru, zpravy::MazatBezPtani, zpravy::OtazkaPanelu, zpravy::Nahravani,
    zpravy::DotazNaNahravani, zpravy::ZrusDotazNaNahravani, zpravy::JenDotazNahravani, zpravy::ZneniSouhlasu,
    zpravy::AnoNe, zpravy::Pozvani, zpravy::RamecekZakaznika>;

// The sessions page's choices as the window holds them (VyberRelaci reads them into a query).
struct VolbyRelaciOkna {
  int stranka = 0;  // 0-based
  int naStranku = 0;
  int kdy = 0;    // date choice 0..3
  int konec = 0;  // end choice 0..4
  std::u16string zakaznik, technik;
  std::array<char, 256> hledani{};  // zero-terminated UTF-8, or all 256 bytes
};

class NativniOkno {
 public:
  virtual ~NativniOkno() = default;
  // Hands one update to the window thread and returns without waiting for it. False when the
  // window dropped it (there is none yet, it is gone, or too many updates wait for it): an update
  // the window keeps for replay until it exists counts as taken. Every applied update marks the
  // window for a repaint.
  virtual bool posli(Zprava z) = 0;

  // Answered on the caller's thread.
  virtual bool existuje() = 0;                             // the main window exists
  virtual bool hlavniVidet() = 0;                          // visible and not minimised
  virtual Popisovac popisovac() = 0;                       // 0 without a window
  virtual bool predejOdkaz(const std::string& odkaz) = 0;  // hand-off to the running instance
  virtual ObdelnikOkna mistoProRelaci() = 0;               // all 0 without a window
  virtual int zvukRelace() = 0;
  virtual bool celaObrazovka() = 0;
  virtual bool vytrzeneVidet() = 0;
  virtual VolbyRelaciOkna volbyRelaci() = 0;
  virtual bool otazkaOtevrena() = 0;  // the in-panel question of the files view is still shown
  // PrijimatPredani (obrazovka.hpp); a window that hears no later starts has nothing to do.
  virtual void prijimatPredani(bool /*ano*/) {}
};

// Installed once by the shell when the program starts; before that (and in tools without a window)
// every screen function does nothing and returns zero values.
void NastavNativniOkno(std::shared_ptr<NativniOkno> okno);

}  // namespace okno
