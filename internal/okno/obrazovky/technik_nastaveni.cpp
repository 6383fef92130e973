// The settings section (sekce 3): the page head with "Otevřít portál ↗", six subsection tabs and
// the chosen subsection's cards of rows, each row carrying the id whose click changes its setting.
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "okno/obrazovky/prvky/konzole.hpp"
#include "okno/obrazovky/technik.hpp"

namespace okno {

namespace {

using platno::Zarovnani;

constexpr int OtevritPortal = idy::AkceNastaveni(3010 - PrvniIdNastaveni);
constexpr int Id(int id) { return idy::AkceNastaveni(id - PrvniIdNastaveni); }

constexpr std::array<std::string_view, 6> Zalozky{"Obecné",  "Zobrazení",     "Relace",
                                                  "Soubory", "Toto zařízení", "Zkratky"};
constexpr std::array<std::string_view, 6> Popisy{"Jen to, co se týká tohoto počítače", "Jak se ukazují seznamy",
                                                 "Výchozí hodnoty pro nové relace",    "Přenos souborů mezi počítači",
                                                 "Tento počítač a verze aplikace",     "Klávesové zkratky aplikace"};
constexpr std::array<std::string_view, 4> Stranky{"10", "20", "50", "100"};

// One row of a card.
struct Radek {
  enum class Druh { Prepinac, Volby, Organizace, Hodnota, Tlacitko, Zkratka } druh;
  std::string_view titulek, popis;
  int id = 0;  // first id of a choice row; the slot of a shortcut row
  bool zapnuto = false;
  std::vector<std::string_view> volby{};
  int vybrana = 0;
  float sirkaVoleb = 240;
  bool zakazano = false;
  const VolbaOrganizace* organizace = nullptr;
  std::string_view hodnota{};  // value row; a button row's label
};

struct KartaNastaveni {
  std::string_view titulek, odznak{}, poznamka{};
  std::vector<Radek> radky;
};

float vyskaRadku(Snimek& k, const Radek& r, float x, float q) {
  switch (r.druh) {
    case Radek::Druh::Volby: return volbyPodTextem(k, x, q, r.titulek, r.popis, r.sirkaVoleb) ? 104 : 64;
    case Radek::Druh::Organizace: return r.organizace->rozsah.prazdny() ? 64 : 86;
    case Radek::Druh::Hodnota: return 46;
    case Radek::Druh::Zkratka: return 38;
    default: return 64;
  }
}

void kresliRadek(Snimek& k, const Radek& r, float x, float q, float y) {
  switch (r.druh) {
    case Radek::Druh::Prepinac:
      kresliText(k, r.titulek, FormatTucny14, {x, y + 8, q - 70, y + 30}, 0xF2F6FB);
      kresliText(k, r.popis, slot::Text12, {x, y + 28, q - 70, y + 50}, 0x6B7C92);
      kresliPrepinac(k, {q - 44, y + 18, q - 4, y + 40}, r.zapnuto, false, r.id);
      break;
    case Radek::Druh::Volby:
      kresliRadekVoleb(k, x, q, y, r.titulek, r.popis, r.volby, r.vybrana, r.id, r.sirkaVoleb, r.zakazano);
      break;
    case Radek::Druh::Organizace:
      kresliRadekPrepinace(k, x, q, y, r.titulek, r.popis, r.organizace->rozsah.pohled(), r.organizace->zapnuto,
                           r.organizace->odSpravce, r.id);
      break;
    case Radek::Druh::Hodnota: kresliRadekHodnoty(k, x, q, y, r.titulek, r.hodnota); break;
    case Radek::Druh::Tlacitko: kresliRadekTlacitka(k, x, q, y, r.titulek, r.popis, r.hodnota, r.id); break;
    case Radek::Druh::Zkratka: kresliZkratkuRadek(k, x, q, y, r.id); break;
  }
}

Radek prepinac(std::string_view titulek, std::string_view popis, bool zapnuto, int id) {
  return {.druh = Radek::Druh::Prepinac, .titulek = titulek, .popis = popis, .id = Id(id), .zapnuto = zapnuto};
}
Radek volby(std::string_view titulek, std::string_view popis, std::vector<std::string_view> v, int vybrana, int id,
            float sirka = 240, bool zakazano = false) {
  return {.druh = Radek::Druh::Volby,
          .titulek = titulek,
          .popis = popis,
          .id = Id(id),
          .volby = std::move(v),
          .vybrana = vybrana,
          .sirkaVoleb = sirka,
          .zakazano = zakazano};
}
Radek tlacitko(std::string_view titulek, std::string_view popis, std::string_view popisek, int id) {
  return {.druh = Radek::Druh::Tlacitko, .titulek = titulek, .popis = popis, .id = Id(id), .hodnota = popisek};
}
Radek hodnota(std::string_view popisek, std::string_view h) {
  return {.druh = Radek::Druh::Hodnota, .titulek = popisek, .hodnota = h};
}
Radek organizace(std::string_view titulek, std::string_view popis, const VolbaOrganizace& v, int id) {
  return {.druh = Radek::Druh::Organizace, .titulek = titulek, .popis = popis, .id = Id(id), .organizace = &v};
}
Radek zkratka(int slot) { return {.druh = Radek::Druh::Zkratka, .id = slot}; }

// The cards of subsection n.
std::vector<KartaNastaveni> karty(Snimek& k, int n) {
  const StavKresleni& s = k.s;
  switch (n) {
    case 0:
      return {{"CHOVÁNÍ APLIKACE",
               "",
               "",
               {prepinac("Spouštět při startu systému", "Aby stroje byly k zastižení i po restartu",
                         s.spustitPoPrihlaseni, 2984),
                prepinac("Zavřením okna běžet dál na pozadí", "Ikona zůstane v liště systému", s.naPozadi, 2985),
                prepinac("Zvuk a upozornění na žádost", "Aby vám zákazník neutekl, když je okno na pozadí",
                         s.zvukNaZadost, 2986)}},
              {"VZHLED",
               "",
               "",
               {volby("Vzhled", "Zatím jen tmavý, světlý režim se chystá", {"Podle systému", "Tmavý"}, s.vzhled ? 1 : 0,
                      2990, 240, true)}}};
    case 1:
      return {{"SEZNAM STROJŮ",
               "",
               "",
               {volby("Jak ukazovat stroje", "Platí po spuštění i po aktualizaci", {"Seznam", "Dlaždice"},
                      s.dlazdice ? 1 : 0, 2998),
                prepinac("Stroje po skupinách", "Vypnuto ukáže rovnou všechny stroje", s.seznamSkupin, 2997),
                volby("Strojů na stránku", "Zbytek se listuje pod seznamem", {Stranky.begin(), Stranky.end()},
                      s.volbaStrankyStroju, 3000)}},
              {"SEZNAM RELACÍ",
               "",
               "",
               {volby("Relací na stránku", "Delší stránka se roluje", {Stranky.begin(), Stranky.end()},
                      s.volbaStrankyRelaci, 3004)}}};
    case 2:
      return {{"OBRAZ",
               "",
               "",
               {volby("Výchozí kvalita obrazu", "Dá se změnit i během relace", {"Auto", "Nízká", "Vysoká"}, s.kvalita,
                      2987)}},
              {"NAHRÁVÁNÍ RELACÍ",
               "celá organizace",
               "Kde zákazník nepovolil předem, zeptá se ho.",
               {organizace("Nahrávání na všech strojích", "Nahrávky jsou na portálu u relace, ve sloupci Video",
                           s.nahravaniVsude, 3015)}}};
    case 3: {
      const auto w = [&](std::string_view t, float okraj) { return k.p.zmer(t, format(slot::Text12)) + okraj; };
      const float sirkaRezimu = w("Vyvážený", 30) + w("Nejvyšší rychlost", 32) + w("Plný obraz", 32);
      return {{"PŘENOS SOUBORŮ",
               "celá organizace",
               "",
               {organizace("Přenos souborů na všech strojích", "Platí pro celou organizaci, i pro nové stroje",
                           s.souboryVsude, 3011)}},
              {"VÝCHOZÍ HODNOTY",
               "",
               "",
               {volby("Výchozí složka v přenosu souborů", "Kde oba panely začínají",
                      {"Disky", "Domů", "Stažené", "Plocha", "Dokumenty"}, s.vychoziSlozka, 2992, 400),
                volby("Přenos souborů", "", {"Vyvážený", "Nejvyšší rychlost", "Plný obraz"}, s.rezimPrenosu, 3012,
                      sirkaRezimu)}},
              {"OPATRNOST",
               "",
               "",
               {prepinac("Ptát se před přepsáním souboru", "Přepsaný soubor u zákazníka se nedá vrátit",
                         s.ptatSePredPrepsanim, 3027)}}};
    }
    case 4: {
      KartaNastaveni verze{"VERZE A AKTUALIZACE", "", "", {hodnota("Verze", s.popisVerze.pohled())}};
      if (s.aktualizaceZnama)
        verze.radky.push_back(
            prepinac("Automatické aktualizace",
                     "Nová verze se nainstaluje sama. Vypnuté: při spuštění se zeptá a jde to odložit.",
                     s.aktualizaceZapnuta, 3029));
      verze.radky.push_back(tlacitko("Aktualizace", "", "Zkontrolovat aktualizace", 3008));
      return {{"TOTO ZAŘÍZENÍ",
               "",
               "",
               {hodnota("Název", s.nazevZarizeni.pohled()), hodnota("Moje číslo", s.kod.pohled())}},
              std::move(verze),
              {"PŘIHLÁŠENÍ",
               "",
               "",
               {tlacitko("Odhlásit z tohoto počítače", "Běžící relace se ukončí a přihlášení se z disku smaže",
                         "Odhlásit", 3028)}}};
    }
    default:
      return {{"APLIKACE", "", "Klikněte na zkratku a zmáčkněte novou", {zkratka(0), zkratka(1), zkratka(2)}},
              {"V RELACI", "", "", {zkratka(3), zkratka(4)}},
              {"VŠECHNY ZKRATKY",
               "",
               "",
               {tlacitko("Vrátit výchozí zkratky", "Přenastavené se zahodí, platit budou zase ty z návodu",
                         "Vrátit výchozí", 3026)}}};
  }
}

// The six subsection tabs on the band from x0 = y1 − 6.
void kresliZalozkyNastaveni(Snimek& k, const Konzole& m, float pas) {
  const int vybrana = k.s.podsekceNastaveni;
  float x = m.L;
  for (int i = 0; i < 6; ++i) {
    const std::string_view popisek = Zalozky[static_cast<std::size_t>(i)];
    const bool vybrano = i == vybrana;
    const int id = idy::PodsekceNastaveni(i);
    const float u = x + k.p.zmer(popisek, format(FormatTucny14)) + 28;
    const float b = i == 5 ? k.p.zmer("5", format(slot::Text12)) : 0;
    const float v = i == 5 ? u + b + 20 : u;
    if (!vybrano && k.najeto() == id) k.p.vyplnObd({x, pas + 2, v, pas + 42}, 8, rgb(0x0C121C));
    kresliText(k, popisek, FormatTucny14, {x, pas, u, pas + 41}, vybrano ? 0xF2F6FB : 0x6B7C92, Zarovnani::NaStred);
    if (i == 5) {
      const Obdelnik odznak{u - 6, pas + 12, u + b + 14, pas + 30};
      kresliKartu(k, odznak, 9, vybrano ? 0x090F18 : 0x070C14);
      kresliText(k, "5", slot::Text12, odznak, vybrano ? 0x8494A8 : 0x6B7C92, Zarovnani::NaStred);
    }
    if (vybrano) k.p.vyplnObd({x, pas + 42, v, pas + 44}, 0, rgb(0x1E7BE8));
    k.z.zaregistruj(id, {x, pas, v, pas + 44});
    x = v + 2;
  }
  k.p.vyplnObd({m.L, pas + 43, m.R, pas + 44}, 0, rgb(0x141B26));
}

}  // namespace

void kresliNastaveniTechnika(Snimek& k, const Konzole& m) {
  const int podsekce = std::clamp(k.s.podsekceNastaveni, 0, 5);
  const std::string_view portal = "Otevřít portál ↗";
  const float b = k.p.zmer(portal, format(FormatTucny14)) + 28;
  const float y1 =
      kresliHlavickuStranky(k, m.L, m.R - b - 16, "Nastavení", Popisy[static_cast<std::size_t>(podsekce)],
                            m.W >= 1280 ? "Fakturace a licence, uživatelé a práva, skupiny a pozvánky" : "");
  const Obdelnik tlacitko{m.R - b, 115, m.R, 147};
  kresliKartu(k, tlacitko, 8, k.najeto() == OtevritPortal ? 0x0C121C : 0x090F18);
  kresliText(k, portal, FormatTucny14, tlacitko, 0xF2F6FB, Zarovnani::NaStred);
  k.z.zaregistruj(OtevritPortal, tlacitko);

  const float pas = y1 - 6;
  kresliZalozkyNastaveni(k, m, pas);

  const float e = m.L + std::min(m.C, 940.0f), x = m.L + 20, q = e - 20;
  float y = pas + 62;
  for (const KartaNastaveni& karta : karty(k, podsekce)) {
    float vyska = 44 + 12;
    for (const Radek& r : karta.radky) vyska += vyskaRadku(k, r, x, q);
    float radek = kresliKartuNastaveni(k, {m.L, y, e, y + vyska}, karta.titulek, karta.odznak, karta.poznamka);
    for (const Radek& r : karta.radky) {
      kresliRadek(k, r, x, q, radek);
      radek += vyskaRadku(k, r, x, q);
    }
    y += vyska + 16;
  }
  kresliPruhVerze(k, m.L, m.R, m.H);
}

}  // namespace okno
