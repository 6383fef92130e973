/*
 * Drives the shell the way the application does, by handing it messages through proved, and checks
 * what comes out. Results are read in three places: the drawing state, the focus kept by Zasahy,
 * and the record of what the shell asked of the window system. No real window or timer takes part,
 * so a test makes a timer run out by calling casovacVyprsel itself. Answers that go out through
 * callbacks are awaited with testy::pockej instead of being read at once.
 */
#include "okno/skorapka/posty.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <vector>

#include "okno/most/obsluha.hpp"
#include "okno/most/okno_test.hpp"
#include "okno/obrazovky/prvky/konzole.hpp"
#include "okno/obrazovky/seznam_stroju.hpp"
#include "okno/most/otazky.hpp"
#include "okno/zasahy/klik_test.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"

namespace okno {
namespace {

// The window as the shell sees it, recording what it was asked to do.
struct ZaznamSystemu final : SystemOken {
  // Counters tell how many times a call came, while the flags keep only the latest state. Showing,
  // hiding and bringing to the front all keep videno in step.
  void ukaz() override { ++ukazano, videno = true; }
  void skryj() override { ++skryto, videno = false; }
  void doPopredi() override { ++doPopredi_, videno = true; }
  // Calling doPopredi does not set vpredu, and no test here does, so the shell always believes its
  // window is behind others. That is why a request and an invitation are expected to call for
  // attention.
  bool vPopredi() override { return vpredu; }
  void upozorni() override { ++upozorneni; }
  void pipni() override { ++pipnuti; }
  bool zmenseno() override { return zmenseno_; }
  bool videt() override { return videno; }
  void zmensi() override { zmenseno_ = true; }
  void navrchu(bool a) override { nahore = a; }
  // Appended rather than overwritten, so that tests can check the exact sequence of layout changes
  // and notice a needless one.
  void rozlozeniTechnika(bool z) override { technik.push_back(z); }
  void celaObrazovka(bool z) override { cela = z; }
  // Assigns and returns in one step. With lista false the icon is refused, which stands for a
  // system without a tray.
  bool pridejIkonu() override { return ikona = lista; }
  void odeberIkonu() override { ikona = false; }
  void doSchranky(std::string_view t) override { schranka = t; }
  void znic() override { zniceno = true; }
  // Starting a timer again under the same id replaces its length, and the repeat flag is ignored.
  // An entry stays until zrusCasovac, so its presence means the timer is still running.
  void casovac(int id, zaklad::Trvani za, bool) override { casovace[id] = za; }
  void zrusCasovac(int id) override { casovace.erase(id); }
  void obnov() override { ++obnoveni; }
  // The fixed size matters to MistoProRelaci, which computes its expected heights from 508.
  int sirka() override { return 460; }
  int vyska() override { return 508; }
  void anoNe(zpravy::AnoNe) override {}

  int ukazano = 0, skryto = 0, doPopredi_ = 0, upozorneni = 0, pipnuti = 0, obnoveni = 0;
  bool vpredu = false, videno = false, zmenseno_ = false, nahore = false, cela = false;
  bool lista = true, ikona = false, zniceno = false;
  std::vector<bool> technik;
  std::string schranka;
  std::map<int, zaklad::Trvani> casovace;
};

// The order of the members is also the order of construction: the state needs the clock, Zasahy
// needs the state, and the shell needs all of the others. They are destroyed in reverse, so no
// reference outlives its target.
struct Posty : ::testing::Test {
  zaklad::FalesneHodiny hodiny;
  std::unique_ptr<StavKresleni> s = std::make_unique<StavKresleni>(hodiny);
  Zasahy z{*s};
  ZaznamSystemu o;
  Skorapka sk{*s, z, o};
  // Handlers set with Nastav outlast a test, and some capture its local variables by reference.
  // Putting empty ones back keeps a later call from reaching variables that are gone.
  void TearDown() override { Nastav({}); }
};

// The renewal must pass beside the status line: "Připojeno" is still there while the toast shows
// and after it has gone. When the timer runs out, both the toast and the timer's entry have to
// disappear.
TEST_F(Posty, ObnovenyKodJenToastNaChvili) {
  sk.proved(zpravy::Stav{"Připojeno"});
  sk.proved(zpravy::Stav{"Máte nové číslo.", DruhStavu::NoveCislo});
  EXPECT_EQ(s->stavText, "Připojeno");
  EXPECT_EQ(s->toast, "Číslo obnoveno");
  ASSERT_TRUE(o.casovace.contains(casovac::Toast));
  EXPECT_EQ(o.casovace[casovac::Toast], std::chrono::milliseconds(3100));
  sk.casovacVyprsel(casovac::Toast);
  EXPECT_TRUE(s->toast.prazdny());
  EXPECT_FALSE(o.casovace.contains(casovac::Toast));
  EXPECT_EQ(s->stavText, "Připojeno");
}

// Rows reach the window with their action's and glyph's kinds beside the texts: a label or a glyph
// drawn differently keeps the button's hit id, its filled look, the glyph's colour and the end filter.
TEST_F(Posty, RadkyNesouDruhyVedleTextu) {
  std::vector<StrojOkna> stroje = StrojeProOkno(
      {Stroj{.Id = 7, .Nazev = "PC", .Stav = "k_zastizeni"}, Stroj{.Id = 8, .Nazev = "Server", .Bezi = true},
       Stroj{.Id = 9, .Nazev = "Sklad", .Stav = "v_relaci", .CiziTechnik = "Eva"}},
      zaklad::Cas{});
  // The texts are overwritten after StrojeProOkno has set the kinds. If anything downstream still
  // chose by text, the ids checked below would change with them.
  stroje[0].akce = "Navázat spojení";
  stroje[0].glyf = "◉";
  stroje[1].akce = "Přejít k relaci";
  stroje[2].akce = "Připojit";
  sk.proved(zpravy::Stroje{stroje});
  ASSERT_EQ(s->pocetStroju, 3);
  const RadekTabulky pc = radekAkceStroje(*s, 0);
  EXPECT_EQ(pc.akce, "Navázat spojení");
  // The first machine keeps the id of the "other" action under its new label, and the second one,
  // which is running, keeps the id for opening.
  EXPECT_EQ(pc.idAkce, idy::JinaAkceStroje(0));
  EXPECT_TRUE(pc.primarni);
  EXPECT_EQ(s->stroje[0].znak, ZnakRadku::Zapnuto);
  EXPECT_EQ(radekAkceStroje(*s, 1).idAkce, idy::OtevritStroj(1));
  const RadekTabulky obsazeny = radekAkceStroje(*s, 2);  // busy: its button is not one, whatever it reads
  EXPECT_EQ(obsazeny.idAkce, 0);
  EXPECT_FALSE(obsazeny.primarni);

  MinulaRelace skoncila{.Nazev = "r", .Stav = "ended"};
  std::vector<RelaceOkna> relace = RelaceProOknoVPoradi({skoncila}, zaklad::Cas{});
  relace[0].glyf = "☑";
  sk.proved(zpravy::Relace{relace});
  ASSERT_EQ(s->pocetRelaci, 1);
  // The state "ended" gives the kind Hotovo, which survives the replaced glyph and falls under end
  // filter 1.
  EXPECT_EQ(druhKonce(s->relace[0].znak), 1);  // "dokončené"
}

// Only the kind chooses: a failure that happens to say "obnovil" is a status like any other (also
// on the console's number card, in the failure's colour), never the renewal's toast.
TEST_F(Posty, StavSeVoliDruhemNeTextem) {
  // The console has to be unlocked first, since a locked one never passes the status on to the
  // number card.
  sk.proved(zpravy::UkazSeznam{"Stroje"});
  sk.proved(zpravy::Stav{"✗ Portál obnovil údržbu, zkuste to za chvíli", DruhStavu::Selhani});
  EXPECT_EQ(s->stavText, "✗ Portál obnovil údržbu, zkuste to za chvíli");
  EXPECT_EQ(s->cislo.stav, "✗ Portál obnovil údržbu, zkuste to za chvíli");
  EXPECT_TRUE(s->cislo.stavSelhani);
  EXPECT_TRUE(s->toast.prazdny());
  EXPECT_FALSE(o.casovace.contains(casovac::Toast));
  // No kind is given here, so the default applies. The leading ✗ is just text and must clear the
  // failure flag left by the message before.
  sk.proved(zpravy::Stav{"✗ tak se jmenuje stroj"});
  EXPECT_EQ(s->cislo.stav, "✗ tak se jmenuje stroj");
  EXPECT_FALSE(s->cislo.stavSelhani);
  EXPECT_TRUE(s->toast.prazdny());
}

TEST_F(Posty, ZadostSeOdmitneNejvyseJednou) {
  std::atomic<int> odmitnuti{0};
  Obsluha h;
  // The weights tell the two answers apart in one number: an approval adds 100, a refusal 1.
  h.Rozhodl = [&](bool povolit, bool, std::uint64_t) { odmitnuti += povolit ? 100 : 1; };
  Nastav(h);
  sk.proved(zpravy::SkryjZadost{});  // no request shown: nothing
  sk.proved(zpravy::UkazZadost{"Eva"});
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::Zadost);
  EXPECT_EQ(z.kresleniFokus(), 6);
  EXPECT_EQ(o.upozorneni, 1);  // not in front: asks for attention
  // Stands in for the customer's click: the dispatcher carries out the approval on the same state.
  // The SkryjZadost after it must then not send a refusal as well.
  ZaznamSkorapky akce;
  Dispecer(*s, z, sk.hodnoty(), akce).provedAkci(idy::ZadostAno);  // the customer clicked first
  sk.proved(zpravy::SkryjZadost{});
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::Domov);
  sk.proved(zpravy::UkazZadost{"Petr"});
  sk.proved(zpravy::SkryjZadost{});
  sk.proved(zpravy::SkryjZadost{});
  // 101 is one approval for Eva (100) and one refusal for Petr (1). The first SkryjZadost and the
  // repeated last one add nothing; if either counted, or Eva were refused as well, the sum would
  // be higher.
  EXPECT_TRUE(testy::pockej([&] { return odmitnuti == 101; }));
}

TEST_F(Posty, NacitaniJenNaSveObrazovce) {
  // Nothing is loading yet, so both the step and the end have to be ignored.
  sk.proved(zpravy::KrokNacitani{3});
  sk.proved(zpravy::KonecNacitani{});
  EXPECT_EQ(s->nacitaniKrok, 0);
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::Domov);
  // Puts a screen other than home on display, so that the return at the end cannot be mistaken for
  // a plain jump home.
  sk.proved(zpravy::UkazKodPozvanky{false});
  sk.proved(zpravy::Nacitani{"Načítám", "chvilku"});
  sk.proved(zpravy::Nacitani{"Načítám", "ještě"});  // does not remember itself as the way back
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::Nacitani);
  sk.proved(zpravy::UkazHlavni{});  // home keeps the loading screen
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::Nacitani);
  sk.proved(zpravy::KrokNacitani{3});
  EXPECT_EQ(s->nacitaniKrok, 3);
  sk.proved(zpravy::KonecNacitani{});
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::KodPozvanky);
}

TEST_F(Posty, ZavreniSDotazemNaPozadiALista) {
  // The recording question: closing refuses and keeps the window.
  zkouska::SOknem zaznam;
  // Starts at a value other than the awaited 0, so the wait below can succeed only once the
  // callback has really run.
  std::atomic<int> odpoved{-5};
  ASSERT_TRUE(ZeptejNaNahravani("Eva", false, [&](int v) { odpoved = v; }));
  ASSERT_EQ(zaznam.okno->jen<zpravy::DotazNaNahravani>().size(), 1u);
  // Signing out brings up the e-mail form, which gives the question a known screen to come back
  // to.
  sk.proved(zpravy::Odhlas{});
  const int predtim = s->kresleniObrazovka();
  // The question was caught by the recording window, not delivered, so the test hands it to the
  // shell itself.
  sk.proved(zaznam.okno->jen<zpravy::DotazNaNahravani>()[0]);
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::DotazNahravani);
  EXPECT_TRUE(o.nahore);
  sk.zavreni();
  // Closing counts as the answer 0. It must neither destroy the window nor leave it on top of
  // others, and the earlier screen comes back.
  EXPECT_TRUE(testy::pockej([&] { return odpoved == 0; }));
  EXPECT_FALSE(o.zniceno);
  EXPECT_EQ(s->kresleniObrazovka(), predtim);
  EXPECT_FALSE(o.nahore);

  // Run in background: closing hides into the tray; switching it off removes the icon.
  zpravy::Predvolby p{};
  p.naPozadi = true;
  sk.proved(p);
  // The second close in this test, with no question open this time, so the background preference
  // decides what happens.
  sk.zavreni();
  EXPECT_TRUE(o.ikona);
  EXPECT_EQ(o.skryto, 1);
  EXPECT_FALSE(o.zniceno);
  p.naPozadi = false;
  sk.proved(p);
  EXPECT_FALSE(o.ikona);
  // Tray "Ukončit" removes the icon and ends the application.
  p.naPozadi = true;
  sk.proved(p);
  sk.zavreni();
  // The close above has just put the icon back, so this checks that quitting removes it even while
  // the window is hidden.
  sk.listaUkoncit();
  EXPECT_FALSE(o.ikona);
  EXPECT_TRUE(o.zniceno);
}

TEST_F(Posty, BezSystemoveListyZavreniOknoZnici) {
  // With no tray to hold an icon, a hidden window could not be brought back. Closing must
  // therefore end the application even though the background preference is on.
  o.lista = false;
  zpravy::Predvolby p{};
  p.naPozadi = true;
  sk.proved(p);
  sk.zavreni();
  EXPECT_TRUE(o.zniceno);
  EXPECT_EQ(o.skryto, 0);
}

TEST_F(Posty, ZrusenyDotazJenDotazUkonciJinakVrati) {
  zpravy::DotazNaNahravani d{"Eva", true};
  sk.proved(zpravy::UkazKodPozvanky{true});
  sk.proved(d);
  sk.proved(d);  // a second question keeps the first remembered screen
  // The remembered screen must be the invitation code, not the question that was already showing
  // when the second one came. The focus goes back along with the screen.
  sk.proved(zpravy::ZrusDotazNaNahravani{});
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::KodPozvanky);
  EXPECT_EQ(z.kresleniFokus(), 18);
  EXPECT_FALSE(o.zniceno);

  // From here on the window exists only for the question, so withdrawing it leaves nothing to
  // return to and the window is destroyed.
  sk.proved(zpravy::JenDotazNahravani{});
  sk.proved(d);
  sk.proved(zpravy::ZrusDotazNaNahravani{});
  EXPECT_TRUE(o.zniceno);  // the loop ends
}

TEST_F(Posty, PrvniUkazaniJenJednou) {
  // Three events in a row could each show the window: the first-show timer, a code and the
  // console. Only one call to ukaz may come of them.
  sk.casovacVyprsel(casovac::PrvniUkazani);
  sk.proved(zpravy::UkazKod{"123 456 789"});
  sk.proved(zpravy::UkazSeznam{"Stroje"});  // also a first show
  EXPECT_EQ(o.ukazano, 1);
  EXPECT_EQ(s->kod, "123 456 789");
}

TEST_F(Posty, DomovNechavaPrihlaseniInstalaciNacitani) {
  // These three screens are in the middle of something, so going home must not replace them. An
  // ordinary screen such as Pristup does give way.
  for (int obr : {obrazovka::PrihlaseniEmailem, obrazovka::Instalace, obrazovka::Nacitani}) {
    s->kresleniNastavObrazovku(obr);
    sk.ukazDomov(false);
    EXPECT_EQ(s->kresleniObrazovka(), obr);
  }
  s->kresleniNastavObrazovku(obrazovka::Pristup);
  sk.ukazDomov(false);
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::Domov);
  sk.ukazDomov(true);
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::PrihlaseniProhlizecem);
}

// A password sign-in that succeeded opens the console: neither its screen nor its "Přihlašuji…" stays.
TEST_F(Posty, PrihlaseniHeslemOtevreKonzoli) {
  s->kresleniNastavObrazovku(obrazovka::PrihlaseniEmailem);
  // Needed before the status line below: on the e-mail form, sign-in text is accepted only while a
  // sign-in runs.
  sk.proved(zpravy::PrihlasovaniBezi{true});
  sk.proved(zpravy::StavPrihlaseni{"Přihlašuji…"});
  EXPECT_EQ(s->stavPrihlaseni.pohled(), "Přihlašuji…");
  // The sign-in is reported as over before the console opens, so UkazSeznam has to clear the text
  // by looking at the screen, not at this flag.
  sk.proved(zpravy::PrihlasovaniBezi{false});
  sk.proved(zpravy::UkazSeznam{"Stroje"});
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::Technik);
  EXPECT_TRUE(s->stavPrihlaseni.prazdny());
  EXPECT_EQ(o.technik, (std::vector<bool>{true}));
  // Signing out shows the e-mail screen again, empty.
  sk.proved(zpravy::Odhlas{});
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::PrihlaseniEmailem);
}

TEST_F(Posty, RozlozeniTechnikaSleduje4) {
  sk.proved(zpravy::UkazSeznam{"Stroje"});
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::Technik);
  // One entry, although unlocking passes through several calls: the layout is reported when it
  // changes, not on every update.
  EXPECT_EQ(o.technik, (std::vector<bool>{true}));
  EXPECT_EQ(o.ukazano, 1);
  sk.proved(zpravy::UkazZadost{"Eva"});  // a customer screen: the fixed frame and its place back
  EXPECT_EQ(o.technik, (std::vector<bool>{true, false}));
  sk.proved(zpravy::SkryjZadost{});  // home of an unlocked console is screen 4 again
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::Technik);
  // Hiding the request goes home, and for an unlocked console that is the technician's screen, so
  // the wide layout returns as a third entry.
  EXPECT_EQ(o.technik, (std::vector<bool>{true, false, true}));
  sk.proved(zpravy::ZamkniSeznam{});
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::Domov);
  EXPECT_EQ(o.technik.back(), false);
}

TEST_F(Posty, KdoMaPristupPreskociPrazdnaJmena) {
  sk.proved(
      zpravy::KdoMaPristup{"Kdo", "text", {{"Eva", "včera", false, 5}, {"", "", false, 0}, {"Petr", "", true, 0}}});
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::KdoMaPristup);
  // The nameless row in the middle is dropped and the rest close up, so Petr moves from index 2 to
  // 1. Eva's mask 5 must stay with her row.
  ASSERT_EQ(s->pocetKdoMaPristup, 2);
  EXPECT_EQ(s->kdoMaPristup[1].jmeno, "Petr");
  EXPECT_EQ(s->kdoMaPristup[0].maska, 5);
  EXPECT_EQ(z.kresleniFokus(), 49);
}

TEST_F(Posty, RozsahVolbyOrganizace) {
  struct {
    bool zamceno;
    const char* puvod;
    // The expected caption. The lock wins over the origin, as the first two rows show with the
    // same "vychozi", and an unknown origin gives an empty caption rather than a guess.
    const char* rozsah;
  } pripady[] = {
      {true, "vychozi", "Nastavuje správce organizace"},
      {false, "vychozi", "Výchozí pro nové stroje"},
      {false, "vynuceno", "Vynuceno na všech strojích"},
      {false, "jinak", ""},
  };
  for (const auto& p : pripady) {
    // The two settings get opposite values in each round, so a message applied to the wrong one
    // shows up at once.
    sk.proved(zpravy::VolbaOrganizace{false, true, p.zamceno, p.puvod});
    sk.proved(zpravy::VolbaOrganizace{true, false, p.zamceno, p.puvod});
    EXPECT_EQ(s->souboryVsude.rozsah, std::string_view(p.rozsah));
    EXPECT_EQ(s->nahravaniVsude.rozsah, std::string_view(p.rozsah));
    EXPECT_TRUE(s->souboryVsude.zapnuto);
    EXPECT_FALSE(s->nahravaniVsude.zapnuto);
  }
}

TEST_F(Posty, ZarizeniPrazdnaPoleNemeni) {
  sk.proved(zpravy::Zarizeni{{"PC", "1.2", "navíc"}});
  sk.proved(zpravy::Zarizeni{{"", "1.3", ""}});
  EXPECT_EQ(s->nazevZarizeni, "PC");
  EXPECT_EQ(s->popisVerze, "1.3");
  EXPECT_EQ(s->doplnekZarizeni, "navíc");
}

TEST_F(Posty, PozvaniOdpovedANovaOtazkaOdmitneStarou) {
  // Each holds the waiting end of an answer; konec() gives the other end, which travels inside the
  // message to the shell.
  Odpoved<int> prvni, druha;
  sk.proved(zpravy::Pozvani{"Eva", "pozn", "věta", prvni.konec()});
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::OtazkaPozvani);
  EXPECT_EQ(z.kresleniFokus(), 9);
  EXPECT_EQ(o.pipnuti, 1);  // not in front
  sk.proved(zpravy::Pozvani{"Petr", "", "", druha.konec()});
  // A new invitation must release the one waiting on the old, without an answer, or that caller
  // would go on waiting. The answer 2 then reaches only the second.
  EXPECT_EQ(prvni.pockej(hodiny), std::nullopt);  // woken without an answer
  sk.odpovezNaPozvani(2);
  EXPECT_EQ(druha.pockej(hodiny), 2);
  EXPECT_EQ(s->kresleniObrazovka(), obrazovka::Domov);
}

TEST_F(Posty, PortalDoLoguAStav) {
  testy::ZachytLogu log;
  sk.proved(zpravy::NastavSpojeni{false});
  // A value outside the three known states: the log keeps it as it came, while the state falls
  // back to 0.
  sk.proved(zpravy::StavServeru{7});
  EXPECT_FALSE(s->portalDostupny);
  EXPECT_EQ(s->stavPortalu, 0);
  // Compares the whole captured log, so an extra line or a changed order fails as well.
  EXPECT_EQ(log.radky(), (std::vector<std::string>{"okno: portál se neozývá\n",
                                                   "okno: stav portálu 7 (0 v pořádku, 1 potíže, 2 nedostupný)\n"}));
}

TEST_F(Posty, HlaskaRelaceDoCasovace) {
  sk.proved(zpravy::HlaskaRelace{"Technik se odpojil"});
  EXPECT_EQ(s->hlaskaRelace, "Technik se odpojil");
  EXPECT_EQ(o.casovace[casovac::HlaskaRelace], std::chrono::milliseconds(9000));
  // The fake never fires timers, so the expiry after 9000 ms is played here by hand.
  sk.casovacVyprsel(casovac::HlaskaRelace);
  EXPECT_TRUE(s->hlaskaRelace.prazdny());
}

TEST_F(Posty, MistoProRelaci) {
  s->meritko = 2;
  EXPECT_EQ(sk.mistoProRelaci().y, 170);
  // The session gets what is left under the top edge: 508 - 170 = 338.
  EXPECT_EQ(sk.mistoProRelaci().vyska, 508 - 170);
  sk.proved(zpravy::CelaObrazovka{true});
  EXPECT_TRUE(o.cela);
  EXPECT_EQ(sk.mistoProRelaci().y, 88);
  // In full screen the top is 88 at scale 2, or 44 for each unit. At scale 12 that would be 528,
  // below the window's 508, so the height has to stop at 0 instead of becoming -20.
  s->meritko = 12;
  EXPECT_EQ(sk.mistoProRelaci().vyska, 0);  // never negative
}

}  // namespace
}  // namespace okno
