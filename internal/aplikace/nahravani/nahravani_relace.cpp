// The technician's recording of a tab's session.
#include "aplikace/nahravani/nahravani_relace.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/nahravani/obsluhy.hpp"
#include "aplikace/spolecne/zapisnik.hpp"
#include "nahravani/nahravka.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/otazky.hpp"
#include "portal/klient.hpp"
#include "prenos/zpravy.hpp"
#include "zaklad/log.hpp"
#include "zaklad/ulohy.hpp"

namespace aplikace {

namespace {

using namespace std::chrono_literals;
using Nahravka = std::shared_ptr<nahravani::Nahravka>;
using Posli = std::function<zaklad::Vysledek<void>(zaklad::Pohled)>;
using RelacePtr = NahravanaPtr;

constexpr std::string_view TextKolegy =
    "Nahrává kolega\nU téhle návštěvy natáčí obraz jiný technik, jeden záznam za celou návštěvu. Vy nenahráváte a nic "
    "se z vašeho počítače neodesílá.";
constexpr auto KrokHodin = 1s;
constexpr auto KrokKanalu = 100ms;
constexpr int KontrolKanalu = 50;
constexpr auto KrokPrihlaseni = 5s;

const NapojeniNahravani& napojeni(const Aplikace& a) { return a.nahravani->napojeni; }

void hlaska(Aplikace& a, const RelacePtr& r, const std::string& text) {
  if (const auto& h = napojeni(a).hlaska) h(r, text);
}

bool relaceJeVidet(Aplikace& a, const RelacePtr& r) {
  const auto& v = napojeni(a).jeVidet;
  return v && v(r);
}

std::shared_ptr<const portal::Klient> klientTechnika(const Aplikace& a) {
  const auto& k = napojeni(a).klient;
  return k ? k() : nullptr;
}

std::string ucetKlienta(const Aplikace& a, const std::shared_ptr<const portal::Klient>& k) {
  const auto& u = napojeni(a).ucet;
  return u && k ? u(k) : std::string();
}

// A short task of the sessions.
template <class F>
void spustURelaci(Aplikace& a, F f) {
  if (auto* u = napojeni(a).ulohy) u->spust(std::move(f));
}

void posli(const Posli& p, const zaklad::Bajty& zprava) {
  if (!p) return;
  if (auto r = p(zprava); !r) zaklad::loguj("⚠ nahrávání: zpráva stroji neodešla: {}", r.error());
}

void posliStop(const Posli& p) { posli(p, prenos::ZabalNahravani(false)); }

// A stopped recording goes on uploading; finished ones are let go here, never the one being handed
// over (its own failure task may be the caller) and never under the lock (their end waits for
// their tasks).
void odloz(Aplikace& a, Nahravka n) {
  std::vector<Nahravka> hotove;
  {
    std::lock_guard z(a.nahravani->odesilane.zamek);
    auto& v = a.nahravani->odesilane.zaznamy;
    for (auto it = v.begin(); it != v.end();) {
      if ((*it)->Skoncila()) {
        hotove.push_back(std::move(*it));
        it = v.erase(it);
      } else {
        ++it;
      }
    }
    if (n) v.push_back(std::move(n));
  }
}

void zastavAOdloz(Aplikace& a, Nahravka n) {
  if (!n) return;
  n->Zastav();
  odloz(a, std::move(n));
}

// Stores and shows a state when `plati` holds for the session's record, checked under the same
// lock, so a late time-out, tick or answer never overwrites a newer state. The post is made under
// the lock too, so the window gets the states in their order.
template <class P>
bool ukazKdyz(Aplikace& a, const RelacePtr& r, int stav, const std::string& text, P plati) {
  const bool vidim = relaceJeVidet(a, r);
  std::lock_guard z(r->nahr.zamek);
  if (!plati(r->nahr)) return false;
  r->nahr.stav = stav;
  r->nahr.text = text;
  // A recording needs the frames also while its tab is hidden.
  r->nahrava = stav == 2;
  if (vidim) okno::Nahravani(stav, text);
  return true;
}

// Takes the session's recording out when it is still `kdo` (any when null) and shows `stav`; the
// recording and the sender.
std::pair<Nahravka, Posli> vyjmi(Aplikace& a, const RelacePtr& r, const nahravani::Nahravka* kdo, int stav,
                                 const std::string& text) {
  Nahravka n;
  Posli p;
  ukazKdyz(a, r, stav, text, [&](NahravaniRelace& s) {
    if (!s.nahravka || (kdo && s.nahravka.get() != kdo)) return false;
    ++s.zadost;
    n = std::exchange(s.nahravka, nullptr);
    p = s.posli;
    return true;
  });
  return {std::move(n), std::move(p)};
}

void zrusZadost(Aplikace& a, const RelacePtr& r, std::uint64_t g, const std::string& text) {
  if (!ukazKdyz(a, r, 0, "", [g](NahravaniRelace& s) { return s.zadost == g && s.stav == 1; })) return;
  zaklad::loguj("nahrávání: {}", text);
  hlaska(a, r, text);
}

// Cancels request `g` with `text` after `d`, unless something newer came first.
void lhuta(Aplikace& a, const RelacePtr& r, std::uint64_t g, zaklad::Trvani d, std::string text) {
  const std::weak_ptr<NahravanaRelace> slaba = r;
  spustURelaci(a, [&a, slaba, g, d, text = std::move(text)](std::stop_token stop) {
    if (!a.hodiny->spi(d, stop)) return;
    if (const auto r = slaba.lock()) zrusZadost(a, r, g, text);
  });
}

void tikejNahravani(Aplikace& a, const RelacePtr& r, const nahravani::Nahravka* kdo) {
  const std::weak_ptr<NahravanaRelace> slaba = r;
  spustURelaci(a, [&a, slaba, kdo](std::stop_token stop) {
    while (a.hodiny->spi(KrokHodin, stop)) {
      const auto r = slaba.lock();
      if (!r) return;
      Nahravka n;
      {
        std::lock_guard z(r->nahr.zamek);
        if (r->nahr.nahravka.get() != kdo) return;
        n = r->nahr.nahravka;
      }
      std::string text = "Nahrává se " + popisTrvani(n->Trvani());
      if (const auto problem = n->Problem(); !problem.empty()) text += "\n" + problem;
      n.reset();
      // The recording may have stopped while the text was made.
      if (!ukazKdyz(a, r, 2, text, [kdo](NahravaniRelace& s) { return s.nahravka.get() == kdo; })) return;
    }
  });
}

void nahravaniSelhalo(Aplikace& a, const RelacePtr& r, const nahravani::Nahravka* kdo, const std::string& text) {
  auto [n, p] = vyjmi(a, r, kdo, 0, "");
  if (!n) return;
  odloz(a, std::move(n));
  posliStop(p);
  hlaska(a, r, "Nahrávání se zastavilo: " + text);
}

void nahravaKolega(Aplikace& a, const RelacePtr& r, const nahravani::Nahravka* kdo, const std::string& text) {
  auto [n, p] = vyjmi(a, r, kdo, 3, std::string(TextKolegy));
  if (!n) return;
  odloz(a, std::move(n));
  posliStop(p);
  zaklad::loguj("nahrávání: u stroje {} nenahráváme, {}", r->stroj, text);
}

// Answer 1 or 2: the recording starts, or the machine is told to stop with the reason shown.
void zacniNahravat(Aplikace& a, const RelacePtr& r, int odpoved) {
  const std::string souhlas = odpoved == prenos::NahravaniPredemPovoleno ? "pravo" : "zakaznik";
  const auto klient = klientTechnika(a);
  // Whose the recording is: an upload it leaves unfinished is resumed only by its own.
  const std::string ucet = ucetKlienta(a, klient), profil = cestaProfilu(a.profil);
  // The recording is made (folder, lock file, its tasks) outside the session's lock, which the
  // frame callbacks take, and only put in when the session still waits for it.
  std::int64_t relace = 0;
  bool ceka;
  {
    std::lock_guard z(r->nahr.zamek);
    ceka = r->nahr.stav == 1;
    relace = r->nahr.relace;
  }
  if (!ceka) return;
  std::string chyba;
  Nahravka sdilena;
  if (!klient || relace == 0) {
    chyba = "Nahrávat nejde: relace není zapsaná na portálu.";
  } else if (auto slozka = slozkaZaznamu(a); !slozka) {
    chyba = "Nahrávání nejde spustit: " + slozka.error().text();
  } else if (auto n = nahravani::Nahravka::Zacni(
                 nahravani::PortalKlienta(*klient),
                 {.slozka = *slozka, .relace = relace, .souhlas = souhlas, .ucet = ucet, .profil = profil}, *a.hodiny);
             !n) {
    chyba = "Nahrávání nejde spustit: " + n.error().text();
  } else {
    sdilena = std::move(*n);
  }
  const nahravani::Nahravka* nova = sdilena.get();
  if (sdilena) {
    const std::weak_ptr<NahravanaRelace> slaba = r;
    sdilena->NastavPriSelhani([&a, slaba, nova](std::string text) {
      if (const auto r = slaba.lock()) nahravaniSelhalo(a, r, nova, text);
    });
    sdilena->NastavPriKolegovi([&a, slaba, nova](std::string text) {
      if (const auto r = slaba.lock()) nahravaKolega(a, r, nova, text);
    });
    sdilena->NastavPriOdlozeni([](const std::string& t) { okno::Upozorni(t); });
  }
  Posli p;
  const bool prijato = ukazKdyz(a, r, 2, "Nahrává se " + popisTrvani({}), [&](NahravaniRelace& s) {
    if (s.stav != 1 || s.relace != relace) return false;
    p = s.posli;
    if (!sdilena) return false;
    s.nahravka = std::move(sdilena);
    return true;
  });
  // The session moved on meanwhile: the recording that nothing was written to goes.
  if (sdilena) sdilena->Zastav();
  if (!chyba.empty()) {
    posliStop(p);
    zaklad::loguj("nahrávání: {}", chyba);
    if (!ukazKdyz(a, r, 0, "", [](NahravaniRelace& s) {
          if (s.stav != 1) return false;
          ++s.zadost;
          return true;
        })) {
      return;
    }
    hlaska(a, r, chyba);
    return;
  }
  if (!prijato) return;
  // The recording begins with a key frame.
  posli(p, prenos::ZabalZadostOKlicovy(0));
  zaklad::loguj("nahrávání: u stroje {} začíná (souhlas: {})", r->stroj, souhlas);
  tikejNahravani(a, r, nova);
}

std::string textOdmitnuti(const NahravanaRelace& r, int odpoved) {
  switch (odpoved) {
    case prenos::NahravaniOdmitnuto: return "Zákazník nahrávání nepovolil.";
    case prenos::NahravaniNelzeUkazat:
      return r.sledovani ? "Ve sledování jde nahrávat jen tam, kde to zákazník povolil předem v právech."
                         : "Tenhle stroj zákazníkovi neumí ukázat, že se nahrává, a proto nahrávat nejde.";
    case prenos::NahravaniBezOdpovedi: return "Zákazník na žádost o nahrávání neodpověděl.";
    case prenos::NahravaniNikdoPrihlasen: return "Na stroji není nikdo přihlášený, kdo by nahrávání povolil.";
    default: return {};
  }
}

}  // namespace

OdesilaneZaznamy::~OdesilaneZaznamy() = default;

std::string popisTrvani(zaklad::Trvani d) {
  const auto s = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(d).count());
  if (s < 3600) return fmt::format("{}:{:02}", s / 60, s % 60);
  return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
}

zaklad::Vysledek<std::string> slozkaZaznamu(const Aplikace& a) {
  // Never the shared temporary folder: another user could place or read the files there.
  auto s = nahravani::VychoziSlozka();
  if (!s) return zaklad::selhani(zaklad::obalf(s.error(), "složka na záznamy není: {}", s.error().text()));
  // Each profile its own: another profile's start never takes up what this one left unsent.
  if (!a.profil.empty()) return *s + "/" + jmenoProfilu(a.profil);
  return s;
}

void pripravNahravani(const std::shared_ptr<Aplikace>& aplikace) {
  std::weak_ptr<Aplikace> slaba = aplikace;
  okno::PriNahravani([slaba] {
    if (auto a = slaba.lock()) prepniNahravani(*a);
  });
  okno::PriAutomatickemNahravani([slaba](int stroj, bool zapnout) {
    if (auto a = slaba.lock()) nastavAutomatickeNahravani(*a, stroj, zapnout);
  });
  aplikace->ulohy.spust([&a = *aplikace](std::stop_token stop) {
    // Earlier versions kept them in the cache folder, which cleaners empty: moved before any sign-in.
    nahravani::PresunDoVychoziSlozky();
    doposliNedokonceneZaznamy(a, stop);
  });
}

void doposliNedokonceneZaznamy(Aplikace& a, std::stop_token stop) {
  std::shared_ptr<const portal::Klient> k;
  // The application's end stops the wait too (its record is never destroyed).
  while (!(k = klientTechnika(a))) {
    if (a.konec.stop_requested() || !a.hodiny->spi(KrokPrihlaseni, stop)) return;
  }
  const auto slozka = slozkaZaznamu(a);
  if (!slozka) {
    zaklad::loguj("⚠ nahrávání: nedokončené záznamy se nedopošlou: {}", slozka.error().text());
    return;
  }
  auto obnovene = nahravani::ObnovNedokoncene(*slozka, nahravani::PortalKlienta(*k),
                                              {.ucet = ucetKlienta(a, k), .profil = cestaProfilu(a.profil)}, *a.hodiny,
                                              [](const std::string& t) { okno::Upozorni(t); });
  if (!obnovene.empty()) zaklad::loguj("nahrávání: dopošle se {} nedokončených záznamů", obnovene.size());
  for (auto& n : obnovene) odloz(a, Nahravka(std::move(n)));
}

void dokonciNahravky(Aplikace& a, zaklad::Trvani navic) {
  // A session still running (it did not end in time) gives its recording up.
  if (const auto& relace = napojeni(a).relace) {
    for (const auto& r : relace()) nahravaniKonec(a, r);
  }

  std::vector<Nahravka> vsechny;
  {
    std::lock_guard z(a.nahravani->odesilane.zamek);
    vsechny.swap(a.nahravani->odesilane.zaznamy);
  }
  for (const auto& n : vsechny) n->Zastav();
  // The writers wait for the disk, not for a clock of the application.
  auto& hodiny = zaklad::skutecneHodiny();
  const auto dopsane = [&](std::vector<Nahravka>& v, zaklad::Okamzik termin) {
    std::vector<Nahravka> nedopsane;
    for (auto& n : v) {
      if (!n->Dopsano(std::max(termin - hodiny.ted(), zaklad::Trvani::zero()))) nedopsane.push_back(std::move(n));
    }
    return nedopsane;
  };
  auto pomale = dopsane(vsechny, hodiny.ted() + LhutaDopsani);
  // Their uploads would only send a piece the writer has not finished: they stop now, and the
  // writers get longer.
  for (const auto& n : pomale) {
    n->ZastavOdesilani();
    zaklad::loguj("⚠ nahrávání: záznam relace {} se do {} nedopsal, na disk čekám ještě nejvýš {}", n->Relace(),
                  zaklad::trvani(LhutaDopsani), zaklad::trvani(navic));
  }
  // Still not done: writing stops after the write under way; what is on disk, with its state, is
  // sent by the next start.
  for (const auto& n : dopsane(pomale, hodiny.ted() + navic)) {
    zaklad::loguj("✗ nahrávání: záznam relace {} se nedopsal ani za {}, zbytek se nezapíše, dopošle se, co je na disku",
                  n->Relace(), zaklad::trvani(LhutaDopsani + navic));
    n->ZrusZapis();
  }
  // Every one goes here: its tasks stop and are joined, its lock let go for the next start.
  pomale.clear();
  vsechny.clear();
}

void nahravaniZacni(Aplikace& a, const RelacePtr& r, std::int64_t relace) {
  ukazKdyz(a, r, 0, "", [relace](NahravaniRelace& s) {
    s.posli = nullptr;
    s.relace = relace;
    s.nahravka = nullptr;
    ++s.zadost;
    s.automatickyZkuseno = false;
    return true;
  });
}

void nahravaniKonec(Aplikace& a, const RelacePtr& r) {
  Nahravka n;
  ukazKdyz(a, r, 0, "", [&n](NahravaniRelace& s) {
    n = std::exchange(s.nahravka, nullptr);
    s.posli = nullptr;
    ++s.zadost;
    return true;
  });
  if (n) {
    zastavAOdloz(a, std::move(n));
    zaklad::loguj("nahrávání: relace se strojem {} skončila, záznam se dopošle na portál", r->stroj);
  }
}

void nahravaniOvladani(Aplikace& /*a*/, const RelacePtr& r, Posli p) {
  std::lock_guard z(r->nahr.zamek);
  r->nahr.posli = std::move(p);
}

void nahravaniSnimek(NahravanaRelace& r, zaklad::Pohled snimek, bool klicovy) {
  Nahravka n;
  {
    std::lock_guard z(r.nahr.zamek);
    n = r.nahr.nahravka;
  }
  if (n) n->Snimek(snimek, klicovy);
}

void nahravaniZvuk(NahravanaRelace& r, std::uint32_t poradi, zaklad::Pohled davka) {
  Nahravka n;
  {
    std::lock_guard z(r.nahr.zamek);
    n = r.nahr.nahravka;
  }
  if (n) n->Zvuk(poradi, davka);
}

void odpovedNahravani(Aplikace& a, const RelacePtr& r, int odpoved) {
  if (odpoved == prenos::NahravaniOdmitnuto) {
    auto [n, p] = vyjmi(a, r, nullptr, 0, "");
    if (n) {
      zastavAOdloz(a, std::move(n));
      zaklad::loguj("nahrávání: u stroje {} zastaveno, zákazník odebral právo", r->stroj);
      hlaska(a, r, "Zákazník odebral právo nahrávat, záznam se zastavil.");
      return;
    }
  }
  if (odpoved == prenos::NahravaniPredemPovoleno || odpoved == prenos::NahravaniOdsouhlaseno) {
    zacniNahravat(a, r, odpoved);
    return;
  }
  if (odpoved == prenos::NahravaniSePta) {
    std::uint64_t g = 0;
    // A new generation disarms the first answer's time-out.
    if (ukazKdyz(a, r, 1, "Čeká na souhlas", [&g](NahravaniRelace& s) {
          if (s.stav != 1) return false;
          g = ++s.zadost;
          return true;
        })) {
      lhuta(a, r, g, LhutaZakaznika, "Zákazník na žádost o nahrávání neodpověděl.");
    }
    return;
  }
  const std::string text = textOdmitnuti(*r, odpoved);
  if (text.empty()) return;  // an answer this version does not know
  if (!ukazKdyz(a, r, 0, "", [](NahravaniRelace& s) {
        if (s.stav != 1) return false;
        ++s.zadost;
        return true;
      })) {
    return;
  }
  zaklad::loguj("nahrávání: {}", text);
  hlaska(a, r, text);
}

void automatickyNahravat(Aplikace& a, const RelacePtr& r, std::stop_token stop) {
  {
    std::lock_guard z(r->nahr.zamek);
    if (std::exchange(r->nahr.automatickyZkuseno, true)) return;
  }
  if (r->stroj == 0) return;
  const auto& automaticky = napojeni(a).automaticky;
  if (!automaticky || !automaticky(r->stroj)) return;
  for (int i = 0; i < KontrolKanalu; ++i) {
    {
      std::lock_guard z(r->nahr.zamek);
      if (r->nahr.posli) break;
    }
    if (!a.hodiny->spi(KrokKanalu, stop)) return;
  }
  zaklad::loguj("nahrávání: stroj {} má automatické nahrávání, žádám o souhlas", r->stroj);
  prepniNahravaniRelace(a, r);
}

void prepniNahravaniRelace(Aplikace& a, const RelacePtr& r) {
  int stav;
  Posli p;
  {
    std::lock_guard z(r->nahr.zamek);
    stav = r->nahr.stav;
    p = r->nahr.posli;
  }
  if (stav == 1) return;
  if (stav == 2) {
    auto [n, posl] = vyjmi(a, r, nullptr, 0, "");
    if (!n) return;
    zastavAOdloz(a, std::move(n));
    posliStop(posl);
    zaklad::loguj("nahrávání: technik nahrávání u stroje {} zastavil", r->stroj);
    return;
  }
  if (!p) {
    hlaska(a, r, "Nahrávat jde až po navázání relace.");
    return;
  }
  std::uint64_t g = 0;
  if (!ukazKdyz(a, r, 1, "Ptám se stroje…", [&g](NahravaniRelace& s) {
        if (s.stav == 1 || s.stav == 2) return false;  // another toggle came first
        g = ++s.zadost;
        return true;
      })) {
    return;
  }
  if (!p(prenos::ZabalNahravani(true))) {
    zrusZadost(a, r, g, "Žádost o nahrávání se nepodařilo odeslat.");
    return;
  }
  lhuta(a, r, g, LhutaStroje, "Stroj na nahrávání neodpověděl — nejspíš potřebuje novější verzi Vorlanexu.");
}

void ukazNahravaniVListe(Aplikace& /*a*/, const RelacePtr& r) {
  int stav;
  std::string text;
  {
    std::lock_guard z(r->nahr.zamek);
    stav = r->nahr.stav;
    text = r->nahr.text;
  }
  okno::Nahravani(stav, text);
}

void prepniNahravani(Aplikace& a) {
  const auto& videt = napojeni(a).videt;
  if (const auto r = videt ? videt() : nullptr) prepniNahravaniRelace(a, r);
}

void nastavAutomatickeNahravani(Aplikace& a, int stroj, bool zapnout) {
  const auto& n = napojeni(a);
  const auto k = klientTechnika(a);
  if (!k || !n.oznacAutomaticky || !n.oznacAutomaticky(stroj, zapnout)) return;
  if (auto r = k->NastavAutomatickeNahravani(stroj, zapnout); !r) {
    okno::StavSelhani("automatické nahrávání se nepodařilo uložit: " + r.error().text());
  }
  if (n.obnovStroje) n.obnovStroje();
}

}  // namespace aplikace
