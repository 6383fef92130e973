// The shell's parts joined on one main window: the frame entries paint it, its popup-menu window
// and the detached window; the XInput2 input runs the dispatcher, with the edit fields first; the
// dispatcher's requests to the shell (`SkorapkaAkci`) and the posted messages' hooks
// (`Skorapka::napojeni`) reach the fields, the menu, the pill and the detached window. Window
// thread only; lives as long as the window's loop.
#pragma once

#include <memory>

#include "okno/obrazovky/kresleni.hpp"
#include "okno/skorapka/hlavni.hpp"
#include "okno/skorapka/nabidka_x11.hpp"
#include "okno/skorapka/otazka_x11.hpp"
#include "okno/skorapka/pilulka.hpp"
#include "okno/skorapka/pole_okna.hpp"
#include "okno/skorapka/posty.hpp"
#include "okno/skorapka/ramecek_x11.hpp"
#include "okno/skorapka/relace_x11.hpp"
#include "okno/skorapka/vstup_x11.hpp"
#include "okno/skorapka/vytrzene.hpp"
#include "okno/zasahy/klik.hpp"

namespace okno {

class SpojenaSkorapka final : public SkorapkaAkci {
 public:
  // `system`: the window's own operations (timers, minimise), as Skorapka uses them; `stavy`: the
  // window's states, shared with the layouts.
  SpojenaSkorapka(HlavniOkno& o, Skorapka& sk, SystemOken& system, StavyOkna& stavy);
  SpojenaSkorapka(const SpojenaSkorapka&) = delete;
  SpojenaSkorapka& operator=(const SpojenaSkorapka&) = delete;

  Kresleni& kresleni() { return kresleni_; }
  PoleHlavnihoOkna& pole() { return pole_; }
  Dispecer& dispecer() { return vstup_.dispecer(); }
  // The input records' way in, as XInput2 events take it (window thread, or under the state mutex).
  VstupOkna& vstup() { return vstup_.vstup(); }
  Vytrzene& vytrzene() { return *vytrzene_; }
  Pilulka& pilulka() { return pilulka_; }
  OknoNabidky& nabidka() { return *nabidka_; }
  OknoOtazky& otazka() { return *otazka_; }
  Ramecek* ramecek() { return ramecek_.get(); }

  // ---- SkorapkaAkci
  // The console's full layout first when the click showed the console in the customers' window.
  void prekresli() override { sk_.obnovOkno(); }
  void doSchranky(std::string_view text) override { o_.schranka().nastav(text); }
  void casovac(int id, int ms) override { system_.casovac(id, std::chrono::milliseconds(ms), false); }
  void zavri() override { sk_.zavreni(); }
  void minimalizuj() override { system_.zmensi(); }
  void prepniMaximalizaci() override { vstup_.stavy().prepniMaximalizaci(); }
  void naCelouPlochu(bool technik) override { sk_.naCelouPlochu(technik); }
  void umistiPole() override;
  void fokus(NativniPole p) override;
  NativniPole fokusovane() override;
  std::string textPole(NativniPole p) override;
  void vyprazdniPole(NativniPole p) override;
  void pripojKodem() override;
  void vlozKodZeSchranky() override { pole_.vlozKodZeSchranky(); }
  void umistiPilulku() override;
  bool maVytrzene() override { return vytrzene_->existuje(); }
  void obnovVytrzene() override { vytrzene_->prekresli(); }
  void prekresliVytrzenou() override { vytrzene_->prekresli(); }
  void ukazDomov(bool prihlaseni) override { sk_.ukazDomov(prihlaseni); }
  void ukazInstalaci(bool kTrvalemu) override { sk_.proved(zpravy::OtevriInstalaci{kTrvalemu}); }
  void odpovezNaPozvani(int volba) override { sk_.odpovezNaPozvani(volba); }
  void uzavriDotazNahravani(int volba) override { sk_.uzavriDotazNahravani(volba); }
  void zacniPrejmenovani() override { pole_.zacniPrejmenovani(); }

 private:
  void provedAkci(int id) { vstup_.dispecer().provedAkci(id); }
  void napojPosty();
  // After each paint of the main window: the windows that follow its frame.
  void poKresleni();

  HlavniOkno& o_;
  Skorapka& sk_;
  SystemOken& system_;
  Kresleni kresleni_;
  PoleHlavnihoOkna pole_;
  VstupHlavnihoOkna vstup_;
  std::unique_ptr<OknoNabidky> nabidka_;
  Pilulka pilulka_;
  std::unique_ptr<Vytrzene> vytrzene_;
  std::unique_ptr<OknoOtazky> otazka_;             // the application's question above a session's video
  bool otazkaOtevrena_ = false;                    // as the last paint found it
  std::unique_ptr<PlochyRelaci> plochy_;           // the session views, only on the console
  int obrazovka_ = -1;                             // the screen the last paint showed
  bool podOtazkou_ = false;                        // as the last paint found it
  NativniPole poleZaOtazkou_ = NativniPole::Okno;  // the field that had the keyboard when it opened
  std::unique_ptr<Ramecek> ramecek_;               // made at the first frame; goes first, before the window
};

}  // namespace okno
