#include "okno/zasahy/klik.hpp"

#include <fmt/format.h>
#include <string.h>

#include <array>

#include "okno/most/zokna.hpp"
#include "okno/zasahy/akce.hpp"
#include "okno/zasahy/idy.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

namespace {

// A secret's bytes are overwritten before their memory goes back.
struct Tajne {
  std::string text;
  ~Tajne() { explicit_bzero(text.data(), text.size()); }
};

// A field's text cut to 255 UTF-16 units, zero-terminated, overwritten when done.
struct TextPole {
  std::array<char, 3 * 255 + 1> b{};
  explicit TextPole(std::string_view s) { zaklad::kopirujJednotky(s, 255, b.data()); }
  ~TextPole() { explicit_bzero(b.data(), b.size()); }
  bool prazdny() const { return b[0] == 0; }
};

}  // namespace

std::u16string doUtf16(std::string_view s, std::size_t jednotek) {
  std::string kratsi(3 * jednotek, '\0');
  kratsi.resize(zaklad::kopirujJednotky(s, jednotek, kratsi.data()));
  return zaklad::naUtf16(kratsi);
}

// ---- the helpers other parts of the window call too

void Dispecer::fokus(int id) {
  // Keeps whether the ring shows: an action taken from the keyboard keeps it.
  z_.hlavni().fokus = id;
}

void Dispecer::dokonciUpravy(int id) {
  if (id != idy::VymazatHledani && id != idy::PoleHledani && s_.kresleniJeHledaniAktivni()) {
    s_.kresleniHledaniAktivni(false);
    s_.kresleniZavriHledani();
  }
  if (id == idy::PoznamkaKarty) return;
  if (s_.kresleniJeUpravaPoznamky()) {
    s_.kresleniUpravaPoznamky(false);
    if (s_.kresleniJeVybranStroj()) potvrdPoznamku();
  }
}

void Dispecer::vyberZalozku(int i) {
  if (h_.vytrzeneKlika) s_.kresleniVyberZalozkuVytrzene(i);
  else s_.kresleniVyberZalozkuHlavni(i);
  zalozkaZOkna(i);
  k_.umistiPilulku();
  k_.prekresli();
  if (k_.maVytrzene()) k_.obnovVytrzene();
}

void Dispecer::rozhodniZadost(bool ano) {
  if (h_.zadostZodpovezena) return;
  h_.zadostZodpovezena = true;
  rozhodlZOkna(ano ? 1 : 0, ano && s_.kresleniJeNavratPoVypadku() ? 1 : 0, h_.zadostCislo);
}

void Dispecer::potvrdPoznamku() {
  if (!s_.kresleniJeVybranStroj()) return;
  const std::string_view nova = zaklad::orizniNaHraniciZnaku(s_.kresleniPoznamkaText(), 1024);
  if (nova == zaklad::orizniNaHraniciZnaku(s_.kresleniPoznamkaPuvodni(), 1024)) return;
  const std::string text(nova);
  poznamkaZOkna(s_.kresleniVybranyStrojId(), text.c_str());
  // The card's row holds what was reported until the logic refills the rows: a second commit of
  // the same edit reports nothing.
  s_.stroje[s_.vybranyStroj - 1].poznamka.nastav(text);
}

void Dispecer::ukazOAplikaci() { s_.stavText.nastav(fmt::format("Vorlanex {}", h_.verze)); }

void Dispecer::odpovezNaOtazku(int volba) {
  const bool neptat = s_.kresleniSouboryNeptat();
  s_.kresleniSouboryZavriOtazku();
  chceOdpovedNaOtazkuZOkna(volba, neptat ? 1 : 0);
  k_.prekresli();
}

std::vector<std::string_view> Dispecer::vybranaJmena() const {
  constexpr std::size_t Max = 8192;
  std::vector<std::string_view> jmena;
  std::size_t jednotek = 0;
  for (std::string_view j : s_.kresleniSouboryVybrane(true)) {
    const std::size_t oddelovac = jmena.empty() ? 0 : 1;
    if (jednotek + oddelovac + zaklad::jednotkyUtf16(j) > Max) break;  // a name never half
    jednotek += oddelovac + zaklad::jednotkyUtf16(j);
    jmena.push_back(j);
  }
  return jmena;
}

void Dispecer::potvrdSmazani() {
  const std::vector<std::string_view> jmena = vybranaJmena();
  const bool neptat = s_.kresleniSouboryNeptat();
  s_.kresleniSouboryZavriOtazku();
  if (neptat) {
    s_.kresleniSouboryMazatBezPtani(true);
    chceMazatBezPtaniZOkna(1);
  }
  if (!jmena.empty()) {
    chceSmazatZOkna(s_.soubory.aktivni, jmena);
    s_.kresleniSouboryZrusVyber(s_.soubory.aktivni);
  }
  k_.prekresli();
}

void Dispecer::smazVybrane() {
  const std::vector<std::string_view> jmena = vybranaJmena();
  if (jmena.empty()) return;
  if (s_.kresleniSouboryJeMazatBezPtani()) {
    chceSmazatZOkna(s_.soubory.aktivni, jmena);
    s_.kresleniSouboryZrusVyber(s_.soubory.aktivni);
  } else {
    s_.kresleniSouboryOtazkaMazani();
  }
  k_.prekresli();
}

bool Dispecer::dokonciTah(float x, float y, int id) {
  if (!s_.kresleniSouboryJeTah()) {
    s_.kresleniSouboryKonecTahu();  // a press that never moved is a click
    return false;
  }
  const int zdroj = s_.soubory.tahPanel;
  bool zeStroje = false;
  std::string_view cil;
  const int n = s_.kresleniSouboryPust(x, y, id, zeStroje, cil);
  for (int i = 0; i < n; ++i) {
    const auto jmeno = s_.kresleniSouboryTazena(i, true);
    if (!jmeno) break;
    chcePrenosZOkna(zeStroje ? 1 : 0, *jmeno, cil);
  }
  if (n > 0) s_.kresleniSouboryZrusVyber(zdroj);
  s_.kresleniSouboryKonecTahu();
  k_.prekresli();
  return true;
}

// ---- actions

void Dispecer::prihlasEmailem() {
  if (h_.prihlasovani) return;
  const TextPole email(Tajne{k_.textPole(NativniPole::Email)}.text);
  const TextPole heslo(Tajne{k_.textPole(NativniPole::Heslo)}.text);
  if (!email.prazdny() && !heslo.prazdny()) {
    // Both are valid UTF-8 here: the copy turned any invalid byte into U+FFFD.
    chcePrihlasitHeslemZOkna(email.b.data(), heslo.b.data(), s_.kresleniJeZustatPrihlasen() ? 1 : 0);
    k_.vyprazdniPole(NativniPole::Heslo);
    return;
  }
  const bool bezEmailu = email.prazdny();
  s_.kresleniStavPrihlaseni(bezEmailu ? "Vyplňte prosím e-mail." : "Vyplňte prosím heslo.");
  fokus(bezEmailu ? idy::PoleEmailu : idy::PoleHesla);
  k_.prekresli();
  k_.fokus(bezEmailu ? NativniPole::Email : NativniPole::Heslo);
}

void Dispecer::kodPozvanky() {
  if (s_.kresleniPozvankaUplna()) {
    const std::string kod = s_.kresleniPozvankaText();
    s_.kresleniStavPozvanky("Ptám se portálu…");
    k_.prekresli();
    chceKodPozvankyZOkna(kod.c_str());
    return;
  }
  int prazdnych = 0;
  for (int i = 0; i < 8; ++i) prazdnych += s_.kresleniPozvankaZnakNa(i) == 0 ? 1 : 0;
  s_.kresleniStavPozvanky(prazdnych == 1 ? fmt::format("Kód má {} znaků — jedno okénko ještě čeká.", 8)
                                         : fmt::format("Kód má {} znaků — {} okének ještě čeká.", 8, prazdnych));
  k_.prekresli();
  k_.fokus(NativniPole::KodPozvanky);
}

void Dispecer::zpet(int id) {
  if (id == idy::ZpetZPrihlaseni || id == idy::ZpetZHesla) s_.kresleniStavPrihlaseni("");
  // Nobody waits for the browser's confirmation any more: its polling at the portal ends.
  if (id == idy::ZpetZPrihlaseni) opustilParovaniZOkna();
  if (id == idy::ZpetZPozvanky) s_.kresleniStavPozvanky("");
  if (id == idy::ZpetZHesla) k_.vyprazdniPole(NativniPole::Heslo);
  k_.ukazDomov(false);
  s_.kresleniNastavObrazovku(h_.technikOdemcen ? obrazovka::Technik : obrazovka::Domov);
  k_.prekresli();
}

void Dispecer::opustInstalaci() {
  s_.kresleniNastavObrazovku(h_.technikOdemcen ? obrazovka::Technik : obrazovka::Domov);
  k_.naCelouPlochu(h_.technikOdemcen);
  k_.umistiPole();
  k_.prekresli();
}

// Machine and session rows, tabs, monitors, sections, rights: families of ids.
bool Dispecer::akceRadku(int id) {
  if (idy::PravaZakaznika.obsahuje(id)) {
    if (s_.kresleniPrepniPravo(idy::PravaZakaznika.index(id))) k_.prekresli();
    return true;
  }
  if (idy::KdoOdebrat.obsahuje(id)) return kdoTechnikZOkna(idy::KdoOdebrat.index(id), -1), true;
  if (idy::KdoPravo.obsahuje(id)) {
    const int n = idy::KdoPravo.index(id);
    kdoTechnikZOkna(n / 4, n % 4);
    return true;
  }
  if (idy::VolbyInstalace.obsahuje(id)) {
    s_.kresleniVolbaInstalace(id, !s_.kresleniJeVolbaInstalace(id));
    k_.prekresli();
    return true;
  }
  if (idy::ZavritZalozku.obsahuje(id)) {
    const int n = idy::ZavritZalozku.index(id);
    zavritZalozkuZOkna(n, s_.kresleniJeZalozkaSouboruI(n) ? 1 : 0);
    return true;
  }
  if (const auto m = monitorZId(id, s_.kresleniPocetMonitoru())) return chceMonitorZOkna(*m), true;
  if (idy::Zalozky.obsahuje(id)) return vyberZalozku(idy::Zalozky.index(id)), true;
  if (idy::Sekce.obsahuje(id)) {
    const int n = idy::Sekce.index(id);
    sekceZmenenaZOkna(n);
    s_.kresleniSekce(n);
    fokus(id);
    k_.prekresli();
    return true;
  }
  if (idy::JinaAkceStroje.obsahuje(id) && s_.kresleniJeVybranStroj()) {
    potvrdPoznamku();
    s_.kresleniOtevriStroj(0);
  }
  const bool radek = idy::UkoncitStroj.obsahuje(id) || idy::OtevritStroj.obsahuje(id) ||
                     idy::SledovatStroj.obsahuje(id) || idy::JinaAkceStroje.obsahuje(id) ||
                     idy::UkoncitRelaci.obsahuje(id) || idy::OtevritRelaci.obsahuje(id);
  if (!radek) return false;
  if (const auto a = akceStroje(s_, id)) {
    switch (a->druh) {
      case AkceStroje::Ukoncit: chceUkoncitStrojZOkna(a->stroj); break;
      case AkceStroje::Sledovat: chceSledovatZOkna(a->stroj); break;
      case AkceStroje::Otevrit:
      case AkceStroje::ZKarty: strojVybranZOkna(a->stroj); break;
    }
  }
  return true;
}

// Filters, menus, pagers, quick search, card and groups of the console.
bool Dispecer::akceFiltru(int id) {
  auto zMenu = [&] {
    zavriNabidku();
    k_.prekresli();
  };
  if (idy::FiltrStroju.obsahuje(id)) return s_.kresleniVyberStav(idy::FiltrStroju.index(id)), zMenu(), true;
  if (idy::SkupinaZNabidky.obsahuje(id)) {
    s_.kresleniVyberSkupinu(idy::SkupinaZNabidky.index(id));
    if (id > idy::SkupinaZNabidky.od) {
      s_.seznamSkupin = false;  // the group's machines as a plain list; its choice stays
      zmenaZobrazeniZOkna(0, s_.kresleniJeDlazdice() ? 1 : 0);
    }
    return zMenu(), true;
  }
  if (idy::FiltrRelaci.obsahuje(id)) {
    s_.kresleniNastavFiltrKonce(idy::FiltrRelaci.index(id));
    relaceZnovuZOkna();
    return zMenu(), true;
  }
  if (idy::DruhyFiltrStroju.obsahuje(id))
    return s_.kresleniVyberTechnikaStroju(idy::DruhyFiltrStroju.index(id)), zMenu(), true;
  if (idy::ObdobiRelaci.obsahuje(id) || idy::ZakaznikRelaci.obsahuje(id) || idy::TechnikRelaci.obsahuje(id)) {
    if (idy::ObdobiRelaci.obsahuje(id)) s_.kresleniFiltrKdyNastav(idy::ObdobiRelaci.index(id));
    else if (idy::ZakaznikRelaci.obsahuje(id)) s_.kresleniVyberZakaznikaRelaci(idy::ZakaznikRelaci.index(id));
    else s_.kresleniVyberTechnikaRelaci(idy::TechnikRelaci.index(id));
    relaceZnovuZOkna();
    return zMenu(), true;
  }
  if (idy::RelaciNaStranku.obsahuje(id)) {
    const int n = StavKresleni::kresleniRelaceNaStranceVolba(idy::RelaciNaStranku.index(id));
    s_.kresleniRelaceNaStrance(n);
    relaceNaStranceZOkna(n);
    relaceZnovuZOkna();
    return zMenu(), true;
  }
  if (id == idy::PredchoziStranaRelaci || id == idy::DalsiStranaRelaci || idy::StranaRelaci.obsahuje(id)) {
    if (idy::StranaRelaci.obsahuje(id)) s_.kresleniStranaRelaciOd(idy::StranaRelaci.index(id));
    else s_.kresleniStranaRelaci(s_.kresleniKteraRelaceStrana() + (id == idy::DalsiStranaRelaci ? 1 : -1));
    relaceZnovuZOkna();
    k_.prekresli();
    return true;
  }
  if (idy::StrojuNaStranku.obsahuje(id)) {
    const int n = StavKresleni::kresleniRelaceNaStranceVolba(idy::StrojuNaStranku.index(id));
    s_.kresleniStrojeNaStrance(n);
    strojeNaStranceZOkna(n);
    return zMenu(), true;
  }
  if (id == idy::PredchoziStranaStroju || id == idy::DalsiStranaStroju || idy::StranaStroju.obsahuje(id)) {
    if (idy::StranaStroju.obsahuje(id)) s_.kresleniStrankaStrojuOd(idy::StranaStroju.index(id));
    else s_.kresleniStrankaStroju(s_.kresleniKteraStrankaStroju() + (id == idy::DalsiStranaStroju ? 1 : -1));
    k_.prekresli();
    return true;
  }
  if (idy::VysledekHledani.obsahuje(id)) {
    const int stroj = s_.kresleniVysledekHledani(idy::VysledekHledani.index(id));
    s_.kresleniZavriHledani();
    if (stroj >= 0 && stroj < s_.pocetStroju) s_.kresleniOtevriStroj(stroj + 1);
    k_.prekresli();
    return true;
  }
  if (idy::SouhlasNahravani.obsahuje(id)) {
    constexpr std::array<int, 3> volby{1, 0, 2};
    k_.uzavriDotazNahravani(volby[idy::SouhlasNahravani.index(id)]);
    return true;
  }
  if (idy::ZalozkySkupin.obsahuje(id)) {
    s_.kresleniSkupinaStroju(idy::ZalozkySkupin.index(id));
    k_.prekresli();
    return true;
  }
  if (idy::AkceNastaveni.obsahuje(id) || idy::DalsiAkceNastaveni.obsahuje(id)) {
    s_.kresleniZachytavejZkratku(-1);
    nastaveniZOkna(id);
    return true;
  }
  if (idy::ZachytitZkratku.obsahuje(id)) {
    s_.kresleniZachytavejZkratku(idy::ZachytitZkratku.index(id));
    k_.prekresli();
    return true;
  }
  if (idy::PodsekceNastaveni.obsahuje(id)) {
    s_.kresleniPodsekceNastaveni(idy::PodsekceNastaveni.index(id));
    k_.prekresli();
    return true;
  }
  if (idy::KvalitaRelace.obsahuje(id)) return chceKvalituZOkna(idy::KvalitaRelace.index(id)), zMenu(), true;
  if (idy::ZvukRelace.obsahuje(id)) return chceZvukZOkna(idy::ZvukRelace.index(id)), zMenu(), true;
  return false;
}

// The files tab: panes, rows, the question and its menu.
bool Dispecer::akceSouboru(int id, bool ctrl) {
  if (idy::NadrazenaSlozka.obsahuje(id)) {
    const int p = idy::NadrazenaSlozka.index(id);
    s_.kresleniSouboryAktivni(p);
    chceSlozkuZOkna(p, "..");
    k_.prekresli();
    return true;
  }
  if (idy::SegmentCesty.obsahuje(id)) {
    const int p = idy::SegmentCesty.index(id) / 16, seg = idy::SegmentCesty.index(id) % 16;
    const auto cesta = s_.kresleniSouboryCestaDo(p, seg);
    if (cesta && zaklad::jednotkyUtf16(*cesta) < 1100) {
      s_.kresleniSouboryAktivni(p);
      chceCestuZOkna(p, doUtf16(*cesta, 1099).c_str());
      k_.prekresli();
    }
    return true;
  }
  if (idy::ZnameMisto.obsahuje(id)) {
    const int p = idy::ZnameMisto.index(id) / 6;
    s_.kresleniSouboryAktivni(p);
    chceMistoZOkna(p, idy::ZnameMisto.index(id) % 6);
    k_.prekresli();
    return true;
  }
  if (idy::RadekSouboru.obsahuje(id)) {
    const int p = idy::RadekSouboru.index(id) / 1000;
    const int radek = s_.kresleniSouboryRadek(p, idy::RadekSouboru.index(id) % 1000);
    s_.kresleniSouboryAktivni(p);
    std::string_view jmeno;
    bool slozka = false;
    if (s_.kresleniSouboryPolozka(p, radek, jmeno, slozka)) {
      if (slozka) chceSlozkuZOkna(p, jmeno);
      else s_.kresleniSouboryKlik(p, radek, ctrl);
    }
    k_.prekresli();
    return true;
  }
  if (id == idy::PolePrejmenovani) return k_.fokus(NativniPole::Prejmenovani), true;
  if (idy::PoleHledaniPanelu.obsahuje(id)) {
    const int p = idy::PoleHledaniPanelu.index(id);
    s_.kresleniSouboryAktivni(p);
    k_.prekresli();
    k_.fokus(p == 0 ? NativniPole::HledaniVlevo : NativniPole::HledaniVpravo);
    return true;
  }
  if (idy::Razeni.obsahuje(id)) {
    const int p = idy::Razeni.index(id) / 2;
    const bool podleData = id % 2 == 1;
    s_.kresleniSouboryAktivni(p);
    s_.kresleniSouboryRazeni(p, podleData);
    chceRaditSouboryZOkna(p, podleData ? 1 : 0);
    k_.prekresli();
    return true;
  }
  if (idy::PrazdnaPlocha.obsahuje(id)) {
    const int p = idy::PrazdnaPlocha.index(id);
    s_.kresleniSouboryAktivni(p);
    if (!ctrl) s_.kresleniSouboryZrusVyber(p);
    k_.prekresli();
    return true;
  }
  const bool otazka = s_.kresleniSouboryJeOtazka();
  switch (id) {
    case idy::OtazkaSouboru(0):
      if (otazka) odpovezNaOtazku(0);
      else potvrdSmazani();
      return true;
    case idy::OtazkaSouboru(1):
      if (otazka) {
        odpovezNaOtazku(2);
      } else {
        s_.kresleniSouboryZavriOtazku();
        k_.prekresli();
      }
      return true;
    case idy::OtazkaSouboru(2):
      s_.kresleniSouboryPrepniNeptat();
      k_.prekresli();
      return true;
    case idy::OtazkaSouboru(3): odpovezNaOtazku(1); return true;
    case idy::SmazatZNabidky:
      s_.kresleniSouboryZavriNabidku();
      smazVybrane();
      return true;
    case idy::PrejmenovatZNabidky:
      s_.kresleniSouboryZavriNabidku();
      k_.zacniPrejmenovani();
      return true;
  }
  return false;
}

void Dispecer::provedAkci(int id, bool ctrl) {
  dokonciUpravy(id);
  if (akceRadku(id) || akceFiltru(id) || akceSouboru(id, ctrl)) return;
  if (idy::KartaStroje.obsahuje(id)) {
    s_.kresleniOtevriStroj(idy::KartaStroje.index(id) + 1);
    k_.prekresli();
    return;
  }
  auto prepniNabidku = [&] {
    s_.kresleniOtevriNabidku(id);
    k_.prekresli();
  };
  if (idy::KotvyNabidek.obsahuje(id)) return prepniNabidku();
  switch (id) {
    case idy::KopirovatCislo: {
      const std::string_view cislo = zaklad::orizniNaHraniciZnaku(s_.kod.pohled(), 63);
      if (cislo.empty()) return;
      k_.doSchranky(cislo);
      s_.kresleniToast("Zkopírováno");
      k_.casovac(1, 3100);
      k_.prekresli();
      return;
    }
    case idy::NovyKod: return chceNovyKodZOkna();
    case idy::TrvalyPristup: return h_.trvalyPristup ? chceZrusitTrvalyZOkna() : chceTrvalyZOkna();
    case idy::PrihlasitProhlizecem:
    case idy::ProhlizecemMisto:
      s_.kresleniKodParovani("");
      s_.kresleniPlatnostKodu("");
      s_.kresleniStavPrihlaseni("Ptám se portálu na kód…");
      k_.ukazDomov(true);
      k_.prekresli();
      return chcePrihlasitZOkna();
    case idy::ZadostAno:
    case idy::ZadostNe:
      rozhodniZadost(id == idy::ZadostAno);
      // Home: an unlocked technician's is the console.
      k_.ukazDomov(false);
      s_.kresleniNastavObrazovku(h_.technikOdemcen ? obrazovka::Technik : obrazovka::Domov);
      fokus(idy::KopirovatCislo);
      return k_.prekresli();
    case idy::ZapamatovatZadost:
      s_.kresleniNavratPoVypadku(!s_.kresleniJeNavratPoVypadku());
      return k_.prekresli();
    case idy::PozvaniAno: return k_.odpovezNaPozvani(1);
    case idy::PozvaniNe: return k_.odpovezNaPozvani(0);
    case idy::PozvaniPozdeji: return k_.odpovezNaPozvani(2);
    case idy::PrihlasitEmailem: return prihlasEmailem();
    case idy::Pozvat:
      if (h_.smiPozvat) chcePozvatZOkna();
      return;
    case idy::EmailemMisto:
      opustilParovaniZOkna();
      s_.kresleniStavPrihlaseni("");
      s_.kresleniNastavObrazovku(obrazovka::PrihlaseniEmailem);
      fokus(idy::PoleEmailu);
      k_.prekresli();
      return k_.fokus(NativniPole::Email);
    case idy::ZpetZPrihlaseni:
    case idy::ZpetZPozvanky:
    case idy::ZpetZHesla:
    case idy::ZpetZPrav:
    case idy::ZpetZNastaveni: return zpet(id);
    case idy::KodPozvankyOtevrit:
      s_.kresleniStavPozvanky("");
      s_.kresleniPozvankaVymaz();
      s_.kresleniKodPozvankyPozdeji(false);
      s_.kresleniNastavObrazovku(obrazovka::KodPozvanky);
      fokus(idy::PoleKoduPozvanky);
      k_.prekresli();
      k_.umistiPole();
      return k_.fokus(NativniPole::KodPozvanky);
    case idy::PotvrditPozvanku: return kodPozvanky();
    case idy::PreskocitPozvanku: return chcePreskocitPozvankuZOkna();
    case idy::ZrusitTrvaly:
    case idy::ZrusitTrvalyNastaveni: return chceZrusitTrvalyZOkna();
    case idy::NavicAno:
    case idy::NavicNe: return chceNavicZOkna(id == idy::NavicAno ? 1 : 0);
    case idy::UlozitPrava: {
      s_.kresleniPristupHlaska("Ukládám…", true);
      k_.prekresli();
      int maska = 0;
      for (int n = 0; n < MaxPrav; ++n) maska |= s_.kresleniJePravo(n) ? 1 << n : 0;
      return chcePristupZOkna(maska, s_.kresleniPristupKlic() ? 1 : 0);
    }
    case idy::ZrusitPrava:
    case idy::ZrusitNastaveni:
      s_.kresleniPristupHlaska("", false);
      return chceOtevritPristupZOkna();
    case idy::Instalovat:
    case idy::SpustitInstalaci:
      s_.kresleniFazeInstalace(1);
      s_.kresleniKrokInstalace("");
      k_.prekresli();
      return chceInstalovatZOkna(s_.kresleniJeVolbaInstalace(idy::VolbyInstalace(0)) ? 1 : 0,
                                 s_.kresleniJeVolbaInstalace(idy::VolbyInstalace(1)) ? 1 : 0,
                                 s_.kresleniJeVolbaInstalace(idy::VolbyInstalace(2)) ? 1 : 0);
    case idy::NabidkaZakaznika: return prepniNabidku();
    case idy::NastaveniZNabidky: return zavriNabidku(), chceNastaveniZOkna();
    case idy::Napoveda:
      zavriNabidku();
      k_.prekresli();
      return chceNapoveduZOkna();
    case idy::OAplikaci:
      zavriNabidku();
      ukazOAplikaci();
      return k_.prekresli();
    case idy::Ukoncit: return zavriNabidku(), k_.zavri();
    case idy::PrepnoutSpousteni: return chcePrepnoutSpousteniZOkna();
    case idy::Odinstalovat: return chceOdinstalovatZOkna();
    case idy::NovaVerze: return chceNovouVerziZOkna();
    case idy::KdoMaPristupOtevrit: return chceKdoMaPristupZOkna();
    case idy::OtevritPristup: return chceOtevritPristupZOkna();
    case idy::NastaveniZakaznika: return chceNastaveniZOkna();
    case idy::KopirovatVlastniCislo: {
      std::array<char, 63> cislo{};
      s_.kresleniKodProSchranku(cislo);
      k_.doSchranky(std::string_view(cislo.data()));
      s_.kresleniToast("Vaše číslo je ve schránce");
      return k_.prekresli();
    }
    case idy::ZapamatovatMe:
      s_.kresleniZustatPrihlasen(!s_.kresleniJeZustatPrihlasen());
      return k_.prekresli();
    case idy::OtevritInstalaci: return k_.ukazInstalaci(false);
    case idy::OpustitInstalaci: return opustInstalaci();
    case idy::DokoncitInstalaci:
      if (s_.kresleniJeFazeInstalace() == 2) return dokonciInstalaciZOkna();
      return opustInstalaci();
    case idy::PoleCisla:
      k_.prekresli();
      return k_.fokus(NativniPole::Cislo);
    case idy::PripojitCislem: return k_.pripojCislem();
    case idy::Minimalizovat: return k_.minimalizuj();
    case idy::Maximalizovat: return k_.prepniMaximalizaci();
    case idy::Zavrit: return k_.zavri();
    case idy::ZalozkaDomov: return vyberZalozku(-1);
    case idy::TlacitkoDomov:
      vyberZalozku(-1);
      sekceZmenenaZOkna(0);
      s_.kresleniSekce(0);
      k_.prekresli();
      return k_.fokus(NativniPole::Cislo);
    case idy::UkoncitPodporu: return chceUkoncitPodporuZOkna();
    case idy::OdejitZRelace: return chceOdejitZRelaceZOkna();
    case idy::Vytrhnout:
    case idy::Nahravat:
      if (id == idy::Vytrhnout) chceVytrhnoutZOkna();
      else chceNahravatZOkna();
      zavriNabidku();
      k_.prekresli();
      return k_.prekresliVytrzenou();
    case idy::CtrlAltDel:
      chceCtrlAltDelZOkna();
      zavriNabidku();
      return k_.prekresli();
    case idy::PrepnoutKlavesnici: return chcePrepnoutKlavesniciZOkna();
    case idy::CipKvality:
    case idy::CipZvuku:
    case idy::KotvaRelaciNaStranku:
    case idy::KotvaStrojuNaStranku:
    case idy::CipZobrazeni:
    case idy::CipAkci: return prepniNabidku();
    case idy::CelaObrazovka: return chcePrepnoutKioskZOkna();
    case idy::ZrusitFiltryRelaci:
      s_.kresleniZrusFiltryRelaci();
      relaceZnovuZOkna();
      return k_.prekresli();
    case idy::ZrusitHledaniAFiltry:
      s_.kresleniPrepniVseRelaci();
      relaceZnovuZOkna();  // the list of the filters cleared, not the empty one of those before
      return k_.prekresli();
    case idy::ZrusitFiltryStroju:
      s_.kresleniZrusFiltryStroju();
      return k_.prekresli();
    case idy::MimoNabidku:
      zavriNabidku();
      s_.kresleniSouboryZavriNabidku();
      return k_.prekresli();
    case idy::VymazatHledani:
      s_.kresleniHledaniVymaz();
      if (s_.kresleniSekceCislo() == 2) relaceZnovuZOkna();
      return k_.prekresli();
    case idy::PoleHledani:
      s_.kresleniHledaniAktivni(true);
      return k_.prekresli();
    case idy::ZkusitZnovu: return chceZkusitSpojeniZOkna();
    case idy::ZavritKartu:
    case idy::PozadiKarty:
      potvrdPoznamku();
      s_.kresleniOtevriStroj(0);
      return k_.prekresli();
    case idy::PoznamkaKarty:
      if (s_.kresleniJeVybranStroj()) s_.kresleniUpravaPoznamky(true);
      return k_.prekresli();
    case idy::NahravatKartu: {
      const int novy = s_.kresleniPrepniAutomatickeNahravani();
      if (novy >= 0) automatickeNahravaniZOkna(s_.kresleniVybranyStrojId(), novy);
      return k_.prekresli();
    }
    case idy::PrepnoutSkupiny:
    case idy::DlazdiceVypnout:
    case idy::DlazdiceZapnout: {
      const bool skupiny = id == idy::PrepnoutSkupiny ? !s_.kresleniJeSeznamSkupin() : s_.kresleniJeSeznamSkupin();
      const bool dlazdice = id == idy::PrepnoutSkupiny ? s_.kresleniJeDlazdice() : id == idy::DlazdiceZapnout;
      s_.kresleniZobrazeniStroju(skupiny, dlazdice);
      zmenaZobrazeniZOkna(skupiny ? 1 : 0, dlazdice ? 1 : 0);
      return k_.prekresli();
    }
    case idy::VsechnySkupiny:
      s_.kresleniSkupinaStroju(0);
      return k_.prekresli();
    case idy::Soubory: return chceSouboryZOkna();
    case idy::Prizpusobit:
    case idy::Roztahnout:
      chceRoztazeniZOkna(id == idy::Roztahnout ? 1 : 0);
      return zavriNabidku(), k_.prekresli();
    case idy::CelaObrazovkaZNabidky:
      if (!s_.kresleniJeCelaObrazovka()) chcePrepnoutKioskZOkna();
      return zavriNabidku(), k_.prekresli();
    case idy::KlavesniceMoje:
    case idy::KlavesniceVzdalena:
      // klavesniceRelace: the keys go to the remote machine.
      if (s_.klavesniceRelace != (id == idy::KlavesniceVzdalena)) chcePrepnoutKlavesniciZOkna();
      return;
    case idy::ZavritSoubory: return chceZavritSouboryZOkna();
    case idy::PozastavitPrenos: return chceZastavitPrenosZOkna();
    case idy::PokracovatPrenos: return chcePokracovatPrenosZOkna();
    case idy::ZrusitPrenos: return chceZrusitPrenosZOkna();
    case idy::SkryteSoubory:
      s_.kresleniSouborySkryte(!s_.kresleniJeSkryte());
      chceSkryteZOkna(s_.kresleniJeSkryte() ? 1 : 0);
      return k_.prekresli();
    default: return;  // no action, 0 included
  }
}

}  // namespace okno
