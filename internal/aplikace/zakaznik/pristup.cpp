// Who has access and requests for more rights.
#include "aplikace/zakaznik/pristup.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/sluzba.hpp"
#include "aplikace/zakaznik/obsluhy.hpp"
#include "aplikace/zakaznik/trvaly.hpp"
#include "aplikace/zakaznik/zakaznik.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/popisy.hpp"
#include "portal/volani.hpp"
#include "sprava/sprava.hpp"
#include "zaklad/json.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace aplikace {

namespace {

// Settles which rights the technician gets on this machine and drives the screen that lists who
// has access. porovnejSeZadosti weighs the saved choice against the request: it either stores a
// result at once or passes the extra keys to ukazZadostNavic, whose question odpovedNaZadostNavic
// later settles. Separately, otevriKdoMaPristup fetches the list and ukazKdo keeps a copy in
// ukazany() before drawing it, so that zmenTechnika can turn row and column numbers back into a
// technician and a right. The request and the keys on show live in a.zakaznik under
// zamekZakaznika.
constexpr const char* NeniPridan = "Tenhle počítač trvalý přístup zapnutý nemá.";

// What the access screen showed last, so that a click finds its technician.
struct UkazanyPristup {
  // Guards both fields below, so that a reader gets a summary and a list from the same showing.
  std::mutex m;
  std::string souhrn;
  portal::KdoMaPristup kdo;
};
UkazanyPristup& ukazany() {
  static UkazanyPristup u;
  return u;
}

// The saved choice against the technician's request, stored as the machine's rights.
portal::Volba zadostTechnika(Aplikace& a) {
  // The returned copy is made before the lock is released, so callers may keep using it without
  // holding the lock.
  std::lock_guard z(a.zakaznik->zamekZakaznika);
  return a.zakaznik->zadostTechnika;
}

// The saved choice's rights; none when it cannot be read.
portal::Prava ulozenaPrava() {
  auto v = nactiVolbu();
  return v ? v->Prava : portal::Prava{};
}

// Stores what both the choice and the current request grant. A key granted by one side alone is
// stored as false: choice {smi_soubory}, request {smi_soubory, smi_restart} gives
// smi_restart:false, smi_soubory:true.
void ulozPrunik(Aplikace& a, const portal::Prava& volba) {
  zapisPristup(a, true, portal::Volba{.Vyplnena = true, .Prava = volba}.Prunik(zadostTechnika(a)));
}

}  // namespace

std::string malymi(std::string_view s) {
  // ASCII and the Latin-1 and Latin Extended-A capitals (every Czech letter) in lower case.
  std::string v;
  v.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The three lead bytes cover U+00C0 to U+017F. Other bytes, and a lead byte that ends the
    // string, are copied as they are.
    if (c >= 'A' && c <= 'Z') {
      v += static_cast<char>(c + 32);
    } else if ((c == 0xC3 || c == 0xC4 || c == 0xC5) && i + 1 < s.size()) {
      char32_t z = (static_cast<char32_t>(c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
      // U+00D7 lies among the capitals but is the multiplication sign, so it must not be shifted.
      if ((z >= 0xC0 && z <= 0xDE && z != 0xD7)) {
        z += 0x20;
      } else if ((z >= 0x100 && z <= 0x137) || (z >= 0x14A && z <= 0x177)) {
        // In these ranges a capital is even and its small letter is the next odd number, so
        // setting the low bit leaves small letters alone. "Č" is C4 8C, that is 0x10C; it becomes
        // 0x10D, written C4 8D.
        z |= 1;
      } else if (((z >= 0x139 && z <= 0x148) || (z >= 0x179 && z <= 0x17E)) && (z & 1)) {
        // Here the parity is the other way round: capitals are odd, as in "Ž" 0x17D to 0x17E, and
        // the test for an odd value keeps small letters from moving on to the next capital.
        ++z;
      }
      v += static_cast<char>(0xC0 | (z >> 6));
      v += static_cast<char>(0x80 | (z & 0x3F));
      ++i;
    } else {
      v += static_cast<char>(c);
    }
  }
  return v;
}

std::string vypisPrav(const portal::Prava& prava) {
  std::vector<std::string> v;
  for (const auto& [k, b] : prava) v.push_back(fmt::format("{}:{}", zaklad::bezRidicich(k), zaklad::pravda(b)));
  return fmt::format("map[{}]", fmt::join(v, " "));
}

std::string vypisKlicu(const std::vector<std::string>& klice) {
  std::vector<std::string> v;
  for (const auto& k : klice) v.push_back(zaklad::bezRidicich(k));
  return fmt::format("[{}]", fmt::join(v, " "));
}

void porovnejSeZadosti(Aplikace& a) {
  auto volba = nactiVolbu();
  const auto zadost = zadostTechnika(a);
  if (!volba) {
    // An unknown choice counts as one that grants nothing: the request is asked about, not taken.
    zaklad::loguj("⚠ uložená volba práv se nenačetla: {}", volba.error());
    // Vyplnena has to be true: an unfilled choice would enter the branch below, which stores the
    // request as it stands.
    volba = portal::Volba{.Vyplnena = true};
  }
  if (!volba->Vyplnena) {
    zaklad::loguj("přístup: zákazník nemá nic nastaveného, platí žádost technika");
    zapisPristup(a, zadost.Vyplnena, zadost.Prava);
    return;
  }
  // Navic gives the keys the request grants beyond the choice: {smi_soubory} against {smi_soubory,
  // smi_nahravat} leaves [smi_nahravat].
  const auto navic = portal::Volba{.Vyplnena = true, .Prava = volba->Prava}.Navic(zadost);
  if (!navic.empty()) {
    zaklad::loguj("přístup: technik žádá o víc: {} — ptám se", vypisKlicu(navic));
    ukazZadostNavic(a, navic);
    return;
  }
  zaklad::loguj("přístup: technik žádá stejně nebo míň, ptát se není na co");
  ulozPrunik(a, volba->Prava);
}

void ukazZadostNavic(Aplikace& a, const std::vector<std::string>& klice) {
  auto katalog = portal::NactiKatalogPristupu(a.portalAdresa, a.konec.get_token());
  if (!katalog) {
    zaklad::loguj("⚠ znění pro žádost navíc se nenačetlo: {}", katalog.error());
    // With no wording to show, the extra keys are dropped and the customer's earlier choice still
    // limits the request.
    ulozPrunik(a, ulozenaPrava());
    return;
  }
  // One row a key, for a key the catalogue names, as many as the screen holds: the answer grants
  // these keys and no other.
  std::vector<okno::PravoNavic> radky;
  std::vector<std::string> ukazane;
  for (const auto& k : klice) {
    const auto p = std::ranges::find(*katalog, k, &portal::Pravo::Klic);
    // A skipped key takes no row, so a nameless one does not use up the screen's limit.
    if (p == katalog->end() || p->Nazev.empty() || radky.size() == okno::NejvicPravNavic) continue;
    radky.push_back({p->Nazev, p->Popis, p->Uplatnuje});
    ukazane.push_back(k);
  }
  if (ukazane.empty()) {
    // A question with no rows would grant nothing whatever the answer: nothing is asked.
    zaklad::loguj("přístup: katalog nezná nic z toho navíc, ptát se není na co");
    ulozPrunik(a, ulozenaPrava());
    return;
  }
  std::string kdo;
  {
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    kdo = a.zakaznik->kdoZadal;
    // The keys must be in place before the question appears, since the answer reads them from
    // here. The lock ends before the window is called.
    a.zakaznik->ukazanoNavic = std::move(ukazane);
  }
  a.zakaznik->ptameSeNaVic = true;
  okno::UkazZadostNavic(kdo, radky);
}

void odpovedNaZadostNavic(Aplikace& a, bool ano) {
  a.zakaznik->ptameSeNaVic = false;
  std::vector<std::string> ukazane;
  {
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    // Taking the list also empties it, so a repeated answer finds no keys to add.
    ukazane = std::exchange(a.zakaznik->ukazanoNavic, {});
  }
  auto volba = ulozenaPrava();
  if (ano) {
    zaklad::loguj("přístup: zákazník povolil i to navíc");
    const auto zadost = zadostTechnika(a);
    for (const auto& k : ukazane) {
      // A key is added only if it was on show and the request, read again now, still grants it.
      if (auto i = zadost.Prava.find(k); i != zadost.Prava.end() && i->second) volba[k] = true;
    }
    // A failed save is only logged; the widened rights still go to ulozPrunik below.
    if (auto r = ulozVolbu(true, volba); !r) zaklad::loguj("⚠ rozšířená volba se neuložila na disk: {}", r.error());
  } else {
    zaklad::loguj("přístup: zákazník nechal, jak měl");
  }
  ulozPrunik(a, volba);
  okno::UkazHlavni();
}

void otevriKdoMaPristup(Aplikace& /*a*/) {
  if (!sprava::Pridan()) {
    okno::Stav(NeniPridan);
    return;
  }
  auto zavri = okno::UkazNacitani("Zjišťuji, kdo má přístup", "Ptám se serveru");
  auto kdo = nactiKdoMaPristup();
  if (!kdo) {
    zaklad::loguj("⚠ kdo má přístup: {}", kdo.error());
    okno::Stav("Nedovoláme se serveru, takže nevím, kdo má přístup. Zkuste to prosím za chvíli.");
    zavri();
    return;
  }
  // Failing to read the rights does not stop the screen: the summary says so and the list is still
  // shown.
  auto prava = nactiPristupStroje();
  const std::string souhrn = prava ? souhrnPristupu(*prava) : "Nedovoláme se serveru, takže nevím, co teď platí.";
  zaklad::loguj("přístup: ukazuji {} techniků skupiny {}", kdo->Technici.size(), zaklad::uvozovky(kdo->Skupina));
  ukazKdo(souhrn, *kdo);
  zavri();
}

void ukazKdo(const std::string& souhrn, const portal::KdoMaPristup& kdo) {
  {
    std::lock_guard l(ukazany().m);
    ukazany().souhrn = souhrn;
    ukazany().kdo = kdo;
  }
  const auto ted = zaklad::tedCas(zaklad::skutecneHodiny());
  std::vector<okno::PristupTechnik> radky;
  for (const auto& t : kdo.Technici) {
    okno::PristupTechnik r{t.Jmeno, vetaNaposledy(t.Naposledy, ted), t.Odebrano, {}};
    // Flags follow poradiPrav, the same array zmenTechnika indexes with the clicked column. A
    // missing key counts as not granted.
    for (auto k : poradiPrav) {
      auto i = t.Prava.find(std::string(k));
      r.Prava.push_back(i != t.Prava.end() && i->second);
    }
    radky.push_back(std::move(r));
  }
  okno::UkazKdoMaPristup(kdo.Skupina, souhrn, radky);
}

std::string vetaNaposledy(std::string_view cas, zaklad::Cas ted) {
  if (cas.empty()) return "";
  auto t = zaklad::ctiRfc3339(cas);
  if (!t) {
    zaklad::loguj("⚠ čas posledního připojení {}: není to čas RFC 3339", zaklad::uvozovky(cas));
    return "";
  }
  return "naposledy " + okno::Naposledy(*t, ted);
}

// radek is a row of the list shown last; a negative pravo means the technician as a whole,
// otherwise it is a column of poradiPrav.
void zmenTechnika(Aplikace& /*a*/, int radek, int pravo) {
  portal::PristupTechnik t;
  std::string souhrn;
  {
    std::lock_guard l(ukazany().m);
    const auto& technici = ukazany().kdo.Technici;
    if (radek < 0 || static_cast<std::size_t>(radek) >= technici.size()) return;
    // Copied out so that the lock is free during the server call and when ukazKdo takes the same
    // non-recursive mutex below.
    t = technici[static_cast<std::size_t>(radek)];
    souhrn = ukazany().souhrn;
  }
  std::string akce;
  portal::Prava prava;
  if (pravo < 0) {
    akce = t.Odebrano ? "vrat" : "odeber";
  } else {
    if (t.Odebrano || pravo >= static_cast<int>(poradiPrav.size())) return;
    const std::string klic(poradiPrav[static_cast<std::size_t>(pravo)]);
    auto i = t.Prava.find(klic);
    // Only the clicked right is sent, inverted; an absent one counts as false and so becomes true.
    prava[klic] = !(i != t.Prava.end() && i->second);
    akce = "prava";
  }
  // Failures show on the list itself: the home screen's status line is not in sight.
  if (!sprava::Pridan()) {
    okno::PristupHlaska(NeniPridan, false);
    return;
  }
  auto kdo = nastavTechnikaStroje(t.Id, akce, prava);
  if (!kdo) {
    zaklad::loguj("⚠ přístup technika {}: {}", zaklad::uvozovky(t.Jmeno), kdo.error());
    okno::PristupHlaska("Změnu se nepodařilo uložit — nedovoláme se serveru. Zkuste to prosím za chvíli.", false);
    return;
  }
  zaklad::loguj("přístup: {} technika {}", akce, zaklad::uvozovky(t.Jmeno));
  ukazKdo(souhrn, *kdo);
}

}  // namespace aplikace
