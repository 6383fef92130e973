/*
 * Service side of the commands: one entry point takes the caller, the command name and the raw
 * JSON, and passes them to a handler under a lock. Handlers read the stored identity from the
 * folder, talk to the portal where needed, save the outcome and then run the owner's hooks. Each
 * answers with an error, a success without data, or a success carrying JSON.
 */
#include <unistd.h>

#include <cerrno>

#include "sprava/sprava.hpp"
#include "sprava/zadosti.hpp"

namespace sprava {

using zaklad::Json;

const zaklad::Chyba ChybaBezVymeny = zaklad::Chyba::pevna("výměna sestavení není na téhle platformě hotová");

void dekoduj(zaklad::JsonCtenar& r, Stav& z) {
  r.pole("pridan", z.Pridan)
      .pole("uid", z.Uid)
      .pole("nazev", z.Nazev)
      .pole("verze", z.Verze)
      .pole("sestaveni", z.Sestaveni);
}

// Empty fields are left out, so an unpaired machine without version data is sent as just
// {"pridan": false}.
void to_json(Json& j, const Stav& z) {
  j = Json{{"pridan", z.Pridan}};
  if (!z.Uid.empty()) j["uid"] = z.Uid;
  if (!z.Nazev.empty()) j["nazev"] = z.Nazev;
  if (!z.Verze.empty()) j["verze"] = z.Verze;
  if (z.Sestaveni) j["sestaveni"] = *z.Sestaveni;
}

// A status without the structured build values falls back to parsing the version text.
verze::Hodnoty SestaveniSluzby(const Stav& s) { return s.Sestaveni ? *s.Sestaveni : verze::ZPopisu(s.Verze); }

namespace {

using Odpoved = zaklad::Vysledek<std::optional<Json>>;

template <class T>
Odpoved s(const T& hodnota) {
  return std::optional<Json>(Json(hodnota));
}

// Success with no data: the outer result holds a value, the inner optional is empty.
Odpoved bez() { return std::optional<Json>(); }

// Call only with a failed result, since the error is taken without a check. It carries the error
// over to the common answer type.
template <class T>
Odpoved jenChyba(const zaklad::Vysledek<T>& r) {
  return zaklad::selhani(r.error());
}

void spust(const std::function<void()>& hak) {
  if (hak) hak();
}

// The decoding error is dropped; callers answer with a message of their own.
template <class T>
bool precti(const std::string& data, T& cil) {
  return zaklad::dekodujJson(data, cil).has_value();
}

Odpoved stav(const Obsluha& o) {
  const auto t = portal::NactiTotoznost(o.Slozka);
  return s(Stav{t.Uplna(), t.Uid, t.Nazev, o.Verze, o.Sestaveni});
}

Odpoved vypni(const Obsluha& o) {
  if (auto r = portal::ZapomenTotoznost(o.Slozka); !r) {
    return zaklad::selhani(zaklad::obalf(r.error(), "totožnost stroje se nepodařilo smazat: {}", r.error().text()));
  }
  // Runs only once the identity is gone from disk; if deleting fails, the hook is not called.
  spust(o.PriVypnuti);
  return bez();
}

Odpoved sparuj(const Obsluha& o, const std::string& data) {
  zadostSparuj z;
  if (!precti(data, z) || portal::UklidKodPozvanky(z.Kod).empty()) return zaklad::selhani("chybí kód pozvánky");
  // Checked before the portal is asked, so a paired machine neither uses the invitation nor
  // overwrites its identity.
  if (portal::NactiTotoznost(o.Slozka).Uplna()) return zaklad::selhani("tenhle počítač už trvalý přístup má");
  auto t = o.pridejStroj ? o.pridejStroj(o.Portal, z.Kod) : portal::PridejStroj(o.Portal, z.Kod);
  // An identity without uid or key would leave the machine unpaired while we said it is paired.
  if (t && !t->Uplna()) t = zaklad::selhani("portál nevrátil úplnou totožnost stroje");
  if (!t) return zaklad::selhani(zaklad::obalf(t.error(), "nepodařilo se přidat počítač: {}", t.error().text()));
  // The portal has already added the machine here and that is not undone, which is why the message
  // names both facts. The pairing hook runs only after the identity is saved.
  if (auto r = portal::UlozTotoznost(o.Slozka, t->Uid, t->Nazev, t->Klic); !r) {
    return zaklad::selhani(
        zaklad::obalf(r.error(), "počítač je přidaný, ale totožnost se neuložila: {}", r.error().text()));
  }
  if (o.PriSparovani) o.PriSparovani(*t);
  return s(Stav{true, t->Uid, t->Nazev, o.Verze, o.Sestaveni});
}

Odpoved aktualizuj(const Obsluha& o, const roura::Volajici& kdo, const std::string& data) {
  zadostAktualizace z;
  if (!precti(data, z) || z.Soubor.empty()) return zaklad::selhani("chybí soubor s novou verzí");
  // The service reads as root; the file is opened with the caller's rights, or anyone allowed on the
  // socket could have the service copy (and log the name of) a file they may not read.
  auto soubor = otevriJakoVolajici(kdo, z.Soubor, o.stropSouboru);
  if (!soubor) {
    return zaklad::selhani(zaklad::obalf(soubor.error(), "nová verze nejde převzít: {}", soubor.error().text()));
  }
  // The build's signature lies beside it; without one the build is refused when it is checked.
  if (auto podpis = otevriJakoVolajici(kdo, z.Soubor + ".podpis", 64u << 10)) {
    std::string& p = soubor->Podpis;
    // Sized by the length found at opening, then cut to what was really read, so a file that
    // shrank or a read error leaves no zero padding. A signal only repeats the read, and `hotovo`
    // carries short reads forward.
    p.resize(podpis->Velikost);
    std::size_t hotovo = 0;
    while (hotovo < p.size()) {
      const ssize_t n = ::pread(podpis->fd(), p.data() + hotovo, p.size() - hotovo, static_cast<off_t>(hotovo));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      hotovo += static_cast<std::size_t>(n);
    }
    p.resize(hotovo);
  }
  if (!o.Aktualizuj) return zaklad::selhani(ChybaBezVymeny);
  if (auto r = o.Aktualizuj(*soubor); !r) return zaklad::selhani(r.error());
  return bez();
}

Odpoved ulozVolbu(const Obsluha& o, const std::string& data) {
  portal::Volba v;
  if (!precti(data, v)) return zaklad::selhani("nesrozumitelná volba práv");
  auto r = portal::UlozVolbu(o.Slozka, v);
  // The hook runs before the result is looked at, so it is called after a failed save too.
  spust(o.PoZmenePrav);
  if (!r) return zaklad::selhani(r.error());
  return bez();
}

// The commands that speak to the portal for a paired machine.
Odpoved uPortalu(const Obsluha& o, const std::string& druh, const std::string& data) {
  // The identity is loaded anew for every request, so a pairing or removal handled just before
  // takes effect at once.
  const auto t = portal::NactiTotoznost(o.Slozka);
  if (!t.Uplna()) return zaklad::selhani("tenhle počítač trvalý přístup nemá");
  if (druh == "pristup-nacti") {
    auto r = portal::NactiPristup(o.Portal, t.Uid, t.Klic);
    if (!r) return jenChyba(r);
    return s(portal::Pristup{*r});
  }
  if (druh == "pristup-uloz") {
    zadostPrava z;
    if (!precti(data, z)) return zaklad::selhani("nesrozumitelná práva");
    auto r = portal::UlozPristup(o.Portal, t.Uid, t.Klic, z.Prava);
    spust(o.PoZmenePrav);
    if (!r) return jenChyba(r);
    return s(portal::Pristup{*r});
  }
  if (druh == "kdo-ma-pristup") {
    auto r = portal::NactiKdoMaPristup(o.Portal, t.Uid, t.Klic);
    if (!r) return jenChyba(r);
    return s(*r);
  }
  // Only "nastav-technika" can get here, because the dispatcher passes in four commands and the
  // other three have returned. A technician number of 0, which is also refused, counts as missing.
  zadostTechnik z;
  if (!precti(data, z) || z.Technik == 0) return zaklad::selhani("nesrozumitelná změna technika");
  auto r = portal::NastavTechnika(o.Portal, t.Uid, t.Klic, z.Technik, z.Akce, z.Prava);
  spust(o.PoZmenePrav);
  if (!r) return jenChyba(r);
  return s(*r);
}

}  // namespace

zaklad::Vysledek<std::optional<Json>> Obsluha::Vyrid(const roura::Volajici& kdo, const std::string& druh,
                                                     const std::string& data) {
  // Held for the whole request, including portal calls and hooks, so a check such as "not yet
  // paired" still holds when the identity is saved. The price is that a slow portal delays even a
  // status query.
  std::lock_guard l(zamek);
  if (druh == "stav") return stav(*this);
  if (druh == "vypni") return vypni(*this);
  if (druh == "sparuj") return sparuj(*this, data);
  if (druh == "aktualizuj") return aktualizuj(*this, kdo, data);
  if (druh == "volba-uloz") return ulozVolbu(*this, data);
  if (druh == "volba-nacti") return s(portal::NactiVolbu(Slozka));
  if (druh == "pristup-nacti" || druh == "pristup-uloz" || druh == "kdo-ma-pristup" || druh == "nastav-technika") {
    return uPortalu(*this, druh, data);
  }
  return zaklad::selhani("neznámý druh požadavku");
}

}  // namespace sprava
