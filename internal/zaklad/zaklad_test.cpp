#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <stdexcept>
#include <thread>

#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "zaklad/bajty.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/casovac.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/fronta.hpp"
#include "zaklad/log.hpp"
#include "zaklad/prepinace.hpp"
#include "zaklad/signal.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"
#include "zaklad/ulohy.hpp"
#include "zaklad/utf8.hpp"
#include "zaklad/zkousky_hodin_test.hpp"
#include "zaklad/zkousky_uloh_test.hpp"

using namespace zaklad;

TEST(Chyby, ObaleniDrziPricinuIDetail) {
  static const Chyba konec = Chyba::pevna("konec");
  struct Http {
    int status;
  };
  const Chyba typova = Chyba::sDetailem("server odmítl", Http{503}, konec);
  const Chyba obalena = obal("volání", obal("spojení", typova));
  EXPECT_EQ(obalena.text(), "volání: spojení: server odmítl");
  EXPECT_TRUE(je(obalena, konec));
  EXPECT_FALSE(je(obalena, Chyba::pevna("konec")));  // identity, not text
  ASSERT_NE(jako<Http>(obalena), nullptr);
  EXPECT_EQ(jako<Http>(obalena)->status, 503);
  EXPECT_EQ(jako<int>(obalena), nullptr);
  EXPECT_EQ(obalena.pricina()->text(), "spojení: server odmítl");
}

TEST(Trvani, JakoGo) {
  struct {
    Trvani d;
    const char* text;
  } pripady[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {1500ns, "1.5µs"},
      {1500us, "1.5ms"},
      {35s, "35s"},
      {60s, "1m0s"},
      {90s, "1m30s"},
      {3600s, "1h0m0s"},
      {1500ms, "1.5s"},
      {-2s, "-2s"},
      {Trvani(3723'000'000'001), "1h2m3.000000001s"},
      {Trvani::min(), "-2562047h47m16.854775808s"},
  };
  for (auto& p : pripady) EXPECT_EQ(trvani(p.d), p.text) << p.d.count();
}

TEST(Trvani, CteniZPrikazoveRadky) {
  struct {
    const char* text;
    std::optional<Trvani> d;
  } pripady[] = {
      {"1m0s", 60s}, {"35s", 35s}, {"1.5ms", 1500us}, {"1h2m3s", 3723s}, {"300ms", 300ms},
      {"2µs", 2us},  {"2us", 2us}, {"-1s", -1s},      {"0", 0s},         {"", {}},
      {"10", {}},    {"1x", {}},   {"s", {}},         {"1..2s", {}},     {"99999999999h", {}},
  };
  for (auto& p : pripady) {
    auto r = ctiTrvani(p.text);
    EXPECT_EQ(r.has_value(), p.d.has_value()) << p.text;
    if (r && p.d) { EXPECT_EQ(*r, *p.d) << p.text; }
  }
}

TEST(Texty, UvozovkyJakoGo) {
  EXPECT_EQ(uvozovky("ahoj"), "\"ahoj\"");
  EXPECT_EQ(uvozovky("řádek\n\"x\"\\"), "\"řádek\\n\\\"x\\\"\\\\\"");
  EXPECT_EQ(uvozovky(std::string("a\x01\x7f", 3)), "\"a\\x01\\x7f\"");
  EXPECT_EQ(uvozovky("\xff"), "\"\\xff\"");
  EXPECT_EQ(uvozovky("\u200b"), "\"\u200b\"");
  EXPECT_EQ(uvozovky("\u2028"), "\"\\u2028\"");
}

// Outside text in a log line: one line whatever it holds, and the text never turns around.
TEST(Texty, VenkovniTextDoLogu) {
  const struct {
    std::string text, uvozeny, bez;
  } pripady[] = {
      {"zle\n✗ relace skončila", "\"zle\\n✗ relace skončila\"", "zle\\n✗ relace skončila"},
      {"a\r\nb\x1b[2J", "\"a\\r\\nb\\x1b[2J\"", "a\\r\\nb\\x1b[2J"},
      {"\u202eexe.txt", "\"\\u202eexe.txt\"", "\\u202eexe.txt"},
      {"a\u200fb\u061cc\u2067d\u200ee", "\"a\\u200fb\\u061cc\\u2067d\\u200ee\"", "a\\u200fb\\u061cc\\u2067d\\u200ee"},
      {"řekl \"ne\" \\n", "\"řekl \\\"ne\\\" \\\\n\"", "řekl \"ne\" \\\\n"},
      {std::string("\xc3(\xc2\x85", 4), "\"\\xc3(\\u0085\"", "\\xc3(\\u0085"},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(uvozovky(p.text), p.uvozeny) << p.uvozeny;
    EXPECT_EQ(bezRidicich(p.text), p.bez) << p.uvozeny;
  }
}

TEST(Texty, SirkyPocitajiZnaky) {
  EXPECT_EQ(vlevo("čas", 5), "čas  ");
  EXPECT_EQ(vpravo("žluť", 6), "  žluť");
  EXPECT_EQ(vlevo("dlouhý", 3), "dlouhý");
}

TEST(Texty, CeskePocty) {
  struct {
    std::int64_t n;
    const char* text;
  } pripady[] = {
      {0, "0 souborů"},   {1, "1 soubor"},    {2, "2 soubory"},  {4, "4 soubory"},   {5, "5 souborů"},
      {11, "11 souborů"}, {21, "21 souborů"}, {-1, "-1 soubor"}, {-3, "-3 soubory"},
  };
  for (auto& p : pripady) EXPECT_EQ(pocet(p.n, "soubor", "soubory", "souborů"), p.text);
}

TEST(Texty, OrezaniMezer) {
  EXPECT_EQ(orizniMezery("  \t ahoj světe \u00a0\n"), "ahoj světe");
  EXPECT_EQ(orizniMezery("   "), "");
  EXPECT_EQ(orizniMezery("\u3000x\u3000"), "x");
}

TEST(Utf8, Platnost) {
  struct {
    std::string s;
    bool platne;
  } pripady[] = {
      {"", true},
      {"příliš žluťoučký", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xc3", false},
      {"\xc0\xaf", false},
      {"\xe0\x80\xaf", false},  // cut, overlong
      {"\xed\xa0\x80", false},
      {"\xf4\x90\x80\x80", false},
      {"\x80", false},  // surrogate, > U+10FFFF
  };
  for (auto& p : pripady) EXPECT_EQ(platneUtf8(p.s), p.platne) << uvozovky(p.s);
}

TEST(Utf8, OrezavaniNaHraniciZnaku) {
  // "ž" is two bytes: a cut inside it falls back before it.
  EXPECT_EQ(orizniPlatne("ažb", 2), "a");
  EXPECT_EQ(orizniPlatne("ažb", 3), "až");
  EXPECT_EQ(orizniPlatne("a\xff"
                         "b",
                         3),
            "a");
  EXPECT_EQ(orizniNaHraniciZnaku("ažb", 2), "a");
  EXPECT_EQ(orizniNaHraniciZnaku("ažb", 10), "ažb");
  EXPECT_EQ(orizniNaHraniciZnaku("a\xff"
                                 "b",
                                 2),
            "a\xff");  // judges boundaries only
  std::string s;
  pridejZnak(s, U'😀');
  pridejZnak(s, 0xD800);
  EXPECT_EQ(s, "😀\uFFFD");
  EXPECT_EQ(pocetZnaku("žluť😀"), 5u);
}

TEST(Utf8, KopieNaJednotkyUtf16) {
  // A field of N units keeps N−1: what fits whole stays, a pair is never split, bad bytes become U+FFFD.
  struct {
    std::string s;
    std::size_t jednotek;
    std::string vysledek;
  } pripady[] = {
      {"abcdef", 3, "abc"},
      {"žluťoučký", 4, "žluť"},
      {"ab😀", 3, "ab"},  // the emoji needs two units, one is left
      {"ab😀c", 4, "ab😀"},
      {"😀", 1, ""},
      {"ž", 1, "ž"},
      {"", 5, ""},
      {"abc", 0, ""},
      {"a\xff"
       "b",
       3, "a\uFFFDb"},
      {"a\xe2\x82", 3, "a\uFFFD\uFFFD"},  // a cut character: each byte its own replacement
  };
  for (auto& p : pripady) {
    std::string cil(3 * p.jednotek + 1, '\0');
    cil.resize(kopirujJednotky(p.s, p.jednotek, cil.data()));
    EXPECT_EQ(cil, p.vysledek) << uvozovky(p.s) << " " << p.jednotek;
    EXPECT_TRUE(platneUtf8(cil));
    EXPECT_LE(jednotkyUtf16(cil), p.jednotek);
  }
  EXPECT_EQ(jednotkyUtf16("až😀"), 4u);
  // A character above U+FFFF as a surrogate pair, an invalid byte as U+FFFD.
  EXPECT_EQ(naUtf16("až😀\xff"), std::u16string(u"až\xD83D\xDE00\xFFFD"));
  EXPECT_EQ(naUtf16("").size(), 0u);
}

TEST(Bajty, VelkyEndianAPreteceni) {
  Bajty b;
  Zapisovac(b).tag("SR").u16(3).u32(0x01020304).u64(0x1122334455667788ULL).i16(-2);
  EXPECT_EQ(b.size(), 2u + 2 + 4 + 8 + 2);
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[3], 3);
  Ctenar c(b);
  c.bajty(2);
  EXPECT_EQ(c.u16(), 3);
  EXPECT_EQ(c.u32(), 0x01020304u);
  EXPECT_EQ(c.u64(), 0x1122334455667788ULL);
  EXPECT_EQ(c.i16(), -2);
  EXPECT_TRUE(c.ok());
  EXPECT_EQ(c.u8(), 0);
  EXPECT_FALSE(c.ok());
}

TEST(Prepinace, TvaryZapisu) {
  struct Pripad {
    std::vector<std::string> args;
    std::string sluzba;
    bool ipv4;
    Trvani cekat;
    int fps;
    std::vector<std::string> zbyle;
  };
  const Pripad pripady[] = {
      {{}, "", false, 60s, 30, {}},
      {{"-sluzba", "https://a", "-jen-ipv4"}, "https://a", true, 60s, 30, {}},
      {{"--sluzba=https://b", "--cekat", "1m30s"}, "https://b", false, 90s, 30, {}},
      // flags after a positional argument still count: none is dropped
      {{"-jen-ipv4=false", "-fps=5", "x", "-fps", "7"}, "", false, 60s, 7, {"x"}},
      {{"-jen-ipv4", "--", "-cekat"}, "", true, 60s, 30, {"-cekat"}},
      {{"-fps", "0", "-cekat=0"}, "", false, 0s, 0, {}},
      {{"-", "a"}, "", false, 60s, 30, {"-", "a"}},
  };
  for (const auto& p : pripady) {
    Prepinace f("vorlanex prijemac");
    f.pozicni(2);
    std::string sluzba;
    bool ipv4;
    Trvani cekat;
    int fps;
    f.text("sluzba", &sluzba, "", "adresa");
    f.logicky("jen-ipv4", &ipv4, false, "jen IPv4");
    f.doba("cekat", &cekat, 60s, "jak dlouho čekat");
    f.cele("fps", &fps, 30, "snímků za sekundu");
    ASSERT_TRUE(f.rozeber(p.args)) << fmt::format("{}", fmt::join(p.args, " "));
    EXPECT_EQ(sluzba, p.sluzba);
    EXPECT_EQ(ipv4, p.ipv4);
    EXPECT_EQ(cekat, p.cekat);
    EXPECT_EQ(fps, p.fps);
    EXPECT_EQ(f.zbyle(), p.zbyle);
  }
}

TEST(Prepinace, ChybyANapoveda) {
  struct {
    std::vector<std::string> args;
    int kod;
    const char* text;
  } pripady[] = {
      {{"-h"}, 0, "Použití vorlanex vysilac:"},
      {{"--help"}, 0, "Použití"},
      {{"-neni"}, 2, "neznámý přepínač: -neni"},
      {{"-cekat", "deset"}, 2, "neplatná hodnota \"deset\" přepínače -cekat"},
      {{"-cekat"}, 2, "přepínač potřebuje hodnotu: -cekat"},
      {{"-fps=x"}, 2, "neplatná hodnota \"x\" přepínače -fps"},
      {{"-fps=99999999999"}, 2, "mimo rozsah"},
      {{"-jen-ipv4=ano"}, 2, "neplatná hodnota"},
      {{"---x"}, 2, "špatný zápis přepínače"},
      {{"-fps", "-3"}, 2, "neplatná hodnota \"-3\" přepínače -fps: číslo nesmí být záporné"},
      {{"-cekat=-5s"}, 2, "neplatná hodnota \"-5s\" přepínače -cekat: doba nesmí být záporná"},
      {{"navic", "-fps", "3"}, 2, "nečekaný argument \"navic\" (tahle role bere jen přepínače)"},
      {{"-jen-ipv4", "false"}, 2, "nečekaný argument \"false\""},
  };
  for (const auto& p : pripady) {
    Prepinace f("vorlanex vysilac");
    bool ipv4;
    Trvani cekat;
    int fps;
    f.logicky("jen-ipv4", &ipv4, false, "jen IPv4");
    f.doba("cekat", &cekat, 60s, "jak dlouho čekat");
    f.cele("fps", &fps, 30, "snímků za sekundu");
    Log log, napoveda;
    std::string vypsano, naVystup;
    log.nastavCil([&](std::string_view r) { vypsano += r; });
    napoveda.nastavCil([&](std::string_view r) { naVystup += r; });
    EXPECT_EQ(f.zpracuj(p.args, log, napoveda), p.kod) << p.args[0];
    // Help asked for goes to standard output, an error with its usage to standard error.
    if (p.kod == 0) std::swap(vypsano, naVystup);
    EXPECT_EQ(naVystup, "") << p.args[0];
    EXPECT_NE(vypsano.find(p.text), std::string::npos) << vypsano;
    EXPECT_NE(vypsano.find("-cekat doba\n    \tjak dlouho čekat (výchozí 1m)"), std::string::npos) << vypsano;
    EXPECT_NE(vypsano.find("Doba se píše s jednotkou, bez mezery: 500ms, 20s, 5m, 1h30m.\n"), std::string::npos)
        << vypsano;
  }
}

// Help writes a default the way the flag takes it, and reading it back gives the same span.
TEST(Prepinace, DobaZapisem) {
  const std::pair<Trvani, const char*> pripady[] = {
      {60s, "1m"},      {20s, "20s"}, {90min + 5s, "1h30m5s"}, {2h, "2h"},
      {500ms, "500ms"}, {0s, "0ms"},  {1500ms, "1500ms"},      {1h + 5s, "1h5s"},
  };
  for (const auto& [d, text] : pripady) {
    EXPECT_EQ(dobaZapisem(d), text);
    EXPECT_EQ(ctiTrvani(text), d) << text;
  }
}

TEST(Fronta, OmezenaNeblokujiciAZavreni) {
  Fronta<int> f(2);
  EXPECT_TRUE(f.zkusPoslat(1));
  EXPECT_TRUE(f.zkusPoslat(2));
  EXPECT_FALSE(f.zkusPoslat(3));  // full: dropped, not blocked
  EXPECT_EQ(f.prijmi(), 1);
  f.zavri();
  EXPECT_FALSE(f.zkusPoslat(4));
  EXPECT_EQ(f.prijmi(), 2);  // what was queued is still delivered
  EXPECT_EQ(f.prijmi(), std::nullopt);
}

TEST(Fronta, BlokujiciPosilaniACekaniSeZastavi) {
  Fronta<int> f(1);
  f.posli(1);
  std::atomic<bool> odeslano = false;
  std::atomic<pid_t> vlakno = 0;
  std::jthread t([&] {
    vlakno = gettid();
    odeslano = f.posli(2);
  });
  // The sender asleep in the kernel is blocked in the full queue (one that returned has no thread left).
  ASSERT_TRUE(testy::pockej([&] { return vlakno != 0 && testy::spiVJadru(vlakno); }));
  EXPECT_FALSE(odeslano);
  EXPECT_EQ(f.prijmi(), 1);
  t.join();
  EXPECT_TRUE(odeslano);
  EXPECT_EQ(f.prijmi(), 2);
  EXPECT_EQ(f.prijmi(5ms), std::nullopt);  // time-out
  std::stop_source stop;
  std::jthread cekajici([&] { EXPECT_EQ(f.prijmi(stop.get_token()), std::nullopt); });
  stop.request_stop();
}

TEST(Signal, ZavreniJednouASlouceni) {
  Signal a, b;
  Signal oba = Signal::nebo(a, b);
  EXPECT_FALSE(oba.pockej(1ms));
  EXPECT_TRUE(b.zavri());
  EXPECT_FALSE(b.zavri());
  EXPECT_TRUE(oba.pockej(1s));
  EXPECT_FALSE(a.zavreny());
  EXPECT_TRUE(Signal::nebo(a, b).zavreny());  // made from an already closed source
}

// After a move every sleeper of that moment looks at the new time: the one whose time came wakes, the
// other sleeps on; one stopped after the move counts as woken.
TEST(FalesneHodiny, PockejNaProbuzeni) {
  FalesneHodiny h;
  h.posun(1s);  // nobody sleeps: nobody to wait for
  EXPECT_TRUE(pockejNaProbuzeni(h, 0s));
  std::atomic<int> probuzenych = 0;
  std::jthread brzy([&](std::stop_token st) { probuzenych += h.spi(1s, st); });
  std::jthread pozde([&](std::stop_token st) { probuzenych += h.spi(10s, st); });
  ASSERT_TRUE(pockejNaSpici(h, 2));
  h.posun(1s);
  ASSERT_TRUE(pockejNaProbuzeni(h));
  EXPECT_EQ(spicich(h), 1);
  brzy.join();
  EXPECT_EQ(probuzenych, 1);
  h.posun(1s);
  pozde.request_stop();
  pozde.join();
  EXPECT_TRUE(pockejNaProbuzeni(h, 0s));
  EXPECT_EQ(spicich(h), 0);
  EXPECT_EQ(probuzenych, 1);
}

TEST(Casovac, NaFalesnychHodinach) {
  FalesneHodiny h;
  std::atomic<int> vystrelu = 0;
  Casovac c(
      35s, [&] { ++vystrelu; }, h);
  ASSERT_TRUE(pockejNaSpici(h, 1));
  h.posun(34s);
  // The timer has seen 34 s and sleeps on.
  ASSERT_TRUE(pockejNaProbuzeni(h));
  EXPECT_EQ(spicich(h), 1);
  EXPECT_EQ(vystrelu, 0);
  h.posun(1s);
  EXPECT_TRUE(testy::pockej([&] { return vystrelu == 1; }));
  EXPECT_FALSE(c.zastav());  // already fired

  Casovac zastaveny(
      10s, [&] { ++vystrelu; }, h);
  EXPECT_TRUE(zastaveny.zastav());  // its thread is joined: nothing of it runs after this
  h.posun(20s);
  EXPECT_EQ(vystrelu, 1);
}

TEST(Casovac, TikejVynechavaZmeskaneAKonciNaPrani) {
  FalesneHodiny h;
  std::atomic<int> tiku = 0;
  std::jthread t([&](std::stop_token stop) { tikej(h, 1s, stop, [&] { return ++tiku < 3; }); });
  ASSERT_TRUE(pockejNaSpici(h, 1));
  h.posun(5500ms);  // one jump over five periods gives one tick, not five
  ASSERT_TRUE(testy::pockej([&] { return tiku == 1; }));
  ASSERT_TRUE(pockejNaSpici(h, 1));  // asleep again without making up the missed ones
  EXPECT_EQ(tiku, 1);
  h.posun(500ms);  // the next tick stays on the original grid
  ASSERT_TRUE(testy::pockej([&] { return tiku == 2; }));
  ASSERT_TRUE(pockejNaSpici(h, 1));
  h.posun(1s);  // the action says false: the ticker ends by itself
  t.join();
  EXPECT_EQ(tiku, 3);

  std::jthread zastaveny([&](std::stop_token stop) { tikej(h, 1s, stop, [&] { return ++tiku > 0; }); });
  ASSERT_TRUE(pockejNaSpici(h, 1));
  zastaveny.request_stop();
  zastaveny.join();
  EXPECT_EQ(tiku, 3);  // stopped before its first tick: never called
}

TEST(SkupinaUloh, ZastavZastaviAPockaNaVsechny) {
  SkupinaUloh g;
  std::atomic<int> skonceno = 0, dalsich = 0;
  const auto doStopu = [&](std::stop_token st) {
    while (!st.stop_requested()) std::this_thread::sleep_for(1ms);
    ++skonceno;
  };
  ASSERT_TRUE(g.spust(doStopu));
  ASSERT_TRUE(g.spust(doStopu));
  // One that starts another while the group is stopping: that one is waited for too.
  ASSERT_TRUE(g.spust([&](std::stop_token st) {
    while (!st.stop_requested()) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(g.spust([&] { ++dalsich; }));
    ++skonceno;
  }));
  EXPECT_EQ(drzenych(g), 3u);
  g.zastav();
  EXPECT_EQ(skonceno, 3);
  EXPECT_EQ(dalsich, 1);
  EXPECT_EQ(drzenych(g), 0u);

  EXPECT_FALSE(g.spust([&] { ++dalsich; }));  // stopped for good
  std::atomic<bool> zastaveno = false;
  EXPECT_FALSE(g.prevezmi(std::jthread([&](std::stop_token st) {
    while (!st.stop_requested()) std::this_thread::sleep_for(1ms);
    zastaveno = true;
  })));
  EXPECT_TRUE(zastaveno);  // stopped and joined, not left running
  EXPECT_EQ(dalsich, 1);
}

// A task that throws ends alone, with its reason in the log: the program and the group's other
// tasks go on, and the group still starts new ones.
TEST(SkupinaUloh, VyjimkaUkonciJenSvouUlohu) {
  testy::ZachytLogu log;
  SkupinaUloh g;
  std::atomic<bool> bezi = false, dalsi = false;
  ASSERT_TRUE(g.spust([&](std::stop_token st) {
    bezi = true;
    while (!st.stop_requested()) std::this_thread::sleep_for(1ms);
  }));
  ASSERT_TRUE(g.spust([] { throw std::length_error("kus je moc velký"); }));
  ASSERT_TRUE(g.spust([] { throw 42; }));
  ASSERT_TRUE(testy::pockej([&] { return log.radky().size() == 2; }));
  const auto radky = log.radky();
  EXPECT_NE(std::ranges::find_if(radky,
                                 [](const std::string& r) {
                                   return r.find("✗ úloha skončila chybou, program běží dál: kus je moc velký") !=
                                          std::string::npos;
                                 }),
            radky.end());
  EXPECT_NE(
      std::ranges::find_if(
          radky, [](const std::string& r) { return r.find("✗ úloha skončila neznámou chybou") != std::string::npos; }),
      radky.end());
  ASSERT_TRUE(g.spust([&] { dalsi = true; }));
  EXPECT_TRUE(testy::pockej([&] { return dalsi.load(); }));
  EXPECT_TRUE(bezi);
  g.zastav();
}

TEST(SkupinaUloh, HotoveUlohyNezustavaji) {
  SkupinaUloh g;
  std::atomic<int> hotovo = 0;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(g.spust([&] { ++hotovo; }));
    ASSERT_TRUE(testy::pockej([&] { return hotovo == i + 1; }));
  }
  EXPECT_TRUE(testy::pockej([&] { return drzenych(g) == 0; }));
}

TEST(SkupinaUloh, ZanikUvnitrVlastniUlohy) {
  // The task holds the group's last owner: the group ends on that task's thread.
  auto g = std::make_shared<SkupinaUloh>();
  std::atomic<bool> pust = false, hotovo = false;
  std::atomic<int> ostatni = 0;
  ASSERT_TRUE(g->spust([&](std::stop_token st) {
    while (!st.stop_requested()) std::this_thread::sleep_for(1ms);
    ++ostatni;
  }));
  ASSERT_TRUE(g->spust([&, drzi = g]() mutable {
    while (!pust) std::this_thread::sleep_for(1ms);
    drzi.reset();
    hotovo = true;
  }));
  g.reset();
  pust = true;
  ASSERT_TRUE(testy::pockej([&] { return hotovo.load(); }));
  EXPECT_EQ(ostatni, 1);  // the other task was stopped and joined
}

TEST(Cas, ZaokrouhleniPulkyOdNuly) {
  struct {
    Trvani d, na, cekam;
  } pripady[] = {
      {1'499'999ns, 1ms, 1ms},   {1'500'000ns, 1ms, 2ms},         {-1'500'000ns, 1ms, -2ms},
      {-1'499'999ns, 1ms, -1ms}, {12'345'678ns, 100us, 12'300us}, {12'350'000ns, 100us, 12'400us},
  };
  for (const auto& p : pripady) EXPECT_EQ(zaokrouhliNa(p.d, p.na), p.cekam) << p.d.count();
  EXPECT_EQ(zaokrouhli(850'400us), "850ms");
  EXPECT_EQ(zaokrouhli(1'234'400us), "1.234s");
  EXPECT_EQ(zaokrouhli(60s), "1m0s");
}

TEST(Soubory, AtomickyZapisAPrava) {
  const auto dir = std::filesystem::temp_directory_path() / ("zaklad-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string cil = (dir / "stroj.json").string();
  ASSERT_TRUE(zapisAtomicky(cil, "{\"a\":1}", 0600));
  ASSERT_TRUE(zapisAtomicky(cil, "{\"a\":2}", 0600));
  EXPECT_EQ(*prectiSoubor(cil), "{\"a\":2}");
  struct stat st {};
  ::stat(cil.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(cil + ".novy"));

  // An existing world-readable file is replaced by one of the tighter mode: a reader that opened it
  // before keeps the old content and never sees the new one. A file of the right mode keeps its place.
  const std::string token = (dir / "token").string();
  { std::ofstream(token) << "staré"; }
  ::chmod(token.c_str(), 0644);
  const int ctenar = ::open(token.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(ctenar, 0);
  ASSERT_TRUE(zapisNaMiste(token, "tajné", 0600));
  ::stat(token.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(*prectiSoubor(token), "tajné");
  char precteno[32] = {};
  const ssize_t n = ::pread(ctenar, precteno, sizeof precteno, 0);
  EXPECT_EQ(std::string(precteno, n > 0 ? static_cast<std::size_t>(n) : 0u), "staré");
  ::close(ctenar);
  const ino_t nahrazeny = st.st_ino;
  ASSERT_TRUE(zapisNaMiste(token, "jiné", 0600));
  ::stat(token.c_str(), &st);
  EXPECT_EQ(st.st_ino, nahrazeny);
  EXPECT_EQ(*prectiSoubor(token), "jiné");
  EXPECT_FALSE(std::filesystem::exists(token + ".novy"));

  // A failed write leaves nothing behind and reports the failure.
  auto r = zapisAtomicky((dir / "neni" / "x.json").string(), "x");
  EXPECT_FALSE(r);
  EXPECT_FALSE(prectiSoubor(token, 3));  // over the cap
  std::filesystem::remove_all(dir);
}

// A secret written in place goes only into a regular file of our own: a file someone else owns
// (and may hold open to read along) or a pipe put in its place is refused before any byte is written.
TEST(Soubory, ZapisNaMisteJenDoVlastnihoSouboru) {
  ASSERT_EQ(::geteuid(), 0u) << "soubor jiného vlastníka založí jen root: testy se spouštějí jako root";
  const auto dir = std::filesystem::temp_directory_path() / ("zaklad-cizi-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string cizi = (dir / "token").string();
  { std::ofstream(cizi) << "staré"; }
  ASSERT_EQ(::chown(cizi.c_str(), 65534, 65534), 0);
  auto r = zapisNaMiste(cizi, "tajné", 0600);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "soubor " + cizi + " patří jinému uživateli");
  EXPECT_EQ(*prectiSoubor(cizi), "staré");

  const std::string roura = (dir / "ucet.json").string();
  ASSERT_EQ(::mkfifo(roura.c_str(), 0600), 0);
  const int cteni = ::open(roura.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(cteni, 0);
  r = zapisNaMiste(roura, "tajné", 0600);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), roura + " není obyčejný soubor");
  char buf[16];
  EXPECT_EQ(::read(cteni, buf, sizeof buf), 0);  // nothing arrived
  ::close(cteni);
  std::filesystem::remove_all(dir);
}

// A move never replaces what is there, on one file system and across two (a tmpfs): the same bytes
// stay once, different ones take the next free name, and a copy keeps the file's mode and time.
TEST(Soubory, PresunDoSlozkyNicNeprepise) {
  const auto z = std::filesystem::temp_directory_path() / ("zaklad-presun-" + std::to_string(::getpid()));
  const std::filesystem::path shm = "/dev/shm/zaklad-presun-" + std::to_string(::getpid());
  for (const auto& kam : {z / "nova/vorlanex", shm / "nova/vorlanex"}) {
    SCOPED_TRACE(kam.string());
    std::filesystem::create_directories(z);
    const std::string zdroj = (z / "aplikace.log").string();
    auto poloz = [&](const std::string& obsah) {
      std::ofstream(zdroj) << obsah;
      ::chmod(zdroj.c_str(), 0640);
      const struct timespec casy[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
      ::utimensat(AT_FDCWD, zdroj.c_str(), casy, 0);
    };
    struct Pripad {
      const char* obsah;
      const char* jmeno;  // where it is afterwards
    } pripady[] = {
        {"starý", "aplikace.log"}, {"starý", "aplikace.log"}, {"jiný", "aplikace-2.log"}, {"třetí", "aplikace-3.log"}};
    for (const auto& p : pripady) {
      poloz(p.obsah);
      auto r = presunDoSlozky(zdroj, kam.string());
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(*r, (kam / p.jmeno).string());
      EXPECT_EQ(*prectiSoubor(*r), p.obsah);
      EXPECT_FALSE(std::filesystem::exists(zdroj));
      struct stat st {};
      ASSERT_EQ(::stat(r->c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0640u);
      EXPECT_EQ(st.st_mtim.tv_sec, 1'700'000'000);
    }
    EXPECT_EQ(*prectiSoubor((kam / "aplikace.log").string()), "starý");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kam), {}), 3);
    struct stat st {};
    ASSERT_EQ(::stat(kam.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(presunDoSlozky((z / "neni").string(), kam.string()));
    std::filesystem::remove_all(z);
  }
  std::filesystem::remove_all(shm);
}

TEST(Log, JedenZapisNaRadek) {
  Log log;
  std::vector<std::string> radky;
  log.nastavCil([&](std::string_view r) { radky.emplace_back(r); });
  log.nastavPredponu([] { return std::string("12:00:00.000  "); });
  std::vector<std::jthread> vlakna;
  for (int i = 0; i < 4; ++i)
    vlakna.emplace_back([&, i] {
      for (int k = 0; k < 50; ++k) log("relace: {} {}", i, k);
    });
  vlakna.clear();
  ASSERT_EQ(radky.size(), 200u);
  for (const auto& r : radky) {
    EXPECT_TRUE(r.starts_with("12:00:00.000  relace: "));
    EXPECT_EQ(r.find('\n'), r.size() - 1);
  }
  EXPECT_EQ(znackaDataACasu().size(), 24u);
}
