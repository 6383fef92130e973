// Session start and the receiver of a tab.
#include "aplikace/technik/relace_technika.hpp"

#include <exception>
#include <future>
#include <thread>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/nahravani/nahravani_relace.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/plocha_technika.hpp"
#include "aplikace/technik/technik.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/otazky.hpp"
#include "prikazy/prijemce/prijemce.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"
#include "zaklad/ulohy.hpp"
#include "zobrazovac/plocha.hpp"

namespace aplikace {

namespace {

using OdpovedPortalu = zaklad::Vysledek<portal::Relace>;

constexpr auto CekatNaNabidku = std::chrono::seconds(60);

// The sound wish the session starts with: none for watching; off stays off.
std::uint8_t zvukProRelaci(const RelaceTechnika& r, PraniZvuku prani) {
  return std::to_underlying(r.sledovani ? PraniZvuku::Vypnuto : prani);
}

}  // namespace

std::pair<std::vector<prenos::TurnServer>, std::vector<std::string>> turnZRelace(const portal::Relace& r) {
  if (!r.Turn || !r.Turn->Plna()) return {};
  return prenos::TurnZAdres(r.Turn->Url, r.Turn->Uzivatel, r.Turn->Heslo);
}

// `mapa` is one of the record's deadline maps, such as `cekaDo` or `obnovujeDo`. The lock is taken
// here, so callers pass the map without holding `zamekLhut`.
void zapisLhutuStroje(Aplikace& a, std::map<int, zaklad::Okamzik>& mapa, int stroj, zaklad::Okamzik kdy) {
  if (stroj == 0) return;
  std::lock_guard z(a.technik->zamekLhut);
  if (kdy == zaklad::Okamzik{}) {
    mapa.erase(stroj);
  } else {
    mapa[stroj] = kdy;
  }
}

void obnovujiSpojeniStroje(Aplikace& a, int stroj, zaklad::Okamzik kdy) {
  zapisLhutuStroje(a, a.technik->obnovujeDo, stroj, kdy);
  // The overview is refreshed on a task of its own, so the receiver's callback that reports the
  // reconnecting does not wait for it.
  if (a.technik->obnovPrehled) a.technik->ulohyRelaci.spust([&a] { a.technik->obnovPrehled(); });
}

void hlaska(Aplikace& a, const RelacePtr& r, const std::string& text) {
  if (!r) return;
  if (relaceJeVidet(a, r)) {
    okno::HlaskaRelace(text);
    return;
  }
  std::string nazev;
  {
    // The name is copied under the tab lock and the window is called after its release.
    std::lock_guard z(a.technik->zalozky.zamek);
    nazev = r->nazev;
  }
  okno::Stav(fmt::format("{}: {}", nazev, text));
}

zaklad::Vysledek<void> spustPlochuRelace(Aplikace& a, const RelacePtr& r, DotazNaRelaci dotaz, VolbyRelace volby) {
  const auto rodic = okno::PopisovacOkna();
  // Checked before the portal thread starts, so a missing window costs no portal call.
  if (rodic == 0) return zaklad::selhani(std::string(BezOkna));

  // The portal call runs while the receiver prepares its connection.
  std::promise<OdpovedPortalu> slib;
  // Shared because the answer is read more than once, by `Doplnit` and again after the first
  // picture; a plain future gives its value only once.
  std::shared_future<OdpovedPortalu> odpoved = slib.get_future().share();
  std::jthread portal([&slib, dotaz = std::move(dotaz)] {
    // Every outcome must reach the promise. An exception leaving the thread would end the program,
    // and an unset promise would leave `Doplnit` waiting forever.
    try {
      slib.set_value(dotaz());
    } catch (const std::exception& e) {
      slib.set_value(zaklad::selhani(zaklad::chybaf("dotaz na relaci spadl: {}", e.what())));
    } catch (...) { slib.set_value(zaklad::selhani(std::string("dotaz na relaci spadl"))); }
  });

  zaklad::SkupinaUloh ulohy;  // the session's own short tasks, joined before the return
  // Written only by the receiver's thread and read after its join, so it needs no lock.
  zaklad::Vysledek<void> vysledek;
  std::thread prijemce([&] {
    try {
      const auto misto = okno::MistoProRelaci();
      zaklad::loguj("relace: spouštím příjemce ke stroji {} v okně, místo {},{} {}x{}", r->stroj, misto.x, misto.y,
                    misto.sirka, misto.vyska);
      prikazy::VolbyPrijemce v;
      v.Cekat = CekatNaNabidku;
      v.Oknem = true;
      v.Technik = a.technik->jmenoProZakaznika ? a.technik->jmenoProZakaznika() : std::string();
      v.Sledovani = r->sledovani;
      v.Plocha = std::make_shared<PlochaTechnika>(a, r);
      {
        std::lock_guard z(a.technik->zalozky.zamek);
        v.PraniZvuku = zvukProRelaci(*r, r->stavListy.zvukPrani);
        v.Kvalita = std::to_underlying(r->stavListy.kvalita);
      }
      v.Rodic = rodic;
      v.MistoX = misto.x;
      v.MistoY = misto.y;
      v.MistoSirka = misto.sirka;
      v.MistoVyska = misto.vyska;
      v.Ladeni = volby.ladeni;
      v.Adresar = volby.adresar;
      v.Doplnit = [&](prikazy::VolbyPrijemce& o) -> zaklad::Vysledek<void> {
        // Waits here until the portal has answered. A refused or failed request becomes the error
        // of this step, and neither the tab's record nor the recording is touched.
        const auto& odp = odpoved.get();
        if (!odp) return zaklad::selhani(odp.error());
        o.Sluzba = odp->Sluzba;
        o.Relace = odp->NazevRelace;
        o.Klic = odp->Klic;
        auto [turn, potize] = turnZRelace(*odp);
        o.Turn = std::move(turn);
        // Relay entries that could not be read are only reported; the session goes on with those
        // that could.
        prenos::OhlasPotizeTurnu(zaklad::chyby(), potize);
        {
          std::lock_guard z(a.technik->zalozky.zamek);
          r->zaznam = odp->Zaznam();
        }
        nahravaniZacni(a, r, odp->Zaznam());
        return zaklad::ok();
      };
      v.PriPrvnimObrazu = [&] {
        // The zero moment removes the machine from `cekaDo`: with a picture on screen the waiting
        // is over.
        zapisLhutuStroje(a, a.technik->cekaDo, r->stroj, {});
        // The answer is dereferenced without a check, which relies on `Doplnit` having succeeded
        // before any picture comes.
        if (volby.poPrvnimObrazu) ulohy.spust([&] { volby.poPrvnimObrazu(*odpoved.get()); });
        ulohy.spust([&](std::stop_token stop) { automatickyNahravat(a, r, stop); });
      };
      v.PriSnimku = [&](zaklad::Pohled snimek, bool klicovy) { nahravaniSnimek(*r, snimek, klicovy); };
      v.PriZvuku = [&](std::uint32_t poradi, zaklad::Pohled davka) { nahravaniZvuk(*r, poradi, davka); };
      // This `odpoved` is the machine's reply about recording and hides the portal's future of the
      // same name. It is copied into the task together with the session pointer.
      v.PriOdpovediNahravani = [&](std::uint8_t odpoved) {
        ulohy.spust([&a, r, odpoved] { odpovedNahravani(a, r, odpoved); });
      };
      v.PriOvladani = [&](prikazy::PosliOvladani posli) {
        {
          std::lock_guard z(a.technik->zalozky.zamek);
          r->posliOvladanim = posli;
        }
        nahravaniOvladani(a, r, posli);
        // The caller's handler comes last because the sender is moved into it; the tab and the
        // recording have their turn before that.
        if (volby.priOvladani) volby.priOvladani(std::move(posli));
      };
      v.PriKonciPodpory = [&](bool prijato) {
        if (volby.priKonciPodpory) {
          // A caller's handler gets refusals too; without one a refusal changes nothing.
          volby.priKonciPodpory(prijato);
        } else if (prijato) {
          zavriRelaci(a, r);
        }
      };
      v.PriKolezich = [&](std::int64_t pocet) {
        {
          std::lock_guard z(a.technik->zalozky.zamek);
          r->kolegu = static_cast<int>(pocet);
        }
        if (volby.priKolezich) volby.priKolezich(pocet);
        ukazZalozky(a);
      };
      v.PriObnoveSpojeni = [&](zaklad::Okamzik kdy) { obnovujiSpojeniStroje(a, r->stroj, kdy); };
      v.PriHlasceStroje = [&](const std::string& text) {
        // Control characters are stripped for the log only; the tab and the message get the text
        // as it came.
        zaklad::loguj("relace: stroj {} hlásí: {}", r->stroj, zaklad::bezRidicich(text));
        {
          std::lock_guard z(a.technik->zalozky.zamek);
          r->hlaskaStroje = text;
        }
        hlaska(a, r, text);
      };
      // The callbacks above borrow this function's locals by reference, which holds because this
      // thread is joined before the function returns.
      vysledek = prikazy::PrijmiSVolbami(v);
    } catch (const std::exception& e) {
      vysledek = zaklad::selhani(zaklad::chybaf("plocha spadla: {}", e.what()));
    } catch (...) { vysledek = zaklad::selhani(std::string("plocha spadla: neznámá výjimka")); }
  });
  // The order matters. Once the receiver's thread has ended, its callbacks add no more tasks, so
  // the group can be stopped and joined; the recording is closed last, when no task of this
  // session can still be working with it.
  prijemce.join();
  portal.join();  // an answer the receiver never took is awaited, so the call ends with the session
  ulohy.zastav();
  nahravaniKonec(a, r);

  zaklad::loguj("relace: příjemce ke stroji {} skončil, chyba: {}", r->stroj,
                vysledek ? std::string("žádná") : vysledek.error().text());
  if (!vysledek) zaklad::chyby()("⚠ {}", vysledek.error().text());
  return vysledek;
}

void napojHackyRelaci(const std::shared_ptr<Aplikace>& aplikace) {
  // The hooks outlive this call, and a strong pointer in them would keep the application alive.
  // Each hook locks the weak one for the length of its call and does nothing once the application
  // is gone.
  std::weak_ptr<Aplikace> slaba = aplikace;
  // Runs `f` with the application and the session of the view; nothing when the view has no tab.
  auto sRelaci = [slaba](auto f) {
    return [slaba, f](zobrazovac::PlochaPtr p, auto... args) {
      auto a = slaba.lock();
      if (!a) return;
      if (auto r = relaceProPlochu(*a, p.get())) f(*a, r, args...);
    };
  };
  zobrazovac::PriStavu(sRelaci([](Aplikace& a, const RelacePtr& r, std::string_view text) {
    std::string spolu;
    bool vidim;
    {
      std::lock_guard z(a.technik->zalozky.zamek);
      r->stavListy.stav = std::string(text);
      spolu = r->spolu;
      // Visibility is decided under the same lock that stores the text, hence the variant that
      // expects the lock to be held. A hidden tab keeps its state too, but the window hears only
      // from the visible one, after the lock is released.
      vidim = videtRelaceBezZamku(a.technik->zalozky) == r;
    }
    if (vidim) okno::StavRelace(textStavuRelace(spolu, std::string(text)));
  }));
  zobrazovac::PriCekani(sRelaci([](Aplikace& a, const RelacePtr& r, std::string_view text, int krok) {
    bool vidim;
    {
      std::lock_guard z(a.technik->zalozky.zamek);
      r->stavListy.cekaniPopis = std::string(text);
      r->stavListy.cekaniKrok = krok;
      vidim = videtRelaceBezZamku(a.technik->zalozky) == r;
    }
    if (vidim) okno::CekaniRelace(std::string(text), krok);
  }));
  zobrazovac::PriMonitorech(sRelaci([](Aplikace& a, const RelacePtr& r, int pocet) {
    bool vidim;
    {
      std::lock_guard z(a.technik->zalozky.zamek);
      r->stavListy.monitoru = pocet;
      // A new count puts the choice back to 0, since the earlier one may no longer exist, such as
      // 2 when a single monitor is left.
      r->stavListy.monitorVidet = 0;
      vidim = videtRelaceBezZamku(a.technik->zalozky) == r;
    }
    if (vidim) okno::MonitoryRelace(pocet, 0);
  }));
  zobrazovac::PriCeleObrazovce(sRelaci([](Aplikace& a, const RelacePtr& r) {
    // Full screen belongs to the whole window, so a hidden tab's view must not switch it.
    if (relaceJeVidet(a, r)) prepniCelouObrazovku(a);
  }));
  zobrazovac::PriZavreniRelace(sRelaci([](Aplikace& a, const RelacePtr& r) { zavriRelaci(a, r); }));
  zobrazovac::PriSousednimMonitoru(sRelaci([](Aplikace& a, const RelacePtr& r, int krok) {
    if (a.technik->sousedniMonitor && relaceJeVidet(a, r)) a.technik->sousedniMonitor(krok);
  }));
  // The window's own hooks carry no view, so they take the application straight from the weak
  // pointer instead of going through `sRelaci`.
  okno::PriZalozceSouboru(
      [slaba](std::string nazev) {
        if (auto a = slaba.lock()) otevriZalozkuSouboru(*a, nazev);
      },
      [slaba] {
        if (auto a = slaba.lock()) zavriZalozkuSouboru(*a);
      });
  okno::PriPresunuZalozky([slaba](int z, int na) {
    if (auto a = slaba.lock()) presunZalozku(*a, z, na);
  });
  okno::PriZavreniZalozky([slaba](int i) {
    if (auto a = slaba.lock()) zavriZalozku(*a, i);
  });
}

}  // namespace aplikace
