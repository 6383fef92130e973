/*
 * Sends widget ids to the dispatcher and checks what comes of them: the calls that reach the
 * application's handlers, the steps asked of the shell, and the window state. The recorder turns
 * each handler call into a line of text, so an expectation is a plain list of strings. Handlers
 * run on other tasks, so a test reads those lines through `vezmi`, which waits for them and
 * empties the record for the next check. Shell steps are recorded directly and compared in the
 * order they were made.
 */
#include "okno/zasahy/klik_test.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>
#include <string>
#include <vector>

#include "okno/most/nastaveni_technika.hpp"
#include "okno/most/otazky.hpp"
#include "okno/zasahy/idy.hpp"
#include "testy/cekani.hpp"

namespace okno {

// ---- the fixture

namespace {
// The argument of the marker call. `vezmi` drops the line it makes, so no test can expect a link
// with this text.
constexpr std::string_view Znacka = "~konec";

// One overload for each argument type the handlers take; a handler with a type that fits none of
// them doesn't compile. Text goes in brackets, so an empty string still shows in the line.
std::string t(bool b) { return b ? "1" : "0"; }
std::string t(int i) { return std::to_string(i); }
std::string t(std::uint64_t i) { return std::to_string(i); }
std::string t(const std::string& s) { return "[" + s + "]"; }
// A list shares one pair of brackets, so two names read [a.txt|b.txt].
std::string t(const std::vector<std::string>& v) { return fmt::format("[{}]", fmt::join(v, "|")); }
std::string t(ZmenaVNastaveni z) { return fmt::format("{}.{}", static_cast<int>(z.nastaveni), z.volba); }
}  // namespace

void ZaznamAplikace::pridej(std::string r) {
  // Handlers on several tasks may write at once, and `vezmi` reads from the test's own thread.
  std::lock_guard z(m_);
  radky_.push_back(std::move(r));
}

void ZaznamAplikace::zapni() {
  // Takes the argument types from the field's own signature, so one lambda fits every handler. A
  // line is the name and then the arguments in order, as in "technik 2 3". The name is captured by
  // value, because the handler outlives this call.
  auto zapis = [this]<class... A>(std::string jmeno, std::function<void(A...)>& pole) {
    pole = [this, jmeno](A... a) {
      std::string r = jmeno;
      ((r += " " + t(a)), ...);
      pridej(std::move(r));
    };
  };
  Obsluha o;
  zapis("vybral", o.Vybral);
  zapis("sledovat", o.ChceSledovat);
  zapis("trvaly", o.ChceTrvaly);
  zapis("nastaveni", o.ZmenaNastaveni);
  zapis("zrusitTrvaly", o.ChceZrusitTrvaly);
  zapis("prihlasit", o.ChcePrihlasit);
  zapis("heslem", o.ChcePrihlasitHeslem);
  zapis("novyKod", o.ChceNovyKod);
  zapis("kodPozvanky", o.ChceKodPozvanky);
  zapis("technik", o.ChceZmenitTechnika);
  zapis("navic", o.ChceNavic);
  zapis("otevritPristup", o.ChceOtevritPristup);
  zapis("pristup", o.ChceUlozitPristup);
  zapis("zalozka", o.ChceZalozku);
  zapis("sekce", o.ChceSekci);
  zapis("poznamka", o.ZmenilPoznamku);
  zapis("pozvat", o.ChcePozvat);
  zapis("instalovat", o.ChceInstalovat);
  zapis("monitor", o.ChceMonitor);
  zapis("klavesnice", o.ChcePrepnoutKlavesnici);
  zapis("relaceZnovu", o.ChceStrankuRelaci);
  zapis("relaciNaStrance", o.ChceRelaciNaStrance);
  zapis("slozka", o.ChceSlozku);
  zapis("cesta", o.ChceCestu);
  zapis("prenos", o.ChcePrenos);
  zapis("smazat", o.ChceSmazat);
  zapis("bezPtani", o.ChceMazatBezPtani);
  zapis("ukoncitStroj", o.ChceUkoncitStroj);
  zapis("rozhodl", o.Rozhodl);
  zapis("zkratka", o.ChceZkratku);
  zapis("odkaz", o.PrisloOdkazem);
  zapis("opustilParovani", o.OpustilParovani);
  Nastav(std::move(o));
  // These three are registered by functions of their own and aren't fields of Obsluha. The local
  // variable only gives `zapis` a signature to fill.
  std::function<void(bool, bool)> zobrazeni;
  zapis("zobrazeni", zobrazeni);
  PriZmeneZobrazeniStroju(zobrazeni);
  std::function<void(int)> zavrit;
  zapis("zavritZalozku", zavrit);
  PriZavreniZalozky(zavrit);
  std::function<void(int, int)> presun;
  zapis("presunZalozky", presun);
  PriPresunuZalozky(presun);
}

// Has to undo all four registrations of `zapni`: each handler holds a plain pointer to this
// recorder, which is destroyed with the fixture.
void ZaznamAplikace::vypni() {
  Nastav({});
  PriZmeneZobrazeniStroju(nullptr);
  PriZavreniZalozky(nullptr);
  PriPresunuZalozky(nullptr);
}

std::vector<std::string> ZaznamAplikace::vezmi(std::size_t n) {
  // Sent after the calls under test, so that even a test expecting no call waits for one full
  // round trip through the handlers.
  odkazZOkna(std::string(Znacka).c_str());
  const std::string znacka = "odkaz " + t(std::string(Znacka));
  testy::vyckej([&] {
    std::lock_guard z(m_);
    // The marker may overtake calls made before it, so its arrival alone isn't enough. With n = 2
    // the wait needs three lines, one of them the marker.
    return radky_.size() >= n + 1 && std::ranges::find(radky_, znacka) != radky_.end();
  });
  std::lock_guard z(m_);
  std::vector<std::string> v;
  // Lines beyond `n` are returned too, so a call nobody expected fails the comparison.
  for (auto& r : radky_)
    if (r != znacka) v.push_back(r);
  radky_.clear();
  // Expected lists must therefore be in sorted order: "sekce 0" comes before "zalozka -1",
  // whichever ran first.
  std::ranges::sort(v);
  return v;
}

// Only the ids are filled in. Their order gives the rows: after stroje({71, 72}), row 1 is machine
// 72.
void SDispecerem::stroje(std::initializer_list<int> id) {
  std::vector<StrojProOkno> v;
  for (int i : id) v.emplace_back().id = i;
  s->kresleniNastavStrojeZ(v);
}

namespace {

using V = std::vector<std::string>;

// ---- what each id asks of the application

TEST_F(SDispecerem, IdyVolajiSvouObsluhu) {
  // One click: the id, an optional change of state before it, and the sorted lines it has to
  // cause. An empty list means the click must reach no handler.
  struct Pripad {
    int id;
    std::function<void(SDispecerem&)> priprav;
    V cekam;
  };
  // Two monitors, so 0 and 1 are real ones and index 2 is the first past the end.
  auto monitory = [](SDispecerem& f) { f.s->kresleniMonitory(2, 0); };
  auto radky = [](SDispecerem& f) {
    f.stroje({71, 72});
    std::vector<RelaceProOkno> r(1);
    f.s->kresleniNastavRelaceZ(r);  // a session row of no machine
  };
  // With the remote keyboard on, only the button of the other one may ask for a switch. A click on
  // the one already in use does nothing.
  auto vzdalena = [](SDispecerem& f) { f.s->kresleniKlavesniceRelace(true); };
  // Composite ids are spelled out where it helps: KdoPravo(4 * 2 + 3) is index 11, that is
  // technician 11 / 4 = 2 and right 11 % 4 = 3.
  const Pripad pripady[] = {
      {0, nullptr, {}},
      {5742, nullptr, {}},
      {-3, nullptr, {}},
      {idy::NovyKod, nullptr, {"novyKod"}},
      {idy::TrvalyPristup, nullptr, {"trvaly"}},
      {idy::TrvalyPristup, [](SDispecerem& f) { f.h.trvalyPristup = true; }, {"zrusitTrvaly"}},
      {idy::Pozvat, nullptr, {}},
      {idy::Pozvat, [](SDispecerem& f) { f.h.smiPozvat = true; }, {"pozvat"}},
      {idy::NavicNe, nullptr, {"navic 0"}},
      {idy::KdoOdebrat(3), nullptr, {"technik 3 -1"}},
      {idy::KdoPravo(4 * 2 + 3), nullptr, {"technik 2 3"}},
      {idy::Monitory(1), monitory, {"monitor 1"}},
      {idy::Monitory(2), monitory, {"monitor 255"}},  // at or above the count: all monitors
      {idy::Monitory(7), monitory, {"monitor 255"}},
      {idy::Zalozky(0), monitory, {"zalozka 0"}},  // 145 + 8 is the first tab
      {idy::KlavesniceMoje, nullptr, {}},
      {idy::KlavesniceVzdalena, nullptr, {"klavesnice"}},
      {idy::KlavesniceMoje, vzdalena, {"klavesnice"}},
      {idy::KlavesniceVzdalena, vzdalena, {}},
      {idy::AkceNastaveni(6), nullptr, {"nastaveni " + t(ZmenaVNastaveni{Nastaveni::Vzhled, 0})}},
      {idy::DalsiAkceNastaveni(0), nullptr, {"nastaveni " + t(ZmenaVNastaveni{Nastaveni::VratitZkratku, 0})}},
      {idy::Sekce(2), nullptr, {"sekce 2"}},
      {idy::TlacitkoDomov, nullptr, {"sekce 0", "zalozka -1"}},
      {idy::UkoncitStroj(1), radky, {"ukoncitStroj 72"}},
      {idy::SledovatStroj(0), radky, {"sledovat 71"}},
      {idy::OtevritRelaci(0), radky, {}},
      {idy::KartaStroje(0), radky, {}},
      {idy::NecinnyRadek(3), radky, {}},
      {idy::PrepnoutSkupiny, nullptr, {"zobrazeni 1 0"}},
      {idy::DlazdiceZapnout, nullptr, {"zobrazeni 0 1"}},
      {idy::SkupinaZNabidky(2), [](SDispecerem& f) { f.s->kresleniZobrazeniStroju(true, true); }, {"zobrazeni 0 1"}},
      {idy::FiltrRelaci(1), nullptr, {"relaceZnovu"}},
      {idy::RelaciNaStranku(2), nullptr, {"relaceZnovu", "relaciNaStrance 50"}},
      {idy::Instalovat, nullptr, {"instalovat 0 1 0"}},
      {idy::ZavritZalozku(1), nullptr, {"zavritZalozku 1"}},
      {idy::PrihlasitProhlizecem, nullptr, {"prihlasit"}},
      {idy::ZpetZPrihlaseni, nullptr, {"opustilParovani"}},
      {idy::EmailemMisto, nullptr, {"opustilParovani"}},
      {idy::ZpetZHesla, nullptr, {}},
  };
  for (const auto& p : pripady) {
    SDispecerem& f = *this;
    // The rows share one dispatcher and one state. Without this reset, a permission set for one
    // row would still hold in the next.
    f.h = {};
    f.s->kresleniPripojOkno(1);
    if (p.priprav) p.priprav(f);
    d.provedAkci(p.id);
    EXPECT_EQ(aplikace.vezmi(p.cekam.size()), p.cekam) << p.id;
  }
}

TEST_F(SDispecerem, UlozeniPravPosilaMaskuZapnutych) {
  // Rights 1 and 3 start on, and 3 is the one that isn't applicable. Switching 0 on leaves 0, 1
  // and 3, so the mask is 1 + 2 + 8 = 11.
  for (int i = 0; i < 4; ++i) s->kresleniPristupPravo("k", "n", "p", i == 1 || i == 3, i != 3);
  s->kresleniPristupProZapnuti(true);
  d.provedAkci(idy::PravaZakaznika(3));  // not applicable: stays on, nothing to repaint
  EXPECT_TRUE(k.kroky.empty());
  d.provedAkci(idy::PravaZakaznika(0));
  d.provedAkci(idy::UlozitPrava);
  EXPECT_EQ(s->hlaskaPristupu, "Ukládám…");
  EXPECT_EQ(aplikace.vezmi(1), V{"pristup 11 1"});
}

// ---- the edge cases of the customer screens

TEST_F(SDispecerem, ZadostSeRozhodneJedinkrat) {
  // The number comes back as the last value of each "rozhodl" line, after the answer and the
  // remember box.
  h.zadostCislo = 5;
  d.provedAkci(idy::ZapamatovatZadost);
  s->kresleniNastavObrazovku(obrazovka::Zadost);
  d.provedAkci(idy::ZadostAno);
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::Domov);
  EXPECT_EQ(z->kresleniFokus(), idy::KopirovatCislo);
  // Two more clicks after the first answer. The single line expected below proves that neither was
  // sent.
  d.provedAkci(idy::ZadostAno);
  d.provedAkci(idy::ZadostNe);
  EXPECT_EQ(aplikace.vezmi(1), V{"rozhodl 1 1 5"});

  h.zadostZodpovezena = true;  // the request was hidden before anyone answered
  d.provedAkci(idy::ZadostNe);
  EXPECT_EQ(aplikace.vezmi(0), V{});
  // With the flag cleared, the same request number can be answered again.
  h.zadostZodpovezena = false;
  d.provedAkci(idy::ZadostNe);  // no: the remember box does not go with it
  EXPECT_EQ(aplikace.vezmi(1), V{"rozhodl 0 0 5"});
}

// An empty field gets a message and the focus, a running sign-in ignores the click, and only the
// last row is sent.
TEST_F(SDispecerem, PrihlaseniEmailemChceObePole) {
  struct {
    std::string email, heslo;
    bool bezi;
    std::string stav;
    int fokus;
    V cekam;
  } pripady[] = {
      {"", "tajne", false, "Vyplňte prosím e-mail.", idy::PoleEmailu, {}},
      {"a@b.cz", "", false, "Vyplňte prosím heslo.", idy::PoleHesla, {}},
      {"a@b.cz", "tajne", true, "", 0, {}},  // a sign-in is running
      {"a@b.cz", "tajne", false, "", 0, {"heslem [a@b.cz] [tajne] 0"}},
  };
  for (auto& p : pripady) {
    s->kresleniStavPrihlaseni("");
    // Focus and steps are cleared for each row, or what the previous one left behind could satisfy
    // the checks.
    z->hlavni().fokus = 0;
    k.kroky.clear();
    k.email = p.email, k.heslo = p.heslo;
    h.prihlasovani = p.bezi;
    s->kresleniZustatPrihlasen(false);
    d.provedAkci(idy::PrihlasitEmailem);
    EXPECT_EQ(s->stavPrihlaseni, p.stav) << p.email;
    EXPECT_EQ(z->kresleniFokus(), p.fokus) << p.email;
    EXPECT_EQ(aplikace.vezmi(p.cekam.size()), p.cekam);
    // The native field has to be focused as the last step, after the repaint. The rows that focus
    // nothing leave `pole` empty and skip the check.
    const std::string pole = p.fokus == idy::PoleEmailu ? "fokus 1" : p.fokus == idy::PoleHesla ? "fokus 2" : "";
    if (!pole.empty()) { EXPECT_EQ(k.kroky.back(), pole); }
    EXPECT_EQ(k.heslo, p.cekam.empty() ? p.heslo : "") << "the field is emptied only once the password went";
  }
}

// Five characters of eight leave three boxes and seven leave one, which has a wording of its own.
// Only the full eight are sent.
TEST_F(SDispecerem, KodPozvankyHlasiKolikOkenekChybi) {
  struct {
    std::string_view napsano;
    std::string stav;
    V cekam;
  } pripady[] = {
      {"abcde", "Kód má 8 znaků — 3 okének ještě čeká.", {}},
      {"abcdefg", "Kód má 8 znaků — jedno okénko ještě čeká.", {}},
      {"abcdefgh", "Ptám se portálu…", {"kodPozvanky [abcdefgh]"}},
  };
  for (auto& p : pripady) {
    s->kresleniPozvankaVymaz();
    for (char c : p.napsano) s->kresleniPozvankaZnak(static_cast<char32_t>(c));
    k.kroky.clear();
    d.provedAkci(idy::PotvrditPozvanku);
    EXPECT_EQ(s->stavPozvanky, p.stav);
    EXPECT_EQ(aplikace.vezmi(p.cekam.size()), p.cekam);
    // Focus goes back to the code's field only while something is missing.
    EXPECT_EQ(k.bylo("fokus 3"), p.cekam.empty());
  }
}

TEST_F(SDispecerem, KopieCislaDoSchrankyAOAplikaci) {
  d.provedAkci(idy::KopirovatCislo);  // no number yet: nothing
  EXPECT_TRUE(k.kroky.empty());
  s->kresleniKod("123 456 789");
  d.provedAkci(idy::KopirovatCislo);
  // The whole list is compared, so the order counts too: clipboard, timer, repaint.
  EXPECT_EQ(k.kroky, (V{"schranka 123 456 789", "casovac 1 3100", "prekresli"}));
  EXPECT_EQ(s->toast, "Zkopírováno");
  h.verze = "1.4.2";
  s->kresleniOtevriNabidku(idy::NabidkaZakaznika);
  d.provedAkci(idy::OAplikaci);
  EXPECT_EQ(s->stavText, "Vorlanex 1.4.2");
  EXPECT_EQ(s->kotvaNabidky, 0);
}

// ---- the console's edits

TEST_F(SDispecerem, PoznamkaSePotvrdiJednouAHledaniZavreKazdyKlik) {
  stroje({40, 41});
  // This argument counts from one: 2 is the second row, machine 41, as the note's line below
  // confirms.
  s->kresleniOtevriStroj(2);
  d.provedAkci(idy::PoznamkaKarty);
  ASSERT_TRUE(s->kresleniJeUpravaPoznamky());
  for (char32_t c : U"nová") s->kresleniPoznamkaZnak(c);
  d.provedAkci(idy::PoznamkaKarty);  // a click on the note keeps the edit
  EXPECT_TRUE(s->kresleniJeUpravaPoznamky());
  EXPECT_EQ(aplikace.vezmi(0), V{});
  s->kresleniHledaniAktivni(true);
  // Id 0 has no action of its own, yet the click still ends the search and the edit of the note.
  d.provedAkci(0);
  EXPECT_FALSE(s->kresleniJeHledaniAktivni());
  EXPECT_FALSE(s->kresleniJeUpravaPoznamky());
  d.provedAkci(idy::ZavritKartu);
  EXPECT_FALSE(s->kresleniJeVybranStroj());
  // One line for two clicks: the first sent the note, and closing the card afterwards must not
  // send it again.
  EXPECT_EQ(aplikace.vezmi(1), V{"poznamka 41 [nová]"});

  // A question's button answers it and leaves the note being edited under it unsaved, as Enter does.
  s->kresleniOtevriStroj(2);
  d.provedAkci(idy::PoznamkaKarty);
  s->kresleniPoznamkaZnak(U'x');
  // Set directly in the state, and as the application's question, so that button 0 answers it and
  // doesn't confirm a deletion.
  s->soubory.otazka.otevrena = s->soubory.otazka.odAplikace = true;
  d.provedAkci(idy::OtazkaSouboru(0));
  EXPECT_FALSE(s->kresleniSouboryOtazkaOtevrena());
  EXPECT_TRUE(s->kresleniJeUpravaPoznamky());
  EXPECT_EQ(aplikace.vezmi(0), V{});
  d.provedAkci(idy::ZavritKartu);
  ASSERT_EQ(aplikace.vezmi(1).size(), 1u);  // the note, once the user leaves it

  s->kresleniHledaniAktivni(true);
  // The search field and its clear button are the exceptions: a click on them keeps the search
  // active.
  d.provedAkci(idy::PoleHledani);
  d.provedAkci(idy::VymazatHledani);
  EXPECT_TRUE(s->kresleniJeHledaniAktivni());
}

TEST_F(SDispecerem, StrankyANabidkyKonzole) {
  d.provedAkci(idy::KotvyNabidek(1));
  EXPECT_EQ(s->kotvaNabidky, idy::KotvyNabidek(1));
  d.provedAkci(idy::KotvyNabidek(1));  // the same anchor again closes it
  EXPECT_EQ(s->kotvaNabidky, 0);
  d.provedAkci(idy::PredchoziStranaStroju);
  EXPECT_EQ(s->kresleniKteraStrankaStroju(), 0);  // never below the first page
  d.provedAkci(idy::DalsiStranaStroju);
  d.provedAkci(idy::DalsiStranaStroju);
  EXPECT_EQ(s->kresleniKteraStrankaStroju(), 2);
  s->kresleniOtevriNabidku(idy::KotvaRelaciNaStranku);
  d.provedAkci(idy::ZrusitHledaniAFiltry);
  EXPECT_EQ(s->filtrKdy, 3);  // nothing set: all periods
  // The same button works both ways: with nothing set it chose 3, and now that 3 is set it goes
  // back to 0.
  d.provedAkci(idy::ZrusitHledaniAFiltry);
  EXPECT_EQ(s->filtrKdy, 0);
  d.provedAkci(idy::ZachytitZkratku(2));
  EXPECT_EQ(s->kresleniZachytavanaZkratka(), 2);
  // Any capture in progress has to give way to this settings action; -1 means that no shortcut is
  // being captured.
  d.provedAkci(idy::AkceNastaveni(0));
  EXPECT_EQ(s->kresleniZachytavanaZkratka(), -1);
  // Each "Zrušit hledání a filtry" loads the list again.
  auto volani = aplikace.vezmi(3);
  std::ranges::sort(volani);
  EXPECT_EQ(volani, (V{"nastaveni " + t(ZmenaVNastaveni{Nastaveni::SpoustetPoStartu}), "relaceZnovu", "relaceZnovu"}));
}

// ---- the files tab

struct SeSoubory : SDispecerem {
  void SetUp() override {
    SDispecerem::SetUp();
    // In a listing line "a" marks a folder and "b" a file. Pane 0 therefore has the folder in row
    // 0, a.txt in row 1 and b.txt in row 2.
    s->kresleniSouboryPanel(0, "/home", VypisPanelu::rozeber("a\tdokumenty\t\t\nb\ta.txt\t1\t\nb\tb.txt\t2\t\n"), "");
    std::string vypis;
    // 33 names, one more than a single deletion can carry. The two digits at their end keep them
    // distinct and in numeric order.
    for (int i = 0; i < 33; ++i) vypis += "b\t" + dlouhe(i) + "\t1\t\n";
    s->kresleniSouboryPanel(1, "C:/", VypisPanelu::rozeber(vypis), "");
  }
  // A name of 255 units, the longest a listing keeps.
  static std::string dlouhe(int i) { return fmt::format("{:x<253}{:02}", "", i); }
};

TEST_F(SeSoubory, RadekSlozkyOtevreRadekSouboruVybere) {
  d.provedAkci(idy::RadekSouboru(0));
  EXPECT_EQ(aplikace.vezmi(1), V{"slozka 0 [dokumenty]"});
  // A plain click selects a.txt, Ctrl adds b.txt, and Ctrl on a.txt again takes it out, which
  // leaves b.txt alone.
  d.provedAkci(idy::RadekSouboru(1));
  d.provedAkci(idy::RadekSouboru(2), true);
  d.provedAkci(idy::RadekSouboru(1), true);
  EXPECT_EQ(s->kresleniSouboryVybrane(), (std::vector<std::string_view>{"b.txt"}));
  d.provedAkci(idy::PrazdnaPlocha(0), true);  // with Ctrl the selection stays
  EXPECT_EQ(s->kresleniSouboryVybrane().size(), 1u);
  d.provedAkci(idy::PrazdnaPlocha(0));
  EXPECT_TRUE(s->kresleniSouboryVybrane().empty());
}

TEST_F(SeSoubory, MazaniSeZepta) {
  d.provedAkci(idy::SmazatZNabidky);  // nothing selected: nothing to ask
  EXPECT_FALSE(s->kresleniSouboryOtazkaOtevrena());
  d.provedAkci(idy::RadekSouboru(1));
  d.provedAkci(idy::RadekSouboru(2), true);
  d.provedAkci(idy::SmazatZNabidky);
  ASSERT_TRUE(s->kresleniSouboryOtazkaOtevrena());
  // The box changes nothing by itself. Its value takes effect with the confirmation on the next
  // line, which is why "bezPtani 1" arrives together with the deletion.
  d.provedAkci(idy::OtazkaSouboru(2));  // don't ask again
  d.provedAkci(idy::OtazkaSouboru(0));
  EXPECT_FALSE(s->kresleniSouboryOtazkaOtevrena());
  EXPECT_TRUE(s->kresleniSouboryVybrane().empty());
  EXPECT_EQ(aplikace.vezmi(2), (V{"bezPtani 1", "smazat 0 [a.txt|b.txt]"}));

  // Without asking now; of 33 names of 255 units, 32 fit the 8192 units of the list.
  for (int i = 0; i < 33; ++i) d.provedAkci(idy::RadekSouboru(1000 + i), true);
  d.provedAkci(idy::SmazatZNabidky);
  EXPECT_FALSE(s->kresleniSouboryOtazkaOtevrena());
  std::vector<std::string> jmena;
  for (int i = 0; i < 32; ++i) jmena.push_back(dlouhe(i));
  EXPECT_EQ(aplikace.vezmi(1), V{fmt::format("smazat 1 [{}]", fmt::join(jmena, "|"))});
}

}  // namespace
}  // namespace okno
