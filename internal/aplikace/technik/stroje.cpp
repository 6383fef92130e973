/*
 * Turns the portal's machine records into the rows the window shows, and condenses those rows into
 * one number so that a reload which changes none of the hashed columns can be recognised. The list
 * goes through radkyStroju, which builds each row with radekStroje; otiskStroju then hashes the
 * finished rows and Otisky::zmenilSe compares the result with the slot's last one. The row and
 * text functions keep no state between calls, while Otisky remembers its values under its own
 * mutex.
 */
#include "aplikace/technik/stroje.hpp"

#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/technik/konzole.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/prehled.hpp"
#include "aplikace/technik/technik.hpp"

namespace aplikace {

namespace {

std::string_view textPrekazky(std::string_view klic) {
  if (klic == "nahravani_obrazovky") return "zákazník nemá povolené snímání obrazovky — uvidíš černo";
  if (klic == "ovladani_pocitace") return "zákazník nemá povolené ovládání — uvidíš obraz, ale nic neproklikneš";
  if (klic == "zamcena_obrazovka") return "počítač je zamčený — poproste zákazníka, ať se přihlásí";
  if (klic == "bez_graficke_relace") return "počítač neběží s přihlášeným uživatelem — není co snímat";
  if (klic == "relace_wayland") {
    return "zákazník je přihlášený v relaci Wayland — uvidíš jen černou obrazovku; ať se přihlásí do relace „GNOME na Xorg“";
  }
  // The returned view then points into the caller's string, so it must be used while that string
  // lives.
  return klic;
}

}  // namespace

std::string prekazkyProTechnika(const std::vector<std::string>& klice) {
  if (klice.empty()) return {};
  std::string r = "⚠ ";
  for (std::size_t i = 0; i < klice.size(); ++i) {
    if (i) r += "; ";
    r += textPrekazky(klice[i]);
  }
  return r;
}

okno::Stroj radekStroje(const portal::Stroj& s, bool bezi, zaklad::Cas probouzim, zaklad::Cas ted) {
  okno::Stroj r;
  r.Id = static_cast<int>(s.Id);
  r.Nazev = s.Nazev;
  r.Zakaznik = s.Zakaznik;
  r.Pocitac = s.Pocitac;
  r.System = s.System;
  r.Typ = s.TypNazev;
  r.Dostupny = s.Dostupny;
  r.Naposledy = s.Naposledy;
  r.Technici = s.Technici;
  r.Stav = s.Stav;
  r.Verze = s.Verze;
  r.StavVerze = s.StavVerze;
  r.Poznamka = s.Poznamka;
  r.AutomatickyNahravat = s.AutomatickyNahravat;
  r.SmiNahravat = s.SmiNahravat;
  r.DiskVolne = s.DiskVolne;
  r.DiskCelkem = s.DiskCelkem;
  r.PripojitSe = s.PripojitSe;
  r.Probudim = s.Probudim;
  r.ProcNe = s.ProcNe;

  // A reason is used just for an unreachable machine: "uspaný" with an update running becomes
  // "uspaný · aktualizuje se", while a reachable machine reads "online" whatever ProcNe holds.
  r.Popis = s.Dostupny ? "online" : (s.ProcNe.empty() ? "vypnutý nebo bez sítě" : s.ProcNe);
  if (s.Zastaraly) r.Popis += s.AktualizujeSe ? " · aktualizuje se" : " · starší verze";
  // A running update clears the flag although the text above still mentions it.
  r.Zastaraly = s.Zastaraly && !s.AktualizujeSe;
  r.Nabehl = cas(s.Nabehl);
  // Not reported and nobody logged on both give an empty string here; the next field keeps them
  // apart.
  r.Prihlasen = s.Prihlasen.value_or("");
  r.PrihlasenZname = s.Prihlasen.has_value();
  if (s.Relace && !s.Relace->Moje) {
    r.CiziTechnik = s.Relace->Technik;
    r.CiziOd = odKdyBezi(s.Relace->Od, ted);
  }
  r.Bezi = bezi;
  r.Probouzim = probouzim;
  return r;
}

std::vector<okno::Stroj> radkyStroju(const std::vector<portal::Stroj>& stroje, const std::set<std::int64_t>& bezici,
                                     zaklad::Cas ted,
                                     const std::function<zaklad::Cas(const portal::Stroj&)>& probouzim) {
  std::vector<okno::Stroj> r;
  r.reserve(stroje.size());
  for (const auto& s : stroje) {
    // Calling an empty std::function would throw, so a missing callback becomes the zero time.
    r.push_back(radekStroje(s, bezici.contains(s.Id), probouzim ? probouzim(s) : zaklad::Cas{}, ted));
  }
  return r;
}

std::uint64_t otiskStroju(const std::vector<okno::Stroj>& radky) {
  std::string t;
  for (const auto& r : radky) {
    // Popis brings the outdated and updating states into the hash, and joining the rows in
    // sequence makes their order count too.
    t += fmt::format("{}|{}|{}|{}|{}|{}\n", r.Id, r.Nazev, r.Popis, r.Zakaznik, r.Dostupny, r.Bezi);
  }
  return fnv1a(t);
}

bool Otisky::zmenilSe(Slot slot, std::uint64_t hodnota) {
  std::lock_guard z(zamekOtisku_);
  // Without mam_, a first fingerprint of 0 would equal the zeroed array and be reported as no
  // change.
  if (mam_[slot] && otisky_[slot] == hodnota) return false;
  otisky_[slot] = hodnota;
  mam_[slot] = true;
  return true;
}

}  // namespace aplikace

namespace aplikace {

// The window's handlers (obsluhy.hpp).
void ulozPoznamku(Aplikace& a, int stroj, std::string text) { a.technik->konzole->ulozPoznamku(stroj, text); }
void pozviPocitac(Aplikace& a) { a.technik->konzole->pozviPocitac(); }

}  // namespace aplikace
