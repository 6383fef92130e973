#include "aplikace/spolecne/akce_nastaveni.hpp"

#include <fmt/format.h>

#include <optional>

#include "okno/most/obrazovka.hpp"
#include "system/system.hpp"
#include "verze/verze.hpp"

namespace aplikace {

bool bezetNaPozadi(const nastaveni::Nastaveni& n, bool technikPrihlasen) {
  return n.BezetNaPozadi.value_or(!technikPrihlasen);
}

okno::zpravy::Predvolby predvolby(const nastaveni::Nastaveni& n, bool poPrihlaseni, bool technikPrihlasen) {
  return okno::zpravy::Predvolby{
      .poPrihlaseni = poPrihlaseni,
      .naPozadi = bezetNaPozadi(n, technikPrihlasen),
      .zvukZadosti = n.ZvukUZadosti,
      .kvalita = n.Kvalita,
      .vzhled = 0,
      .slozka = n.VychoziSlozka,
      .skupiny = n.SeznamSkupin,
      .dlazdice = n.Dlazdice,
      .strojuNaStrance = n.StrojuNaStrance,
      .relaciNaStrance = n.RelaciNaStrance,
      .rezimPrenosu = n.PrenosSouboru,
      .ptatSePrepsani = n.PtaSePredPrepsanim(),
  };
}

std::vector<okno::zpravy::Zkratka> zkratkyProOkno(const nastaveni::Nastaveni& n) {
  std::vector<okno::zpravy::Zkratka> v;
  int slot = 0;
  for (const auto& p : nastaveni::KatalogZkratek()) {
    auto z = n.Zkratka(p.Id);
    v.push_back({slot++, z.Ctrl, z.Shift, z.Alt, z.Kod, static_cast<int>(p.Rozsah), n.ZkratkaJeZmenena(p.Id)});
  }
  return v;
}

int slotVRelaci(std::string_view id) {
  if (id == "zavrit") return 0;
  if (id == "monitory") return 1;
  if (id == "cela_obrazovka") return 2;
  return -1;
}

void posliZkratky(const nastaveni::Nastaveni& n, const UkonyNastaveni& u) {
  auto katalog = nastaveni::KatalogZkratek();
  for (const auto& z : zkratkyProOkno(n)) {
    okno::NastavZkratku(z.slot, z.ctrl, z.shift, z.alt, z.klavesa, z.druh, z.zmenena);
    const auto& p = katalog[static_cast<std::size_t>(z.slot)];
    if (int s = slotVRelaci(p.Id); s >= 0 && u.zkratkaDoRelace) u.zkratkaDoRelace(s, n.Zkratka(p.Id), p.Rozsah);
  }
}

void posliNastaveni(const UkonyNastaveni& u) {
  const auto n = nastaveni::Ted();
  okno::NastavPredvolby(predvolby(n, u.spoustiSePoPrihlaseni(), u.technikPrihlasen()));
  posliZkratky(n, u);
  okno::NastavZarizeni(sys::JmenoPocitace(), verze::Popis(), "");
}

namespace {

// Runs a controller action; the settings stay as they are.
std::optional<Ukon> ukonKodu(int kod) {
  switch (kod) {
    case 24: return Ukon::KontrolaVerze;
    case 25:
    case 44: return Ukon::Odhlaseni;
    case 26: return Ukon::OtevritPortal;
    case 27: return Ukon::PrenosVsude;
    case 31: return Ukon::NahravaniVsude;
    case 45: return Ukon::AutomatickeAktualizace;
    default: return std::nullopt;
  }
}

// Applies a code to the settings; true when they are to be saved.
bool pouzij(int kod, nastaveni::Nastaveni& n, bool prihlasen, const UkonyNastaveni& u) {
  if (kod == 1) {
    n.BezetNaPozadi = !bezetNaPozadi(n, prihlasen);
  } else if (kod == 2) {
    n.ZvukUZadosti = !n.ZvukUZadosti;
  } else if (kod >= 3 && kod <= 5) {
    n.Kvalita = kod - 3;
  } else if (kod >= 8 && kod <= 12) {
    n.VychoziSlozka = kod - 8;
  } else if (kod == 13) {
    n.SeznamSkupin = !n.SeznamSkupin;
  } else if (kod == 14 || kod == 15) {
    n.Dlazdice = kod == 15;
  } else if (kod >= 16 && kod <= 23) {
    return u.zmenaPoctuNaStrance(kod, n);
  } else if (kod >= 28 && kod <= 30) {
    n.PrenosSouboru = kod - 28;
  } else if (kod >= 37 && kod <= 41) {
    n.VratZkratku(nastaveni::KatalogZkratek()[static_cast<std::size_t>(kod - 37)].Id);
  } else if (kod == 42) {
    n.VratVsechnyZkratky();
  } else if (kod == 43) {
    n.PtatPredPrepsanim = !n.PtaSePredPrepsanim();
  } else {
    return false;
  }
  return true;
}

}  // namespace

void zmenaNastaveni(int kod, const UkonyNastaveni& u) {
  if (auto uk = ukonKodu(kod)) {
    u.proved(*uk);
    if (*uk != Ukon::Odhlaseni) u.posliNastaveni();
    return;
  }
  if (kod == 0) {
    if (auto v = u.nastavSpousteni(!u.spoustiSePoPrihlaseni()); !v) {
      u.stavovyRadek(fmt::format("Spouštění po přihlášení se nepodařilo změnit: {}", v.error()));
    }
    u.posliNastaveni();
    return;
  }
  if (kod >= 28 && kod <= 30) u.rezimPrenosu(kod - 28);
  const bool prihlasen = u.technikPrihlasen();
  auto v = nastaveni::Zmen([&](nastaveni::Nastaveni& n) { return pouzij(kod, n, prihlasen, u); });
  if (!v) {
    std::string_view text = "Nastavení se nepodařilo uložit: {}";
    if (kod >= 37 && kod <= 41) text = "Zkratku se nepodařilo uložit: {}";
    if (kod == 42) text = "Zkratky se nepodařilo uložit: {}";
    u.stavovyRadek(fmt::format(fmt::runtime(text), v.error()));
  }
  if (kod == 42) u.stavovyRadek("Zkratky jsou zase výchozí.");
  if (kod >= 13 && kod <= 15) u.obnovZobrazeniStroju();
  u.posliNastaveni();
}

void zachycenaZkratka(int slot, int kod, bool ctrl, bool shift, bool alt, const UkonyNastaveni& u) {
  auto katalog = nastaveni::KatalogZkratek();
  if (slot < 0 || slot >= static_cast<int>(katalog.size())) return;
  const std::string& id = katalog[static_cast<std::size_t>(slot)].Id;
  std::string odmitnuti;
  auto v = nastaveni::Zmen([&](nastaveni::Nastaveni& n) {
    odmitnuti = n.NastavZkratku(id, ctrl, shift, alt, kod);
    return odmitnuti.empty();
  });
  if (!odmitnuti.empty()) u.stavovyRadek(odmitnuti);
  if (!v) u.stavovyRadek(fmt::format("Zkratku se nepodařilo uložit: {}", v.error()));
  // Memory holds the change even when writing failed; a refusal left the stored shortcuts as they were.
  posliZkratky(v ? *v : nastaveni::Ted(), u);
}

}  // namespace aplikace
