// Every hit id of the window: the one vocabulary of painters, hit test and dispatcher. A single
// id is a constant, a family of rows or buttons a `Rozsah` (first id, count). `Idy` lists them all
// so a test can prove that no two share an id.
#pragma once

#include <array>
#include <string_view>

#include "okno/most/nastaveni_technika.hpp"
#include "okno/most/obsluha.hpp"

namespace okno::idy {

struct Rozsah {
  int od = 0, pocet = 0;
  constexpr int operator()(int n) const { return od + n; }  // the id of index n
  constexpr bool obsahuje(int id) const { return id >= od && id < od + pocet; }
  constexpr int index(int id) const { return id - od; }
  constexpr int posledni() const { return od + pocet - 1; }
};

// Slots of a hit table; slot 0 is never used, so ids run 1..Nejvyssi.
inline constexpr int PocetSlotu = 5742;
inline constexpr int Nejvyssi = PocetSlotu - 1;

// Groups that get an id of their own (2960 + place). A 24th would take 2983, the breadcrumb's
// "← Skupiny"; groups beyond are still listed in the menu (2782..2805) but not as tabs or cards.
inline constexpr int MaxSkupin = 23;
// Numbered monitor buttons; the "Vše" button follows them at 145 + their count. With eight, it
// would take 153, the first tab.
inline constexpr int MaxTlacitekMonitoru = 7;

// ---- customer screens (1..49, fixed per control; 16 and 27 unassigned; 15 closes the console's
// notices)
inline constexpr int KopirovatCislo = 1, NovyKod = 2, TrvalyPristup = 3, PrihlasitProhlizecem = 4, ZadostAno = 5,
                     ZadostNe = 6, ZapamatovatZadost = 7, PozvaniAno = 8, PozvaniNe = 9, PrihlasitEmailem = 10,
                     Pozvat = 11, EmailemMisto = 12, ProhlizecemMisto = 13, ZpetZPrihlaseni = 14,
                     KodPozvankyOtevrit = 17, PoleKoduPozvanky = 18, PotvrditPozvanku = 19, ZpetZPozvanky = 20,
                     PreskocitPozvanku = 21, ZpetZHesla = 22, ZavritUpozorneni = 15;
inline constexpr Rozsah PravaZakaznika{23, 4};  // rights rows 0..3
inline constexpr int ZrusitTrvaly = 28, NavicAno = 29, NavicNe = 30, UlozitPrava = 31, ZpetZPrav = 32, ZrusitPrava = 33,
                     Instalovat = 34, NabidkaZakaznika = 35, NastaveniZNabidky = 36, Napoveda = 37, OAplikaci = 38,
                     Ukoncit = 39, ZrusitNastaveni = 40, PrepnoutSpousteni = 41, Odinstalovat = 42, ZpetZNastaveni = 43,
                     PozvaniPozdeji = 44, NovaVerze = 45, KdoMaPristupOtevrit = 46, OtevritPristup = 47,
                     ZrusitTrvalyNastaveni = 48, NastaveniZakaznika = 49;
// ---- who has access: technician n
inline constexpr Rozsah KdoOdebrat{50, 12};
inline constexpr Rozsah KdoPravo{62, 48};  // n = index div 4, right = index mod 4
// ---- fixed controls of the customer and sign-in screens
inline constexpr int KopirovatVlastniCislo = 110, ZapamatovatMe = 111, OtevritInstalaci = 112;
inline constexpr Rozsah VolbyInstalace{113, 3};
inline constexpr int SpustitInstalaci = 116, OpustitInstalaci = 117, DokoncitInstalaci = 118, PoleEmailu = 119,
                     PoleHesla = 120, PoleCisla = 121, PripojitKodem = 122;
// ---- caption and tabs
inline constexpr int Minimalizovat = 123, Maximalizovat = 124, Zavrit = 125;
inline constexpr Rozsah ZavritZalozku{126, 8};
inline constexpr int ZalozkaDomov = 134, TlacitkoDomov = 135;
// ---- session panel
inline constexpr int UkoncitPodporu = 136, OdejitZRelace = 137, Vytrhnout = 138, Nahravat = 139, CtrlAltDel = 140,
                     PrepnoutKlavesnici = 141, CipKvality = 142, CipZvuku = 143, CelaObrazovka = 144;
inline constexpr Rozsah Monitory{145, MaxTlacitekMonitoru + 1};  // buttons, then "Vše"
inline constexpr Rozsah Zalozky{153, 8};
inline constexpr Rozsah Sekce{161, 4};
// ---- machine rows, session rows
inline constexpr Rozsah UkoncitStroj{165, 600};
inline constexpr Rozsah OtevritStroj{765, 600};
inline constexpr Rozsah SledovatStroj{1365, 600};
inline constexpr Rozsah JinaAkceStroje{1965, 600};
inline constexpr Rozsah UkoncitRelaci{2565, 100};
inline constexpr Rozsah OtevritRelaci{2665, 100};
// ---- filters, menus and pagers
inline constexpr Rozsah FiltrStroju{2765, 17};
inline constexpr Rozsah SkupinaZNabidky{2782, 24};
inline constexpr Rozsah FiltrRelaci{2806, 5};
inline constexpr Rozsah DruhyFiltrStroju{2811, 24};
inline constexpr Rozsah ObdobiRelaci{2835, 4};
inline constexpr Rozsah ZakaznikRelaci{2839, 25};
inline constexpr Rozsah TechnikRelaci{2864, 25};
inline constexpr Rozsah KotvyNabidek{2889, 7};
inline constexpr int ZrusitFiltryRelaci = 2896, ZrusitHledaniAFiltry = 2897, KotvaRelaciNaStranku = 2898;
inline constexpr Rozsah RelaciNaStranku{2899, 4};
inline constexpr int PredchoziStranaRelaci = 2903, DalsiStranaRelaci = 2904;
inline constexpr Rozsah StranaRelaci{2905, 12};
inline constexpr int KotvaStrojuNaStranku = 2917;
inline constexpr Rozsah StrojuNaStranku{2918, 4};
inline constexpr int PredchoziStranaStroju = 2922, DalsiStranaStroju = 2923;
inline constexpr Rozsah StranaStroju{2924, 12};
inline constexpr int ZrusitFiltryStroju = 2936, MimoNabidku = 2937, VymazatHledani = 2938;
// ---- quick search, card, outage, group tabs
inline constexpr int PoleHledani = 2939;
inline constexpr Rozsah VysledekHledani{2940, 8};
inline constexpr int ZkusitZnovu = 2948, ZavritKartu = 2949, PoznamkaKarty = 2950, NahravatKartu = 2951,
                     PozadiKarty = 2952;
inline constexpr Rozsah SouhlasNahravani{2953, 3};  // yes, no, always
inline constexpr int PrepnoutSkupiny = 2956, DlazdiceVypnout = 2957, DlazdiceZapnout = 2958;
inline constexpr Rozsah ZalozkySkupin{2959, MaxSkupin + 1};  // tab 0, then group places 0..22
inline constexpr int VsechnySkupiny = 2983;                  // also "← Skupiny" of the breadcrumb
// ---- settings
// The settings table's ids: the controls before the shortcut rows, the shortcut rows' own, the rest.
inline constexpr Rozsah AkceNastaveni{PrvniIdNastaveni, idNastaveni(Nastaveni::ZachytitZkratku) - PrvniIdNastaveni};
inline constexpr Rozsah ZachytitZkratku{idNastaveni(Nastaveni::ZachytitZkratku), PocetZkratek};
inline constexpr Rozsah DalsiAkceNastaveni{idNastaveni(Nastaveni::VratitZkratku),
                                           KonecIdNastaveni - idNastaveni(Nastaveni::VratitZkratku)};
inline constexpr Rozsah PodsekceNastaveni{KonecIdNastaveni, 6};
// ---- session chips and the files tab
inline constexpr int CipZobrazeni = 3036, Soubory = 3037, CipAkci = 3038, Prizpusobit = 3039, Roztahnout = 3040,
                     CelaObrazovkaZNabidky = 3041;
inline constexpr Rozsah KvalitaRelace{3042, 3};
inline constexpr Rozsah ZvukRelace{3045, 3};
inline constexpr int KlavesniceMoje = 3048, KlavesniceVzdalena = 3049, ZavritSoubory = 3050, PozastavitPrenos = 3051,
                     PokracovatPrenos = 3052, ZrusitPrenos = 3053, SkryteSoubory = 3054;
inline constexpr Rozsah NadrazenaSlozka{3055, 2};
inline constexpr Rozsah SegmentCesty{3057, 32};    // pane = index div 16
inline constexpr Rozsah ZnameMisto{3089, 12};      // pane = index div 6
inline constexpr Rozsah RadekSouboru{3101, 2000};  // pane = index div 1000
inline constexpr Rozsah Posuvnik{5101, 2};
inline constexpr int PolePrejmenovani = 5103;
inline constexpr Rozsah PoleHledaniPanelu{5104, 2};
inline constexpr Rozsah Razeni{5106, 4};
inline constexpr Rozsah PrazdnaPlocha{5110, 2};
inline constexpr Rozsah OtazkaSouboru{5112, 4};  // 5112..5114 answers and don't-ask, 5115
inline constexpr int SmazatZNabidky = 5116, PrejmenovatZNabidky = 5117;
// ---- machine rows and tiles, inert rows
inline constexpr Rozsah KartaStroje{5118, 600};
inline constexpr Rozsah NecinnyRadek{5718, 24};

// The id of group place `misto` as a tab, row or card; 0 (not drawn as one) beyond MaxSkupin.
constexpr int idSkupiny(int misto) { return misto >= 0 && misto < MaxSkupin ? ZalozkySkupin(misto + 1) : 0; }
// How many numbered monitor buttons the panel shows for `pocet` monitors (at least one).
constexpr int tlacitekMonitoru(int pocet) {
  return pocet < 1 ? 1 : pocet > MaxTlacitekMonitoru ? MaxTlacitekMonitoru : pocet;
}

// One line of the vocabulary: a single id has count 1.
struct Polozka {
  std::string_view jmeno;
  Rozsah r;
};

// Every id and range above.
inline constexpr auto Idy = std::to_array<Polozka>({
    Polozka{"KopirovatCislo", {KopirovatCislo, 1}},
    Polozka{"ZavritUpozorneni", {ZavritUpozorneni, 1}},
    Polozka{"NovyKod", {NovyKod, 1}},
    Polozka{"TrvalyPristup", {TrvalyPristup, 1}},
    Polozka{"PrihlasitProhlizecem", {PrihlasitProhlizecem, 1}},
    Polozka{"ZadostAno", {ZadostAno, 1}},
    Polozka{"ZadostNe", {ZadostNe, 1}},
    Polozka{"ZapamatovatZadost", {ZapamatovatZadost, 1}},
    Polozka{"PozvaniAno", {PozvaniAno, 1}},
    Polozka{"PozvaniNe", {PozvaniNe, 1}},
    Polozka{"PrihlasitEmailem", {PrihlasitEmailem, 1}},
    Polozka{"Pozvat", {Pozvat, 1}},
    Polozka{"EmailemMisto", {EmailemMisto, 1}},
    Polozka{"ProhlizecemMisto", {ProhlizecemMisto, 1}},
    Polozka{"ZpetZPrihlaseni", {ZpetZPrihlaseni, 1}},
    Polozka{"KodPozvankyOtevrit", {KodPozvankyOtevrit, 1}},
    Polozka{"PoleKoduPozvanky", {PoleKoduPozvanky, 1}},
    Polozka{"PotvrditPozvanku", {PotvrditPozvanku, 1}},
    Polozka{"ZpetZPozvanky", {ZpetZPozvanky, 1}},
    Polozka{"PreskocitPozvanku", {PreskocitPozvanku, 1}},
    Polozka{"ZpetZHesla", {ZpetZHesla, 1}},
    Polozka{"PravaZakaznika", PravaZakaznika},
    Polozka{"ZrusitTrvaly", {ZrusitTrvaly, 1}},
    Polozka{"NavicAno", {NavicAno, 1}},
    Polozka{"NavicNe", {NavicNe, 1}},
    Polozka{"UlozitPrava", {UlozitPrava, 1}},
    Polozka{"ZpetZPrav", {ZpetZPrav, 1}},
    Polozka{"ZrusitPrava", {ZrusitPrava, 1}},
    Polozka{"Instalovat", {Instalovat, 1}},
    Polozka{"NabidkaZakaznika", {NabidkaZakaznika, 1}},
    Polozka{"NastaveniZNabidky", {NastaveniZNabidky, 1}},
    Polozka{"Napoveda", {Napoveda, 1}},
    Polozka{"OAplikaci", {OAplikaci, 1}},
    Polozka{"Ukoncit", {Ukoncit, 1}},
    Polozka{"ZrusitNastaveni", {ZrusitNastaveni, 1}},
    Polozka{"PrepnoutSpousteni", {PrepnoutSpousteni, 1}},
    Polozka{"Odinstalovat", {Odinstalovat, 1}},
    Polozka{"ZpetZNastaveni", {ZpetZNastaveni, 1}},
    Polozka{"PozvaniPozdeji", {PozvaniPozdeji, 1}},
    Polozka{"NovaVerze", {NovaVerze, 1}},
    Polozka{"KdoMaPristupOtevrit", {KdoMaPristupOtevrit, 1}},
    Polozka{"OtevritPristup", {OtevritPristup, 1}},
    Polozka{"ZrusitTrvalyNastaveni", {ZrusitTrvalyNastaveni, 1}},
    Polozka{"NastaveniZakaznika", {NastaveniZakaznika, 1}},
    Polozka{"KdoOdebrat", KdoOdebrat},
    Polozka{"KdoPravo", KdoPravo},
    Polozka{"KopirovatVlastniCislo", {KopirovatVlastniCislo, 1}},
    Polozka{"ZapamatovatMe", {ZapamatovatMe, 1}},
    Polozka{"OtevritInstalaci", {OtevritInstalaci, 1}},
    Polozka{"VolbyInstalace", VolbyInstalace},
    Polozka{"SpustitInstalaci", {SpustitInstalaci, 1}},
    Polozka{"OpustitInstalaci", {OpustitInstalaci, 1}},
    Polozka{"DokoncitInstalaci", {DokoncitInstalaci, 1}},
    Polozka{"PoleEmailu", {PoleEmailu, 1}},
    Polozka{"PoleHesla", {PoleHesla, 1}},
    Polozka{"PoleCisla", {PoleCisla, 1}},
    Polozka{"PripojitKodem", {PripojitKodem, 1}},
    Polozka{"Minimalizovat", {Minimalizovat, 1}},
    Polozka{"Maximalizovat", {Maximalizovat, 1}},
    Polozka{"Zavrit", {Zavrit, 1}},
    Polozka{"ZavritZalozku", ZavritZalozku},
    Polozka{"ZalozkaDomov", {ZalozkaDomov, 1}},
    Polozka{"TlacitkoDomov", {TlacitkoDomov, 1}},
    Polozka{"UkoncitPodporu", {UkoncitPodporu, 1}},
    Polozka{"OdejitZRelace", {OdejitZRelace, 1}},
    Polozka{"Vytrhnout", {Vytrhnout, 1}},
    Polozka{"Nahravat", {Nahravat, 1}},
    Polozka{"CtrlAltDel", {CtrlAltDel, 1}},
    Polozka{"PrepnoutKlavesnici", {PrepnoutKlavesnici, 1}},
    Polozka{"CipKvality", {CipKvality, 1}},
    Polozka{"CipZvuku", {CipZvuku, 1}},
    Polozka{"CelaObrazovka", {CelaObrazovka, 1}},
    Polozka{"Monitory", Monitory},
    Polozka{"Zalozky", Zalozky},
    Polozka{"Sekce", Sekce},
    Polozka{"UkoncitStroj", UkoncitStroj},
    Polozka{"OtevritStroj", OtevritStroj},
    Polozka{"SledovatStroj", SledovatStroj},
    Polozka{"JinaAkceStroje", JinaAkceStroje},
    Polozka{"UkoncitRelaci", UkoncitRelaci},
    Polozka{"OtevritRelaci", OtevritRelaci},
    Polozka{"FiltrStroju", FiltrStroju},
    Polozka{"SkupinaZNabidky", SkupinaZNabidky},
    Polozka{"FiltrRelaci", FiltrRelaci},
    Polozka{"DruhyFiltrStroju", DruhyFiltrStroju},
    Polozka{"ObdobiRelaci", ObdobiRelaci},
    Polozka{"ZakaznikRelaci", ZakaznikRelaci},
    Polozka{"TechnikRelaci", TechnikRelaci},
    Polozka{"KotvyNabidek", KotvyNabidek},
    Polozka{"ZrusitFiltryRelaci", {ZrusitFiltryRelaci, 1}},
    Polozka{"ZrusitHledaniAFiltry", {ZrusitHledaniAFiltry, 1}},
    Polozka{"KotvaRelaciNaStranku", {KotvaRelaciNaStranku, 1}},
    Polozka{"RelaciNaStranku", RelaciNaStranku},
    Polozka{"PredchoziStranaRelaci", {PredchoziStranaRelaci, 1}},
    Polozka{"DalsiStranaRelaci", {DalsiStranaRelaci, 1}},
    Polozka{"StranaRelaci", StranaRelaci},
    Polozka{"KotvaStrojuNaStranku", {KotvaStrojuNaStranku, 1}},
    Polozka{"StrojuNaStranku", StrojuNaStranku},
    Polozka{"PredchoziStranaStroju", {PredchoziStranaStroju, 1}},
    Polozka{"DalsiStranaStroju", {DalsiStranaStroju, 1}},
    Polozka{"StranaStroju", StranaStroju},
    Polozka{"ZrusitFiltryStroju", {ZrusitFiltryStroju, 1}},
    Polozka{"MimoNabidku", {MimoNabidku, 1}},
    Polozka{"VymazatHledani", {VymazatHledani, 1}},
    Polozka{"PoleHledani", {PoleHledani, 1}},
    Polozka{"VysledekHledani", VysledekHledani},
    Polozka{"ZkusitZnovu", {ZkusitZnovu, 1}},
    Polozka{"ZavritKartu", {ZavritKartu, 1}},
    Polozka{"PoznamkaKarty", {PoznamkaKarty, 1}},
    Polozka{"NahravatKartu", {NahravatKartu, 1}},
    Polozka{"PozadiKarty", {PozadiKarty, 1}},
    Polozka{"SouhlasNahravani", SouhlasNahravani},
    Polozka{"PrepnoutSkupiny", {PrepnoutSkupiny, 1}},
    Polozka{"DlazdiceVypnout", {DlazdiceVypnout, 1}},
    Polozka{"DlazdiceZapnout", {DlazdiceZapnout, 1}},
    Polozka{"ZalozkySkupin", ZalozkySkupin},
    Polozka{"VsechnySkupiny", {VsechnySkupiny, 1}},
    Polozka{"AkceNastaveni", AkceNastaveni},
    Polozka{"ZachytitZkratku", ZachytitZkratku},
    Polozka{"DalsiAkceNastaveni", DalsiAkceNastaveni},
    Polozka{"PodsekceNastaveni", PodsekceNastaveni},
    Polozka{"CipZobrazeni", {CipZobrazeni, 1}},
    Polozka{"Soubory", {Soubory, 1}},
    Polozka{"CipAkci", {CipAkci, 1}},
    Polozka{"Prizpusobit", {Prizpusobit, 1}},
    Polozka{"Roztahnout", {Roztahnout, 1}},
    Polozka{"CelaObrazovkaZNabidky", {CelaObrazovkaZNabidky, 1}},
    Polozka{"KvalitaRelace", KvalitaRelace},
    Polozka{"ZvukRelace", ZvukRelace},
    Polozka{"KlavesniceMoje", {KlavesniceMoje, 1}},
    Polozka{"KlavesniceVzdalena", {KlavesniceVzdalena, 1}},
    Polozka{"ZavritSoubory", {ZavritSoubory, 1}},
    Polozka{"PozastavitPrenos", {PozastavitPrenos, 1}},
    Polozka{"PokracovatPrenos", {PokracovatPrenos, 1}},
    Polozka{"ZrusitPrenos", {ZrusitPrenos, 1}},
    Polozka{"SkryteSoubory", {SkryteSoubory, 1}},
    Polozka{"NadrazenaSlozka", NadrazenaSlozka},
    Polozka{"SegmentCesty", SegmentCesty},
    Polozka{"ZnameMisto", ZnameMisto},
    Polozka{"RadekSouboru", RadekSouboru},
    Polozka{"Posuvnik", Posuvnik},
    Polozka{"PolePrejmenovani", {PolePrejmenovani, 1}},
    Polozka{"PoleHledaniPanelu", PoleHledaniPanelu},
    Polozka{"Razeni", Razeni},
    Polozka{"PrazdnaPlocha", PrazdnaPlocha},
    Polozka{"OtazkaSouboru", OtazkaSouboru},
    Polozka{"SmazatZNabidky", {SmazatZNabidky, 1}},
    Polozka{"PrejmenovatZNabidky", {PrejmenovatZNabidky, 1}},
    Polozka{"KartaStroje", KartaStroje},
    Polozka{"NecinnyRadek", NecinnyRadek},
});

}  // namespace okno::idy
