/*
 * Paints one machine's card in a single pass from top to bottom and registers the mouse areas in
 * the same pass, so both come from the same coordinates. The selected row's number counts from 1;
 * outside the filled rows the selection is cleared and nothing is painted. Horizontal positions
 * follow from the card's left edge, which is centred in the content area, while vertical ones are
 * fixed. Texts come ready from the row, apart from the summary, the agent line and the
 * technicians' initials, which are put together here.
 */
#include "okno/obrazovky/karta_stroje.hpp"

#include <array>
#include <string>

#include <fmt/format.h>

#include "cestina/cestina.hpp"
#include "okno/obrazovky/prvky/konzole.hpp"
#include "okno/obrazovky/seznam_stroju.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

namespace {

// The card is always 620 × 440. Only its horizontal place follows the content area; the caller's
// `dole` ends the backdrop and does not move the card.
constexpr float Sirka = 620, Nahore = 75, Dole = 515;

// The first character of s upper-cased.
std::string velkyPrvni(std::string_view s) {
  std::size_t i = 0;
  // Moves i past one whole UTF-8 character, so a two-byte letter such as "č" is not cut in half
  // before it is upper-cased.
  zaklad::dalsiZnak(s, i);
  return cestina::velkaPismena(s.substr(0, i));
}

// Both separators are ASCII, so comparing single bytes cannot match the inside of a multi-byte
// letter.
bool jeMezera(char c) { return c == ' ' || c == '\t'; }

// The initials of a name: the first word's first letter and, with more words, the last word's; "?"
// without a word.
std::string inicialyKarty(std::string_view jmeno) {
  // a ends on the first word's first byte, or at the end of the text when there is no word.
  std::size_t a = 0;
  while (a < jmeno.size() && jeMezera(jmeno[a])) ++a;
  if (a == jmeno.size()) return "?";
  // The trailing loop needs no lower bound, because the non-blank character at a stops it.
  std::size_t b = jmeno.size();
  while (jeMezera(jmeno[b - 1])) --b;
  // Walks back to the start of the last word. For "jan van novák" it stops at 8 and gives "JN";
  // for "  eva  " it stops at a, so the single word's letter is not repeated.
  std::size_t posledni = b;
  while (posledni > a && !jeMezera(jmeno[posledni - 1])) --posledni;
  std::string v = velkyPrvni(jmeno.substr(a));
  if (posledni > a) v += velkyPrvni(jmeno.substr(posledni));
  return v;
}

}  // namespace

void kresliKartuStroje(Snimek& k, float x, float w, float dole) {
  StavKresleni& s = k.s;
  // Closing also ends note editing and empties both areas, so rectangles from an earlier paint do
  // not outlive the card.
  if (s.vybranyStroj < 1 || s.vybranyStroj > s.pocetStroju) {
    s.vybranyStroj = 0;
    s.upravaPoznamky = false;
    k.z.karta = k.z.pozadiKarty = {};
    return;
  }
  const int i = s.vybranyStroj - 1;
  const RadekStroje& r = s.stroje[static_cast<std::size_t>(i)];
  // f and g are the card's edges, n and p the inner ones 24 further in. With x 248 and w 1032 they
  // are 454, 1074, 478 and 1050.
  const float f = x + (w - Sirka) / 2, g = f + Sirka, n = f + 24, p = g - 24;
  const auto text = [&](std::string_view t, int slot, const Obdelnik& o, std::uint32_t barva,
                        platno::Zarovnani z = platno::Zarovnani::Vlevo) { kresliText(k, t, slot, o, barva, z); };
  const std::uint32_t hlavni = k.barva(0xF2F6FB, 0x0C1420), hodnota = k.barva(0xC3CEDC, 0x0C1420),
                      tlumeny = k.barva(0x6B7C92, 0x7C8CA0), slaby = k.barva(0x5A6B80, 0x7C8CA0),
                      cara = k.barva(0x141B26, 0xE3EBF5);

  // Backdrop and card.
  k.z.pozadiKarty = {x, 41, x + w, dole};
  k.z.karta = {f, Nahore, g, Dole};
  // The opacity is set between save and restore so that it dims the backdrop alone; without the
  // restore the card itself would be translucent too.
  k.p.uloz();
  k.p.pruhlednost(0.74f);
  k.p.vyplnObd(obd(k.z.pozadiKarty), 0, rgb(0x06090C));
  k.p.obnov();
  k.p.vyplnObd(obd(k.z.karta), 16, rgb(k.barva(0x111925, 0xF2F6FB)));
  k.p.obrysObd(obd(k.z.karta), 16, 1, rgb(k.barva(0x141B26, 0xD8E2EE)));

  // Header: glyph, name, summary line, close cross.
  text(r.glyf.pohled(), slot::Text14, {n, 97, f + 48, 123}, barvaZnaku(k, r.znak));
  text(r.nazev.pohled(), FormatNadpis19, {f + 52, 93, g - 64, 123}, hlavni);
  Text<320> souhrn;
  {
    std::string t;
    // Empty parts are skipped before the separator is added, so a row without a type gives "Alfa ·
    // Debian 12 · Dostupný" with no doubled dot.
    for (std::string_view c : {r.zakaznik.pohled(), r.system.pohled(), r.typ.pohled(), r.stavText.pohled()}) {
      if (c.empty()) continue;
      if (!t.empty()) t += " · ";
      t += c;
    }
    souhrn.nastav(t);
  }
  text(souhrn.pohled(), slot::Text12, {n, 127, p, 149}, tlumeny);
  text("✕", slot::Text14, {g - 50, 95, p, 121}, k.najeto() == idy::ZavritKartu ? hlavni : tlumeny,
       platno::Zarovnani::NaStred);
  k.z.zaregistruj(idy::ZavritKartu, {g - 50, 95, p, 121});

  // The main action, "Sledovat" for the connect actions, automatic recording.
  const RadekTabulky akce = radekAkceStroje(s, i);
  kresliTlacitkoAkce(k, {n, 158, n + 130, 198}, akce);
  kresliTlacitkoSledovat(k, {n + 138, 158, n + 248, 198}, akce.idSledovat);
  const bool nahravaniNajeto = k.najeto() == idy::NahravatKartu;
  text("Automaticky nahrávat", FormatTucny14, {f + 300, 163, p - 54, 185},
       nahravaniNajeto ? hlavni : k.barva(0x8494A8, 0x4C5B6C), platno::Zarovnani::Vpravo);
  text(r.smiNahravat ? "Zákazník nahrávání povolil předem." : "Zákazník nahrávání potvrdí u sebe.", slot::Text12,
       {f + 300, 191, p, 211}, slaby, platno::Zarovnani::Vpravo);
  kresliPrepinac(k, {p - 44, 163, p, 185}, r.automatickyNahravat != 0, false, idy::NahravatKartu);
  // The area takes in the label as well as the switch, so a click on either toggles recording. It
  // ends at 189, above the consent line.
  k.z.zaregistruj(idy::NahravatKartu, {f + 300, 158, p, 189});
  k.p.vyplnObd({f + 1, 221, g - 1, 222}, 0, rgb(cara));

  // State details.
  text("STAV STROJE", slot::Text12, {n, 241, n + 275, 259}, slaby);
  // The table below holds only views, so the composed text needs a buffer that lives until the
  // rows are drawn. It is never empty, because a missing version becomes "neohlásil se", and so
  // the agent row is always shown.
  Text<96> agent;
  agent.nastav(r.verze.prazdny()
                   ? std::string("neohlásil se")
                   : fmt::format("{}{}", r.verze.pohled(), r.druhVerze == 2 ? " · starší verze" : " · aktuální"));
  const std::array<std::pair<std::string_view, std::string_view>, 5> udaje{{
      {"Disk", r.disk.pohled()},
      {"Nahoře", r.nabehl.pohled()},
      {"Agent", agent.pohled()},
      {"Přihlášen", r.prihlasen.pohled()},
      {"Naposledy", r.naposledy.pohled()},
  }};
  float y = 261;
  // y advances only after a drawn row, so missing values leave no gap: with just a disk and a
  // version the rows stand at 261 and 289.
  for (const auto& [popisek, hodnotaUdaje] : udaje) {
    if (hodnotaUdaje.empty()) continue;
    text(popisek, slot::Text14, {n, y, n + 88, y + 20}, tlumeny);
    text(hodnotaUdaje, slot::Text14, {n + 98, y, n + 275, y + 20}, hodnota);
    y += 28;
  }

  // Group and technicians.
  const float f2 = f + 321;
  text("SKUPINA A TECHNICI", slot::Text12, {f2, 241, p, 259}, slaby);
  text(r.zakaznik.prazdny() ? std::string_view("bez skupiny") : r.zakaznik.pohled(), FormatTucny14, {f2, 261, p, 283},
       hodnota);
  int techniku = 0;
  // Takes one line at a time until the text runs out or three names are drawn. Without a line feed
  // the rest is the last name. Blank lines are passed over before the counter moves, so they use
  // up no place.
  for (std::string_view zbyva = r.technici.pohled(); !zbyva.empty() && techniku < 3;) {
    const std::size_t lf = zbyva.find('\n');
    const std::string_view radek = zbyva.substr(0, lf);
    zbyva = lf == std::string_view::npos ? std::string_view{} : zbyva.substr(lf + 1);
    if (radek.empty()) continue;
    Text<96> jmeno;
    jmeno.nastav(radek);
    const float ty = 290 + 36.0f * static_cast<float>(techniku++);
    k.p.vyplnKruh(f2 + 13, ty + 13, 13, rgb(k.barva(0x18202D, 0xFFFFFF)));
    text(inicialyKarty(jmeno.pohled()), slot::Text12, {f2, ty + 1, f2 + 26, ty + 25}, k.barva(0x8494A8, 0x4C5B6C),
         platno::Zarovnani::NaStred);
    text(jmeno.pohled(), slot::Text14, {f2 + 36, ty + 3, p, ty + 23}, hodnota);
  }
  // Tests the number of names drawn and not the text, so a text made only of line feeds counts as
  // no technicians.
  if (techniku == 0) text("Skupina nemá přiřazené techniky.", slot::Text14, {f2, 293, p, 315}, tlumeny);
  k.p.vyplnObd({f + 1, 373, g - 1, 374}, 0, rgb(cara));

  // The note.
  text("POZNÁMKA K STROJI", slot::Text12, {n, 393, p, 411}, slaby);
  const Obdelnik box{n, 413, p, 457};
  k.p.vyplnObd(obd(box), 9, rgb(k.barva(0x070C14, 0xF2F6FB)));
  k.p.obrysObd(obd(box), 9, 1, rgb(s.upravaPoznamky ? 0x1E7BE8 : k.barva(0x141B26, 0xD8E2EE)));
  k.z.zaregistruj(idy::PoznamkaKarty, box);
  const std::string_view poznamka = s.poznamkaKarty.pohled();
  if (!poznamka.empty()) {
    text(poznamka, slot::Text14, {n + 12, 413, p - 12, 457}, hodnota);
    // The caret stands one unit after the measured text: with n 478 and a width of 21 it is at
    // 512. It is drawn only while it stays left of p − 14, so a long note does not push it out of
    // the box.
    const float kurzor = n + 12 + k.p.zmer(poznamka, format(slot::Text14)) + 1;
    if (s.upravaPoznamky && p - 14 > kurzor) k.p.vyplnObd({kurzor, 426, kurzor + 1, 444}, 0, rgb(hlavni));
  } else {
    text(s.upravaPoznamky ? "Pište…" : "Bez poznámky.", slot::Text14, {n + 12, 413, p - 12, 457}, tlumeny);
  }
  text(s.upravaPoznamky ? "Uloží se, jakmile kliknete jinam." : "Vidí jen technici vašeho účtu, ne zákazník.",
       slot::Text12, {n, 463, p, 483}, slaby);
}

}  // namespace okno
