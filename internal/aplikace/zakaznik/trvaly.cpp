// Permanent access on the customer's computer.
#include "aplikace/zakaznik/trvaly.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/sluzba.hpp"
#include "aplikace/spolecne/usazeni.hpp"
#include "aplikace/zakaznik/instalace.hpp"
#include "aplikace/zakaznik/obsluhy.hpp"
#include "aplikace/zakaznik/pozvanka.hpp"
#include "aplikace/zakaznik/pristup.hpp"
#include "aplikace/zakaznik/zakaznik.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/texty.hpp"
#include "portal/pozvanky.hpp"
#include "portal/volani.hpp"
#include "sprava/sprava.hpp"
#include "zaklad/log.hpp"

namespace aplikace {

namespace {

constexpr const char* Hotovo = "Hotovo. Technik se teď může připojit i bez vás.";
constexpr const char* NedovolameSe = "Nedovoláme se serveru. Zkuste to prosím za chvíli znovu.";

// Keeps the order of the input, because the window answers with a bit mask in which position i
// stands for the i-th right shown.
std::vector<okno::Pravo> proOkno(const std::vector<portal::Pravo>& prava) {
  std::vector<okno::Pravo> v;
  v.reserve(prava.size());
  for (const auto& p : prava) v.push_back({p.Klic, p.Nazev, p.Popis, p.Zapnuto, p.Uplatnuje});
  return v;
}

// The machine's rights on the edit screen, kept for mapping its ticks back.
void ukazPravaStroje(Aplikace& a, const std::vector<portal::Pravo>& prava) {
  {
    // Stored before the window draws the list, so a save coming from that screen finds the rights
    // it shows. The lock ends before the window call.
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    a.zakaznik->ukazanaPrava = prava;
  }
  okno::UkazPristup(proOkno(prava));
}

// The code screen with the offer to save the choice and finish later.
void zeptejSeNaKod() {
  okno::StavPozvanky("Vložte kód, který vám poslal technik — bez něj není komu přístup dát.");
  okno::UkazKodPozvanky(true);
}

// Clears the flag of the button's operation whichever way it returns.
struct KonecZmeny {
  std::atomic<bool>& f;
  ~KonecZmeny() { f = false; }
};

// The switch-off once the customer confirmed it.
void vypniPoPotvrzeni(const char* probiha, const char* hotovo) {
  okno::Stav(probiha);
  // On failure the window's switch is left as it was and only the reason appears, since access may
  // still be on.
  if (auto r = vypniTrvalyStroje(); !r) {
    okno::StavSelhani(r.error().text());
    return;
  }
  okno::NastavTrvaly(false);
  okno::Stav(hotovo);
}

}  // namespace

portal::Prava volbaPristupu(const std::vector<portal::Pravo>& prava, std::uint64_t maska) {
  portal::Prava v;
  // Every listed right gets an entry, refused ones as false. With three rights and mask 5 (binary
  // 101) the first and third are granted and the second refused. The test of i comes first because
  // shifting a 64-bit value by 64 or more is undefined.
  for (std::size_t i = 0; i < prava.size(); ++i) v[prava[i].Klic] = i < 64 && (maska >> i & 1u);
  return v;
}

std::string souhrnPristupu(const std::vector<portal::Pravo>& prava) {
  std::vector<std::string> jmena;
  for (const auto& p : prava) {
    // A right that is switched on but not applicable here is left out, so the sentence does not
    // promise something that has no effect.
    if (p.Zapnuto && p.Uplatnuje) jmena.push_back(malymi(p.Nazev));
  }
  if (jmena.empty()) return "Technik nesmí nic navíc";
  return fmt::format("Technik smí {}", fmt::join(jmena, ", "));
}

// One button serves for switching on, repairing and switching off; the action follows from three
// facts: whether the program is installed, whether the machine is paired and whether the service
// answers. Several branches end by opening a screen, and the work continues from there in another
// call.
void zapniTrvaly(Aplikace& a) {
  bool bylo = false;
  // Check and set in one atomic step, so of two quick clicks just one gets through. The guard that
  // clears the flag is created only after this succeeds; otherwise the refused click would release
  // the running one.
  if (!a.zakaznik->menimTrvaly.compare_exchange_strong(bylo, true)) {
    zaklad::loguj("trvalý přístup: předchozí změna ještě běží, klik se ignoruje");
    okno::Stav("Počkejte prosím, předchozí změna trvalého přístupu ještě běží.");
    return;
  }
  KonecZmeny konec{a.zakaznik->menimTrvaly};
  const bool usazeno = nainstalovano();
  zaklad::loguj("trvalý přístup: začínám (usazeno={} po instalaci={})", usazeno, a.zakaznik->trvalyPoInstalaci.load());
  // The trvalyPoInstalaci flag lets a run through even if the program still does not look
  // installed, which prevents being sent to the installation again and again. It is cleared right
  // after, so it covers a single pass.
  if (instalaceSeUmi() && !usazeno && !a.zakaznik->trvalyPoInstalaci) {
    zaklad::loguj("trvalý přístup: nejdřív instalace, pak se sem vrátím");
    a.zakaznik->instalujeProTrvaly = true;
    okno::OtevriInstalaci(true);
    return;
  }
  a.zakaznik->trvalyPoInstalaci = false;
  const bool pridan = sprava::Pridan();
  // An unpaired machine with a completed stored choice skips the rights screen. The choice waits
  // in pristupPoZapnuti until poSparovani picks it up.
  if (auto volba = nactiVolbu(); volba && volba->Vyplnena && !pridan) {
    zaklad::loguj("trvalý přístup: práva už vybraná, ptám se rovnou na kód pozvánky");
    {
      std::lock_guard z(a.zakaznik->zamekZakaznika);
      a.zakaznik->pristupPoZapnuti =
          std::make_shared<portal::Volba>(portal::Volba{.Vyplnena = true, .Prava = volba->Prava});
    }
    zeptejSeNaKod();
    return;
  }
  const bool odpovida = sluzbaOdpovida();
  if (!pridan) {
    // The service is repaired before the rights are offered, so a failed repair ends here and the
    // customer does not fill in a choice in vain.
    if (!odpovida) {
      zaklad::loguj("trvalý přístup: služba neběží — opravuji instalaci");
      okno::Stav("Služba Vorlanex neběží — opravuji instalaci, potvrďte prosím heslem správce.");
      if (auto r = opravSluzbu(a.portalAdresa); !r) {
        zaklad::loguj("✗ trvalý přístup: oprava instalace: {}", r.error());
        okno::StavSelhani(r.error().text());
        return;
      }
    }
    zaklad::loguj("trvalý přístup: stroj přidaný není, ptám se na práva v aplikaci");
    otevriPristupProZapnuti(a);
    return;
  }
  // Paired and answering means access is already on, so the click is a request to switch it off.
  if (odpovida) {
    zaklad::loguj("trvalý přístup: stroj je přidaný a služba běží — tohle je vypnutí");
    vypniTrvaly(a);
    return;
  }
  zaklad::loguj("trvalý přístup: stroj přidaný, služba neběží — doháním službu");
  okno::Stav("Stroj je přidaný, ale služba neběží — zkusím ji zapnout.");
  if (auto r = opravSluzbu(a.portalAdresa); !r) {
    zaklad::loguj("✗ trvalý přístup: služba nešla založit: {}", r.error());
    okno::StavSelhani(r.error().text());
    return;
  }
  zaklad::loguj("trvalý přístup: služba doběhla, hotovo");
  // Pairing happened earlier, but a choice may still be waiting from then; now that the service
  // has been repaired it can be stored.
  poSparovani(a);
  okno::NastavTrvaly(true);
  okno::Stav(Hotovo);
}

void otevriPristupProZapnuti(Aplikace& a) {
  const auto zacatek = std::chrono::steady_clock::now();
  auto katalog = portal::NactiKatalogPristupu(a.portalAdresa, a.konec.get_token());
  zaklad::loguj("trvalý přístup: katalog voleb trval {}",
                zaklad::trvani(
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - zacatek)));
  if (!katalog) {
    zaklad::loguj("⚠ katalog přístupu se nenačetl: {}", katalog.error());
    // The screen still opens with an empty list, so the customer sees the reason there.
    okno::UkazPristupProZapnuti({});
    okno::PristupHlaska("Nedovoláme se serveru — zapnout teď nepůjde.", false);
  } else {
    auto prava = *katalog;
    std::optional<portal::Volba> predvyplnena;
    {
      std::lock_guard z(a.zakaznik->zamekZakaznika);
      // The technician's request is taken out, so it fills the screen once; the next opening falls
      // back to the stored choice. It stays in place when the catalogue fails to load, as this
      // branch is not reached.
      predvyplnena = std::exchange(a.zakaznik->predvyplnenaZadost, std::nullopt);
    }
    if (predvyplnena) {
      zaklad::loguj("trvalý přístup: předvyplňuji žádost technika");
      const auto& zadost = predvyplnena->Prava;
      for (auto& p : prava) {
        auto i = zadost.find(p.Klic);
        // A right the request does not mention is switched off, even if the catalogue has it on by
        // default.
        p.Zapnuto = i != zadost.end() && i->second;
      }
    } else {
      // The stored choice overrides the catalogue in the same way. With neither a request nor a
      // completed choice, the catalogue's own defaults are shown.
      if (auto volba = nactiVolbu(); volba && volba->Vyplnena) {
        zaklad::loguj("trvalý přístup: mám uloženou volbu z minula, doplňuji ji");
        for (auto& p : prava) {
          auto i = volba->Prava.find(p.Klic);
          p.Zapnuto = i != volba->Prava.end() && i->second;
        }
      }
      zaklad::loguj("trvalý přístup: ukazuji volbu práv před zapnutím");
    }
    {
      std::lock_guard z(a.zakaznik->zamekZakaznika);
      // Kept for zapniPristupSVolbou, which reads the mask against exactly this order. The edit
      // screen has its own list, ukazanaPrava.
      a.zakaznik->ukazanyKatalog.Prava = prava;
    }
    okno::UkazPristupProZapnuti(proOkno(prava));
    okno::PristupHlaska("", false);
  }
  std::function<void()> dokresleno;
  {
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    // Taken out under the lock and called outside it, so it runs once and may itself use the same
    // mutex. It is called after a failed load too.
    dokresleno = std::exchange(a.zakaznik->dokresleno, nullptr);
  }
  if (dokresleno) dokresleno();
}

void ulozPristup(Aplikace& a, int maska, bool proZapnuti) {
  // The window's mask is 32 bits wide; a negative int must not switch on bits 32 to 63.
  const std::uint64_t bity = static_cast<std::uint32_t>(maska);
  // The same screen serves both cases: when switching on, the mask refers to the catalogue and
  // pairing follows; otherwise it refers to the rights of a machine already paired.
  if (proZapnuti) {
    zapniPristupSVolbou(a, bity);
    return;
  }
  if (!sprava::Pridan()) {
    okno::PristupHlaska("Tenhle počítač nemá trvalý přístup, není co uložit.", false);
    return;
  }
  // The ticks belong to the list on the screen; a fresher read may have another order.
  std::vector<portal::Pravo> ukazana;
  {
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    ukazana = a.zakaznik->ukazanaPrava;
  }
  // The list is empty when the last reading failed, and without it the bits have no meaning, so
  // nothing is sent.
  if (ukazana.empty()) {
    okno::PristupHlaska(NedovolameSe, false);
    return;
  }
  auto ulozeno = ulozPristupStroje(volbaPristupu(ukazana, bity));
  if (!ulozeno) {
    okno::PristupHlaska("Uložit se to nepovedlo. Zkuste to prosím znovu.", false);
    return;
  }
  // The screen and the kept list take over what the save returned, not what was ticked, so the
  // next mask matches the rights really stored.
  ukazPravaStroje(a, *ulozeno);
  okno::PristupHlaska("Uloženo.", false);
}

void zapniPristupSVolbou(Aplikace& a, std::uint64_t maska) {
  std::vector<portal::Pravo> katalog;
  std::string kod;
  {
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    katalog = a.zakaznik->ukazanyKatalog.Prava;
    kod = a.zakaznik->pozvankaPoInstalaci;
  }
  // Without the drawn list the mask would turn into an empty choice marked as completed, so it
  // stops before anything is stored.
  if (katalog.empty()) {
    zaklad::loguj("⚠ trvalý přístup: nemám katalog, ze kterého se kreslilo");
    okno::PristupHlaska("Nastavení se nepodařilo přečíst. Otevřete ho prosím znovu.", false);
    return;
  }
  auto volba = std::make_shared<portal::Volba>(portal::Volba{.Vyplnena = true, .Prava = volbaPristupu(katalog, maska)});
  {
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    // Must be in place before pairing starts, because poSparovani takes the choice from here and
    // would otherwise find none.
    a.zakaznik->pristupPoZapnuti = volba;
  }
  zaklad::loguj("trvalý přístup: zákazník povolil {}", vypisPrav(volba->Prava));
  auto zavri = okno::UkazNacitani("Zapínám trvalý přístup", "Zakládám tenhle počítač u technika");
  // The code remembered from the installation comes first; the one that came with the program is
  // looked up only when that is empty. Whichever is used must still pass the format check, or the
  // customer is asked.
  if (kod.empty()) kod = pozvankaSProgramem(a).kod;
  if (portal::JePlatnyKodPozvanky(kod)) {
    zaklad::loguj("trvalý přístup: mám kód pozvánky, přidávám stroj rovnou");
    zapniTrvalyPozvankou(a, kod);
  } else {
    zaklad::loguj("trvalý přístup: kód pozvánky neznám, ptám se na něj v aplikaci");
    okno::PristupHlaska("", false);
    zeptejSeNaKod();
  }
  // Both branches meet here to end the loading notice; an early return added above would have to
  // call this as well.
  zavri();
}

void otevriPristup(Aplikace& a) {
  if (!sprava::Pridan()) {
    otevriPristupProZapnuti(a);
    return;
  }
  okno::PristupProUpravu();
  auto prava = nactiPristupStroje();
  if (!prava) {
    // The empty list also replaces the one kept from before, so a later save is refused instead of
    // matching ticks against rights no longer shown.
    ukazPravaStroje(a, {});
    okno::PristupHlaska("Nedovoláme se serveru — uložit teď nepůjde.", false);
    return;
  }
  ukazPravaStroje(a, *prava);
}

void poSparovani(Aplikace& a) {
  std::shared_ptr<portal::Volba> volba;
  {
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    // Taken out, not copied, so a choice belongs to one pairing and a later call does not apply it
    // again.
    volba = std::exchange(a.zakaznik->pristupPoZapnuti, nullptr);
  }
  if (!volba) {
    porovnejSeZadosti(a);
    return;
  }
  // A failed write to disk is only logged; the rights still go to the machine, where they take
  // effect.
  if (auto r = ulozVolbu(true, volba->Prava); !r)
    zaklad::loguj("⚠ volba zákazníka se neuložila na disk: {}", r.error());
  zapisPristup(a, true, volba->Prava);
}

// Does nothing on an unpaired machine. A failed save does not undo the access: it stays on and the
// customer is told to check the settings.
void zapisPristup(Aplikace& /*a*/, bool /*vyplnena*/, const portal::Prava& prava) {
  if (!sprava::Pridan()) return;
  if (auto r = ulozPristupStroje(prava); !r) {
    zaklad::loguj("✗ nastavení přístupu se neuložilo: {}", r.error());
    okno::Stav("Přístup zapnut, ale nastavení se neuložilo — zkontrolujte ho prosím v Nastavení.");
    return;
  }
  zaklad::loguj("přístup: uloženo — {}", vypisPrav(prava));
}

// Declining the confirmation changes nothing, and zapniTrvaly then ends as well, freeing the
// button.
void vypniTrvaly(Aplikace& /*a*/) {
  if (!okno::PotvrdVypnutiTrvaleho()) {
    zaklad::loguj("trvalý přístup: vypnutí nepotvrzeno");
    return;
  }
  zaklad::loguj("trvalý přístup: vypínám");
  vypniPoPotvrzeni("Vypínám trvalý přístup…", "Trvalý přístup vypnut. Technik se bez vás už nepřipojí.");
}

// Takes the same steps as vypniTrvaly and differs in the messages: these speak of cancelling and
// add that one-time help still works.
void zrusTrvaly(Aplikace& /*a*/) {
  if (!okno::PotvrdVypnutiTrvaleho()) return;
  vypniPoPotvrzeni("Ruším trvalý přístup…", "Trvalý přístup je zrušený. Jednorázová pomoc funguje dál.");
}

}  // namespace aplikace
