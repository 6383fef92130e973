// The posted updates applied on the window thread, and the shell's own small state around them:
// first show, home layout, technician layout, close, tray, the recording and invitation questions.
// No X here: what the window itself must do goes through `SystemOken`, which the X part implements
// and tests record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "okno/most/nativni.hpp"
#include "okno/stav/stav.hpp"
#include "okno/zasahy/klik.hpp"
#include "okno/zasahy/zasahy.hpp"
#include "zaklad/cas.hpp"

namespace okno {

// The window timers.
namespace casovac {
inline constexpr int Toast = 1, HlaskaRelace = 2, PrvniUkazani = 3, Hodiny = 4;
inline constexpr zaklad::Trvani DelkaToastu = std::chrono::milliseconds(3100);
inline constexpr zaklad::Trvani DelkaHlasky = std::chrono::milliseconds(9000);
inline constexpr zaklad::Trvani DoPrvnihoUkazani = std::chrono::milliseconds(900);
inline constexpr zaklad::Trvani Tik = std::chrono::milliseconds(1000);
}  // namespace casovac

// What the shell asks of the window itself (window thread).
class SystemOken {
 public:
  virtual ~SystemOken() = default;
  virtual void ukaz() = 0;       // shown normally
  virtual void skryj() = 0;      // withdrawn (into the tray)
  virtual void doPopredi() = 0;  // restored when minimised, shown, raised and focused
  virtual bool vPopredi() = 0;   // holds the input focus
  virtual void upozorni() = 0;   // asks for attention until it comes to the front
  virtual void pipni() = 0;
  virtual bool zmenseno() = 0;
  virtual bool videt() = 0;  // mapped and not minimised
  virtual void zmensi() = 0;
  virtual void navrchu(bool ano) = 0;
  // The technician layout: maximised and resizable, or the customers' fixed size and saved place.
  virtual void rozlozeniTechnika(bool zapnout) = 0;
  virtual void celaObrazovka(bool zapnout) = 0;
  virtual bool pridejIkonu() = 0;  // tray icon; false when no tray runs
  virtual void odeberIkonu() = 0;
  virtual void doSchranky(std::string_view text) = 0;
  virtual void znic() = 0;  // destroys the window: the loop ends
  virtual void casovac(int id, zaklad::Trvani za, bool opakovat) = 0;
  virtual void zrusCasovac(int id) = 0;
  virtual void obnov() = 0;  // one paint at the end of this turn
  virtual int sirka() = 0;   // client size
  virtual int vyska() = 0;
  virtual void anoNe(zpravy::AnoNe otazka) = 0;  // the modal yes/no box
};

// Hooks of the other shell parts (edit fields, popup menu, pill, detached window); unset ones do
// nothing.
struct NapojeniSkorapky {
  std::function<void()> posadPole;                // re-place the edit fields
  std::function<void(int)> fokusPole;             // keyboard focus to an edit field (PoleEmail, ...) or the window
  std::function<void()> posadNabidku;             // re-place the popup-menu window
  std::function<void(std::string_view)> pilulka;  // metrics pill text (created when missing)
  std::function<void()> posadPilulku;
  std::function<void(const zpravy::PozadejOVytrzeni&)> vytrhni;
  std::function<void()> zavriVytrzenou, vytrzenouDoPopredi, prekresliVytrzenou;
  std::function<void(const ObdelnikPixelu&)> obnovCast;  // repaints only this rectangle of the main window
  std::function<void(int)> smazHledaniSouboru;           // panel 0 or 1: empties its search field
  std::function<void(bool zapnout, std::string_view technik)> ramecek;  // the customer's frame
};
inline constexpr int PoleZadne = -1, PoleEmail = 0, PoleKodPozvanky = 1, PoleCislo = 2;

class Skorapka {
 public:
  Skorapka(StavKresleni& stav, Zasahy& zasahy, SystemOken& okno) : s_(stav), z_(zasahy), o_(okno) {}

  NapojeniSkorapky napojeni;

  // One posted update (THE table of the window's messages).
  void proved(Zprava zprava);

  // ---- the shell's operations
  void ukazDomov(bool parovani);
  // Whether the screen shows a sign-in the controller's sign-in updates belong to.
  bool prihlaseniNaObrazovce() const;
  void obnovOkno();
  void ukazPoprve();
  void naCelouPlochu(bool zapnout);
  // A timer of casovac:: went off.
  void casovacVyprsel(int id);
  // The window manager's close request.
  void zavreni();
  // Tray menu "Otevřít Vorlanex" / click on the icon, and "Ukončit".
  void listaOtevrit();
  void listaUkoncit();
  // After the client area changed size: the session area to the application.
  void poZmeneVelikosti();
  // The console shows again after another screen: the session area too, unless a size change is
  // on its way with it.
  void konzoleZpet();
  // Answers of the consent screens (from the dispatcher's actions).
  void uzavriDotazNahravani(int odpoved);  // 1 once, 0 refuse, 2 always, −1 withdrawn
  void odpovezNaPozvani(int odpoved);      // 1 accept, 0 refuse, 2 adjust rights first
  // The window is gone: a question still waiting for it is answered by nobody.
  void pustOtazky() { pozvani_.reset(); }
  // A second start asked the window up (with or without a link, which the caller handed on).
  void doPopredi() { o_.doPopredi(); }

  // ---- read by queries (under the state mutex) and tests
  ObdelnikOkna mistoProRelaci();
  // The values the dispatcher reads; the posted messages keep them, this is their only copy.
  HodnotySkorapky& hodnoty() { return h_; }
  bool technikOdemcen() const { return h_.technikOdemcen; }
  bool celaPlocha() const { return celaPlocha_; }
  bool naPozadi() const { return naPozadi_; }
  bool ikona() const { return ikona_; }
  bool smiPozvat() const { return h_.smiPozvat; }

 private:
  // One handler per kind of posted update, grouped by screen; `proved` visits the message onto them.
  // posty_okno.cpp
  void zpracuj(zpravy::Stav& z);
  void zpracuj(zpravy::UkazHlavni& z);
  void zpracuj(zpravy::Ukonci& z);
  void zpracuj(zpravy::DoSchranky& z);
  void zpracuj(zpravy::Prekresli& z);
  void zpracuj(zpravy::NastavSpojeni& z);
  void zpracuj(zpravy::StavServeru& z);
  void zpracuj(zpravy::BezSite& z);
  void zpracuj(zpravy::Nacitani& z);
  void zpracuj(zpravy::KrokNacitani& z);
  void zpracuj(zpravy::KonecNacitani& z);
  void zpracuj(zpravy::NastavVerzi& z);
  void zpracuj(zpravy::StavVerze& z);
  void zpracuj(zpravy::AutoAktualizace& z);
  void zpracuj(zpravy::Zarizeni& z);
  void zpracuj(zpravy::Predvolby& z);
  void zpracuj(zpravy::Zkratka& z);
  void zpracuj(zpravy::VolbaOrganizace& z);
  void zpracuj(zpravy::AnoNe& z);
  // posty_zakaznik.cpp
  void zpracuj(zpravy::UkazKod& z);
  void zpracuj(zpravy::VyprazdniKod& z);
  void zpracuj(zpravy::UkazZadost& z);
  void zpracuj(zpravy::SkryjZadost& z);
  void zpracuj(zpravy::PopisTechnika& z);
  void zpracuj(zpravy::ZvukZadosti& z);
  void zpracuj(zpravy::SouhrnRelace& z);
  void zpracuj(zpravy::RamecekZakaznika& z);
  void zpracuj(zpravy::UkazKodPozvanky& z);
  void zpracuj(zpravy::TrvalyCeka& z);
  void zpracuj(zpravy::NastavTrvaly& z);
  void zpracuj(zpravy::UkazPristup& z);
  void zpracuj(zpravy::RezimPristupu& z);
  void zpracuj(zpravy::PristupHlaska& z);
  void zpracuj(zpravy::ZadostNavic& z);
  void zpracuj(zpravy::KdoMaPristup& z);
  void zpracuj(zpravy::UkazNastaveni& z);
  void zpracuj(zpravy::NabidniInstalaci& z);
  void zpracuj(zpravy::OtevriInstalaci& z);
  void zpracuj(zpravy::JmenoStroje& z);
  void zpracuj(zpravy::InstalaceKrok& z);
  void zpracuj(zpravy::InstalaceHotova& z);
  void zpracuj(zpravy::InstalaceNezdar& z);
  void zpracuj(zpravy::DotazNaNahravani& z);
  void zpracuj(zpravy::ZrusDotazNaNahravani& z);
  void zpracuj(zpravy::JenDotazNahravani& z);
  void zpracuj(zpravy::ZneniSouhlasu& z);
  void zpracuj(zpravy::Pozvani& z);
  // posty_prihlaseni.cpp
  void zpracuj(zpravy::UkazParovani& z);
  void zpracuj(zpravy::OdkazParovani& z);
  void zpracuj(zpravy::PlatnostParovani& z);
  void zpracuj(zpravy::StavPrihlaseni& z);
  void zpracuj(zpravy::PrihlasovaniBezi& z);
  void zpracuj(zpravy::UkazSeznam& z);
  void zpracuj(zpravy::ZamkniSeznam& z);
  void zpracuj(zpravy::NastavUcet& z);
  void zpracuj(zpravy::NastavSpravce& z);
  void zpracuj(zpravy::NastavSmiPozvat& z);
  void zpracuj(zpravy::Odhlas& z);
  // posty_konzole.cpp
  void zpracuj(zpravy::UkazPozvanku& z);
  void zpracuj(zpravy::StavPozvanky& z);
  void zpracuj(zpravy::NabidkaStavu& z);
  void zpracuj(zpravy::Stroje& z);
  void zpracuj(zpravy::NastavPrehled& z);
  void zpracuj(zpravy::Posledni& z);
  void zpracuj(zpravy::ZobrazeniStroju& z);
  void zpracuj(zpravy::StrojuNaStrance& z);
  void zpracuj(zpravy::Relace& z);
  void zpracuj(zpravy::VolbyFiltru& z);
  void zpracuj(zpravy::CelkemRelaci& z);
  void zpracuj(zpravy::RelaciNaStrance& z);
  // posty_relace.cpp
  void zpracuj(zpravy::Zalozky& z);
  void zpracuj(zpravy::UmistiPilulku& z);
  void zpracuj(zpravy::ZalozkyVytrzene& z);
  void zpracuj(zpravy::StavRelace& z);
  void zpracuj(zpravy::CekaniRelace& z);
  void zpracuj(zpravy::MonitoryRelace& z);
  void zpracuj(zpravy::HlaskaRelace& z);
  void zpracuj(zpravy::KlavesniceRelace& z);
  void zpracuj(zpravy::KvalitaRelace& z);
  void zpracuj(zpravy::ZvukRelace& z);
  void zpracuj(zpravy::RoztazeniRelace& z);
  void zpracuj(zpravy::CelaObrazovka& z);
  void zpracuj(zpravy::PozadejOVytrzeni& z);
  void zpracuj(zpravy::VytrzenaRelace& z);
  void zpracuj(zpravy::Vytrzeno& z);
  void zpracuj(zpravy::ZavriVytrzenou& z);
  void zpracuj(zpravy::VytrzenouDoPopredi& z);
  void zpracuj(zpravy::Nahravani& z);
  // posty_soubory.cpp
  void zpracuj(zpravy::OtevriSoubory& z);
  void zpracuj(zpravy::ZavriSoubory& z);
  void zpracuj(zpravy::PanelSouboru& z);
  void zpracuj(zpravy::Prenos& z);
  void zpracuj(zpravy::AktivniMisto& z);
  void zpracuj(zpravy::VolnoSouboru& z);
  void zpracuj(zpravy::RychlostSouboru& z);
  void zpracuj(zpravy::StavPrenosu& z);
  void zpracuj(zpravy::ObnovaPrenosu& z);
  void zpracuj(zpravy::RazeniSouboru& z);
  void zpracuj(zpravy::SmazHledaniSouboru& z);
  void zpracuj(zpravy::MazatBezPtani& z);
  void zpracuj(zpravy::OtazkaPanelu& z);

  void fokus(int id) { z_.kresleniNastavFokus(id); }
  void pole(int k) {
    if (napojeni.fokusPole) napojeni.fokusPole(k);
  }
  void posadPole() {
    if (napojeni.posadPole) napojeni.posadPole();
  }
  void zvukZadosti();
  // The session area to the application, while the console shows.
  void ohlasMistoRelace();
  void pridejIkonu();
  void odeberIkonu();

  StavKresleni& s_;
  Zasahy& z_;
  SystemOken& o_;

  HodnotySkorapky h_;
  bool celaPlocha_ = false, prvniUkazano_ = false, parovaniRozlozeni_ = false;
  bool naPozadi_ = false, ikona_ = false;
  bool dotazUkazan_ = false, jenDotaz_ = false, bylZmensen_ = false;
  int dotazObrazovka_ = 0, dotazFokus_ = 0;
  int navratNacitani_ = 0;
  std::shared_ptr<Odpoved<int>::Konec> pozvani_;
};

// A log line of the window layer, cut to 1023 bytes at a character boundary.
void zaloguj(std::string_view radek);

}  // namespace okno
