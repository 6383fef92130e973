#include "nastaveni/nastaveni.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "zaklad/log.hpp"
#include "zaklad/soubor.hpp"

namespace nastaveni {

namespace {

std::mutex zamek;        // the record and the folder
std::mutex zamekZapisu;  // one save writes the file at a time
Nastaveni& soucasne() {
  static Nastaveni n;
  return n;
}
std::string slozka;

std::string cestaSouboru(const std::string& s) { return (std::filesystem::path(s) / "nastaveni.json").string(); }

// A file that cannot be read is kept aside for the user, so the next save does not write the
// defaults over what they had.
Nastaveni odloz(const std::string& cesta, const std::string& proc, std::string& odlozeno) {
  if (auto kam = zaklad::odlozStranou(cesta)) {
    odlozeno = *kam;
    zaklad::loguj("⚠ nastavení se nedalo přečíst ({}); soubor je odložen jako {}, platí výchozí", proc, *kam);
  } else {
    zaklad::loguj("⚠ nastavení se nedalo přečíst ({}) ani odložit ({}); platí výchozí", proc, kam.error().text());
  }
  return Nastaveni{};
}

// Values no control of the window writes, pulled into their range, and shortcut overrides that can
// never be pressed, dropped; answers the keys it changed.
std::vector<std::string> uprav(Nastaveni& n) {
  std::vector<std::string> zmeneno;
  auto omez = [&](int& hodnota, int od, int po, const char* klic) {
    if (hodnota >= od && hodnota <= po) return;
    hodnota = std::clamp(hodnota, od, po);
    zmeneno.emplace_back(klic);
  };
  omez(n.Kvalita, 0, 2, "kvalita");
  omez(n.RelaciNaStrance, 0, NejvicNaStrance, "relaci_na_strance");
  omez(n.StrojuNaStrance, 0, NejvicNaStrance, "stroju_na_strance");
  omez(n.VychoziSlozka, 0, 5, "vychozi_slozka");
  omez(n.PrenosSouboru, 0, 2, "prenos_souboru");
  const auto katalog = KatalogZkratek();
  std::erase_if(n.Zkratky, [&](const auto& z) {
    const auto p = std::ranges::find(katalog, z.first, &PopisZkratky::Id);
    const Zkratka& k = z.second;
    const bool nejde =
        p == katalog.end() ||
        (!k.Prazdna() &&
         !zkratkaJdeZachytit(k.Ctrl, k.Shift, k.Alt, p->Rozsah == JednaKlavesa ? k.Kod : 0, p->Rozsah).empty());
    if (nejde) zmeneno.push_back("zkratky." + z.first);
    return nejde;
  });
  return zmeneno;
}

// The settings of `s`; `odlozeno` gets the new path of a file that had to be moved aside.
Nastaveni nacti(const std::string& s, std::string& odlozeno) {
  const std::string cesta = cestaSouboru(s);
  auto obsah = zaklad::prectiSoubor(cesta, 1 << 20);
  if (!obsah) {
    const auto* c = zaklad::jako<zaklad::CisloChyby>(obsah.error());
    if (c && c->cislo == ENOENT) return Nastaveni{};  // the first start
    return odloz(cesta, obsah.error().text(), odlozeno);
  }
  auto j = zaklad::ctiJson(*obsah);
  if (!j || !j->is_object()) {
    return odloz(cesta, j ? std::string("není to objekt JSON") : j.error().text(), odlozeno);
  }
  // One bad field costs only that field: the reader goes on with the others.
  Nastaveni n;
  (void)zaklad::dekodujUzel(*j, n);
  std::vector<std::string> vadne;
  for (const auto& [klic, hodnota] : j->items()) {
    Nastaveni zkouska;
    if (!zaklad::dekodujUzel(zaklad::Json{{klic, hodnota}}, zkouska)) vadne.push_back(klic);
  }
  for (auto& v : uprav(n)) vadne.push_back(std::move(v));
  if (!vadne.empty()) {
    zaklad::loguj("⚠ nastavení: {} — nešlo použít, platí výchozí nebo nejbližší možná hodnota, ostatní zůstávají",
                  fmt::join(vadne, ", "));
  }
  return n;
}

}  // namespace

void dekoduj(zaklad::JsonCtenar& r, nastaveni::Zkratka& z) {
  r.pole("ctrl", z.Ctrl).pole("shift", z.Shift).pole("alt", z.Alt).pole("kod", z.Kod);
}

void dekoduj(zaklad::JsonCtenar& r, Nastaveni& n) {
  r.pole("zvuk_u_zadosti", n.ZvukUZadosti).pole("kvalita", n.Kvalita).pole("seznam_skupin", n.SeznamSkupin);
  r.pole("dlazdice", n.Dlazdice).pole("relaci_na_strance", n.RelaciNaStrance);
  r.pole("stroju_na_strance", n.StrojuNaStrance).pole("bezet_na_pozadi", n.BezetNaPozadi);
  r.pole("mazat_bez_ptani", n.MazatBezPtani).pole("vychozi_slozka", n.VychoziSlozka);
  r.pole("prenos_souboru", n.PrenosSouboru).pole("ptat_pred_prepsanim", n.PtatPredPrepsanim);
  r.pole("zkratky", n.Zkratky);
}

void to_json(zaklad::Json& j, const nastaveni::Zkratka& z) {
  j = zaklad::Json::object();
  if (z.Ctrl) j["ctrl"] = true;
  if (z.Shift) j["shift"] = true;
  if (z.Alt) j["alt"] = true;
  if (z.Kod != 0) j["kod"] = z.Kod;
}

void to_json(zaklad::Json& j, const Nastaveni& n) {
  j = zaklad::Json{{"zvuk_u_zadosti", n.ZvukUZadosti},       {"kvalita", n.Kvalita},
                   {"seznam_skupin", n.SeznamSkupin},        {"dlazdice", n.Dlazdice},
                   {"relaci_na_strance", n.RelaciNaStrance}, {"stroju_na_strance", n.StrojuNaStrance}};
  if (n.BezetNaPozadi) j["bezet_na_pozadi"] = *n.BezetNaPozadi;
  if (n.MazatBezPtani) j["mazat_bez_ptani"] = true;
  if (n.VychoziSlozka != 0) j["vychozi_slozka"] = n.VychoziSlozka;
  if (n.PrenosSouboru != 0) j["prenos_souboru"] = n.PrenosSouboru;
  if (n.PtatPredPrepsanim) j["ptat_pred_prepsanim"] = *n.PtatPredPrepsanim;
  if (!n.Zkratky.empty()) j["zkratky"] = n.Zkratky;
}

std::string Otevri(std::string s) {
  std::lock_guard l(zamek);
  slozka = std::move(s);
  std::string odlozeno;
  soucasne() = nacti(slozka, odlozeno);
  return odlozeno;
}

Nastaveni Ted() {
  std::lock_guard l(zamek);
  return soucasne();
}

namespace {

// Makes `n` current and writes it; the caller holds zamekZapisu.
zaklad::Vysledek<void> ulozPodZamkem(const Nastaveni& n) {
  std::string kam;
  {
    std::lock_guard l(zamek);
    soucasne() = n;
    kam = slozka;
  }
  if (kam.empty()) return zaklad::ok();
  std::error_code e;
  std::filesystem::create_directories(kam, e);
  if (e) return zaklad::selhani(zaklad::chybaf("nejde vytvořit složku {}: {}", kam, e.message()));
  // Through a sibling and a rename: a cut-off write never leaves a half file to read.
  return zaklad::zapisAtomicky(cestaSouboru(kam), zaklad::zakodujJson(n, 2), 0600);
}

}  // namespace

zaklad::Vysledek<void> Uloz(const Nastaveni& n) {
  std::lock_guard zapis(zamekZapisu);
  return ulozPodZamkem(n);
}

zaklad::Vysledek<Nastaveni> Zmen(const std::function<bool(Nastaveni&)>& zmena) {
  std::lock_guard zapis(zamekZapisu);
  const Nastaveni drive = Ted();
  Nastaveni n = drive;
  if (!zmena(n)) return drive;
  if (auto v = ulozPodZamkem(n); !v) return zaklad::selhani(v.error());
  return n;
}

}  // namespace nastaveni
