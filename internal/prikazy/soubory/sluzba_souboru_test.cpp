#include "prikazy/soubory/sluzba_souboru.hpp"
#include "prikazy/soubory/okno.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>

#include "prikazy/soubory/kanal_souboru.hpp"
#include "prikazy/soubory/obsluha_souboru.hpp"
#include "prikazy/soubory/prijem.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "prikazy/soubory/zapisy_prenosu.hpp"
#include "soubory/zkousky_test.hpp"
#include "testy/prostredi.hpp"

#include "prenos/zpravy.hpp"
#include "prenos/zpravy_soubory.hpp"
#include "prenos/zkousky_kusu_test.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "zaklad/zkousky_uloh_test.hpp"
#include "prikazy/soubory/zkousky_test.hpp"

using namespace std::chrono_literals;

namespace prikazy {
namespace {

using testy::pockej;
using testy::Zapisy;

TEST(SluzbaSouboru, OdebranePravoZastaviPrenosAZavreKanal) {
  Zapisy z;
  KanalSouboru k;
  NastavSmiSoubory(false);
  prijmiKanalSouboru(k.uStroje, true, z.log);
  EXPECT_TRUE(SmiSoubory());
  EXPECT_EQ(z.radky(), std::vector<std::string>{"soubory: technik otevřel kanál souborů"});
  z.vymaz();
  VratPravoSouboru(z.log);  // already allowed: no line
  EXPECT_TRUE(z.radky().empty());

  OdeberPravoSouboru(z.log);
  EXPECT_FALSE(SmiSoubory());
  ASSERT_TRUE(pockej([&] { return k.doslo.closed(); }));
  const auto zpravy = k.zpravy();
  ASSERT_EQ(zpravy.size(), 2u);
  EXPECT_EQ(prenos::RozbalRizeni(zpravy[0]), prenos::RizeniZrusit);
  EXPECT_EQ(prenos::RozbalSelhani(zpravy[1]), "zákazník přenos souborů vypnul");
  EXPECT_EQ(z.radky(), std::vector<std::string>{
                           "soubory: zákazník přenos souborů vypnul — přenos se zastavuje a rozepsané se maže"});

  // No channel any more: taking the right again only clears the flag; giving it back says so once.
  z.vymaz();
  OdeberPravoSouboru(z.log);
  VratPravoSouboru(z.log);
  VratPravoSouboru(z.log);
  EXPECT_TRUE(SmiSoubory());
  EXPECT_EQ(z.radky(), std::vector<std::string>{"soubory: zákazník přenos souborů zase povolil"});
}

TEST(SluzbaSouboru, NepovolenyKanalSeZavre) {
  Zapisy z;
  KanalSouboru k;
  NastavSmiSoubory(true);
  prijmiKanalSouboru(k.uStroje, false, z.log);
  EXPECT_FALSE(SmiSoubory());
  ASSERT_TRUE(pockej([&] { return k.doslo.closed(); }));
  EXPECT_TRUE(k.zpravy().empty());
  EXPECT_EQ(z.radky(), std::vector<std::string>{"soubory: zákazník přenos souborů nepovolil — kanál se zavírá"});
  // It never became the current channel: a later withdrawal has nothing to tell.
  z.vymaz();
  OdeberPravoSouboru(z.log);
  EXPECT_TRUE(z.radky().empty());
}

// The association's round trip is read again only after 5 ms.
TEST(SluzbaSouboru, OdezvaSpojeniSeCteNejvysJednouZaPetMilisekund) {
  KanalSouboru k;
  OdezvaSpojeni o;
  const zaklad::Okamzik t = zaklad::Okamzik{} + 1000h;
  EXPECT_EQ(o.Ted(*k.uStroje, t), k.uStroje->sctpRoundTripTime().value_or(0ns));
  EXPECT_EQ(o.kdy, t);
  o.odezva = 7ms;  // what the cache holds is what comes back
  EXPECT_EQ(o.Ted(*k.uStroje, t + 4'999'999ns), 7ms);
  EXPECT_EQ(o.kdy, t);
  k.stroj->close();
  EXPECT_EQ(o.Ted(*k.uStroje, t + 5ms), 0ns);  // re-read: no association any more
  EXPECT_EQ(o.kdy, t + 5ms);
}

// ---- both ends of a served file channel ----

struct Odpoved {
  std::string cesta;
  std::vector<prenos::Polozka> polozky;
  bool oriznuto = false;
  std::string chyba;
};

// The machine serves the channel, the technician's side has it as its current one; what reaches
// the panel's callbacks is kept in order.
struct ObeStrany {
  // The technician's side of the test (or the one given).
  std::shared_ptr<StavSouboruTechnika> technik;
  Zapisy z;  // the machine's log
  KanalSouboru k;
  std::mutex m;
  std::condition_variable cv;
  std::deque<Odpoved> vypisy;
  std::deque<std::pair<bool, std::string>> vysledky;
  std::deque<std::pair<std::string, std::uint64_t>> volna;
  Doruceni doruceni;

  explicit ObeStrany(std::shared_ptr<StavSouboruTechnika> t = std::make_shared<StavSouboruTechnika>())
      : technik(std::move(t)) {
    // The process's own rights (the tests run as root, where the default is the console user's).
    NastavUzivateleSouboru([] { return std::optional<soubory::Uzivatel>(); });
    NastavSmiSoubory(true);
    prijmiKanalSouboru(k.uStroje, true, z.log);
    zapojKanalSouboru(*technik, k.unTechnika);
    // The channel's own capability exchange is over before a test takes its messages.
    EXPECT_TRUE(pockej([this] { return JeVyjednano(*technik); }));
    PriVypisuSouboru(*technik,
                     [this](const std::string& c, const std::vector<prenos::Polozka>& p, bool o, const std::string& e) {
                       pridej(vypisy, Odpoved{c, p, o, e});
                     });
    PriVysledkuAkce(*technik, [this](bool u, const std::string& t) { pridej(vysledky, std::pair(u, t)); });
    PriVolnu(*technik, [this](const std::string& c, std::uint64_t b) { pridej(volna, std::pair(c, b)); });
  }
  ~ObeStrany() {
    PriVypisuSouboru(*technik, {});
    PriVysledkuAkce(*technik, {});
    PriVolnu(*technik, {});
    doruceni.dobehni();
    AktivujKanalSouboru(*technik, nullptr);
    NastavUzivateleSouboru({});
  }
  // From a channel's delivery: a callback already taken may still run as the fixture ends.
  template <class T>
  void pridej(std::deque<T>& fronta, T t) {
    Doruceni::Dorucuje d(doruceni);
    if (d.pozde()) return;
    std::lock_guard l(m);
    fronta.push_back(std::move(t));
    cv.notify_all();
  }
  template <class T>
  T vezmi(std::deque<T>& fronta) {
    std::unique_lock l(m);
    if (!cv.wait_for(l, 30s, [&] { return !fronta.empty(); })) {
      ADD_FAILURE() << "odpověď nepřišla";
      return {};
    }
    T t = std::move(fronta.front());
    fronta.pop_front();
    return t;
  }
  Odpoved vypis(const std::string& cesta, bool skryte = false) {
    EXPECT_TRUE(ZadejVypisSouboru(*technik, cesta, "", skryte));
    return vezmi(vypisy);
  }
  std::pair<bool, std::string> akce(zaklad::Vysledek<void> poslano) {
    EXPECT_TRUE(poslano);
    return vezmi(vysledky);
  }
};

std::vector<std::string> jmena(const Odpoved& o) {
  std::vector<std::string> v;
  for (const auto& p : o.polozky) v.push_back(p.Jmeno + (p.Adresar ? "/" : ""));
  return v;
}

void soubor(const std::string& cesta, const std::string& obsah = "x") { std::ofstream(cesta) << obsah; }

TEST(ObsluhaSouboru, VypisySkrytymAJmenemMimoUtf8) {
  ObeStrany s;
  testy::DocasnaSlozka d;
  const std::string divne = "caf\xe9";  // Latin-1 bytes, not UTF-8
  soubor(d / "b.txt", "12345");
  soubor(d / ".skryty");
  soubor(d / divne);
  ASSERT_EQ(::mkdir((d / "slozka").c_str(), 0755), 0);
  soubor(d / "slozka/uvnitr");

  auto o = s.vypis(d.cesta());
  EXPECT_EQ(o.cesta, d.cesta());
  EXPECT_EQ(o.chyba, "");
  EXPECT_FALSE(o.oriznuto);
  EXPECT_EQ(jmena(o), (std::vector<std::string>{"slozka/", "b.txt", divne}));
  EXPECT_EQ(o.polozky[1].Velikost, 5u);
  EXPECT_GT(o.polozky[1].Zmeneno, 0);
  EXPECT_EQ(jmena(s.vypis(d.cesta(), true)), (std::vector<std::string>{"slozka/", ".skryty", "b.txt", divne}));

  // A step into a sub-folder and back up.
  ASSERT_TRUE(ZadejVypisSouboru(*s.technik, d.cesta(), "slozka", false));
  o = s.vezmi(s.vypisy);
  EXPECT_EQ(o.cesta, d / "slozka");
  EXPECT_EQ(jmena(o), std::vector<std::string>{"uvnitr"});
  ASSERT_TRUE(ZadejVypisSouboru(*s.technik, d / "slozka", "..", false));
  EXPECT_EQ(s.vezmi(s.vypisy).cesta, d.cesta());

  // A folder that is not there: the path and the error, no entries.
  o = s.vypis(d / "neni");
  EXPECT_EQ(o.cesta, d / "neni");
  EXPECT_TRUE(o.polozky.empty());
  EXPECT_NE(o.chyba, "");
  EXPECT_EQ(s.z.zacinajici("soubory: \"" + d.cesta() + "/neni\" se nedá vypsat: ").size(), 1u);
}

TEST(ObsluhaSouboru, MistaAVolneMisto) {
  ObeStrany s;
  ASSERT_TRUE(ZadejMisto(*s.technik, prenos::MistoKoren, false));
  auto o = s.vezmi(s.vypisy);
  EXPECT_EQ(o.cesta, "/");
  EXPECT_EQ(o.chyba, "");
  const auto koren = jmena(o);
  EXPECT_NE(std::ranges::find(koren, "tmp/"), koren.end());
  ASSERT_TRUE(ZadejMisto(*s.technik, prenos::MistoDisky, false));
  o = s.vezmi(s.vypisy);
  EXPECT_EQ(o.cesta, "");
  EXPECT_EQ(o.chyba, "");
  EXPECT_FALSE(o.polozky.empty());
  EXPECT_FALSE(ZadejMisto(*s.technik, 6, false));

  testy::DocasnaSlozka d;
  ASSERT_TRUE(ZadejVolno(*s.technik, d.cesta()));
  auto v = s.vezmi(s.volna);
  EXPECT_EQ(v.first, d.cesta());
  EXPECT_GT(v.second, 0u);
  for (const std::string cesta : {"", "/neni/tu"}) {
    ASSERT_TRUE(ZadejVolno(*s.technik, cesta));
    EXPECT_EQ(s.vezmi(s.volna), (std::pair<std::string, std::uint64_t>{cesta, 0}));
  }
}

TEST(ObsluhaSouboru, MazaniAPrejmenovani) {
  ObeStrany s;
  testy::DocasnaSlozka d;
  soubor(d / "a", "A");
  soubor(d / "b", "B");
  ASSERT_EQ(::mkdir((d / "slozka").c_str(), 0755), 0);

  EXPECT_EQ(s.akce(PrejmenujSoubor(*s.technik, d.cesta(), "a", "c")), (std::pair<bool, std::string>{true, ""}));
  EXPECT_FALSE(existuje(d / "a"));
  EXPECT_TRUE(existuje(d / "c"));
  // Never over an existing name.
  auto r = s.akce(PrejmenujSoubor(*s.technik, d.cesta(), "c", "b"));
  EXPECT_FALSE(r.first);
  EXPECT_NE(r.second, "");
  EXPECT_EQ(zkousky::obsahSouboru(d / "b"), "B");
  EXPECT_EQ(zkousky::obsahSouboru(d / "c"), "A");

  EXPECT_EQ(s.akce(SmazSoubor(*s.technik, d.cesta(), "c")), (std::pair<bool, std::string>{true, ""}));
  EXPECT_FALSE(existuje(d / "c"));
  EXPECT_EQ(s.akce(SmazSoubor(*s.technik, d.cesta(), "slozka")),
            (std::pair<bool, std::string>{false, "složky se zatím nemažou, jen soubory"}));
  EXPECT_TRUE(existuje(d / "slozka"));
  EXPECT_FALSE(s.akce(SmazSoubor(*s.technik, d.cesta(), "neni")).first);

  const auto radky = s.z.radky();
  EXPECT_NE(std::ranges::find(radky, "soubory: technik přejmenoval \"a\" na \"c\" v \"" + d.cesta() + "\""),
            radky.end());
  EXPECT_NE(std::ranges::find(radky, "soubory: technik smazal \"c\" v \"" + d.cesta() + "\""), radky.end());
}

// Names that would leave the folder and links planted in the path or as the name: refused, and
// nothing on the disk changes.
TEST(ObsluhaSouboru, CestyVenAOdkazySeOdmitnou) {
  ObeStrany s;
  testy::DocasnaSlozka d;
  ASSERT_EQ(::mkdir((d / "v").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((d / "jinam").c_str(), 0755), 0);
  soubor(d / "cil", "C");
  soubor(d / "v/a", "A");
  soubor(d / "jinam/obet", "O");
  ASSERT_EQ(::symlink((d / "jinam").c_str(), (d / "odkaz").c_str()), 0);
  ASSERT_EQ(::symlink((d / "cil").c_str(), (d / "v/na-cil").c_str()), 0);

  struct Pripad {
    const char* co;
    std::function<zaklad::Vysledek<void>()> zadost;
  };
  const std::vector<Pripad> pripady{
      {"smazat ..", [&] { return SmazSoubor(*s.technik, d / "v", ".."); }},
      {"smazat a/b", [&] { return SmazSoubor(*s.technik, d.cesta(), "v/a"); }},
      {"smazat přes odkaz v cestě", [&] { return SmazSoubor(*s.technik, d / "odkaz", "obet"); }},
      {"přejmenovat na ../x", [&] { return PrejmenujSoubor(*s.technik, d / "v", "a", "../x"); }},
      {"přejmenovat ..", [&] { return PrejmenujSoubor(*s.technik, d / "v", "..", "x"); }},
      {"přejmenovat přes odkaz v cestě", [&] { return PrejmenujSoubor(*s.technik, d / "odkaz", "obet", "x"); }},
      {"přejmenovat na odkaz", [&] { return PrejmenujSoubor(*s.technik, d / "v", "a", "na-cil"); }},
  };
  for (const auto& p : pripady) {
    auto r = s.akce(p.zadost());
    EXPECT_FALSE(r.first) << p.co;
    EXPECT_NE(r.second, "") << p.co;
  }
  EXPECT_EQ(zkousky::obsahSouboru(d / "v/a"), "A");
  EXPECT_EQ(zkousky::obsahSouboru(d / "jinam/obet"), "O");
  EXPECT_EQ(zkousky::obsahSouboru(d / "cil"), "C");
  EXPECT_FALSE(existuje(d / "x"));
  EXPECT_FALSE(existuje(d / "v/x"));
  EXPECT_FALSE(existuje(d / "jinam/x"));
  // A listing through the planted link is refused too.
  EXPECT_NE(s.vypis(d / "odkaz").chyba, "");
  // A link as the name goes itself; what it points at stays.
  EXPECT_TRUE(s.akce(SmazSoubor(*s.technik, d / "v", "na-cil")).first);
  EXPECT_FALSE(existuje(d / "v/na-cil"));
  EXPECT_EQ(zkousky::obsahSouboru(d / "cil"), "C");
}

// A request that was on its way when the customer switched file transfer off is refused; the
// withdrawal itself closes the channel, after which the technician's side says so.
TEST(ObsluhaSouboru, PoOdebraniPravaSeOdmita) {
  ObeStrany s;
  testy::DocasnaSlozka d;
  soubor(d / "a");
  NastavSmiSoubory(false);
  EXPECT_EQ(s.akce(SmazSoubor(*s.technik, d.cesta(), "a")),
            (std::pair<bool, std::string>{false, "zákazník přenos souborů vypnul"}));
  EXPECT_EQ(s.akce(PrejmenujSoubor(*s.technik, d.cesta(), "a", "b")).second, "zákazník přenos souborů vypnul");
  auto o = s.vypis(d.cesta());
  EXPECT_EQ(o.chyba, "zákazník přenos souborů vypnul");
  EXPECT_TRUE(o.polozky.empty());
  ASSERT_TRUE(ZadejVolno(*s.technik, d.cesta()));
  EXPECT_EQ(s.vezmi(s.volna).second, 0u);
  EXPECT_TRUE(existuje(d / "a"));
  EXPECT_FALSE(existuje(d / "b"));

  OdeberPravoSouboru(s.z.log);
  ASSERT_TRUE(pockej([&] { return s.k.unTechnika->readyState() == webrtc::DataChannelState::closed; }));
  // The closed channel stops being current (its close handler runs after the state turned closed);
  // made current again, it names the refusal.
  auto r = SmazSoubor(*s.technik, d.cesta(), "a");
  EXPECT_TRUE(pockej([&] {
    r = SmazSoubor(*s.technik, d.cesta(), "a");
    return !r && r.error().text() == "kanál souborů není otevřený";
  }));
  AktivujKanalSouboru(*s.technik, s.k.unTechnika);
  r = SmazSoubor(*s.technik, d.cesta(), "a");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "vzdálený stroj přenos souborů odmítl — nejspíš ho nemá povolený (portál → stroj → Přenášet soubory)");
  EXPECT_TRUE(existuje(d / "a"));
}

// A hostile folder of more entries than a listing carries: the technician gets exactly the cap,
// marked as cut, in parts that each fit in one message.
TEST(ObsluhaSouboru, ObrovskaSlozkaSeUsekne) {
  ObeStrany s;
  testy::DocasnaSlozka d;
  {
    soubory::Popisovac slozka(::open(d.cesta().c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(slozka);
    for (std::size_t i = 0; i < prenos::NejvicePolozekVypisu + 10; ++i) {
      const int fd = ::openat(slozka.fd(), fmt::format("{:07}", i).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0) << i;
      ::close(fd);
    }
  }
  const auto o = s.vypis(d.cesta());
  EXPECT_EQ(o.chyba, "");
  EXPECT_TRUE(o.oriznuto);
  ASSERT_EQ(o.polozky.size(), prenos::NejvicePolozekVypisu);
  EXPECT_EQ(o.polozky.front().Jmeno, "0000000");
  EXPECT_EQ(o.polozky.back().Jmeno, fmt::format("{:07}", prenos::NejvicePolozekVypisu - 1));
}

// Transfer requests that fail, and requests the machine does not know, still get their answer (or
// only a line in its log), never silence the technician would wait on.
TEST(ObsluhaSouboru, PrenosyAneznameZadosti) {
  ObeStrany s;
  std::vector<zaklad::Bajty> doslo;
  std::mutex m;
  s.k.unTechnika->onMessage([&](webrtc::Message& msg) {
    std::lock_guard l(m);
    doslo.push_back(msg.data);
  });
  auto odpoved = [&](zaklad::Pohled zadost) {
    {
      std::lock_guard l(m);
      doslo.clear();
    }
    EXPECT_TRUE(s.k.unTechnika->send(zadost));
    EXPECT_TRUE(pockej([&] {
      std::lock_guard l(m);
      return !doslo.empty();
    }));
    std::lock_guard l(m);
    return doslo.empty() ? zaklad::Bajty{} : doslo.front();
  };
  EXPECT_EQ(prenos::RozbalSchopnostiOdpoved(odpoved(prenos::ZabalSchopnostiZadost())), (prenos::Schopnosti{2, 3}));
  EXPECT_EQ(prenos::RozbalNedokonceneSeznam(odpoved(prenos::ZabalNedokonceneZadost())),
            std::vector<prenos::Nedokonceny>{});
  const prenos::IdPrenosu id{1, 2, 3};
  EXPECT_EQ(prenos::RozbalOdpovedPredpony(odpoved(prenos::ZabalOverPredponu({.Id = id, .Offset = 1}))),
            (prenos::OdpovedPredpony{id, prenos::PredponaNelze, 0}));
  const std::string chybi = "/neni-tu-slozka";
  EXPECT_EQ(prenos::RozbalSelhani(odpoved(prenos::ZabalStahni("a", chybi))),
            "open " + chybi + ": soubor nebo složka neexistuje");
  EXPECT_EQ(prenos::RozbalSelhani(odpoved(prenos::ZabalUloz(1, "a", chybi))),
            chybi + ": soubor nebo složka neexistuje");
  EXPECT_EQ(prenos::RozbalSelhani(odpoved(prenos::ZabalUlozDo({1, "..", "a", "/"}))), "složka \"..\" se nedá použít");
  NastavSmiSoubory(false);
  EXPECT_EQ(prenos::RozbalSelhani(odpoved(prenos::ZabalStahni("a", "/tmp"))), "zákazník přenos souborů vypnul");
  NastavSmiSoubory(true);

  // Place 6 and a bare tag are not requests: only the log says so.
  s.z.vymaz();
  ASSERT_TRUE(s.k.unTechnika->send(zaklad::Bajty{'F', 'P', 2, 6}));
  ASSERT_TRUE(s.k.unTechnika->send(zaklad::Bajty{'F', 'H'}));
  ASSERT_TRUE(pockej([&] { return s.z.radky().size() == 2; }));
  EXPECT_EQ(s.z.radky(), (std::vector<std::string>{"soubory: nesrozumitelná žádost, zahazuji",
                                                   "soubory: nesrozumitelná žádost, zahazuji"}));
}

// A flood of "FG" starts no more than a few senders at once; every other request is refused once.
// Once the senders stopped, a request is served again.
TEST(ObsluhaSouboru, ZaplavaZadostiSpustiJenNekolikOdesilatelu) {
  testy::DocasnaSlozka d;
  nastavSlozkuPrenosuStroje(d / "prenosy");
  {
    std::ofstream f(d / "velky.bin", std::ios::binary);
    f.seekp((256 << 20) - 1);
    f.put('x');
  }
  std::atomic<int> zacatku = 0, odmitnuti = 0;  // before the channel, which may still deliver as it ends
  ObeStrany s;
  s.k.unTechnika->onMessage([&](webrtc::Message& msg) {
    if (prenos::RozbalZahajeni(msg.data)) ++zacatku;
    else if (prenos::RozbalSelhani(msg.data)) ++odmitnuti;
  });
  const auto stahni = prenos::ZabalStahni("velky.bin", d.cesta());
  constexpr int Zadosti = 20;
  for (int i = 0; i < Zadosti; ++i) ASSERT_TRUE(s.k.unTechnika->send(stahni));
  ASSERT_TRUE(pockej([&] { return zacatku + odmitnuti == Zadosti; }));
  EXPECT_EQ(zacatku, MistaUloh::Nejvice);
  EXPECT_EQ(odmitnuti, Zadosti - MistaUloh::Nejvice);

  ASSERT_TRUE(s.k.unTechnika->send(prenos::ZabalRizeni(prenos::RizeniZrusit)));
  EXPECT_TRUE(pockej([&] { return zacatku > MistaUloh::Nejvice || !s.k.unTechnika->send(stahni); }, 30s, 100ms));
  EXPECT_GT(zacatku, MistaUloh::Nejvice);
  ASSERT_TRUE(s.k.unTechnika->send(prenos::ZabalRizeni(prenos::RizeniZrusit)));
  nastavSlozkuPrenosuStroje({});
}

// The technician's "FX" (its upload failed, and it dropped its record) ends the upload on the
// machine too: its part and record go.
TEST(ObsluhaSouboru, FXTechnikaZahodiCastIZapis) {
  testy::DocasnaSlozka d;
  std::filesystem::create_directories(d / "cil");
  nastavSlozkuPrenosuStroje(d / "prenosy");
  NastavFirmuRelace("firma");
  {
    ObeStrany s;
    const std::string obsah(prenos::BlokObnovy + 10 * prenos::DelkaKusu, 'a');
    prenos::Manifest m;
    m.Id = *NoveIdPrenosu();
    m.Smer = prenos::SmerKeStroji;
    m.Velikost = 3 * prenos::BlokObnovy;
    m.Jmeno = "velky.bin";
    ASSERT_TRUE(s.k.unTechnika->send(prenos::ZabalUloz(m.Velikost, m.Jmeno, d / "cil")));
    ASSERT_TRUE(s.k.unTechnika->send(prenos::ZabalZahajeni(m)));
    for (std::size_t o = 0; o < obsah.size(); o += prenos::DelkaKusu) {
      const zaklad::Pohled kus(reinterpret_cast<const std::uint8_t*>(obsah.data()) + o, prenos::DelkaKusu);
      ASSERT_TRUE(s.k.unTechnika->send(prenos::ZabalKusV2(m.Id, o, kus)));
    }
    ASSERT_TRUE(pockej([&] { return NactiZapisPrenosu(true, m.Id).has_value(); }));
    ASSERT_TRUE(s.k.unTechnika->send(prenos::ZabalSelhani("čtení selhalo")));
    ASSERT_TRUE(pockej([&] { return s.z.obsahuje("soubory: technik hlásí potíž: čtení selhalo"); }));
    // The line comes before the drop.
    EXPECT_TRUE(pockej([&] { return !NactiZapisPrenosu(true, m.Id) && std::filesystem::is_empty(d / "cil"); }));
  }
  nastavSlozkuPrenosuStroje({});
  NastavFirmuRelace("");
}

// A stop that reaches the machine after an upload's announcement but before its start (a sender
// sends its start also when a pause came first) is that upload's. Paused, the upload is kept
// resumable as it starts, and the stop of a later transfer does not touch it; cancelled, its start
// and chunks are dropped without a word, which would end the technician's next transfer.
TEST(ObsluhaSouboru, ZastaveniPredZacatkemPatriNahravani) {
  testy::DocasnaSlozka d;
  std::filesystem::create_directories(d / "cil");
  nastavSlozkuPrenosuStroje(d / "prenosy");
  NastavFirmuRelace("firma");
  {
    ObeStrany s;
    std::size_t zastaveni = 0;
    for (const std::uint8_t kod : {prenos::RizeniPozastavit, prenos::RizeniZrusit}) {
      SCOPED_TRACE(kod);
      prenos::Manifest m;
      m.Id = *NoveIdPrenosu();
      m.Smer = prenos::SmerKeStroji;
      m.Velikost = 3 * prenos::DelkaKusu;
      m.Jmeno = fmt::format("n{}.bin", kod);
      ASSERT_TRUE(s.k.unTechnika->send(prenos::ZabalUloz(m.Velikost, m.Jmeno, d / "cil")));
      ASSERT_TRUE(s.k.unTechnika->send(prenos::ZabalRizeni(kod)));
      ASSERT_TRUE(s.k.unTechnika->send(prenos::ZabalZahajeni(m)));
      ASSERT_TRUE(s.k.unTechnika->send(prenos::ZabalKusV2(m.Id, 0, zaklad::Bajty(prenos::DelkaKusu, 'n'))));
      // A later transfer's stop.
      ASSERT_TRUE(s.k.unTechnika->send(prenos::ZabalRizeni(prenos::RizeniZrusit)));
      zastaveni += 2;
      ASSERT_TRUE(pockej([&] { return s.z.zacinajici("soubory: technik přenos zastavil").size() == zastaveni; }));
      const auto z = NactiZapisPrenosu(true, m.Id);
      if (kod == prenos::RizeniPozastavit) {
        ASSERT_TRUE(z.has_value());
        EXPECT_EQ(z->Zapsano, 0u);
        EXPECT_TRUE(existuje(z->Docasny));
      } else {
        EXPECT_FALSE(z.has_value());
        for (const auto& e : std::filesystem::directory_iterator(d / "cil")) {
          EXPECT_EQ(e.path().filename().string().find(m.Jmeno), std::string::npos) << e.path();
        }
      }
    }
    for (const auto& zprava : s.k.zpravy()) EXPECT_FALSE(prenos::RozbalSelhani(zprava)) << zaklad::jakoText(zprava);
  }
  nastavSlozkuPrenosuStroje({});
  NastavFirmuRelace("");
}

// The panel's side: the channel test's three texts, listings assembled from parts (a part of
// another path starts again), and answers on a channel no longer current ignored.
TEST(TechnikSouboru, KanalACastiVypisu) {
  ObeStrany s;
  AktivujKanalSouboru(*s.technik, nullptr);
  auto r = ZadejVolno(*s.technik, "/");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "kanál souborů není otevřený");

  AktivujKanalSouboru(*s.technik, s.k.unTechnika);
  std::vector<prenos::Polozka> a(1'500, {"a", false, 1, 1});
  std::vector<prenos::Polozka> b(2'500, {"b", false, 2, 2});
  const auto castiA = prenos::ZabalVypisPoCastech("/a", a, false);
  ASSERT_TRUE(s.k.uStroje->send(castiA[0]));
  for (const auto& c : prenos::ZabalVypisPoCastech("/b", b, true)) ASSERT_TRUE(s.k.uStroje->send(c));
  ASSERT_TRUE(s.k.uStroje->send(prenos::ZabalVypisChybu("/b", "nejde")));
  auto o = s.vezmi(s.vypisy);
  EXPECT_EQ(o.cesta, "/b");
  EXPECT_EQ(o.polozky, b);
  EXPECT_TRUE(o.oriznuto);
  o = s.vezmi(s.vypisy);
  EXPECT_EQ(o.cesta, "/b");
  EXPECT_TRUE(o.polozky.empty());
  EXPECT_EQ(o.chyba, "nejde");

  // The panel turns to another session while the first answer is being handled: the answer held
  // back behind it on the first channel is no longer for it; the other session's answers are.
  KanalSouboru druhy;
  PripravKanalSouboru(*s.technik, druhy.unTechnika);
  testy::Zadrzeni zadrzeni;
  PriVysledkuAkce(*s.technik, [&, drz = zadrzeni.drz()](bool u, const std::string& t) {
    drz();
    s.pridej(s.vysledky, std::pair(u, t));
  });
  ASSERT_TRUE(s.k.uStroje->send(prenos::ZabalVysledek(false, "prvni")));
  ASSERT_TRUE(s.k.uStroje->send(prenos::ZabalVysledek(false, "ztracena")));
  ASSERT_TRUE(pockej([&] { return zadrzeni.drzi(); }));
  AktivujKanalSouboru(*s.technik, druhy.unTechnika);
  zadrzeni.pust();
  EXPECT_EQ(s.vezmi(s.vysledky).second, "prvni");
  ASSERT_TRUE(druhy.uStroje->send(prenos::ZabalVysledek(false, "druha relace")));
  EXPECT_EQ(s.vezmi(s.vysledky).second, "druha relace");
  // Back on the first session for the listing checks below (a result it may still deliver late
  // goes to another callback).
  AktivujKanalSouboru(*s.technik, s.k.unTechnika);

  {
    // A spoilt transfer message, and a download request only this side sends, are dropped with a
    // line: the listing the panel waits for is the next one.
    testy::ZachytLogu log;
    ASSERT_TRUE(s.k.uStroje->send(zaklad::Bajty{'F', 'H'}));
    ASSERT_TRUE(s.k.uStroje->send(prenos::ZabalStahni("a", "/")));
    ASSERT_TRUE(s.k.uStroje->send(prenos::ZabalVypisOdpoved("/c", {}, false)));
    o = s.vezmi(s.vypisy);
    EXPECT_EQ(o.cesta, "/c");
    EXPECT_EQ(o.chyba, "");
    EXPECT_EQ(std::ranges::count(log.radky(), std::string("soubory: poškozená odpověď, zahazuji\n")), 2);
  }
  testy::ZachytLogu log;
  ASSERT_TRUE(s.k.uStroje->send(zaklad::Bajty{'F', 'S'}));
  o = s.vezmi(s.vypisy);
  EXPECT_EQ(o.chyba, "Odpověď vzdáleného stroje se nedala přečíst.");
  EXPECT_EQ(std::ranges::count(log.radky(), std::string("soubory: poškozená odpověď, zahazuji\n")), 1);

  s.k.uStroje->close();
  ASSERT_TRUE(pockej([&] { return s.k.unTechnika->readyState() == webrtc::DataChannelState::closed; }));
  // The channel's end makes it no longer current (its state says closed a moment earlier).
  EXPECT_TRUE(pockej([&] {
    auto r = ZadejVolno(*s.technik, "/");
    return !r && r.error().text() == "kanál souborů není otevřený";
  }));
}

// A download asked for on one session's channel is not taken from another session's machine once
// the panel turned to it: that machine's push of the same name writes nothing.
TEST(TechnikSouboru, StazeniJenZKanaluKdeSeZadalo) {
  const auto technik = std::make_shared<StavSouboruTechnika>();
  testy::DocasnaSlozka d;
  testy::Promenna xdg("XDG_CONFIG_HOME", d / "config"), xdgStav("XDG_STATE_HOME", d / "config");
  ASSERT_EQ(::mkdir((d / "cil").c_str(), 0755), 0);
  std::mutex m;
  std::vector<std::string> konce;
  Doruceni doruceni;
  PriPrenosuSouboru(*technik, [&](const std::string& jmeno, const std::string& text, std::uint64_t, std::uint64_t,
                                  std::uint8_t druh, double, prikazy::CisloPrenosu) {
    Doruceni::Dorucuje dd(doruceni);
    if (dd.pozde() || druh == DruhBezi) return;
    std::lock_guard l(m);
    konce.push_back(jmeno + ": " + text);
  });
  KanalSouboru a, b;
  PripravKanalSouboru(*technik, a.unTechnika);
  zapojKanalSouboru(*technik, b.unTechnika);
  AktivujKanalSouboru(*technik, a.unTechnika);
  ASSERT_TRUE(StahniSoubor(*technik, "/stroj", "a.txt", d / "cil"));
  AktivujKanalSouboru(*technik, b.unTechnika);
  prenos::Manifest z{.Id = {9}, .Velikost = 1, .Jmeno = "a.txt"};
  ASSERT_TRUE(b.uStroje->send(prenos::ZabalZahajeni(z)));
  ASSERT_TRUE(b.uStroje->send(prenos::ZabalKusV2(z.Id, 0, zaklad::Bajty{'x'})));
  // Refused as nobody's transfer: nothing is sent back. A listing behind it shows when the
  // technician has handled it.
  std::atomic<bool> vypis = false;
  PriVypisuSouboru(*technik, [&](const std::string& cesta, auto&, bool, auto&) { vypis = cesta == "/znacka"; });
  ASSERT_TRUE(b.uStroje->send(prenos::ZabalVypisOdpoved("/znacka", {}, false)));
  EXPECT_TRUE(pockej([&] { return vypis.load(); }));
  PriVypisuSouboru(*technik, {});
  for (const auto& zprava : b.zpravyStroji()) {
    EXPECT_FALSE(prenos::RozbalSelhani(zprava) || prenos::RozbalRizeni(zprava));
  }
  PriPrenosuSouboru(*technik, {});
  doruceni.dobehni();
  AktivujKanalSouboru(*technik, nullptr);
  // The download asked for on the channel that went ends once, as nothing of it came.
  EXPECT_EQ(konce, std::vector<std::string>{"a.txt: přerušeno — spojení se ztratilo"});
  EXPECT_TRUE(std::filesystem::is_empty(d / "cil"));
}

// Two technicians in one process (two console receivers' surfaces) each keep their own file side:
// current channel, callbacks and negotiation. One's requests leave only on its own channel and the
// answers of its machine reach only its own panel.
TEST(TechnikSouboru, DvaTechniciSiNeprekazeji) {
  const auto a = std::make_shared<StavSouboruTechnika>(), b = std::make_shared<StavSouboruTechnika>();
  KanalSouboru ka, kb;
  zapojKanalSouboru(*a, ka.unTechnika);
  zapojKanalSouboru(*b, kb.unTechnika);
  std::mutex m;
  std::vector<std::string> volnaA, volnaB;
  Doruceni doruceni;
  auto zapisDo = [&](std::vector<std::string>& v) {
    return [&](const std::string& cesta, std::uint64_t) {
      Doruceni::Dorucuje d(doruceni);
      if (d.pozde()) return;
      std::lock_guard l(m);
      v.push_back(cesta);
    };
  };
  PriVolnu(*a, zapisDo(volnaA));
  PriVolnu(*b, zapisDo(volnaB));

  ASSERT_TRUE(ZadejVolno(*a, "/jen-a"));
  ASSERT_TRUE(ZadejVolno(*b, "/jen-b"));
  auto zadosti = [](KanalSouboru& k) {
    std::vector<std::string> v;
    for (const auto& z : k.zpravyStroji()) {
      if (auto c = prenos::RozbalVolnoZadost(z)) v.push_back(*c);
    }
    return v;
  };
  ASSERT_TRUE(pockej([&] { return !zadosti(ka).empty() && !zadosti(kb).empty(); }));
  EXPECT_EQ(zadosti(ka), std::vector<std::string>{"/jen-a"});
  EXPECT_EQ(zadosti(kb), std::vector<std::string>{"/jen-b"});

  // Only a's machine resumes; each machine answers on its own channel.
  ASSERT_TRUE(ka.uStroje->send(prenos::ZabalSchopnostiOdpoved({.Verze = 2, .Maska = prenos::BitObnovy})));
  ASSERT_TRUE(ka.uStroje->send(prenos::ZabalVolnoOdpoved(1, "/a")));
  ASSERT_TRUE(kb.uStroje->send(prenos::ZabalVolnoOdpoved(2, "/b")));
  ASSERT_TRUE(pockej([&] {
    std::lock_guard l(m);
    return !volnaA.empty() && !volnaB.empty();
  }));
  EXPECT_TRUE(UmiProtistranaObnovu(*a));
  EXPECT_FALSE(UmiProtistranaObnovu(*b));
  // b's machine never answered "FN", so its negotiation is still open.
  EXPECT_FALSE(JeVyjednano(*b));

  // a's channel goes: b's stays current.
  AktivujKanalSouboru(*a, nullptr);
  EXPECT_EQ(ZadejVolno(*a, "/").error().text(), "kanál souborů není otevřený");
  EXPECT_TRUE(ZadejVolno(*b, "/"));
  doruceni.dobehni();
  AktivujKanalSouboru(*b, nullptr);
  std::lock_guard l(m);
  EXPECT_EQ(volnaA, std::vector<std::string>{"/a"});
  EXPECT_EQ(volnaB, std::vector<std::string>{"/b"});
}

// The machine's echo of an upload's end ("FI" of another id) while a download runs is not the
// download's end: the download goes on and finishes whole.
TEST(TechnikSouboru, KonecJinehoPrenosuStazeniNeukonci) {
  const auto technik = std::make_shared<StavSouboruTechnika>();
  testy::DocasnaSlozka d;
  testy::Promenna xdg("XDG_CONFIG_HOME", d / "config"), xdgStav("XDG_STATE_HOME", d / "config");
  ASSERT_EQ(::mkdir((d / "cil").c_str(), 0755), 0);
  soubor(d / "xy", "xy");
  const std::string hex = zkousky::sha256sum(d / "xy");
  prenos::Sha256 otisk{};
  for (std::size_t i = 0; i < otisk.size(); ++i)
    otisk[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  std::mutex m;
  std::vector<std::string> konce;
  Doruceni doruceni;
  PriPrenosuSouboru(*technik, [&](const std::string& jmeno, const std::string& text, std::uint64_t, std::uint64_t,
                                  std::uint8_t druh, double, prikazy::CisloPrenosu) {
    Doruceni::Dorucuje dd(doruceni);
    if (dd.pozde() || druh == DruhBezi) return;
    std::lock_guard l(m);
    konce.push_back(jmeno + ": " + text);
  });
  KanalSouboru a;
  zapojKanalSouboru(*technik, a.unTechnika);
  ASSERT_TRUE(StahniSoubor(*technik, "/stroj", "a.txt", d / "cil"));
  const prenos::Manifest z{.Id = {9}, .Velikost = 2, .Jmeno = "a.txt"};
  ASSERT_TRUE(a.uStroje->send(prenos::ZabalZahajeni(z)));
  ASSERT_TRUE(a.uStroje->send(prenos::ZabalKusV2(z.Id, 0, zaklad::Bajty{'x'})));
  ASSERT_TRUE(a.uStroje->send(prenos::ZabalDokonceni({.Id = {7}, .Odeslano = 5})));
  ASSERT_TRUE(a.uStroje->send(prenos::ZabalKusV2(z.Id, 1, zaklad::Bajty{'y'})));
  ASSERT_TRUE(a.uStroje->send(prenos::ZabalDokonceni({.Id = z.Id, .Odeslano = 2, .Otisk = otisk})));
  EXPECT_TRUE(pockej([&] {
    std::lock_guard l(m);
    return std::find(konce.begin(), konce.end(), "a.txt: hotovo") != konce.end();
  }));
  PriPrenosuSouboru(*technik, {});
  doruceni.dobehni();
  AktivujKanalSouboru(*technik, nullptr);
  EXPECT_EQ(konce, std::vector<std::string>{"a.txt: hotovo"});
}

// A machine's and a technician's folder, the machine's transfer records beside them.
struct SlozkyObouStran {
  testy::DocasnaSlozka d;
  testy::Promenna xdg{"XDG_CONFIG_HOME", d / "config"}, xdgStav{"XDG_STATE_HOME", d / "config"};
  const std::string stroj = d / "stroj", technik = d / "technik";
  SlozkyObouStran() {
    nastavSlozkuPrenosuStroje(d / "prenosy-stroje");
    std::filesystem::create_directories(stroj);
    std::filesystem::create_directories(technik);
  }
  ~SlozkyObouStran() { nastavSlozkuPrenosuStroje({}); }
};

// The panel's downloads over a served channel: with the overwrite choice the local file of that
// name is replaced, without it the download gets a free name; every report carries the number the
// panel gave its download, so each end is told apart even under the same name.
TEST(TechnikSouboru, StazeniSPrepsanimNeseCisloPrenosu) {
  const auto strana = std::make_shared<StavSouboruTechnika>();
  SlozkyObouStran f;
  const std::string &stroj = f.stroj, &technik = f.technik;
  soubor(stroj + "/a.txt", "nový obsah");
  soubor(technik + "/a.txt", "starý");
  std::mutex m;
  std::vector<std::pair<CisloPrenosu, std::string>> konce;
  std::set<CisloPrenosu> cisla;
  Doruceni doruceni;
  PriPrenosuSouboru(*strana, [&](const std::string& jmeno, const std::string& text, std::uint64_t, std::uint64_t,
                                 std::uint8_t druh, double, CisloPrenosu cislo) {
    Doruceni::Dorucuje dd(doruceni);
    if (dd.pozde()) return;
    std::lock_guard l(m);
    cisla.insert(cislo);
    if (druh != DruhBezi) konce.emplace_back(cislo, jmeno + ": " + text);
  });
  {
    ObeStrany s(strana);
    std::vector<CisloPrenosu> zadana;
    for (bool prepsat : {true, false}) {
      zadana.push_back(NoveCisloPrenosu());
      ASSERT_TRUE(StahniSoubor(*strana, stroj, "a.txt", technik, {.cislo = zadana.back(), .prepsat = prepsat}));
      EXPECT_TRUE(pockej([&] {
        std::lock_guard l(m);
        return konce.size() == zadana.size();
      }));
    }
    PriPrenosuSouboru(*strana, {});
    doruceni.dobehni();
    EXPECT_EQ(konce, (std::vector<std::pair<CisloPrenosu, std::string>>{{zadana[0], "a.txt: hotovo"},
                                                                        {zadana[1], "a (2).txt: hotovo"}}));
    EXPECT_EQ(cisla, std::set<CisloPrenosu>(zadana.begin(), zadana.end()));
  }
  nastavSlozkuPrenosuStroje({});
  std::vector<std::string> v;
  for (const auto& e : std::filesystem::directory_iterator(technik)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  EXPECT_EQ(v, (std::vector<std::string>{"a (2).txt", "a.txt"}));
  EXPECT_EQ(zkousky::obsahSouboru(technik + "/a.txt"), "nový obsah");
  EXPECT_EQ(zkousky::obsahSouboru(technik + "/a (2).txt"), "nový obsah");
}

// The machine tells its hook of every transfer that finished whole, either way, and of no other:
// the one-off transmitter's parent counts these.
TEST(ObsluhaSouboru, DokoncenePrenosyHlasiJednouKazdy) {
  const auto strana = std::make_shared<StavSouboruTechnika>();
  SlozkyObouStran f;
  const std::string &stroj = f.stroj, &technik = f.technik;
  soubor(stroj + "/dolu.txt", "ze stroje");
  soubor(technik + "/nahoru.txt", "od technika");
  std::atomic<int> hotovo{0};
  PriDokonceniPrenosu([&] { ++hotovo; });
  struct Odhlas {
    ~Odhlas() { PriDokonceniPrenosu({}); }  // also after a failed ASSERT
  } odhlas;
  std::mutex m;
  std::vector<std::string> konce;
  Doruceni doruceni;
  PriPrenosuSouboru(*strana, [&](const std::string& jmeno, const std::string& text, std::uint64_t, std::uint64_t,
                                 std::uint8_t druh, double, CisloPrenosu) {
    Doruceni::Dorucuje dd(doruceni);
    if (dd.pozde() || druh == DruhBezi) return;
    std::lock_guard l(m);
    konce.push_back(jmeno + ": " + text);
  });
  const auto pockejNaKonce = [&](std::size_t n) {
    return pockej([&] {
      std::lock_guard l(m);
      return konce.size() == n;
    });
  };
  {
    ObeStrany s(strana);
    ASSERT_TRUE(StahniSoubor(*strana, stroj, "dolu.txt", technik));
    ASSERT_TRUE(pockejNaKonce(1));
    EXPECT_TRUE(pockej([&] { return hotovo == 1; }));
    ASSERT_TRUE(PosliSouborDo(*strana, technik, "nahoru.txt", stroj));
    ASSERT_TRUE(pockejNaKonce(2));
    EXPECT_TRUE(pockej([&] { return hotovo == 2; }));
    ASSERT_TRUE(StahniSoubor(*strana, stroj, "neni.txt", technik));
    ASSERT_TRUE(pockejNaKonce(3));
    PriPrenosuSouboru(*strana, {});
    doruceni.dobehni();
  }
  EXPECT_EQ(hotovo, 2) << "a refused download is no finished transfer";
  EXPECT_EQ(zkousky::obsahSouboru(stroj + "/nahoru.txt"), "od technika");
}

// The machine refuses an upload into a missing folder while its sender has not started yet, and
// the sender starts in the middle of that refusal (after its stop, before its report): it must not
// send, so nothing of it is kept here, not even when a pause comes before it looks again.
TEST(TechnikSouboru, OdesilatelZacatyBehemOdmitnutiNenechaZapis) {
  const auto strana = std::make_shared<StavSouboruTechnika>();
  SlozkyObouStran f;
  const std::string jmeno = "odmitnute.bin";
  soubor(f.technik + "/" + jmeno, std::string(200'000, 'x'));
  zaklad::Log tichy;
  tichy.nastavCil([](std::string_view) {});
  const auto zapisy = [&] {
    const auto v = NactiZapisyPrenosu(false, tichy);
    return std::count_if(v.begin(), v.end(), [&](const ZapisPrenosu& z) { return z.Jmeno == jmeno; });
  };
  std::mutex m;
  std::condition_variable cv;
  bool pustit = false, odmitnuto = false;
  PriPrenosuSouboru(*strana, [&](const std::string& j, const std::string&, std::uint64_t, std::uint64_t,
                                 std::uint8_t druh, double, CisloPrenosu) {
    if (j != jmeno || druh != DruhSelhalo) return;
    std::lock_guard l(m);
    odmitnuto = true;
    cv.notify_all();
  });
  const std::string odmitnuti = "\"" + jmeno + "\" — " + f.stroj + "/chybi", okno = "\"" + jmeno + "\" — okno";
  // Runs under the log's lock: the refusal's line holds its handler between its stop and its report
  // until the sender started meanwhile wrote its record; the sender's first line holds it until the
  // refusal was reported and a pause came.
  zaklad::chyby().nastavCil([&](std::string_view radek) {
    if (radek.find(odmitnuti) != std::string_view::npos) {
      {
        std::lock_guard l(m);
        pustit = true;
      }
      cv.notify_all();
      (void)pockej([&] { return zapisy() > 0; }, 2s);
    } else if (radek.find(okno) != std::string_view::npos) {
      std::unique_lock l(m);
      cv.wait_for(l, 10s, [&] { return odmitnuto; });
      l.unlock();
      (void)ZastavPrenos(*strana);
    }
  });
  struct Odhlas {
    ~Odhlas() { zaklad::chyby().nastavCil(nullptr); }
  } odhlas;
  {
    ObeStrany s(strana);
    auto zadrzeno = zaklad::PruhledUloh::zadrz(strana->ulohy);
    zaklad::Vysledek<void> poslano;
    std::jthread t([&] { poslano = PosliSouborDo(*strana, f.technik, jmeno, f.stroj + "/chybi"); });
    {
      std::unique_lock l(m);
      ASSERT_TRUE(cv.wait_for(l, 10s, [&] { return pustit; }));
    }
    zadrzeno.unlock();
    t.join();
    ASSERT_TRUE(poslano);
    {
      std::unique_lock l(m);
      ASSERT_TRUE(cv.wait_for(l, 10s, [&] { return odmitnuto; }));
    }
    EXPECT_TRUE(strana->rizeni.dobehni(10s));
    PriPrenosuSouboru(*strana, {});
  }
  EXPECT_EQ(zapisy(), 0) << "the machine refused it: no resume can follow";
}

// A transmitter that runs as root works with the console user's rights: what only root may delete
// stays, the user's own file goes; with nobody signed in nothing is done at all.
TEST(ObsluhaSouboru, JakoRootPravaUzivateleKonzole) {
  ASSERT_EQ(::geteuid(), 0u) << "testy běží jako root";
  ObeStrany s;
  const soubory::Uzivatel u{"zkouska", 1000, 1000, {1000}, "/"};
  NastavUzivateleSouboru([&] { return std::optional<soubory::Uzivatel>(u); });
  testy::DocasnaSlozka d;
  ASSERT_EQ(::chmod(d.cesta().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((d / "jeho").c_str(), 0755), 0);
  ASSERT_EQ(::chown((d / "jeho").c_str(), 1000, 1000), 0);
  soubor(d / "roota");
  soubor(d / "jeho/soubor");

  auto r = s.akce(SmazSoubor(*s.technik, d.cesta(), "roota"));
  EXPECT_FALSE(r.first);
  EXPECT_NE(r.second, "");
  EXPECT_TRUE(existuje(d / "roota"));
  EXPECT_FALSE(s.akce(PrejmenujSoubor(*s.technik, d.cesta(), "roota", "jine")).first);
  EXPECT_TRUE(existuje(d / "roota"));
  EXPECT_EQ(s.akce(SmazSoubor(*s.technik, d / "jeho", "soubor")), (std::pair<bool, std::string>{true, ""}));
  EXPECT_FALSE(existuje(d / "jeho/soubor"));

  // Its places are that user's own folders.
  soubor(d / "jeho/doma");
  NastavUzivateleSouboru([&] {
    return std::optional<soubory::Uzivatel>(soubory::Uzivatel{"zkouska", 1000, 1000, {1000}, d / "jeho"});
  });
  ASSERT_TRUE(ZadejMisto(*s.technik, prenos::MistoDomov, false));
  const auto doma = s.vezmi(s.vypisy);
  EXPECT_EQ(doma.cesta, d / "jeho");
  EXPECT_EQ(jmena(doma), std::vector<std::string>{"doma"});

  NastavUzivateleSouboru(
      [] { return zaklad::Vysledek<std::optional<soubory::Uzivatel>>(zaklad::selhani(soubory::ErrNikdoPrihlaseny)); });
  EXPECT_EQ(s.akce(SmazSoubor(*s.technik, d.cesta(), "roota")),
            (std::pair<bool, std::string>{false, "u počítače není nikdo přihlášený"}));
  EXPECT_EQ(s.vypis(d.cesta()).chyba, "u počítače není nikdo přihlášený");
  EXPECT_TRUE(existuje(d / "roota"));
}

}  // namespace
}  // namespace prikazy
