// The technician's display surface of one tab.
#include "aplikace/technik/plocha_technika.hpp"

#include <chrono>

#include "aplikace/aplikace.hpp"
#include "aplikace/soubory/soubory_technika.hpp"
#include "aplikace/technik/technik.hpp"
#include "okno/most/obrazovka.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "zaklad/log.hpp"
#include "zobrazovac/plocha.hpp"
#include "zvuk/zvuk.hpp"

namespace aplikace {

namespace {

constexpr int SirkaOkna = 1280, VyskaOkna = 800;
// A sound output that cannot be opened is tried again this long after, not for every 20 ms batch.
constexpr zaklad::Trvani ZvukZnovuZa = std::chrono::seconds(3);

zobrazovac::NaVyber naVyber(prikazy::NaVolbu obsluha) {
  // An empty handler stays empty. Wrapped in the lambda it would look set and then call nothing.
  if (!obsluha) return {};
  return [o = std::move(obsluha)](int i) { o(i); };
}

}  // namespace

void PlochaTechnika::Cekani(std::string_view text, std::int64_t krok) {
  r_->plocha->Cekani(text, static_cast<int>(krok));
}

void PlochaTechnika::KanalSouboru(std::shared_ptr<webrtc::DataChannel> kanal) {
  // Each channel is prepared, but only the session that owns the file panel activates its own. The
  // channel is stored and the ownership read under one lock, so the two belong together.
  prikazy::PripravKanalSouboru(*a_.soubory->stav, kanal);
  bool vlastni;
  {
    std::lock_guard z(a_.technik->zalozky.zamek);
    r_->kanalSouboru = kanal;
    vlastni = a_.technik->zalozky.vlastnikSouboru == r_;
  }
  if (vlastni) prikazy::AktivujKanalSouboru(*a_.soubory->stav, std::move(kanal), r_->stroj != 0);
}

void PlochaTechnika::NastavMonitory(const std::vector<zobrazovac::Monitor>& monitory) {
  r_->plocha->NastavMonitory(monitory);
}

void PlochaTechnika::Otevri(zobrazovac::OknoId rodic, std::int64_t x, std::int64_t y, std::int64_t sirka,
                            std::int64_t vyska) {
  auto& p = *r_->plocha;
  p.DoOkna(rodic, static_cast<int>(x), static_cast<int>(y), static_cast<int>(sirka), static_cast<int>(vyska));
  p.Priprav("Vzdálená plocha", SirkaOkna, VyskaOkna);
  bool vidim, zaviraSe;
  {
    // Visibility and the close request are read in one locked step after the window is prepared,
    // and applied to the view without the lock.
    std::lock_guard z(a_.technik->zalozky.zamek);
    vidim = obrazJeVidetBezZamku(a_.technik->zalozky, r_);
    zaviraSe = r_->zaviraSe;
  }
  p.Viditelny(vidim);
  // A close asked for before the window existed (the tab's or the receiver's own) had nothing to
  // close: close it now.
  if (zaviraSe || zavreno_) p.Zavri();
  p.Bez();
}

void PlochaTechnika::PosilejVstupy(prikazy::NaVstup obsluha) { r_->plocha->PosilejVstupy(std::move(obsluha)); }

void PlochaTechnika::Prehraj(zaklad::Pohled pcm) {
  auto& s = a_.technik->zalozky;
  bool zacit;
  {
    std::lock_guard z(s.zamek);
    // Batches of a session that is not the playing one are dropped here, so only one session is
    // heard.
    if (s.hrajiciRelace != r_) return;
    // After a failed start the batches are dropped until the next try is due.
    if (!s.zvukHraje && s.zvukSelhava && a_.hodiny->ted() < s.zvukZnovuOd) return;
    // The exchange lets one caller claim the start: the batch that finds zvukHraje false opens the
    // output, and others arriving meanwhile go straight on to playing. The output is opened
    // outside the lock.
    zacit = !std::exchange(s.zvukHraje, true);
  }
  if (zacit) {
    auto h = zvuk::Prehravej();
    bool ohlasit = false;
    {
      std::lock_guard z(s.zamek);
      if (h) {
        s.zvukSelhava = false;
      } else {
        // True only for the first failure in a row: the flag goes from false to true once and
        // stays true until a start succeeds.
        ohlasit = !std::exchange(s.zvukSelhava, true);
        // With 20 ms batches, 3 s of waiting drops about 150 of them before the next try.
        s.zvukZnovuOd = a_.hodiny->ted() + ZvukZnovuZa;
        // Another session may have become the playing one while the output was being opened. Its
        // flag must then stay as it is.
        if (s.hrajiciRelace == r_) s.zvukHraje = false;
      }
    }
    if (!h) {
      // Once per streak of failures: the output stays away for as long as it stays away.
      if (ohlasit) zaklad::loguj("⚠ zvuk nejde přehrát: {}", h.error().text());
      return;
    }
  }
  zvuk::Prehraj(pcm);
}

void PlochaTechnika::PrestanPrehravat() {
  {
    std::lock_guard z(a_.technik->zalozky.zamek);
    // A session that is not the playing one must not stop the sound of the one that is.
    if (a_.technik->zalozky.hrajiciRelace != r_ || !a_.technik->zalozky.zvukHraje) return;
    a_.technik->zalozky.zvukHraje = false;
  }
  zvuk::PrestanPrehravat();
}

void PlochaTechnika::PriVyberuKvality(prikazy::NaVolbu obsluha) {
  r_->plocha->PriVyberuKvality(naVyber(std::move(obsluha)));
}
void PlochaTechnika::PriVyberuMonitoru(prikazy::NaVolbu obsluha) {
  r_->plocha->PriVyberuMonitoru(naVyber(std::move(obsluha)));
}
void PlochaTechnika::PriVyberuZvuku(prikazy::NaVolbu obsluha) {
  r_->plocha->PriVyberuZvuku(naVyber(std::move(obsluha)));
}

void PlochaTechnika::Ukaz(zaklad::Pohled snimek, bool klicovy) {
  // The tab's clock starts at the first picture. The plain load spares later frames from reading
  // the time, and the compare-exchange lets only one caller set the start and refresh the tabs.
  if (r_->odKdy.load() == 0) {
    std::int64_t nic = 0;
    const auto ted =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The refresh runs as a separate task, so the frame does not wait for it. The task captures
    // the application, not this surface, and so does not depend on the surface still existing.
    if (r_->odKdy.compare_exchange_strong(nic, ted)) a_.technik->ulohyRelaci.spust([&a = a_] { ukazZalozky(a); });
  }
  r_->plocha->Ukaz(snimek, klicovy);
}

void PlochaTechnika::Ukazatel(std::string_view text) { r_->plocha->Ukazatel(text); }

bool PlochaTechnika::Videt() { return relaceJeVidet(a_, r_); }

void PlochaTechnika::Zavri() {
  // Set before the view is closed, so that Otevri, if it is still preparing the window, finds the
  // flag afterwards and closes the view itself.
  zavreno_ = true;
  r_->plocha->Zavri();
}

std::string PlochaTechnika::NazevRelace() {
  // The name is copied under the lock that guards the session's record.
  std::lock_guard z(a_.technik->zalozky.zamek);
  return r_->nazev;
}

bool PlochaTechnika::ObrazSeUkazuje() {
  const bool hlavni = okno::HlavniOknoVidet();
  const bool vytrzene = okno::VytrzeneOknoVidet();
  {
    std::lock_guard z(a_.technik->zalozky.zamek);
    // A detached session counts as watched when its own window is visible, any other when the main
    // window is. The window states are queried before the lock is taken.
    if (obrazJeVidetBezZamku(a_.technik->zalozky, r_) && (r_ == a_.technik->zalozky.vytrzena ? vytrzene : hlavni))
      return true;
  }
  // With this flag set the answer is true even when no window shows the picture.
  return r_->nahrava.load();
}

}  // namespace aplikace
