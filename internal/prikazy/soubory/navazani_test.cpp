/*
 * Tests interrupted version-2 transfers end to end: a real transfer is cut part-way, something may
 * change on either end, and then it is continued, refused or discarded. The Relace fixture runs
 * machine and technician in one process over a pair of channels, and its two message handlers pass
 * each decoded message to the resume entries or to that end's reception. Tests act through the
 * technician's calls or send raw messages, then wait for recorded events, "FJ" codes, reports or
 * log lines. Deliveries and tasks run beside the test body, so the shared lists are guarded by one
 * mutex and results are polled for with pockej.
 */
#include "prikazy/soubory/navazani.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <variant>

#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "prikazy/soubory/zkousky_test.hpp"
#include "soubory/zkousky_test.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"

namespace prikazy {
namespace {

namespace fs = std::filesystem;
using testy::pockej;
using zkousky::sha256sum;
using zkousky::zapisSoubor;

// What the reception makes of a decoded message; none for kinds it does not take.
template <class Z>
std::optional<UdalostPrijmu> doPrijmu(prijemSouboru& p, const Z& m) {
  // Decided at compile time: the handlers' catch-all lambdas are instantiated for every remaining
  // message kind, also those for which the reception has no prijmi overload, and a plain call
  // would not compile there.
  if constexpr (requires { p.prijmi(m); }) return p.prijmi(m);
  else return std::nullopt;
}

// Resume offsets are checked in steps of this size: a part file of 2 MiB + 5 bytes is expected to
// be reported as 2 MiB.
constexpr std::uint64_t MiB = 1024 * 1024;

// Both ends of one file channel with their receptions, senders and the resume entries wired as
// the dispatchers wire them.
std::string radky(testy::Zapisy& z) {
  // Joins the captured log into one text, so that a failed assertion can print what both ends
  // logged.
  std::string s;
  for (auto& r : z.radky()) s += r + "\n";
  return s;
}

// The organisation, the machine number, the files right and the machine's record folder are set
// through free functions rather than on an object, so two fixtures must not be alive at once.
// Members are initialised in the order written, and later ones take paths and addresses from
// earlier ones.
struct Relace {
  testy::DocasnaSlozka d;
  testy::Promenna xdg{"XDG_CONFIG_HOME", d / "cfg"}, xdgStav{"XDG_STATE_HOME", d / "cfg"};
  std::string zdrojStroje = d / "stroj-zdroj", cilStroje = d / "stroj-cil";
  std::string zdrojTechnika = d / "technik-zdroj", cilTechnika = d / "technik-cil";
  // Declared before the technician's state, whose options take the address of this log.
  testy::Zapisy log;
  // The technician's file side, whose orphaned part files are cleaned up in its target folder.
  const std::shared_ptr<StavSouboruTechnika> technikuv = std::make_shared<StavSouboruTechnika>(
      VolbySouboruTechnika{.log = &log.log, .slozkaStazenych = [this] { return cilTechnika; }});
  StavSouboruTechnika& stav = *technikuv;
  KanalSouboru k;
  relaceSouboru relace;
  RizeniPrenosu rizeniStroje;
  std::unique_ptr<prijemSouboru> prijemStroje;
  // The technician's reception is the one inside its file state, so the resume entries and the
  // message handler work on the same object. The machine's is created in the constructor, because
  // it needs the channel and the session state.
  prijemSouboru* prijemTechnika = &stav.prijem;
  zaklad::SkupinaUloh ulohy;
  KanalNavazani stroj, technik;

  // Guards the lists below, which the delivery handlers fill while the test body reads them. It is
  // not recursive, so no handler or hook may be called with it held.
  std::mutex m;
  std::vector<UdalostPrijmu> udalostiStroje, udalostiTechnika;
  std::vector<prenos::OdpovedPredpony> odpovedi;  // "FJ" of either side
  std::vector<zaklad::Bajty> technikovi;          // everything the technician got
  std::vector<std::pair<std::string, std::uint8_t>> hlaseni;
  std::function<void(const UdalostPrijmu&)> priKusuStroje, priKusuTechnika;
  // While strojMlci is set the machine drops what arrives, which leaves a handshake of the
  // technician's hanging. preruseno records that the one planned cut has happened.
  std::atomic<bool> strojMlci = false, preruseno = false;

  Relace() {
    for (auto& s : {zdrojStroje, cilStroje, zdrojTechnika, cilTechnika}) fs::create_directories(s);
    AktivujKanalSouboru(stav, k.unTechnika);
    nastavSlozkuPrenosuStroje(d / "prenosy-stroje");
    NastavSmiSoubory(true);
    NastavFirmuRelace("firma");
    NastavStrojRelace(7);
    // Both ends are told version 2 and the same mask directly, so no "FN" exchange has to run
    // before a test can resume.
    relace.nastavSchopnosti(2, 3);
    prijmiSchopnostiStroje(stav, 2, 3, log.log);
    PriPrenosuSouboru(stav, [this](const std::string& jmeno, const std::string& text, std::uint64_t, std::uint64_t,
                                   std::uint8_t druh, double, prikazy::CisloPrenosu) {
      std::lock_guard l(m);
      hlaseni.emplace_back(jmeno + ": " + text, druh);
    });
    prijemStroje = std::make_unique<prijemSouboru>(
        true, [this](zaklad::Pohled z) { return k.uStroje->send(z); }, &relace, log.log);
    // Neither end gets `mista`, so these tests run without a bound on long tasks. `relace` is
    // given to the machine only and `technik` to the technician only, which is what tells the two
    // apart here.
    stroj = {.kanal = k.uStroje,
             .prijem = prijemStroje.get(),
             .relace = &relace,
             .rizeni = &rizeniStroje,
             .ulohy = &ulohy,
             .log = &log.log};
    technik = {.kanal = k.unTechnika,
               .prijem = prijemTechnika,
               .rizeni = &stav.rizeni,
               .ulohy = &ulohy,
               .log = &log.log,
               .technik = &stav};

    k.uStroje->onMessage([this](webrtc::Message& msg) {
      // Registers this delivery for as long as the handler runs, so that the destructor can wait
      // for it. One that comes too late leaves before it touches any member.
      Doruceni::Dorucuje d(doruceni);
      if (d.pozde()) return;
      const zaklad::Pohled z = msg.data;
      // Recorded before the silence check, so kody() also sees the technician's "FJ" that a silent
      // machine ignores.
      if (auto o = prenos::RozbalOdpovedPredpony(z)) {
        std::lock_guard l(m);
        odpovedi.push_back(*o);
      }
      if (strojMlci) return;
      std::visit(prenos::Obsluhy{
                     [&](const prenos::ZadostNedokoncenych&) { prijmiNedokonceneUStroje(stroj); },
                     [&](const prenos::OverPredponu& o) { prijmiOverPredponuUStroje(stroj, o); },
                     [&](const prenos::OdpovedPredpony&) {},
                     [&](const prenos::Manifest& m) {
                       // Only a manifest with the resume flag goes to the resume entry. A plain
                       // one starts an ordinary reception, whose event is recorded.
                       if (m.Obnova) return prijmiObnovuUStroje(stroj, m);
                       if (auto u = prijemStroje->prijmi(m)) zaznamenej(udalostiStroje, *u, priKusuStroje);
                     },
                     [&](const auto& m) {
                       if (auto u = doPrijmu(*prijemStroje, m)) zaznamenej(udalostiStroje, *u, priKusuStroje);
                     },
                 },
                 prenos::RozbalSoubory(z));
    });
    k.unTechnika->onMessage([this](webrtc::Message& msg) {
      Doruceni::Dorucuje d(doruceni);
      if (d.pozde()) return;
      const zaklad::Pohled z = msg.data;
      {
        // The lock ends with this block, before the dispatch: zaznamenej takes the same mutex, and
        // holding it here would deadlock.
        std::lock_guard l(m);
        technikovi.push_back(msg.data);
        if (auto o = prenos::RozbalOdpovedPredpony(z)) odpovedi.push_back(*o);
      }
      // A named, non-const message, because the handler of the list takes it by mutable reference
      // and moves its transfers out.
      prenos::ZpravaSouboru zprava = prenos::RozbalSoubory(z);
      std::visit(prenos::Obsluhy{
                     [&](const prenos::OverPredponu& o) { prijmiOverPredponuUTechnika(technik, o); },
                     [&](const prenos::OdpovedPredpony& o) { prijmiOdpovedPredponyUTechnika(technik, o); },
                     [&](prenos::SeznamNedokoncenych& l) { prijmiSeznamNedokoncenych(technik, std::move(l.Prenosy)); },
                     [&](const prenos::Manifest& m) {
                       // Unlike on the machine, first starts and resumed ones take the same entry,
                       // since it also ends the handshake of the manifest's id.
                       auto u = prijmiZahajeniUTechnika(technik, m);
                       if (u) zaznamenej(udalostiTechnika, *u, priKusuTechnika);
                     },
                     [&](const auto& m) {
                       if (auto u = doPrijmu(*prijemTechnika, m)) zaznamenej(udalostiTechnika, *u, priKusuTechnika);
                     },
                 },
                 zprava);
    });
  }
  // A delivery already under way when the fixture ends must not touch its members after them.
  Doruceni doruceni;

  // The order matters. Tasks stop first, because they use both channels and receptions; then the
  // handlers are removed, and a delivery already running is waited for. Only after that is it
  // certain that nothing uses the reception and the settings reset below.
  ~Relace() {
    ulohy.zastav();
    k.uStroje->onMessage({});
    k.unTechnika->onMessage({});
    doruceni.dobehni();
    prijemTechnika->zahodSeZapisy();
    AktivujKanalSouboru(stav, nullptr);
    nastavSlozkuPrenosuStroje({});
    NastavFirmuRelace("");
    NastavStrojRelace(0);
  }

  void zaznamenej(std::vector<UdalostPrijmu>& v, const UdalostPrijmu& u,
                  const std::function<void(const UdalostPrijmu&)>& f) {
    // Pieces go to the hook only and are not stored, so the lists hold just starts, ends and the
    // like. The hook runs without the mutex, because it pauses a reception and a sender.
    if (u.druh == UdalostPrijmu::Kus && f) f(u);
    if (u.druh == UdalostPrijmu::Kus || u.druh == UdalostPrijmu::Nic) return;
    std::lock_guard l(m);
    v.push_back(u);
  }
  std::optional<UdalostPrijmu> posledni(std::vector<UdalostPrijmu>& v, UdalostPrijmu::Druh druh) {
    std::lock_guard l(m);
    // Searched from the newest: after a resume the list holds two Zahajeno events, the original
    // start and the resumed one, and the tests want the offset of the second. A copy is returned,
    // so it stays valid once the lock is gone.
    for (auto i = v.rbegin(); i != v.rend(); ++i) {
      if (i->druh == druh) return *i;
    }
    return std::nullopt;
  }
  bool hotovo(std::vector<UdalostPrijmu>& v) { return posledni(v, UdalostPrijmu::Hotovo).has_value(); }
  std::vector<std::uint8_t> kody() {
    std::lock_guard l(m);
    std::vector<std::uint8_t> v;
    for (auto& o : odpovedi) v.push_back(o.Kod);
    return v;
  }

  // A download of `data` cut off once the technician holds at least `po` bytes: both ends pause as a
  // closing session leaves them (records and the part file kept). The sender runs ahead of the
  // receiver by its window plus whatever the channel buffers, so `data` is kept well past `po`:
  // on a loaded machine a few MiB more were sent whole before the pause reached the sender.
  prenos::IdPrenosu prerusStazeni(const std::string& jmeno, const std::string& data, std::uint64_t po) {
    zapisSoubor(zdrojStroje + "/" + jmeno, data);
    const auto id = *NoveIdPrenosu();
    priKusuTechnika = [this, id, po](const UdalostPrijmu& u) {
      // The flag is touched only once the threshold is reached, and exchange lets just one piece
      // through. The hook stays installed after the cut, so the flag, still set, also keeps the
      // resumed transfer from being paused again.
      if (u.zapsano < po || preruseno.exchange(true)) return;
      (void)prijemTechnika->naloz(prenos::RizeniPozastavit);
      rizeniStroje.zastav(DuvodPozastavit);
    };
    // The reception must expect this id before the sender starts, as the manifest may arrive as
    // soon as the task runs.
    prijemTechnika->OcekavejStazeni(jmeno, cilTechnika, id);
    ulohy.spust([this, jmeno, id] {
      posliSoubor(k.uStroje, zdrojStroje, jmeno, rizeniStroje, {},
                  OdchoziPrenos{.Id = id, .Smer = prenos::SmerKTechnikovi, .NaStroji = true}, {.log = &log.log});
    });
    // Both conditions are needed: the sender is also not running before its task begins, and the
    // flag is set before the sender has been told to stop.
    EXPECT_TRUE(pockej([&] { return preruseno && !rizeniStroje.bezi(); }, 30s));
    return id;
  }

  // The upload counterpart of prerusStazeni: the machine's reception is prepared directly, in
  // place of an "FU" request, and the pause is triggered by what the machine has written. The
  // returned id names the records on both ends.
  prenos::IdPrenosu prerusUkladani(const std::string& jmeno, const std::string& data, std::uint64_t po) {
    zapisSoubor(zdrojTechnika + "/" + jmeno, data);
    const auto id = *NoveIdPrenosu();
    EXPECT_TRUE(prijemStroje->pripravPrijem(cilStroje, jmeno, data.size()));
    priKusuStroje = [this, id, po](const UdalostPrijmu& u) {
      if (u.zapsano < po || preruseno.exchange(true)) return;
      (void)prijemStroje->naloz(prenos::RizeniPozastavit);
      stav.rizeni.zastav(DuvodPozastavit);
    };
    ulohy.spust([this, jmeno, id] {
      posliSoubor(k.unTechnika, zdrojTechnika, jmeno, stav.rizeni, {},
                  OdchoziPrenos{.Id = id, .Smer = prenos::SmerKeStroji}, {.log = &log.log});
    });
    EXPECT_TRUE(pockej([&] { return preruseno && !stav.rizeni.bezi(); }, 30s));
    EXPECT_TRUE(NactiZapisPrenosu(false, id)) << "odesílání doběhlo dřív, než ho pauza zastavila";
    return id;
  }
};

// Cut off mid-way in either direction, then continued from the last whole block the receiver
// holds: the result is identical to the source and nothing unfinished is left on either end.
TEST(Navazani, PreruseniPokracujeOdPoslednihoBlokuAJeShodne) {
  for (const bool keStroji : {false, true}) {
    SCOPED_TRACE(keStroji ? "ukládání" : "stahování");
    Relace r;
    const std::string data = nahodnaData(12 * MiB + 12345, 1);
    const auto id = keStroji ? r.prerusUkladani("velky.bin", data, 3 * MiB + 100)
                             : r.prerusStazeni("velky.bin", data, 3 * MiB + 100);
    // The first argument picks the side, true for the machine. keStroji therefore reads the
    // receiver's record and !keStroji, below, the sender's.
    auto zapis = NactiZapisPrenosu(keStroji, id);
    ASSERT_TRUE(zapis) << radky(r.log);
    // The cut comes at 3 MiB + 100 bytes or later, so rounding down to whole blocks must leave at
    // least 3 MiB. With 3 MiB + 4096 bytes held, for example, the offset is exactly 3 MiB.
    const std::uint64_t drzi = NavazatelnyOffset(*zapis);
    ASSERT_GE(drzi, 3 * MiB);
    ASSERT_EQ(drzi % MiB, 0u);
    ASSERT_TRUE(NactiZapisPrenosu(!keStroji, id)) << "odesílatel si zápis nechal";

    auto& udalosti = keStroji ? r.udalostiStroje : r.udalostiTechnika;
    ASSERT_TRUE(PokracujVPrenosu(r.technik, TextId(id))) << radky(r.log);
    ASSERT_TRUE(pockej([&] { return r.hotovo(udalosti); }, 30s)) << radky(r.log);
    // Exactly one "FJ" in either direction, since only the sending end answers: the technician for
    // an upload, the machine for a download.
    EXPECT_EQ(r.kody(), std::vector<std::uint8_t>{prenos::PredponaNavaz});
    EXPECT_EQ(r.posledni(udalosti, UdalostPrijmu::Zahajeno)->offset, drzi);
    EXPECT_EQ(sha256sum((keStroji ? r.cilStroje : r.cilTechnika) + "/velky.bin"),
              sha256sum((keStroji ? r.zdrojTechnika : r.zdrojStroje) + "/velky.bin"));
    if (keStroji) {
      // The machine keeps only the note that the upload is saved; the technician's record goes with
      // the machine's answer, which this fixture's technician does not take (the panel's tests do).
      EXPECT_TRUE(pockej([&] {
        const auto z = NactiZapisPrenosu(true, id);
        return z && z->Ulozeno;
      }));
    } else {
      EXPECT_TRUE(pockej([&] { return !NactiZapisPrenosu(false, id) && !NactiZapisPrenosu(true, id); }));
    }
  }
}

// What lies on either end changed between the cut-off and the resume: the transfer starts again
// from byte 0 under its id and the result is the source as it is now.
TEST(Navazani, ZmenenaPredponaNeboZdrojZacinaOdNuly) {
  struct Pripad {
    const char* nazev;
    std::uint8_t kod;
    std::function<void(Relace&, const ZapisPrenosu&)> zmen;
  };
  const std::vector<Pripad> pripady = {
      {"rozepsaná data jiná", prenos::PredponaJina,
       [](Relace&, const ZapisPrenosu& z) {
         // Bytes 10 and 11 lie inside the kept prefix, which is at least 2 MiB here, and the part
         // file keeps its length. The difference has to show in the SHA-256.
         std::fstream f(z.Docasny, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(10);
         f.put('\x55');
         f.put('\xAA');
       }},
      {"zdroj dopsán", prenos::PredponaZdrojZmenen,
       [](Relace& r, const ZapisPrenosu&) { std::ofstream(r.zdrojStroje + "/s.bin", std::ios::app) << "navic"; }},
      {"zdroj přepsán se stejnou délkou", prenos::PredponaZdrojZmenen,
       [](Relace& r, const ZapisPrenosu&) {
         const std::string cesta = r.zdrojStroje + "/s.bin";
         {
           // The inner block closes the stream before the time is set; a later flush would replace
           // the modification time again.
           std::fstream f(cesta, std::ios::in | std::ios::out | std::ios::binary);
           f.put('X');
         }
         // Records keep the modification time in whole seconds, so a rewrite within the same
         // second could look unchanged. Moving it 100 s ahead rules that out; UTIME_OMIT leaves
         // the access time alone.
         struct timespec t[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 100, 0}};
         ::utimensat(AT_FDCWD, cesta.c_str(), t, 0);
       }},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazev);
    Relace r;
    const auto id = r.prerusStazeni("s.bin", nahodnaData(16 * MiB, 3), 2 * MiB);
    auto zapis = NactiZapisPrenosu(false, id);
    ASSERT_TRUE(zapis);
    p.zmen(r, *zapis);

    // The call succeeds in all three cases even though the prefix can no longer be used: the
    // mismatch comes out only in the handshake, as the code in "FJ".
    ASSERT_TRUE(PokracujVPrenosu(r.technik, TextId(id))) << radky(r.log);
    ASSERT_TRUE(pockej([&] { return r.hotovo(r.udalostiTechnika); }, 30s)) << radky(r.log);
    EXPECT_EQ(r.kody(), std::vector<std::uint8_t>{p.kod});
    EXPECT_EQ(r.posledni(r.udalostiTechnika, UdalostPrijmu::Zahajeno)->offset, 0u);
    EXPECT_EQ(sha256sum(r.cilTechnika + "/s.bin"), sha256sum(r.zdrojStroje + "/s.bin"));
  }
}

// The machine lists and continues only what belongs to this session's organisation, and nothing
// without one or while file transfer is off.
TEST(Navazani, StrojNabiziJenZaznamySveOrganizace) {
  Relace r;
  // Writes a record straight into the machine's store, with a matching file on disk, so no
  // transfer has to run. prijemce chooses between an upload the machine was receiving and a
  // download it was sending.
  auto zaznam = [&](const std::string& firma, const std::string& jmeno, bool prijemce) {
    ZapisPrenosu z;
    z.Id = TextId(*NoveIdPrenosu());
    z.Smer = prijemce ? prenos::SmerKeStroji : prenos::SmerKTechnikovi;
    z.Prijemce = prijemce;
    z.Organizace = firma;
    z.Jmeno = jmeno;
    z.Velikost = 5 * MiB;
    if (prijemce) {
      z.Kam = r.cilStroje;
      z.Docasny = r.cilStroje + "/." + jmeno + ".1.cast";
      zapisSoubor(z.Docasny, nahodnaData(2 * MiB + 5, 4));
      z.Zapsano = 2 * MiB + 5;
    } else {
      z.Zdroj = r.zdrojStroje;
      zapisSoubor(r.zdrojStroje + "/" + jmeno, nahodnaData(z.Velikost, 5));
      struct stat st {};
      ::stat((r.zdrojStroje + "/" + jmeno).c_str(), &st);
      // Size and time agree with the source just written, so the later refusal of this download
      // cannot come from a changed source, only from the organisation.
      z.Zmeneno = st.st_mtim.tv_sec;
    }
    EXPECT_TRUE(UlozZapisPrenosu(true, z));
    return z;
  };
  const auto nase = zaznam("firma", "nase.bin", true);
  const auto cizi = zaznam("jina", "cizi.bin", true);
  const auto ciziStazeni = zaznam("jina", "cizi-dolu.bin", false);

  auto seznamPres = [&] {
    // Asks for the list and waits until one more message has reached the technician. The newest
    // message is then taken to be the answer, so nothing else may be on its way to the technician
    // when this is called.
    const std::size_t pred = r.technikovi.size();
    (void)r.k.unTechnika->send(prenos::ZabalNedokonceneZadost());
    EXPECT_TRUE(pockej([&] {
      std::lock_guard l(r.m);
      return r.technikovi.size() > pred;
    }));
    std::lock_guard l(r.m);
    return *prenos::RozbalNedokonceneSeznam(r.technikovi.back());
  };
  auto seznam = seznamPres();
  ASSERT_EQ(seznam.size(), 1u);
  EXPECT_EQ(TextId(seznam[0].Id), nase.Id);
  EXPECT_EQ(seznam[0].Doslo, 2 * MiB);

  // Another organisation's upload and download are answered "FJ" 4 and stay as they were.
  (void)r.k.unTechnika->send(prenos::ZabalZahajeni({.Id = *IdZTextu(cizi.Id),
                                                    .Smer = prenos::SmerKeStroji,
                                                    .Obnova = true,
                                                    .Velikost = 5 * MiB,
                                                    .Jmeno = "cizi.bin"}));
  (void)r.k.unTechnika->send(prenos::ZabalOverPredponu({*IdZTextu(ciziStazeni.Id), 0, {}}));
  // Codes and raw messages are stored under one lock, so once both codes are there, both answers
  // are also in technikovi and the next list request starts from a settled count.
  ASSERT_TRUE(pockej([&] { return r.kody().size() == 2; })) << radky(r.log);
  EXPECT_EQ(r.kody(), (std::vector<std::uint8_t>{prenos::PredponaNelze, prenos::PredponaNelze}));
  EXPECT_TRUE(NactiZapisPrenosu(true, *IdZTextu(cizi.Id)));
  EXPECT_TRUE(fs::exists(cizi.Docasny));
  EXPECT_TRUE(NactiZapisPrenosu(true, *IdZTextu(ciziStazeni.Id)));
  {
    std::lock_guard l(r.m);
    for (auto& z : r.technikovi) EXPECT_FALSE(prenos::RozbalZahajeni(z)) << "nic se neposílá";
  }

  NastavFirmuRelace("");
  EXPECT_TRUE(seznamPres().empty());
  // The organisation is put back first, so that the next empty list can be due only to file
  // transfer being switched off.
  NastavFirmuRelace("firma");
  NastavSmiSoubory(false);
  EXPECT_TRUE(seznamPres().empty());
}

TEST(Navazani, ZahozeniSmazeZapisICast) {
  Relace r;
  const auto id = r.prerusStazeni("z.bin", nahodnaData(16 * MiB, 6), MiB);
  // The record is copied before the discard, because the path of the part file is needed
  // afterwards to check that it is gone.
  auto zapis = NactiZapisPrenosu(false, id);
  ASSERT_TRUE(zapis);
  ASSERT_TRUE(fs::exists(zapis->Docasny));

  EXPECT_EQ(ZahodPrenos("nenihex").error().text(), "neznámý přenos");
  ASSERT_TRUE(ZahodPrenos(TextId(id)));
  EXPECT_FALSE(fs::exists(zapis->Docasny));
  EXPECT_FALSE(NactiZapisPrenosu(false, id));
  EXPECT_EQ(PokracujVPrenosu(r.technik, TextId(id)).error().text(), "zápis o přerušeném přenosu se nenašel");
  // The discarded transfer was the only one in this fixture's fresh folders, so there is no newest
  // one left to continue.
  EXPECT_EQ(PokracujVPoslednim(r.technik).error().text(), "není v čem pokračovat");
}

// A pause asked for while the machine still checks its prefix: the handshake ends paused, nothing
// is sent, and the upload can go on later.
TEST(Navazani, PauzaBehemOvereniPlatiPoNem) {
  Relace r;
  const auto id = r.prerusUkladani("p.bin", nahodnaData(16 * MiB, 7), MiB);
  // The machine now drops the technician's resume request, so the handshake stays open and the
  // pause is sure to fall into it.
  r.strojMlci = true;
  ASSERT_TRUE(PokracujVPrenosu(r.technik, TextId(id))) << radky(r.log);
  EXPECT_TRUE(PozastavPriZavreni(r.stav));

  // Called directly, past the silent handler: the machine sends its "FQ" now, and the technician
  // has to end the handshake as paused instead of starting to send.
  odpovezNaObnovu(r.stroj, id);  // the machine's answer comes only now
  ASSERT_TRUE(pockej([&] {
    std::lock_guard l(r.m);
    return !r.hlaseni.empty() && r.hlaseni.back().second == DruhZastaveno;
  })) << radky(r.log);
  EXPECT_EQ(r.hlaseni.back().first, "p.bin: pozastaveno — dá se pokračovat");
  EXPECT_FALSE(r.stav.rizeni.bezi());
  EXPECT_TRUE(NactiZapisPrenosu(false, id));

  // The pause cost nothing but time: the record is still there, so the same id is resumed a second
  // time and runs to its end.
  r.strojMlci = false;
  ASSERT_TRUE(PokracujVPrenosu(r.technik, TextId(id))) << radky(r.log);
  ASSERT_TRUE(pockej([&] { return r.hotovo(r.udalostiStroje); }, 30s)) << radky(r.log);
  EXPECT_EQ(sha256sum(r.cilStroje + "/p.bin"), sha256sum(r.zdrojTechnika + "/p.bin"));
}

// The technician sends its files only for a resume it asked for.
TEST(Navazani, TechnikNeposilaNaCiziZadost) {
  Relace r;
  const auto id = r.prerusUkladani("t.bin", nahodnaData(16 * MiB, 8), MiB);
  odpovezNaObnovu(r.stroj, id);
  // First proves that the unrequested "FQ" really arrived. Otherwise the idle sender checked below
  // could simply mean that the message had not been delivered yet.
  ASSERT_TRUE(pockej([&] {
    std::lock_guard l(r.m);
    return std::any_of(r.technikovi.begin(), r.technikovi.end(),
                       [](auto& z) { return prenos::RozbalOverPredponu(z).has_value(); });
  }));
  EXPECT_TRUE(pockej([&] {
    return r.log.obsahuje("soubory: stroj chce ověřit přenos, o jehož navázání nikdo nežádal");
  })) << radky(r.log);
  EXPECT_FALSE(r.stav.rizeni.bezi());
  std::lock_guard l(r.m);
  // The pause in prerusUkladani is not among these events, as the result of naloz is thrown away
  // there. Anything besides Zahajeno would thus come from a transfer that went on.
  EXPECT_EQ(std::count_if(r.udalostiStroje.begin(), r.udalostiStroje.end(),
                          [](auto& u) { return u.druh != UdalostPrijmu::Zahajeno; }),
            0)
      << "jen původní začátek, nic dalšího";
}

TEST(Navazani, ZmenenyZdrojUkladaniSeNenabidneANenavaze) {
  Relace r;
  const auto id = r.prerusUkladani("u.bin", nahodnaData(16 * MiB, 9), MiB);
  std::vector<Preruseny> nabidnuto;
  // The hook only stores the offer, because it runs on the channel's delivery and must not wait.
  // The test reads it later under the same mutex.
  PriPrerusenemPrenosu(r.stav, [&](std::vector<Preruseny> v) {
    std::lock_guard l(r.m);
    nabidnuto = std::move(v);
  });
  // The number must be the one given to NastavStrojRelace, since offers are limited to transfers
  // with that machine.
  ZjistiPrerusene(r.technik, 7);
  ASSERT_TRUE(pockej([&] {
    std::lock_guard l(r.m);
    return !nabidnuto.empty();
  })) << radky(r.log);
  const auto v = [&] {
    std::lock_guard l(r.m);
    return nabidnuto;
  }();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].Doslo, NavazatelnyOffset(*NactiZapisPrenosu(true, id))) << "stroj nahlásil, co drží";
  EXPECT_FALSE(v[0].DosloNezname);
  EXPECT_TRUE(v[0].KeStroji);

  // The source grows after the offer was made. For an upload the technician holds the source
  // itself, so the resume is refused at once, without a handshake, and the record goes too, so it
  // cannot be offered again.
  std::ofstream(r.zdrojTechnika + "/u.bin", std::ios::app) << "x";
  EXPECT_EQ(PokracujVPrenosu(r.technik, TextId(id)).error().text(),
            "soubor \"u.bin\" se od minula změnil — pošli ho prosím znovu");
  EXPECT_FALSE(NactiZapisPrenosu(false, id));
}

TEST(Navazani, PopisPrerusenehoPrenosu) {
  // Popis shows local time, so the zone is fixed to keep the expected text the same on every
  // computer.
  testy::Pasmo pasmo("UTC");
  const std::int64_t kdy = 1'678'179'900;  // 7. 3. 2023 09:05 UTC
  // Sizes are in decimal megabytes with a comma: 2,097,152 bytes are 2.097 million and give "2,1
  // MB", where binary units would give 2,0.
  EXPECT_EQ(Popis({.Velikost = 5'000'000, .Doslo = 2'097'152, .Pohyb = kdy}),
            "2,1 MB z 5,0 MB, přerušeno 7. 3. v 09:05");
  // When the machine did not report the upload, the received amount is left out altogether rather
  // than shown as zero.
  EXPECT_EQ(Popis({.Velikost = 5'000'000, .Pohyb = kdy, .DosloNezname = true}), "5,0 MB, přerušeno 7. 3. v 09:05");
}

}  // namespace
}  // namespace prikazy
