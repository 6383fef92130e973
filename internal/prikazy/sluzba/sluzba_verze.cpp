#include "prikazy/sluzba/sluzba_verze.hpp"

#include <sys/stat.h>

#include <random>

#include "portal/portal.hpp"
#include "system/system.hpp"
#include "verze/verze.hpp"
#include "zaklad/json.hpp"
#include "zaklad/log.hpp"
#include "zaklad/soubor.hpp"

namespace prikazy {

using namespace std::chrono_literals;

namespace {

std::atomic<std::shared_ptr<const portal::NastaveniStroje>>& sdilene() {
  static std::atomic<std::shared_ptr<const portal::NastaveniStroje>> n;
  return n;
}

}  // namespace

std::shared_ptr<const portal::NastaveniStroje> nastaveniStroje() { return sdilene().load(); }

void nastavNastaveniStroje(std::shared_ptr<const portal::NastaveniStroje> n) { sdilene().store(std::move(n)); }

TurnVysilace TurnProVysilac() {
  auto n = nastaveniStroje();
  if (!n || !n->MaTurn()) return {};
  return {n->TurnUrl, n->TurnUzivatel, n->TurnHeslo};
}

bool obnovTurn(const std::optional<portal::TurnNabidka>& nabidka) {
  if (!nabidka || !nabidka->Plna()) return false;
  auto& s = sdilene();
  auto dosud = s.load();
  for (;;) {
    auto nove = std::make_shared<portal::NastaveniStroje>(dosud ? *dosud : portal::NastaveniStroje{.Automaticky = true});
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

// ---- the version watch ----

void spravaVerze::zadejAktualizaci() {
  std::lock_guard l(zamek_);
  zadosti_.aktualizace = true;
  aktualizaceKdy_ = zaklad::skutecneHodiny().unixNs();
  zmena_.notify_all();
}

void spravaVerze::zadejNastaveni() {
  std::lock_guard l(zamek_);
  zadosti_.nastaveni = true;
  zmena_.notify_all();
}

void spravaVerze::skoncilaRelace() {
  std::lock_guard l(zamek_);
  zadosti_.poRelaci = true;
  zmena_.notify_all();
}

void spravaVerze::obnovenoSpojeni() {
  std::lock_guard l(zamek_);
  zadosti_.spojeni = true;
  zmena_.notify_all();
}

spravaVerze::Zadosti spravaVerze::vezmi() {
  std::lock_guard l(zamek_);
  return std::exchange(zadosti_, {});
}

std::optional<spravaVerze::Zadosti> spravaVerze::pockej(zaklad::Okamzik kdy, zaklad::Hodiny& hodiny,
                                                        std::stop_token stop) {
  // The clock may be a test's, which moves only when told: look at it every 20 ms of real time.
  std::unique_lock l(zamek_);
  for (;;) {
    if (zadosti_.nejaka()) return std::exchange(zadosti_, {});
    if (stop.stop_requested()) return std::nullopt;
    if (hodiny.ted() >= kdy) return Zadosti{};
    zmena_.wait_for(l, stop, 20ms, [&] { return zadosti_.nejaka(); });
  }
}

spravaVerze& spravceVerze() {
  static spravaVerze s;
  return s;
}

portal::NastaveniStroje nastaveniZNabidky(const portal::Nabidka& n, const portal::NastaveniStroje* dosud) {
  portal::NastaveniStroje v;
  v.Automaticky = n.SmiSam();
  v.Viditelna = n.Viditelna.value_or(false);
  v.Soubory = n.SmiSoubory();
  if (n.Turn && n.Turn->Plna()) {
    v.TurnUrl = n.Turn->Url;
    v.TurnUzivatel = n.Turn->Uzivatel;
    v.TurnHeslo = n.Turn->Heslo;
  } else if (dosud) {
    v.TurnUrl = dosud->TurnUrl;
    v.TurnUzivatel = dosud->TurnUzivatel;
    v.TurnHeslo = dosud->TurnHeslo;
  }
  return v;
}

namespace {

bool existuje(const std::string& cesta) {
  struct stat st{};
  return ::stat(cesta.c_str(), &st) == 0;
}

}  // namespace

void ohlasStav(const std::string& portalAdresa, const std::string& stroj, const std::string& klic) {
  const std::optional<sys::Stav> stav = sys::ZjistiStav();
  if (!stav) return;
  if (auto r = portal::OhlasStav(portalAdresa, stroj, klic, *stav, sys::TypZarizeni()); !r) {
    zaklad::loguj("⚠ stav stroje se nepodařilo ohlásit: {}", r.error().text());
  }
}

void hlidejVerzi(const zaklad::Signal& konec, const std::string& portalAdresa, const std::string& stroj,
                 const std::string& klic, const std::string& slozka, zaklad::Hodiny& hodiny, DotazNaVerzi dotaz,
                 HlasStavu hlasStav) {
  if (!hlasStav) hlasStav = ohlasStav;
  if (!dotaz) {
    dotaz = [](const std::string& a, const std::string& s, const std::string& k) {
      const verze::Hodnoty h = verze::Vestavene();
      return portal::OhlasVerzi(a, s, k, h.Verze, h.Otisk, h.Postaveno);
    };
  }
  // Deadlines count from the clock read before anything is shown to the outside (the loaded settings,
  // a report), so whoever moves the clock after seeing that moves it past a deadline already fixed.
  static thread_local std::mt19937_64 nahoda{std::random_device{}()};
  const auto prvni = 45s + std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 15000)(nahoda));
  auto pristi = hodiny.ted() + prvni;
  if (existuje(portal::CestaKNastaveni(slozka))) {
    nastavNastaveniStroje(std::make_shared<portal::NastaveniStroje>(portal::NactiNastaveni(slozka)));
  }
  const auto stop = konec.token();
  bool prvniKontrola = true;
  for (;;) {
    auto zadosti = spravceVerze().pockej(pristi, hodiny, stop);
    if (!zadosti) return;
    const auto zacatek = hodiny.ted();
    if (std::exchange(prvniKontrola, false) || zadosti->poRelaci) hlasStav(portalAdresa, stroj, klic);
    auto nabidka = dotaz(portalAdresa, stroj, klic);
    // Without a new event the next report waits for one; a failed one is tried again a minute after it began.
    pristi = zaklad::Okamzik::max();
    if (!nabidka) {
      zaklad::loguj("⚠ verze: {}", nabidka.error().text());
      pristi = zacatek + 60s;
      continue;
    }
    auto dosud = nastaveniStroje();
    auto nove = std::make_shared<portal::NastaveniStroje>(nastaveniZNabidky(*nabidka, dosud.get()));
    if (auto u = portal::UlozNastaveni(slozka, *nove); !u) zaklad::loguj("⚠ verze: {}", u.error().text());
    nastavNastaveniStroje(std::move(nove));
    if (!nabidka->Verze.empty() && nabidka->Novejsi(verze::Vestavene().Postaveno)) {
      zaklad::loguj("verze: portál nabízí {}, aktualizace programu tahle služba neprovádí", nabidka->Popis());
    }
  }
}

void zivot(const zaklad::Signal& konec, const std::string& slozka, zaklad::Hodiny& hodiny) {
  const auto stop = konec.token();
  const std::string cesta = slozka + "/zije.json";
  do {
    const verze::Hodnoty h = verze::Vestavene();
    const zaklad::Json j = {{"verze", h.Verze},
                            {"otisk", h.Otisk},
                            {"postaveno", h.Postaveno},
                            {"ted", zaklad::rfc3339(zaklad::tedCas(hodiny))}};
    if (auto z = zaklad::zapisAtomicky(cesta, zaklad::jsonText(j)); !z) {
      zaklad::loguj("⚠ stopa o běhu služby nejde zapsat: {}", z.error().text());
    }
  } while (hodiny.spi(20s, stop));
}

zaklad::Vysledek<void> AktualizujZeSouboru(const sprava::PredanySoubor&, const std::string&) {
  return zaklad::selhani("nová verze nejde převzít: výměnu programu tahle služba neprovádí");
}

}  // namespace prikazy
