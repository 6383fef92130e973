/*
 * Keeps the machine's settings and build in step with what the portal offers. Callers only set
 * flags in one shared request record and wake the sleeper; a single manager loop takes the flags,
 * asks for an offer, publishes and stores the settings it carries, and decides whether to swap the
 * build. Passing failures go into a queue that is retried on a timer or when the connection
 * returns, and an update that meets a running session waits for its end. The loop is entered
 * through hlidejVerzi, which sets the clock and fills the empty hooks before the first step.
 */
#include "prikazy/sluzba/sluzba_verze.hpp"

#include <sys/stat.h>

#include <random>

#include "portal/portal.hpp"
#include "prikazy/sluzba/sluzba_aktualizace.hpp"
#include "system/system.hpp"
#include "verze/verze.hpp"
#include "zaklad/json.hpp"
#include "zaklad/log.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

using namespace std::chrono_literals;

namespace {

// The published object is const and is replaced whole, so a reader keeps a consistent snapshot for
// as long as it holds the pointer.
std::atomic<std::shared_ptr<const portal::NastaveniStroje>>& sdilene() {
  static std::atomic<std::shared_ptr<const portal::NastaveniStroje>> n;
  return n;
}

}  // namespace

std::shared_ptr<const portal::NastaveniStroje> nastaveniStroje() { return sdilene().load(); }

void nastavNastaveniStroje(std::shared_ptr<const portal::NastaveniStroje> n) { sdilene().store(std::move(n)); }

TurnVysilace TurnProVysilac() {
  // One load serves all three fields; separate loads could pair one server's address with
  // another's password.
  auto n = nastaveniStroje();
  if (!n || !n->MaTurn()) return {};
  return {n->TurnUrl, n->TurnUzivatel, n->TurnHeslo};
}

bool obnovTurn(const std::optional<portal::TurnNabidka>& nabidka) {
  if (!nabidka || !nabidka->Plna()) return false;
  auto& s = sdilene();
  auto dosud = s.load();
  // The swap succeeds only if nobody else published in the meantime. On failure
  // compare_exchange_weak puts the current pointer into dosud and the copy is built again from it,
  // so a concurrent settings change is not overwritten with older values.
  for (;;) {
    auto nove =
        std::make_shared<portal::NastaveniStroje>(dosud ? *dosud : portal::NastaveniStroje{.Automaticky = true});
    nove->TurnUrl = nabidka->Url;
    nove->TurnUzivatel = nabidka->Uzivatel;
    nove->TurnHeslo = nabidka->Heslo;
    if (s.compare_exchange_weak(dosud, std::shared_ptr<const portal::NastaveniStroje>(std::move(nove)))) return true;
  }
}

std::atomic<bool>& relaceBezi() {
  static std::atomic<bool> bezi{false};
  return bezi;
}

// ---- the version manager's events ----

namespace {

zaklad::Okamzik tedNa(zaklad::Hodiny* h) { return (h ? *h : zaklad::skutecneHodiny()).ted(); }

}  // namespace

void spravaVerze::zadejAktualizaci() {
  std::lock_guard l(zamek_);
  zadosti_.aktualizace = true;
  // Repeated requests merge into one flag and the latest time wins; vyrizuj compares it with the
  // start of the last requested cycle.
  zadosti_.kdy = tedNa(hodiny_);
  probud();
}

void spravaVerze::zadejNastaveni() {
  std::lock_guard l(zamek_);
  zadosti_.nastaveni = true;
  probud();
}

void spravaVerze::skoncilaRelace() {
  std::lock_guard l(zamek_);
  zadosti_.poRelaci = true;
  probud();
}

void spravaVerze::obnovenoSpojeni() {
  std::lock_guard l(zamek_);
  zadosti_.spojeni = true;
  probud();
}

spravaVerze::Zadosti spravaVerze::vezmi() {
  std::lock_guard l(zamek_);
  // Taking and clearing happen under one lock, so a request that arrives while the old ones are
  // handled lands in the fresh record and is found by the next pass.
  return std::exchange(zadosti_, {});
}

// Only looks at the flag; the request stays in place for vezmi.
bool spravaVerze::chceAktualizaci() {
  std::lock_guard l(zamek_);
  return zadosti_.aktualizace;
}

void spravaVerze::nastavHodiny(zaklad::Hodiny* h) {
  std::lock_guard l(zamek_);
  hodiny_ = h;
}

// Callers hold zamek_, because probud_ points at a local of pockej, which clears it under the same
// lock. With nobody asleep it is null, and the flag just set is found when pockej is next entered.
void spravaVerze::probud() {
  if (probud_) probud_->request_stop();
}

std::optional<bool> spravaVerze::pockej(zaklad::Okamzik kdy, zaklad::Hodiny& hodiny, std::stop_token stop) {
  // Sleeps on the clock itself (a test's moves only when told, and sees who sleeps on it); a request
  // or the stop cuts the sleep short.
  for (;;) {
    // A stop source cannot be rearmed once used, so each round takes a new one.
    std::stop_source probuzeni;
    {
      std::lock_guard l(zamek_);
      // The check and the registration below share one lock, so a request either comes before and
      // is seen here, or comes after and cuts the sleep. Requests are tested ahead of the stop, so
      // with both pending the caller gets true.
      if (zadosti_.nejaka()) return true;
      if (stop.stop_requested()) return std::nullopt;
      probud_ = &probuzeni;
    }
    bool dospal = false;
    {
      // If the stop came after the check above, the callback runs right here and the sleep still
      // ends early. The inner scope removes the callback before probuzeni goes away.
      const std::stop_callback predej(stop, [&probuzeni] { probuzeni.request_stop(); });
      dospal = hodiny.spiDo(kdy, probuzeni.get_token());
    }
    std::lock_guard l(zamek_);
    probud_ = nullptr;
    if (zadosti_.nejaka()) return true;
    if (stop.stop_requested()) return std::nullopt;
    if (dospal) return false;
  }
}

spravaVerze& spravceVerze() {
  static spravaVerze s;
  return s;
}

portal::NastaveniStroje nastaveniZNabidky(const portal::Nabidka& n) {
  portal::NastaveniStroje v;
  v.Automaticky = n.SmiSam();
  v.Soubory = n.SmiSoubory();
  v.Viditelna = false;
  // An incomplete relay offer leaves all three fields at their defaults, never a part of them.
  if (n.Turn && n.Turn->Plna()) {
    v.TurnUrl = n.Turn->Url;
    v.TurnUzivatel = n.Turn->Uzivatel;
    v.TurnHeslo = n.Turn->Heslo;
  }
  return v;
}

void ohlasStav(const std::string& portalAdresa, const std::string& stroj, const std::string& klic) {
  const std::optional<sys::Stav> stav = sys::ZjistiStav();
  if (!stav) return;
  if (auto r = portal::OhlasStav(portalAdresa, stroj, klic, *stav, sys::TypZarizeni()); !r) {
    zaklad::loguj("⚠ stav stroje se nepodařilo ohlásit: {}", r.error().text());
  }
}

// ---- the version manager ----

namespace {

constexpr const char* ZkusimZnovu = " — zkusím znovu";

// How a cycle began: the check after start, a request of the portal, a retry from the queue.
enum zpusobVyrizeni { PoStartu = 0, NaZadost = 1, Opakovani = 2 };

// The manager's own state: only its task touches it.
class spravce {
 public:
  spravce(const std::string& slozka, zaklad::Hodiny& hodiny, HakyVerze haky)
      : slozka_(slozka), hodiny_(hodiny), h_(std::move(haky)), postaveno_(verze::Vestavene().Postaveno) {
    predano_ = vymenaPredana();
  }

  void poStartu() {
    if (h_.uklid) h_.uklid();
    if (auto n = nactiNabidku()) {
      rozhodni(PoStartu, *n);
    } else {
      selhalDotaz(n.error(), PoStartu);
    }
  }

  void hlasStav() {
    if (h_.hlasStav) h_.hlasStav();
  }

  // One pass over the events, repeated until none is left.
  void vyrizuj() {
    for (;;) {
      auto z = spravceVerze().vezmi();
      // Cleared as it is read, so the next round ends the loop unless a new event has arrived.
      const bool vyprselo = std::exchange(vyprselo_, false);
      if (!z.nejaka() && !vyprselo) return;
      bool opakujAktualizaci = false, opakujNastaveni = false;
      if ((z.spojeni || vyprselo) && !fronta_.prazdna()) {
        zaklad::loguj("fronta: {}, zkouším nevyřízené znovu", z.spojeni ? "spojení je zpátky" : "vypršela pojistka");
        opakujAktualizaci = fronta_.aktualizace;
        opakujNastaveni = fronta_.nastaveni;
      }
      bool zadost = z.aktualizace;
      bool casovana = zadost;  // a deferred request comes back without its time
      const zaklad::Okamzik kdy = z.kdy;
      if (z.poRelaci) {
        hlasStav();
        // If another session is already running, the deferral stays for the next end of a session.
        if (odlozeno_ && !relaceBezi()) {
          odlozeno_ = false;
          // A deferred retry resumes as a retry and keeps the queue's marks; any other deferral,
          // the check after start included, resumes as a request.
          if (odlozenoJak_ == Opakovani) {
            opakujAktualizaci = true;
          } else {
            zadost = true;
            casovana = false;
          }
        }
      }
      if ((zadost || opakujAktualizaci) && predano_) {
        zaklad::loguj("verze: výměna je už předaná, další žádost o aktualizaci nemá co měnit");
        zadost = opakujAktualizaci = false;
      }
      // Only requests that carry their own time are compared. With a cycle begun at 100 s, a
      // request stamped 108 s is dropped and one stamped 111 s starts a new cycle.
      if (zadost && casovana && zacatek_ && kdy <= *zacatek_ + 10s) {
        zaklad::loguj("verze: táž žádost o aktualizaci dorazila i druhou cestou, vyřizuje se jednou");
        zadost = false;
      }
      bool nabidka = false;
      if (zadost) {
        const bool nastaveni = fronta_.nastaveni;
        const zaklad::Okamzik dokdy = fronta_.kdy;
        // A new request forgets the failure count and the marks of earlier update attempts, but a
        // queued settings load keeps its place and its deadline.
        fronta_ = {};
        fronta_.nastaveni = nastaveni;
        fronta_.kdy = dokdy;
        nabidka = naZadost();
      } else if (opakujAktualizaci || (z.nastaveni && fronta_.aktualizace)) {
        nabidka = opakuj();
      }
      if (nabidka) fronta_.nastaveni = false;  // the offer carried the settings
      if ((z.nastaveni || opakujNastaveni) && !nabidka) prevezmiNastaveni(z.nastaveni);
      // An empty queue drops its count and marks, except while a retry waits for a session to end,
      // since that retry still needs them.
      if (fronta_.prazdna() && !(odlozeno_ && odlozenoJak_ == Opakovani)) fronta_ = {};
    }
  }

  // One step of the loop: waits for an event, the retry timer or the stop; false on the stop.
  bool krok(std::stop_token stop) {
    zaklad::Okamzik pojistka = zaklad::Okamzik::max();
    if (!fronta_.prazdna()) {
      // An overdue deadline gives zero rather than a negative wait. With an empty queue the
      // deadline stays at max, so only an event or the stop ends the wait.
      const auto zbyva = std::max(zaklad::Trvani::zero(), fronta_.kdy - hodiny_.ted());
      pojistka = hodiny_.ted() + zkratPojistku(zbyva);
    }
    auto r = spravceVerze().pockej(pojistka, hodiny_, stop);
    if (!r) return false;
    if (!*r) vyprselo_ = true;
    vyrizuj();
    return true;
  }

 private:
  bool relaceBezi() { return h_.relaceBezi && h_.relaceBezi(); }
  // The portal hears the outcome of what it asked for, and of a retry only if it was already told
  // of the failure; the check after start stays quiet here.
  bool ohlasit(zpusobVyrizeni jak) const { return jak == NaZadost || (jak == Opakovani && fronta_.ohlaseno); }

  // `opakuji`: the failure is a passing one and the manager tries again (the portal is told so).
  void hotovo(const std::string& text, bool opakuji = false) {
    if (auto r = h_.hlasHotovo(opakuji ? text + ZkusimZnovu : text, opakuji); !r)
      zaklad::loguj("⚠ výsledek aktualizace se nepodařilo ohlásit: {}", r.error().text());
  }

  zaklad::Vysledek<portal::Nabidka> nactiNabidku() {
    auto n = h_.dotazNaVerzi();
    if (!n) {
      zaklad::loguj("⚠ verze: {}", n.error().text());
      return n;
    }
    auto nove = std::make_shared<const portal::NastaveniStroje>(nastaveniZNabidky(*n));
    // Read before the store below, so the relay is logged only on the first load or when its
    // address changes.
    const auto dosud = nastaveniStroje();
    nastavNastaveniStroje(nove);
    if (!dosud || dosud->TurnUrl != nove->TurnUrl) {
      if (nove->MaTurn()) {
        zaklad::loguj("nastavení: přeposílací server {}", zaklad::uvozovky(nove->TurnUrl));
      } else {
        zaklad::loguj("nastavení: bez přeposílacího serveru, jen přímé spojení");
      }
    }
    // A failed save is only logged; the new settings are already in force in memory.
    if (auto u = portal::UlozNastaveni(slozka_, *nove); !u)
      zaklad::loguj("⚠ nastavení nejde uložit: {}", u.error().text());
    return n;
  }

  void zaradDoFronty(const zaklad::Chyba& c, bool aktualizace) {
    (aktualizace ? fronta_.aktualizace : fronta_.nastaveni) = true;
    // Updates and settings share one count and one deadline, so a failure of either moves the
    // retry time of both.
    ++fronta_.selhani;
    const auto d = zpozdeniFronty(fronta_.selhani);
    fronta_.kdy = hodiny_.ted() + d;
    zaklad::loguj("fronta: {} se nepovedlo ({}), zkusím znovu po obnovení spojení, nejpozději za {}",
                  aktualizace ? "aktualizace" : "převzetí nastavení", c.text(), zaklad::trvani(d));
  }

  void odloz(zpusobVyrizeni jak) {
    zaklad::loguj("verze: běží relace, aktualizace počká na její konec");
    odlozeno_ = true;
    odlozenoJak_ = jak;
    // A retry can meet several sessions in a row, but its postponement is reported once.
    if (jak == Opakovani && std::exchange(fronta_.poRelaciOhlaseno, true)) return;
    if (auto r = h_.hlasPoRelaci(); !r)
      zaklad::loguj("⚠ odložení aktualizace se nepodařilo ohlásit: {}", r.error().text());
  }

  void selhalDotaz(const zaklad::Chyba& c, zpusobVyrizeni jak) {
    if (jeDocasna(c)) {
      zaradDoFronty(c, true);
      // The mark goes into the queue, so later retries that fail on the query do not repeat the
      // report.
      if (jak == NaZadost && !std::exchange(fronta_.ohlaseno, true)) hotovo(c.text(), true);
      return;
    }
    if (ohlasit(jak)) hotovo(c.text());
  }

  bool naZadost() {
    // Set before the session check, so a second copy of a request that ends up deferred is
    // recognised too.
    zacatek_ = hodiny_.ted();
    if (relaceBezi()) {
      odloz(NaZadost);
      return false;
    }
    if (auto r = h_.hlasZahajuji(); !r)
      zaklad::loguj("⚠ přijetí žádosti o aktualizaci se nepodařilo ohlásit: {}", r.error().text());
    if (h_.uklid) h_.uklid();
    auto n = nactiNabidku();
    if (!n) {
      selhalDotaz(n.error(), NaZadost);
      return false;
    }
    rozhodni(NaZadost, *n);
    // True says only that an offer was loaded, and with it the settings, whatever rozhodni made of
    // it.
    return true;
  }

  bool opakuj() {
    // Cleared first; a new passing failure puts it back through zaradDoFronty.
    fronta_.aktualizace = false;
    // Reached when a settings change triggers the retry, which the hand-over check in vyrizuj does
    // not cover. The false result lets the settings be loaded on their own.
    if (predano_) return false;
    if (relaceBezi()) {
      odloz(Opakovani);
      return false;
    }
    zaklad::loguj("verze: zkouším znovu aktualizaci, která předtím nevyšla");
    if (h_.uklid) h_.uklid();
    auto n = nactiNabidku();
    if (!n) {
      selhalDotaz(n.error(), Opakovani);
      return false;
    }
    // The fresh offer may not say that the update was asked for, so the mark kept from the failed
    // attempt is restored; without it a machine with automatic updates off would refuse its own
    // retry.
    if (fronta_.vyzadano) n->Vyzadano = true;
    rozhodni(Opakovani, *n);
    return true;
  }

  void prevezmiNastaveni(bool vyslovne) {
    if (fronta_.aktualizace) {
      fronta_.nastaveni = true;  // the update's retry brings the settings
      return;
    }
    if (vyslovne) {
      zaklad::loguj("nastavení: portál hlásí změnu, načítám");
      // An announced change starts the count anew, so if this load fails the delay is that of a
      // first failure.
      fronta_.selhani = 0;
    } else {
      zaklad::loguj("nastavení: zkouším znovu načíst, co předtím nevyšlo");
    }
    fronta_.nastaveni = false;
    // A lasting failure is not queued; nactiNabidku has already logged it.
    if (auto n = nactiNabidku(); !n && jeDocasna(n.error())) zaradDoFronty(n.error(), false);
  }

  void rozhodni(zpusobVyrizeni jak, const portal::Nabidka& n) {
    const std::string ja = verze::Popis();
    if (!n.Novejsi(postaveno_)) {
      zaklad::loguj("verze: běžím {}, portál nabízí {} — aktuální", ja, n.Popis());
      zapomenPokus(slozka_);
      // The empty reason goes out however the cycle began, the check after start included. A
      // successful hand-over below sends no result itself.
      hotovo("");
      return;
    }
    zaklad::loguj("verze: portál nabízí {}, tady běží {}", n.Popis(), ja);
    if (!n.SmiSam() && !n.Vyzadano) {
      // Logged once, then again only after some offer has got past this gate.
      if (!std::exchange(odmitnutoOhlaseno_, true)) {
        zaklad::loguj("verze: automatické aktualizace jsou vypnuté, čekám na vyžádání");
      }
      if (ohlasit(jak)) hotovo("automatické aktualizace jsou u stroje vypnuté");
      return;
    }
    odmitnutoOhlaseno_ = false;
    if (!h_.vymen) {
      if (!std::exchange(neumimVymenuOhlaseno_, true)) {
        zaklad::loguj("verze: tahle platforma se sama neaktualizuje, čekám na technika");
      }
      if (ohlasit(jak)) hotovo("tahle platforma se sama neaktualizuje, aktualizaci musí udělat technik");
      return;
    }
    // Asked again here because the check after start has not asked yet, and a session may have
    // begun while the offer was loading.
    if (relaceBezi()) {
      odloz(jak);
      return;
    }
    const pokusOVymenu pred = nactiPokus(slozka_);
    auto dalsi = dalsiPokus(pred, postaveno_, n.Postaveno);
    if (dalsi.odmitnuti) {
      zaklad::loguj("✗ aktualizace: {}", *dalsi.odmitnuti);
      // A refusal nobody asked about is still reported once; the saved mark silences the later
      // ones, even after a restart.
      if (ohlasit(jak) || !pred.Ohlaseno) {
        hotovo(*dalsi.odmitnuti);
        dalsi.zaznam.Ohlaseno = true;
        if (auto u = ulozPokus(slozka_, dalsi.zaznam); !u)
          zaklad::loguj("⚠ záznam o pokusu o výměnu nejde uložit: {}", u.error().text());
      }
      return;
    }
    // Written before the swap, while this process is certain to be running.
    if (auto u = ulozPokus(slozka_, dalsi.zaznam); !u)
      zaklad::loguj("⚠ záznam o pokusu o výměnu nejde uložit: {}", u.error().text());
    bool zahajeno = false;
    auto ohlas = [&] {
      // A requested cycle announced its start in naZadost. Other cycles do so on the first call
      // from the swap and stay silent if it fails earlier.
      if (jak == NaZadost || std::exchange(zahajeno, true)) return;
      if (auto r = h_.hlasZahajuji(); !r)
        zaklad::loguj("⚠ začátek aktualizace se nepodařilo ohlásit: {}", r.error().text());
    };
    auto r = h_.vymen(n, ohlas);
    if (r) {
      // From here vyrizuj drops further update requests, while settings changes are still loaded.
      predano_ = true;
      fronta_ = {};
      return;
    }
    zaklad::loguj("✗ aktualizace: {}", r.error().text());
    // Puts back the record from before this attempt, since nothing was handed over.
    vratPokus(slozka_, pred);
    if (!jeDocasna(r.error())) {
      hotovo(r.error().text());
      return;
    }
    const bool uzOhlaseno = fronta_.ohlaseno;
    zaradDoFronty(r.error(), true);
    fronta_.vyzadano = n.Vyzadano;
    // Quiet only when the portal already knows of the failure and this attempt announced no start.
    // Once a start was announced, its result must follow.
    if (!(uzOhlaseno && !zahajeno)) {
      fronta_.ohlaseno = true;
      hotovo(r.error().text(), true);
    }
  }

  std::string slozka_;
  zaklad::Hodiny& hodiny_;
  HakyVerze h_;
  std::string postaveno_;
  frontaVerze fronta_;
  bool vyprselo_ = false;
  bool predano_ = false;
  bool odlozeno_ = false;
  zpusobVyrizeni odlozenoJak_ = PoStartu;
  std::optional<zaklad::Okamzik> zacatek_;
  bool odmitnutoOhlaseno_ = false, neumimVymenuOhlaseno_ = false;
};

// The portal's calls and this platform's swap for the hooks a caller left empty.
void pripoj(HakyVerze& h, const std::string& portalAdresa, const std::string& stroj, const std::string& klic,
            const std::string& slozka) {
  // The hooks capture by value, so each holds its own copies of the address and keys.
  if (!h.dotazNaVerzi) {
    h.dotazNaVerzi = [=] {
      const verze::Hodnoty v = verze::Vestavene();
      return portal::OhlasVerzi(portalAdresa, stroj, klic, v.Verze, v.Otisk, v.Postaveno);
    };
  }
  if (!h.hlasZahajuji) h.hlasZahajuji = [=] { return portal::ZahajujiAktualizaci(portalAdresa, stroj, klic); };
  if (!h.hlasPoRelaci) h.hlasPoRelaci = [=] { return portal::AktualizujiPoRelaci(portalAdresa, stroj, klic); };
  if (!h.hlasHotovo) {
    h.hlasHotovo = [=](const std::string& duvod, bool opakuji) {
      return portal::PotvrdAktualizaci(portalAdresa, stroj, klic, verze::Popis(), opakuji, duvod);
    };
  }
  if (!h.hlasStav) h.hlasStav = [=] { ohlasStav(portalAdresa, stroj, klic); };
  if (!h.vymen) {
    h.vymen = [=](const portal::Nabidka& n, const std::function<void()>& ohlas) {
      return proved(portalAdresa, slozka, stroj, klic, ohlas, n);
    };
  }
  if (!h.uklid) h.uklid = [=] { (void)uklidHlidace(slozka); };
  if (!h.relaceBezi) h.relaceBezi = [] { return relaceBezi().load(); };
}

}  // namespace

void hlidejVerzi(const zaklad::Signal& konec, const std::string& portalAdresa, const std::string& stroj,
                 const std::string& klic, const std::string& slozka, zaklad::Hodiny& hodiny, HakyVerze haky) {
  // Deadlines count from the clock read before anything is shown to the outside (the loaded settings,
  // a report), so whoever moves the clock after seeing that moves it past a deadline already fixed.
  static thread_local std::mt19937_64 nahoda{std::random_device{}()};
  // The first check falls 45 to 60 s after the start; a draw of 4000 ms gives 56 s.
  const auto prvni = 60s - std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 15000)(nahoda));
  const auto kdy = hodiny.ted() + prvni;
  // Requests are stamped by this clock, so their times can be compared with the manager's
  // zacatek_.
  spravceVerze().nastavHodiny(&hodiny);
  nastavNastaveniStroje(std::make_shared<const portal::NastaveniStroje>(portal::NactiNastaveni(slozka)));
  pripoj(haky, portalAdresa, stroj, klic, slozka);
  spravce s(slozka, hodiny, std::move(haky));
  const auto stop = konec.token();
  // Only the stop gives an empty result; a request before the deadline counts as true and moves on
  // at once.
  if (!spravceVerze().pockej(kdy, hodiny, stop)) return;
  // A waiting update request makes its own query in vyrizuj, so the check after start would only
  // ask twice.
  if (!spravceVerze().chceAktualizaci()) s.poStartu();
  s.hlasStav();
  s.vyrizuj();
  while (s.krok(stop)) {}
}

}  // namespace prikazy
