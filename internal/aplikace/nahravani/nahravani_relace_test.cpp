#include "aplikace/aplikace.hpp"
#include "aplikace/nahravani/nahravani_relace.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "aplikace/nahravani/obsluhy.hpp"
#include "aplikace/technik/napojeni.hpp"
#include "aplikace/technik/pripojeni_zkousky_test.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/zalozky.hpp"
#include "nahravani/nahravka.hpp"
#include "nahravani/zkousky_test.hpp"
#include "okno/most/okno_test.hpp"
#include "prenos/zpravy.hpp"
#include "zaklad/json.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace aplikace {
namespace {

using namespace std::chrono_literals;
namespace zp = okno::zpravy;

const ::zkousky::Snimky& snimky() {
  static const ::zkousky::Snimky s = ::zkousky::proud("h264", 30, 320, 240, 30);
  return s;
}

const std::string NovejsiVerze = "Stroj na nahrávání neodpověděl — nejspíš potřebuje novější verzi Vorlanexu.";

// A session of machine 5 in a selected tab, filed by the portal as session 55, whose control channel
// records what the controller sends the machine; the portal takes recording 7 in pieces.
class NahravaniRelace : public PripojeniZkouska {
 protected:
  void SetUp() override {
    PripojeniZkouska::SetUp();
    // The test's own recordings folder: slozka_ is known only now, and a relative XDG_DATA_HOME
    // would be ignored (every test process would then share the user's data folder).
    dataSlozka = (slozka_ / "data").string();
    data.emplace("XDG_DATA_HOME", dataSlozka);
    a.hodiny = &hodiny;
    zapojNahravani(a);
    odpovez("POST /api/aplikace/relace/55/zaznamy", testy::Odpoved::json(R"({"id":7,"kus_bajtu":4096})"));
    for (int i = 0; i < 64; ++i)
      odpovez(fmt::format("PUT /api/aplikace/zaznamy/7/kusy/{}", i), testy::Odpoved::json("{}"));
    odpovez("POST /api/aplikace/zaznamy/7/konec", testy::Odpoved::json("{}"));
    r = novaRelace(5, false);
  }
  void TearDown() override {
    a.technik->ulohyRelaci.zastav();
    // A recording goes on writing and uploading after it stops and deletes its files at the end:
    // its tasks end here, before the test's folder goes.
    nahravaniKonec(a, r);
    std::vector<std::shared_ptr<nahravani::Nahravka>> nahravky;
    {
      std::lock_guard z(a.nahravani->odesilane.zamek);
      nahravky.swap(a.nahravani->odesilane.zaznamy);
    }
    nahravky.clear();
    PripojeniZkouska::TearDown();
  }
  RelacePtr novaRelace(int stroj, bool sledovani) {
    auto n = pridejZalozkuRelace(a, stroj, "Účetní", sledovani);
    nahravaniZacni(a, n, 55);
    nahravaniOvladani(a, n, [this](zaklad::Pohled z) -> zaklad::Vysledek<void> {
      std::lock_guard g(m);
      stroji.emplace_back(z.begin(), z.end());
      if (kanalSelze) return zaklad::selhani("kanál je zavřený");
      return zaklad::ok();
    });
    return n;
  }
  std::vector<zaklad::Bajty> odeslano() {
    std::lock_guard g(m);
    return stroji;
  }
  bool poslano(const zaklad::Bajty& zprava) {
    const auto v = odeslano();
    return std::ranges::find(v, zprava) != v.end();
  }
  std::pair<int, std::string> stav(const RelacePtr& x) {
    std::lock_guard z(x->nahr.zamek);
    return {x->nahr.stav, x->nahr.text};
  }
  bool pockejNaStav(int s, const RelacePtr& x = nullptr) {
    return testy::pockej([&] { return stav(x ? x : r).first == s; });
  }
  std::vector<std::string> hlasky() {
    std::vector<std::string> v;
    for (const auto& h : o.okno->jen<zp::HlaskaRelace>()) v.push_back(h.text);
    return v;
  }
  bool pockejNaHlasku(const std::string& text) {
    return testy::pockej([&] { return std::ranges::count(hlasky(), text) > 0; });
  }
  // The toggle and the machine's first answer.
  void pozadej() {
    prepniNahravaniRelace(a, r);
    ASSERT_EQ(stav(r), (std::pair<int, std::string>{1, "Ptám se stroje…"}));
    ASSERT_TRUE(poslano(prenos::ZabalNahravani(true)));
  }
  void nahraj() {
    for (const auto& s : snimky()) nahravaniSnimek(*r, s, ::zkousky::jeKlicovy(s, "h264"));
  }
  std::string dataSlozka;
  std::optional<testy::Promenna> data;
  okno::zkouska::SOknem o;
  RelacePtr r;
  bool kanalSelze = false;
  std::vector<zaklad::Bajty> stroji;
};

TEST(PopisTrvani, MinutyAHodiny) {
  const std::pair<zaklad::Trvani, std::string> pripady[] = {
      {0s, "0:00"},      {1999ms, "0:01"}, {65s, "1:05"}, {59min + 59s, "59:59"}, {1h + 2min + 5s, "1:02:05"},
      {10h, "10:00:00"}, {-3s, "0:00"},
  };
  for (const auto& [d, text] : pripady) EXPECT_EQ(popisTrvani(d), text) << text;
}

// Answers that end a pending request: state 0 and the sentence of each, once the request went out.
TEST_F(NahravaniRelace, OdmitnutiStroje) {
  const struct {
    int odpoved;
    bool sledovani;
    std::string text;
  } pripady[] = {
      {0, false, "Zákazník nahrávání nepovolil."},
      {4, false, "Tenhle stroj zákazníkovi neumí ukázat, že se nahrává, a proto nahrávat nejde."},
      {4, true, "Ve sledování jde nahrávat jen tam, kde to zákazník povolil předem v právech."},
      {5, false, "Zákazník na žádost o nahrávání neodpověděl."},
      {6, false, "Na stroji není nikdo přihlášený, kdo by nahrávání povolil."},
  };
  for (const auto& c : pripady) {
    r = novaRelace(c.sledovani ? 8 : 5, c.sledovani);
    pozadej();
    odpovedNahravani(a, r, c.odpoved);
    EXPECT_EQ(stav(r), (std::pair<int, std::string>{0, ""})) << c.text;
    EXPECT_EQ(hlasky().back(), c.text);
    EXPECT_EQ(o.okno->jen<zp::Nahravani>().back().stav, 0);
    // A late answer of the same request does nothing.
    odpovedNahravani(a, r, 2);
    EXPECT_EQ(stav(r).first, 0);
  }
  EXPECT_EQ(pocetNa("POST", "/api/aplikace/relace/55/zaznamy"), 0u);
  EXPECT_FALSE(std::filesystem::exists(dataSlozka + "/vorlanex/zaznamy"));
}

// The machine never answers: after 10 s the request is given up; a second request that the customer
// is asked about outlives that time-out, is allowed after 30 s, and its own 75 s later does nothing.
TEST_F(NahravaniRelace, LhutyAZacatekPoSouhlasu) {
  pozadej();
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  hodiny.posun(10s);
  ASSERT_TRUE(pockejNaHlasku(NovejsiVerze));
  EXPECT_EQ(stav(r).first, 0);

  pozadej();
  odpovedNahravani(a, r, 3);
  EXPECT_EQ(stav(r), (std::pair<int, std::string>{1, "Čeká na souhlas"}));
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 2));
  hodiny.posun(10s);  // the first answer's time-out runs out
  ASSERT_TRUE(testy::pockej([&] { return zaklad::spicich(hodiny) == 1; }));
  hodiny.posun(20s);
  EXPECT_EQ(stav(r).first, 1);
  odpovedNahravani(a, r, 2);
  EXPECT_EQ(stav(r), (std::pair<int, std::string>{2, "Nahrává se 0:00"}));
  EXPECT_TRUE(r->nahrava.load());
  EXPECT_TRUE(poslano(prenos::ZabalZadostOKlicovy(0)));
  hodiny.posun(50s);  // past the customer's time-out
  EXPECT_EQ(stav(r).first, 2);
  EXPECT_EQ(std::ranges::count(hlasky(), NovejsiVerze), 1);

  nahraj();
  ASSERT_TRUE(testy::pockej([&] { return pocetNa("POST", "/api/aplikace/relace/55/zaznamy") == 1; }));
  EXPECT_EQ(zaklad::ctiJson(server.pozadavky().back().telo)->value("souhlas", ""), "zakaznik");
  // The clock: the recording's running time in the bar, second by second.
  ASSERT_TRUE(testy::pockej([&] {
    hodiny.posun(1s);
    return stav(r).second.starts_with("Nahrává se 1:0");
  })) << stav(r).second;
  EXPECT_EQ(std::ranges::count(hlasky(), "Zákazník na žádost o nahrávání neodpověděl."), 0);

  // The customer takes the right away: the recording stops and its upload finishes.
  odpovedNahravani(a, r, 0);
  EXPECT_EQ(stav(r).first, 0);
  EXPECT_FALSE(r->nahrava.load());
  EXPECT_EQ(hlasky().back(), "Zákazník odebral právo nahrávat, záznam se zastavil.");
  EXPECT_TRUE(testy::pockej([&] { return pocetNa("POST", "/api/aplikace/zaznamy/7/konec") == 1; }));
}

// The toggle stops a recording (and tells the machine); without a channel or with a broken one there
// is no request.
TEST_F(NahravaniRelace, PrepinacBezKanaluAZastaveni) {
  pozadej();
  odpovedNahravani(a, r, 1);
  ASSERT_EQ(stav(r).first, 2);
  nahraj();
  prepniNahravaniRelace(a, r);
  EXPECT_EQ(stav(r), (std::pair<int, std::string>{0, ""}));
  EXPECT_EQ(odeslano().back(), prenos::ZabalNahravani(false));
  ASSERT_TRUE(testy::pockej([&] { return pocetNa("POST", "/api/aplikace/zaznamy/7/konec") == 1; }));
  EXPECT_EQ(zaklad::ctiJson(server.pozadavky().at(predZkouskou).telo)->value("souhlas", ""), "pravo");

  kanalSelze = true;
  prepniNahravaniRelace(a, r);
  EXPECT_EQ(stav(r).first, 0);
  EXPECT_EQ(hlasky().back(), "Žádost o nahrávání se nepodařilo odeslat.");

  nahravaniOvladani(a, r, nullptr);
  prepniNahravaniRelace(a, r);
  EXPECT_EQ(hlasky().back(), "Nahrávat jde až po navázání relace.");
  EXPECT_EQ(stav(r).first, 0);
}

// The session ends while asking: the state resets and the late answer starts nothing; a session the
// portal did not file cannot record and the machine is told so.
TEST_F(NahravaniRelace, KonecRelaceANezapsanaRelace) {
  pozadej();
  nahravaniKonec(a, r);
  EXPECT_EQ(stav(r), (std::pair<int, std::string>{0, ""}));
  odpovedNahravani(a, r, 1);
  EXPECT_EQ(stav(r).first, 0);

  nahravaniZacni(a, r, 0);
  nahravaniOvladani(a, r, [this](zaklad::Pohled z) -> zaklad::Vysledek<void> {
    std::lock_guard g(m);
    stroji.emplace_back(z.begin(), z.end());
    return zaklad::ok();
  });
  pozadej();
  odpovedNahravani(a, r, 1);
  EXPECT_EQ(stav(r).first, 0);
  EXPECT_EQ(hlasky().back(), "Nahrávat nejde: relace není zapsaná na portálu.");
  EXPECT_EQ(odeslano().back(), prenos::ZabalNahravani(false));
  EXPECT_EQ(pocetNa("POST", "/api/aplikace/relace/55/zaznamy"), 0u);
}

// A user without a data folder cannot record: nothing goes to the shared temporary folder, the
// machine is told to stop and the technician why.
TEST_F(NahravaniRelace, BezSlozkyNaZaznamyNenahrava) {
  const std::string tmp = (slozka_ / "tmp").string();
  testy::Promenna tmpdir("TMPDIR", tmp);
  testy::Promenna domov("HOME", std::nullopt);
  data.reset();
  testy::Promenna bezDat("XDG_DATA_HOME", std::nullopt);
  pozadej();
  odpovedNahravani(a, r, 2);
  EXPECT_EQ(stav(r).first, 0);
  EXPECT_FALSE(r->nahrava.load());
  EXPECT_TRUE(hlasky().back().starts_with("Nahrávání nejde spustit: složka na záznamy není: ")) << hlasky().back();
  EXPECT_EQ(odeslano().back(), prenos::ZabalNahravani(false));
  EXPECT_FALSE(std::filesystem::exists(tmp));
  EXPECT_EQ(pocetNa("POST", "/api/aplikace/relace/55/zaznamy"), 0u);
}

// The end of a session stops its recording, whose upload goes on to its end.
TEST_F(NahravaniRelace, KonecRelaceZastaviNahravani) {
  pozadej();
  odpovedNahravani(a, r, 1);
  nahraj();
  nahravaniKonec(a, r);
  EXPECT_EQ(stav(r).first, 0);
  EXPECT_FALSE(r->nahrava.load());
  ASSERT_TRUE(testy::pockej([&] { return pocetNa("POST", "/api/aplikace/zaznamy/7/konec") == 1; }));
  // Frames after the end go nowhere.
  nahraj();
}

// The portal says a colleague records this visit: state 3 with its two lines, the machine told to
// stop; a later toggle asks again.
TEST_F(NahravaniRelace, NahravaKolega) {
  odpovez("POST /api/aplikace/relace/55/zaznamy", testy::Odpoved::json(R"({"nahravej":false})"));
  pozadej();
  odpovedNahravani(a, r, 1);
  nahraj();
  ASSERT_TRUE(pockejNaStav(3));
  EXPECT_TRUE(stav(r).second.starts_with("Nahrává kolega\nU téhle návštěvy natáčí obraz jiný technik"));
  // The state shows before the stop goes out.
  EXPECT_TRUE(testy::pockej([&] {
    const auto v = odeslano();
    return !v.empty() && v.back() == prenos::ZabalNahravani(false);
  }));
  pozadej();
}

// Automatic recording asks once, and only for a machine marked so; never for a session by number.
TEST_F(NahravaniRelace, AutomatickeNahravani) {
  odpovez("GET /api/aplikace/stroje",
          testy::Odpoved::json(R"({"stroje":[{"id":5,"nazev":"Účetní","automaticky_nahravat":true},)"
                               R"({"id":6,"nazev":"Sklad"}]})"));
  a.technik->konzole->nactiStrojeSHlasenim(false);
  automatickyNahravat(a, r);
  EXPECT_EQ(stav(r), (std::pair<int, std::string>{1, "Ptám se stroje…"}));
  EXPECT_TRUE(poslano(prenos::ZabalNahravani(true)));
  nahravaniKonec(a, r);
  automatickyNahravat(a, r);
  EXPECT_EQ(stav(r).first, 0);

  for (int stroj : {6, 0}) {
    auto jina = novaRelace(stroj, false);
    automatickyNahravat(a, jina);
    EXPECT_EQ(stav(jina).first, 0) << stroj;
  }
  EXPECT_EQ(std::ranges::count(odeslano(), prenos::ZabalNahravani(true)), 1);
}

// The switch of a machine: the list changes at once, the portal stores it and the list is reloaded;
// a refusal shows in the status line.
TEST_F(NahravaniRelace, PrepinacAutomatickehoNahravani) {
  portal::Stroj s;
  s.Id = 5;
  s.Nazev = "Účetní";
  nastavStroje({s});
  odpovez("PATCH /api/aplikace/stroje/5/nahravani", testy::Odpoved::json("{}"));
  nastavAutomatickeNahravani(a, 5, true);
  EXPECT_EQ(pocetNa("PATCH", "/api/aplikace/stroje/5/nahravani"), 1u);
  EXPECT_EQ(zaklad::ctiJson(server.pozadavky().at(predZkouskou).telo)->dump(), R"({"automaticky":true})");
  EXPECT_EQ(pocetNa("GET", "/api/aplikace/stroje"), 2u);

  odpovez("PATCH /api/aplikace/stroje/5/nahravani", testy::Odpoved::json(R"({"error":"nesmíte"})", 403));
  nastavAutomatickeNahravani(a, 5, true);
  ASSERT_FALSE(o.okno->jen<zp::Stav>().empty());
  EXPECT_TRUE(o.okno->jen<zp::Stav>().back().text.starts_with("✗ automatické nahrávání se nepodařilo uložit: "));
  EXPECT_EQ(pocetNa("GET", "/api/aplikace/stroje"), 3u);
}

// A recording cut off by the application's end is finished once a technician is signed in.
TEST_F(NahravaniRelace, DoposlaniPoStartu) {
  {
    odpovez("POST /api/aplikace/relace/55/zaznamy", testy::Odpoved::json(R"({"error":"nedostupné"})", 503));
    pozadej();
    odpovedNahravani(a, r, 2);
    nahraj();
    ASSERT_TRUE(testy::pockej([&] { return pocetNa("POST", "/api/aplikace/relace/55/zaznamy") >= 1; }));
    nahravaniKonec(a, r);
    std::vector<std::shared_ptr<nahravani::Nahravka>> konci;
    std::lock_guard z(a.nahravani->odesilane.zamek);
    konci.swap(a.nahravani->odesilane.zaznamy);  // the application ended (they go after the lock)
  }
  odpovez("POST /api/aplikace/relace/55/zaznamy", testy::Odpoved::json(R"({"id":7,"kus_bajtu":4096})"));
  doposliNedokonceneZaznamy(a, {});
  EXPECT_TRUE(testy::pockej([&] { return pocetNa("POST", "/api/aplikace/zaznamy/7/konec") == 1; }));
  EXPECT_GT(pocetNa("PUT", "/api/aplikace/zaznamy/7/kusy/0"), 0u);
  // The finished upload takes its files away (before the test's folder goes).
  EXPECT_TRUE(testy::pockej([&] { return std::filesystem::is_empty(dataSlozka + "/vorlanex/zaznamy"); }));
}

class NahravaniNaDisku : public NahravaniRelace {
 protected:
  // Inside the namespaces the loopback comes up before the fixture's portal listens there.
  void SetUp() override {
    testy::vOddelenemProstoru();
    NahravaniRelace::SetUp();
  }
};

// The disk (a small tmpfs of the test's own) fills in the second cluster: the recording stops with
// the first, the technician reads why and that it will be sent, the machine is told to stop, and the
// portal gets what was written with its length.
TEST_F(NahravaniNaDisku, PlnyDisk) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  const std::string slozka = dataSlozka + "/vorlanex/zaznamy";
  std::filesystem::create_directories(slozka);
  std::size_t bajtu = 0;
  for (const auto& s : snimky()) bajtu += s.size();
  // Room for the state (and its replacement) and one cluster of the frames, not for a second.
  const std::size_t mez = (bajtu + 4096) / 4096 * 4096 + 2 * 4096;
  ASSERT_EQ(::mount("tmpfs", slozka.c_str(), "tmpfs", 0, fmt::format("size={}", mez).c_str()), 0)
      << std::strerror(errno);
  pozadej();
  odpovedNahravani(a, r, 1);
  ASSERT_EQ(stav(r).first, 2);
  // Three seconds of frames 34 ms apart, a key frame each second: a cluster each.
  for (int i = 0; i < 3; ++i) {
    for (const auto& s : snimky()) {
      nahravaniSnimek(*r, s, ::zkousky::jeKlicovy(s, "h264"));
      hodiny.posun(34ms);
    }
  }
  ASSERT_TRUE(pockejNaHlasku(
      "Nahrávání se zastavilo: záznam nejde dál ukládat na disk (na disku není místo); co se nahrálo, se odešle"))
      << fmt::format("{}", fmt::join(hlasky(), " | "));
  EXPECT_EQ(stav(r), (std::pair<int, std::string>{0, ""}));
  EXPECT_FALSE(r->nahrava.load());
  EXPECT_EQ(odeslano().back(), prenos::ZabalNahravani(false));
  ASSERT_TRUE(testy::pockej([&] { return pocetNa("POST", "/api/aplikace/zaznamy/7/konec") == 1; }));
  std::string telo;
  for (const auto& p : server.pozadavky()) {
    if (p.cesta == "/api/aplikace/zaznamy/7/konec") telo = p.telo;
  }
  const auto konec = zaklad::ctiJson(telo);
  ASSERT_TRUE(konec) << telo;
  EXPECT_EQ(konec->value("delka_ms", 0), 29 * 34);  // the last frame of the first second
  EXPECT_TRUE(testy::pockej([&] { return std::filesystem::is_empty(slozka); }));
  ::umount2(slozka.c_str(), MNT_DETACH);
}

// The application ends while the disk holds a recording's writer (its video is a pipe the test
// reads only later): the upload stops at once and never creates the recording, the wait goes on
// longer with a line in the log, and once the disk gives way the rest is written and the state
// saved. A writer the disk holds past that too stops writing; what it wrote is saved as well.
// Nothing of either recording runs after the end.
TEST_F(NahravaniRelace, PomalyDiskNaKonciAplikace) {
  const std::string slozka = dataSlozka + "/vorlanex/zaznamy";
  std::filesystem::create_directories(slozka);
  for (const bool dockaSe : {true, false}) {
    SCOPED_TRACE(dockaSe);
    testy::ZachytLogu log;
    auto vLogu = [&](const std::string& co) {
      return std::ranges::any_of(log.radky(), [&](const std::string& r) { return r.find(co) != std::string::npos; });
    };
    hodiny.posun(1s);                        // each recording a name of its own
    if (!dockaSe) r = novaRelace(5, false);  // the end took the first session's channel
    const std::string kmen = fmt::format("{}/relace-55-{}", slozka, hodiny.unixNs());
    ASSERT_EQ(::mkfifo((kmen + ".mkv").c_str(), 0600), 0);
    pozadej();
    odpovedNahravani(a, r, 1);
    ASSERT_EQ(stav(r).first, 2);
    nahraj();
    hodiny.posun(2s);
    const auto navic = dockaSe ? 30s : 1s;
    auto konec = std::async(std::launch::async, [&] { dokonciNahravky(a, navic); });
    const std::string cekam = "⚠ nahrávání: záznam relace 55 se do 5s nedopsal, na disk čekám ještě nejvýš ";
    const std::string vzdal = "✗ nahrávání: záznam relace 55 se nedopsal ani za 6s, zbytek se nezapíše";
    EXPECT_TRUE(testy::pockej([&] { return vLogu(dockaSe ? cekam + "30s" : vzdal); }, 60s));
    // The disk gives way: everything the writer writes from now on is read.
    std::string zapsano;
    {
      const int fd = ::open((kmen + ".mkv").c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      char b[1 << 16];
      for (ssize_t n; (n = ::read(fd, b, sizeof b)) > 0;) zapsano.append(b, static_cast<std::size_t>(n));
      ::close(fd);
    }
    ASSERT_EQ(konec.wait_for(60s), std::future_status::ready);
    {
      std::lock_guard z(a.nahravani->odesilane.zamek);
      EXPECT_TRUE(a.nahravani->odesilane.zaznamy.empty());
    }
    const auto ulozeny = zaklad::ctiJson(::zkousky::ctiSoubor(kmen + ".json"));
    ASSERT_TRUE(ulozeny) << ::zkousky::ctiSoubor(kmen + ".json");
    EXPECT_EQ(ulozeny->value("zastaveno", false), true);
    EXPECT_EQ(ulozeny->value("delka_ms", 0), 2000);
    EXPECT_EQ(ulozeny->value("zapsano", std::int64_t{0}), static_cast<std::int64_t>(zapsano.size()));
    EXPECT_GT(zapsano.size(), dockaSe ? 10'000u : 100u);
    EXPECT_EQ(ulozeny->value("ucet", ""), "jana@firma.cz");
    EXPECT_EQ(vLogu(vzdal), !dockaSe);
    EXPECT_EQ(pocetNa("POST", "/api/aplikace/relace/55/zaznamy"), 0u);
    std::filesystem::remove(kmen + ".mkv");
  }
}

}  // namespace
}  // namespace aplikace
