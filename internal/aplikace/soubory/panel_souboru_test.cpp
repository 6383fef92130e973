#include "aplikace/soubory/obsluhy.hpp"
#include "aplikace/soubory/panel_souboru.hpp"
#include "aplikace/soubory/soubory_technika.hpp"
#include "aplikace/soubory/zaznam_prenosu.hpp"

#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <thread>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/zkousky_test.hpp"
#include "aplikace/technik/napojeni.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/ucet.hpp"
#include "nastaveni/nastaveni.hpp"
#include "okno/most/okno_test.hpp"
#include "okno/most/zokna.hpp"
#include "prenos/zpravy_soubory.hpp"
#include "prenos/zkousky_kusu_test.hpp"
#include "prikazy/soubory/obsluha_souboru.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "prikazy/soubory/zapisy_prenosu.hpp"
#include "prikazy/soubory/zkousky_test.hpp"
#include "soubory/soubory.hpp"
#include "soubory/zapis.hpp"
#include "soubory/zkousky_test.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "webrtc/access_test.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace aplikace {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace zp = okno::zpravy;
using testy::pockej;

prenos::Polozka soubor(std::string jmeno, std::int64_t kdy = 0) { return {std::move(jmeno), false, 10, kdy}; }
prenos::Polozka slozka(std::string jmeno, std::int64_t kdy = 0) { return {std::move(jmeno), true, 0, kdy}; }

std::vector<std::string> jmena(const std::vector<prenos::Polozka>& v) {
  std::vector<std::string> r;
  for (const auto& p : v) r.push_back(p.Jmeno);
  return r;
}

TEST(PanelSouboru, HledaniARazeni) {
  const std::vector<prenos::Polozka> v = {soubor("zprávy-staré", 5), soubor("A.txt", 1), slozka("Zpráva.txt", 2),
                                          soubor("a.txt", 9),        slozka("b", 1),     soubor("jiné", 3)};
  const struct {
    std::string hledani;
    bool podleData;
    std::vector<std::string> cekam;
  } pripady[] = {
      // Folders first; equal lower-cased names by their bytes, so "A.txt" before "a.txt".
      {"", false, {"b", "Zpráva.txt", "A.txt", "a.txt", "jiné", "zprávy-staré"}},
      // By date the newer first, still folders before files.
      {"", true, {"Zpráva.txt", "b", "a.txt", "zprávy-staré", "jiné", "A.txt"}},
      // Trimmed, lower-cased (also the accented capital), a substring.
      {"  ZPRÁV \t", false, {"Zpráva.txt", "zprávy-staré"}},
      {"nic", false, {}},
  };
  for (const auto& p : pripady) EXPECT_EQ(jmena(upravVypis(v, p.hledani, p.podleData)), p.cekam) << p.hledani;
}

TEST(PanelSouboru, RadkyADatum) {
  testy::Pasmo pasmo("Europe/Prague");
  // 7 March 2026 09:05 local time (CET, +1 h).
  const std::int64_t kdy = 1772870700;
  EXPECT_EQ(sDatem(kdy), "7. 3. 2026 09:05");
  EXPECT_EQ(sDatem(0), "");
  EXPECT_EQ(sDatem(-5), "");

  const auto r = doPanelu("/data", {slozka("d", kdy), {"f", false, 1500, 0}}, true);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].Jmeno, "..");
  EXPECT_TRUE(r[0].Adresar);
  EXPECT_EQ(r[1].Velikost, "");  // folders have no size
  EXPECT_EQ(r[1].Datum, "7. 3. 2026 09:05");
  EXPECT_EQ(r[2].Velikost, soubory::Velikost(1500));
  EXPECT_EQ(r[3].Jmeno, "… další položky se sem nevešly");
  EXPECT_FALSE(r[3].Adresar);
  // The drives: no way up.
  EXPECT_TRUE(doPanelu("", {}, false).empty());
}

TEST(PanelSouboru, AktivniMisto) {
  const std::array<std::string, 6> mista = {"", "/home/Eva", "/home/Eva/Stažené", "", "/home/Eva/Dokumenty", "/"};
  std::array<bool, 6> zname = {true, false, true, false, false, true};
  const struct {
    std::string cesta;
    bool sPriznaky;
    int cekam;
  } pripady[] = {
      {"", false, 0},
      {"/home/eva/", false, 1},           // case and trailing slashes do not count
      {"/HOME/EVA/STAŽENÉ", false, 2},    // Unicode case too
      {"/home/Eva/Dokumenty", true, -1},  // not requested on this machine yet
      {"/home/Eva/Stažené", true, 2},
      {"/", false, 5},
      {"/jinde", false, -1},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(ktereMisto(mista, p.sPriznaky ? &zname : nullptr, p.cesta), p.cekam) << p.cesta;
  }
}

// ---- the panel against a real file channel ----

struct Pane {
  std::string cesta, oznameni;
  std::vector<std::string> jmena;  // folders end with "/"
};

Pane ctiPanel(const zp::PanelSouboru& p) {
  Pane r{p.cesta, p.oznameni, {}};
  std::istringstream in(p.polozky);
  for (std::string radek; std::getline(in, radek);) {
    const auto tab = radek.find('\t');
    const auto konec = radek.find('\t', tab + 1);
    r.jmena.push_back(radek.substr(tab + 1, konec - tab - 1) + (radek.starts_with("a\t") ? "/" : ""));
  }
  return r;
}

void zapis(const std::string& cesta, const std::string& obsah) { ::zkousky::zapisSoubor(cesta, obsah); }

std::string nahodny(std::size_t n, unsigned seme) {
  std::mt19937 g(seme);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(g());
  return s;
}

// The technician's application with its file panel wired by the start, one session tab whose file
// channel the machine end serves (or, with `sluzit` false, a machine end the test speaks for), the
// window recorded. This computer's folder and the machine's are temporary folders.
class Panel : public PortalZkouska {
 protected:
  explicit Panel(bool sluzit = true) : sluzit_(sluzit) {}
  // The clock of the file side's report throttle (the real one unless a test needs the fixture's).
  zaklad::Hodiny* hodinyPrubehu_ = nullptr;

  void SetUp() override {
    PortalZkouska::SetUp();
    nastaveni::Otevri(slozka_.string());
    fs::create_directories(tady);
    fs::create_directories(tam);
    prikazy::nastavSlozkuPrenosuStroje(d / "prenosy-stroje");
    prikazy::NastavUzivateleSouboru([] { return std::optional<soubory::Uzivatel>(); });
    prikazy::NastavSmiSoubory(true);
    spust();
  }
  // The application with its session's file channel, which the machine end serves.
  void spust() {
    k.emplace();
    if (sluzit_) { prikazy::prijmiKanalSouboru(k->uStroje, true, strojLog.log); }
    a.portalAdresa = server.adresa();
    // Orphaned part files are cleaned up here, not in the Downloads folder of whoever runs the tests.
    a.soubory->stav = std::make_shared<prikazy::StavSouboruTechnika>(
        prikazy::VolbySouboruTechnika{.hodiny = hodinyPrubehu_, .slozkaStazenych = [this] { return tady; }});
    zapoj(a, hodiny);
    r = std::make_shared<RelaceTechnika>();
    r->stroj = 7;
    r->nazev = "Stroj Evy";
    prikazy::PripravKanalSouboru(strana(), k->unTechnika);  // as the tab's view does when the channel comes
    r->kanalSouboru = k->unTechnika;
    std::lock_guard z(a.technik->zalozky.zamek);
    a.technik->zalozky.zalozky.push_back({r, false});
    a.technik->zalozky.vybrana = 0;
  }
  // The application ends with its session (the machine sees the channel close) and starts again;
  // what both computers keep on disk stays.
  void restartuj() {
    prikazy::OdpojKanalSouboru(strana(), k->unTechnika);
    k.reset();
    r.reset();
    aplikace_.reset();
    aplikace_.emplace();
    spust();
  }
  void TearDown() override {
    prikazy::OdpojKanalSouboru(strana(), k->unTechnika);
    k.reset();  // the channels' deliveries end before the record goes
    prikazy::NastavUzivateleSouboru({});
    prikazy::nastavSlozkuPrenosuStroje({});
    nastaveni::Otevri({});
    PortalZkouska::TearDown();
  }

  prikazy::StavSouboruTechnika& strana() { return *a.soubory->stav; }

  std::vector<Pane> panely(bool vzdaleny) {
    std::vector<Pane> v;
    for (const auto& p : okno.okno->jen<zp::PanelSouboru>()) {
      if (p.vzdaleny == vzdaleny) v.push_back(ctiPanel(p));
    }
    return v;
  }
  // The pane's newest content once it satisfies `f`.
  template <class F>
  Pane pockejNaPanel(bool vzdaleny, F f) {
    Pane posledni;
    const bool ok = pockej(
        [&] {
          auto v = panely(vzdaleny);
          if (v.empty()) return false;
          posledni = v.back();
          return f(posledni);
        },
        30s);
    EXPECT_TRUE(ok) << "panel " << vzdaleny << " ukazuje " << posledni.cesta << " / " << posledni.oznameni << " otazek "
                    << okno.okno->jen<zp::OtazkaPanelu>().size() << " zprav " << okno.okno->zpravy().size()
                    << " panelu " << panely(vzdaleny).size();
    return posledni;
  }
  Pane pockejNaCestu(bool vzdaleny, const std::string& cesta) {
    return pockejNaPanel(vzdaleny, [&](const Pane& p) { return p.cesta == cesta && p.oznameni.empty(); });
  }
  // Whether the bar showed this detail text (and file line, when given).
  bool pruhUkazal(const std::string& text, const std::optional<std::string>& soubor = std::nullopt) {
    for (const auto& p : okno.okno->jen<zp::Prenos>()) {
      if (p.detail == text && (!soubor || p.soubor == *soubor)) return true;
    }
    return false;
  }
  bool pockejNaPruh(const std::string& text, const std::optional<std::string>& soubor = std::nullopt) {
    if (pockej([&] { return pruhUkazal(text, soubor); }, 30s)) return true;
    for (const auto& p : okno.okno->jen<zp::Prenos>()) ADD_FAILURE() << "pruh: " << p.soubor << " | " << p.detail;
    return false;
  }
  // The pane's last active place and free-space text.
  int aktivniMisto(bool vzdaleny) {
    int m = -2;
    for (const auto& x : okno.okno->jen<zp::AktivniMisto>()) {
      if (x.vzdaleny == vzdaleny) m = x.misto;
    }
    return m;
  }
  std::string volno(bool vzdaleny) {
    std::string t = "?";
    for (const auto& x : okno.okno->jen<zp::VolnoSouboru>()) {
      if (x.vzdaleny == vzdaleny) t = x.text;
    }
    return t;
  }
  // Once the bar showed at least `procent` of the file.
  bool pockejNaProcent(const std::string& jmeno, int procent) {
    return pockej(
        [&] {
          for (const auto& p : okno.okno->jen<zp::Prenos>()) {
            int n = 0;
            if (p.soubor == jmeno && std::sscanf(p.detail.c_str(), "%d %%", &n) == 1 && n >= procent) return true;
          }
          return false;
        },
        30s);
  }
  // The machine's records of transfers not finished (a saved upload's record only names the file
  // that is there now).
  static std::vector<prikazy::ZapisPrenosu> rozepsaneNaStroji() {
    auto v = prikazy::NactiZapisyPrenosu(true);
    std::erase_if(v, [](const prikazy::ZapisPrenosu& z) { return z.Ulozeno; });
    return v;
  }
  // Part files and records of either side: none once nothing is kept.
  std::vector<std::string> cozbylo() {
    std::vector<std::string> v;
    for (const auto& s : {tady, tam}) {
      for (const auto& e : fs::directory_iterator(s)) {
        if (e.path().filename().string().ends_with(".cast")) v.push_back(e.path().string());
      }
    }
    for (const bool naStroji : {false, true}) {
      for (const auto& z : naStroji ? rozepsaneNaStroji() : prikazy::NactiZapisyPrenosu(false))
        v.push_back(z.Id + ".json " + z.Jmeno);
    }
    return v;
  }
  bool pruhUkazalSelhani() {
    const auto v = stavyPruhu();
    return std::find(v.begin(), v.end(), 4) != v.end();
  }
  std::vector<int> stavyPruhu() {
    std::vector<int> v;
    for (const auto& s : okno.okno->jen<zp::StavPrenosu>()) v.push_back(s.stav);
    return v;
  }
  // Answers the n-th in-panel question once it is shown.
  zp::OtazkaPanelu odpovez(std::size_t n, int volba, bool neptat = false) {
    EXPECT_TRUE(okno.okno->pockejNa<zp::OtazkaPanelu>(n));
    const auto o = okno.okno->jen<zp::OtazkaPanelu>();
    okno::chceOdpovedNaOtazkuZOkna(volba, neptat ? 1 : 0);
    return o.size() >= n ? o[n - 1] : zp::OtazkaPanelu{};
  }
  // A download from machine 7 cut off in an earlier session: its record and part file here.
  void prerusenoStazeni(const std::string& jmeno) {
    prikazy::ZapisPrenosu z{.Id = prikazy::TextId(*prikazy::NoveIdPrenosu()),
                            .Smer = prenos::SmerKTechnikovi,
                            .Prijemce = true,
                            .Stroj = 7,
                            .Jmeno = jmeno,
                            .Kam = tady,
                            .Docasny = tady + "/." + jmeno + ".1.cast",
                            .Velikost = 5'000'000};
    zapis(z.Docasny, std::string(1000, 'p'));
    ASSERT_TRUE(prikazy::UlozZapisPrenosu(false, z));
  }
  // An upload to machine 7 cut off in an earlier run of the application: the source here and this
  // side's record of it, the machine's record and part file, which holds `cast`.
  void prerusenoNahravani(const std::string& jmeno, const std::string& obsah, const std::string& cast) {
    zapis(tady + "/" + jmeno, obsah);
    struct stat st {};
    ASSERT_EQ(::stat((tady + "/" + jmeno).c_str(), &st), 0);
    const std::string id = prikazy::TextId(*prikazy::NoveIdPrenosu());
    prikazy::ZapisPrenosu u{.Id = id,
                            .Smer = prenos::SmerKeStroji,
                            .Stroj = 7,
                            .Organizace = "Firma",
                            .Jmeno = jmeno,
                            .Zdroj = tady,
                            .Velikost = obsah.size(),
                            .Zmeneno = st.st_mtim.tv_sec};
    ASSERT_TRUE(prikazy::UlozZapisPrenosu(false, u));
    prikazy::ZapisPrenosu m{.Id = id,
                            .Smer = prenos::SmerKeStroji,
                            .Prijemce = true,
                            .Organizace = "Firma",
                            .Jmeno = jmeno,
                            .Kam = tam,
                            .Docasny = tam + "/." + jmeno + ".1.cast",
                            .Velikost = obsah.size(),
                            .Zmeneno = st.st_mtim.tv_sec,
                            .Zapsano = cast.size()};
    zapis(m.Docasny, cast);
    ASSERT_TRUE(prikazy::UlozZapisPrenosu(true, m));
  }
  // A technician signed in, the open panel's session the portal's number 9: the panel's transfers
  // go to its log.
  void zapisujNaPortal() {
    prihlasTechnika();
    ASSERT_EQ(relaceSouboru(a), 9);
  }
  // The same before the panel opens (nothing the panel starts then is missed).
  void prihlasTechnika() {
    server.nastavObsluhu([](const testy::Pozadavek& q) {
      if (q.cesta == "/api/aplikace/prihlaseni") return testy::Odpoved::json(R"({"token":"t","jmeno":"Jana"})");
      return testy::Odpoved::json("{}");
    });
    a.technik->prihlaseni->prihlasHeslem("jana@firma.cz", "heslo", false);
    ASSERT_TRUE(a.technik->prihlaseni->technikPrihlasen());
    {
      std::lock_guard z(a.technik->zalozky.zamek);
      r->zaznam = 9;
    }
  }
  // The records the portal got, in order.
  std::vector<std::string> zaznamyPortalu() {
    std::vector<std::string> v;
    for (const auto& p : server.pozadavky()) {
      if (p.metoda == "POST" && p.cesta == "/api/aplikace/relace/9/prenosy") v.push_back(p.telo);
    }
    return v;
  }
  // The same sorted: each record is a request of its own, so two transfers' records may arrive in
  // either order.
  std::vector<std::string> zaznamyPortaluPodleJmena() {
    auto v = zaznamyPortalu();
    std::ranges::sort(v);
    return v;
  }
  // Whether the bar showed the file as done.
  bool pruhHotovo(const std::string& soubor) {
    int stav = -1;
    for (const auto& z : okno.okno->zpravy()) {
      if (const auto* s = std::get_if<zp::StavPrenosu>(&z)) stav = s->stav;
      if (const auto* p = std::get_if<zp::Prenos>(&z); p && p->soubor == soubor && stav == 5) return true;
    }
    return false;
  }
  // The completed count the idle bar sums up (the clock moves until that summary ran).
  bool ukazalSouhrn(int n) {
    return pockej([&] {
      hodiny.posun(4s);
      return pruhUkazal(fmt::format("✓ {} přeneseno", n), "");
    });
  }
  // `f` hears every report of the file layer after the panel did, on the reporter's thread (it may
  // hold that thread: a download's channel delivery, an upload's sender, a panel command).
  void poHlaseni(
      std::function<void(const std::string& jmeno, const std::string& text, std::uint8_t druh, double dil)> f) {
    auto& s = strana();
    prikazy::PriPrenosu panel;
    {
      std::lock_guard l(s.zamek);
      panel = s.priPrenosu;
    }
    prikazy::PriPrenosuSouboru(s, [panel, f](const std::string& j, const std::string& t, std::uint64_t h,
                                             std::uint64_t c, std::uint8_t d, double dil, prikazy::CisloPrenosu n) {
      panel(j, t, h, c, d, dil, n);
      f(j, t, d, dil);
    });
  }
  // The transfer of `jmeno` is held from its first report at 5 % on, longer than the panel waits
  // for a stalled one: whether the panel gave it up ("přenos se zastavil"). Let go then.
  bool zasekni(const std::string& jmeno) {
    auto pustit = std::make_shared<std::atomic<bool>>(false), drzeno = std::make_shared<std::atomic<bool>>(false);
    poHlaseni([=](const std::string& j, const std::string&, std::uint8_t d, double dil) {
      if (j != jmeno || d != prikazy::DruhBezi || dil < 0.05 || drzeno->exchange(true)) return;
      (void)pockej([&] { return pustit->load(); }, 60s);
    });
    const bool vzdano = pockej([&] { return drzeno->load(); }) && pockej([&] {
                          hodiny.posun(10s);
                          return pruhUkazal("přenos se zastavil", jmeno);
                        });
    *pustit = true;
    return vzdano;
  }
  // Once the bar showed 10 % of it, the running transfer is paused from the bar, and nothing runs.
  void pozastav(const std::string& jmeno) {
    ASSERT_TRUE(pockejNaProcent(jmeno, 10));
    ridPrenos(a, false);
    ASSERT_TRUE(pockej([&] { return a.soubory->panel->pruhPozastaven() && !a.technik->prenosSouboruBezi(); }, 30s));
  }
  // The panel on a session that keeps records of its transfers (its machine's id is known), or on
  // one that keeps nothing (reached by a support number: version 1, no resume).
  void naRelaci(bool uklada) {
    zavriSoubory(a);
    {
      std::lock_guard z(a.technik->zalozky.zamek);
      r->stroj = uklada ? 7 : 0;
    }
    otevriVeSlozkach();
    ASSERT_TRUE(
        pockej([&] { return prikazy::JeVyjednano(strana()) && prikazy::UmiProtistranaObnovu(strana()) == uklada; }));
  }
  // The machine's handling of the next upload's end ("FI" or "FK") is held until `pustit`: it is
  // still saving that file meanwhile.
  struct DrzeniKonce {
    std::atomic<bool> drzet{false}, drzi{false}, pustit{false};
  };
  std::shared_ptr<DrzeniKonce> drzKonecNahravani() {
    auto d = std::make_shared<DrzeniKonce>();
    webrtc::test::tapMessages(*k->uStroje, [d](const webrtc::Message& m) {
      const auto tag = m.text().substr(0, 2);
      if (tag != prenos::tagSouboru::Dokonceni && tag != prenos::tagSouboru::Konec) return;
      if (!d->drzet.exchange(false)) return;
      d->drzi = true;
      (void)pockej([&] { return d->pustit.load(); }, 60s);
      d->drzi = false;
    });
    return d;
  }
  // What the machine holds of each upload when the bar says it is done (the hook hears the report
  // just after the bar).
  struct PriHotovu {
    std::mutex m;
    std::map<std::string, std::string> obsah;
    std::string operator[](const std::string& j) {
      const auto ma = [&] {
        std::lock_guard l(m);
        return obsah.contains(j);
      };
      if (!pockej(ma, 10s)) return "(nehlášeno)";
      std::lock_guard l(m);
      return obsah[j];
    }
  };
  std::shared_ptr<PriHotovu> hlidejHotove() {
    auto h = std::make_shared<PriHotovu>();
    poHlaseni([h, tam = tam](const std::string& j, const std::string&, std::uint8_t d, double) {
      if (d != prikazy::DruhHotovo) return;
      std::lock_guard l(h->m);
      h->obsah[j] = fs::exists(tam + "/" + j) ? zkousky::precti(tam + "/" + j) : std::string("(nic)");
    });
    return h;
  }
  // The portal's records of the file: exactly one is expected.
  std::vector<std::string> zaznamyO(const std::string& jmeno) {
    std::vector<std::string> v;
    for (const auto& z : zaznamyPortalu()) {
      if (z.find(fmt::format(R"("jmeno":"{}")", jmeno)) != std::string::npos) v.push_back(z);
    }
    return v;
  }

  // Both panes at the test's folders.
  void otevriVeSlozkach() {
    otevriSoubory(a);
    zadejCestu(a, false, tady);
    pockejNaCestu(false, tady);
    zadejCestu(a, true, tam);
    pockejNaCestu(true, tam);
  }

  bool sluzit_;
  testy::DocasnaSlozka d;
  testy::Promenna xdg{"XDG_CONFIG_HOME", d / "cfg"}, xdgStav{"XDG_STATE_HOME", d / "cfg"};
  std::string tady = d / "technik", tam = d / "stroj";
  testy::Zapisy strojLog;
  okno::zkouska::SOknem okno;
  std::optional<prikazy::KanalSouboru> k;
  std::optional<Aplikace> aplikace_{std::in_place};
  Aplikace& a = *aplikace_;  // the same place across restarts
  RelacePtr r;
};

TEST_F(Panel, MistniPanelANavigace) {
  zapis(tady + "/b.txt", "bbb");
  zapis(tady + "/a.txt", "a");
  zapis(tady + "/A.txt", "A");
  zapis(tady + "/.skryty", "");
  fs::create_directories(tady + "/slozka");
  zapis(tady + "/slozka/uvnitr.txt", "u");
  const struct timespec casy[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (tady + "/a.txt").c_str(), casy, 0), 0);
  ASSERT_TRUE(nastaveni::Zmen([](nastaveni::Nastaveni& n) {
    n.VychoziSlozka = 7;  // out of range: the drives
    return true;
  }));

  otevriSoubory(a);
  EXPECT_EQ(okno.okno->jen<zp::OtevriSoubory>().at(0).stroj, "Stroj Evy");
  auto p = pockejNaCestu(false, "");
  EXPECT_TRUE(p.jmena.empty() || p.jmena[0] != "..");
  EXPECT_EQ(aktivniMisto(false), 0);

  zadejCestu(a, false, "  " + tady + " ");
  p = pockejNaCestu(false, tady);
  EXPECT_EQ(p.jmena, (std::vector<std::string>{"../", "slozka/", "A.txt", "a.txt", "b.txt"}));

  prepniSkryteSoubory(a, true);
  p = pockejNaPanel(false, [](const Pane& x) { return x.jmena.size() == 6; });
  EXPECT_EQ(p.jmena[2], ".skryty");
  prepniSkryteSoubory(a, false);

  okno.okno->vymaz();
  hledejSoubory(a, false, " A.T ");
  p = pockejNaPanel(false, [](const Pane& x) { return x.jmena.size() == 3; });
  EXPECT_EQ(p.jmena, (std::vector<std::string>{"../", "A.txt", "a.txt"}));
  hledejSoubory(a, false, " A.T ");  // the same text again: no redraw
  EXPECT_EQ(panely(false).size(), 1u);

  seradSoubory(a, false, true);
  EXPECT_TRUE(okno.okno->jen<zp::RazeniSouboru>().at(0).podleData);
  p = panely(false).back();
  EXPECT_EQ(p.jmena, (std::vector<std::string>{"../", "a.txt", "A.txt"}));  // the newer first
  seradSoubory(a, false, false);

  // Into a folder: its search is cleared; ".." leads back.
  okno.okno->vymaz();
  prohledejSlozku(a, false, "slozka");
  p = pockejNaCestu(false, tady + "/slozka");
  EXPECT_EQ(p.jmena, (std::vector<std::string>{"../", "uvnitr.txt"}));
  EXPECT_FALSE(okno.okno->jen<zp::SmazHledaniSouboru>().empty());
  prohledejSlozku(a, false, "..");
  EXPECT_EQ(pockejNaCestu(false, tady).jmena.size(), 5u);

  // A folder that cannot be listed keeps its path, so ".." leads out of it.
  zadejCestu(a, false, tady + "/neni");
  p = pockejNaPanel(false, [](const Pane& x) { return !x.oznameni.empty(); });
  EXPECT_TRUE(p.oznameni.starts_with("Do téhle složky se nedostanu.\n")) << p.oznameni;
  prohledejSlozku(a, false, "..");
  pockejNaCestu(false, tady);

  // Places: the drives and "/" are active places; the free space is told for a folder.
  vyberMisto(a, false, 5);
  pockejNaCestu(false, "/");
  EXPECT_EQ(aktivniMisto(false), 5);
  EXPECT_TRUE(volno(false).starts_with("volných ")) << volno(false);
  vyberMisto(a, false, 0);
  pockejNaCestu(false, "");
  EXPECT_EQ(aktivniMisto(false), 0);
  EXPECT_EQ(volno(false), "");
}

TEST_F(Panel, VzdalenyPanelANavigace) {
  fs::create_directories(tam + "/pod");
  zapis(tam + "/x.txt", "x");
  zapis(tam + "/pod/y.txt", "y");

  otevriSoubory(a);
  // The remote pane starts at the machine's drives (place 0).
  pockejNaCestu(true, "");

  zadejCestu(a, true, " " + tam + " ");
  auto p = pockejNaCestu(true, tam);
  EXPECT_EQ(p.jmena, (std::vector<std::string>{"../", "pod/", "x.txt"}));
  prohledejSlozku(a, true, "pod");
  EXPECT_EQ(pockejNaCestu(true, tam + "/pod").jmena, (std::vector<std::string>{"../", "y.txt"}));
  prohledejSlozku(a, true, "..");
  pockejNaCestu(true, tam);
  EXPECT_TRUE(pockej([&] { return volno(true).starts_with("volných "); }));

  // "/" is active only once place 5 was asked of this machine.
  zadejCestu(a, true, "/");
  pockejNaCestu(true, "/");
  EXPECT_EQ(aktivniMisto(true), -1);
  vyberMisto(a, true, 5);
  EXPECT_TRUE(pockej([&] { return aktivniMisto(true) == 5; }));

  // The machine's error replaces the listing; the stored one comes back with the next redraw.
  okno.okno->vymaz();
  zadejCestu(a, true, tam + "/neni");
  pockejNaPanel(true, [](const Pane& x) { return !x.oznameni.empty(); });
  hledejSoubory(a, true, "x");
  p = pockejNaPanel(true, [](const Pane& x) { return x.oznameni.empty(); });
  EXPECT_EQ(p.cesta, "/");
}

// The offer of an interrupted transfer comes with the machine's answer to the panel's "F1" and is
// a question; while it waits for the technician, the machine's answers still arrive.
TEST_F(Panel, NabidkaPokracovaniNezdrziKanal) {
  prerusenoStazeni("stary.bin");
  fs::create_directories(tam + "/pod");
  otevriSoubory(a);
  ASSERT_TRUE(okno.okno->pockejNa<zp::OtazkaPanelu>());
  EXPECT_EQ(okno.okno->jen<zp::OtazkaPanelu>().at(0).nadpis, "Přerušený přenos");
  EXPECT_TRUE(prikazy::UmiProtistranaObnovu(strana()));  // so it was the answer to "F1" that brought it

  zadejCestu(a, true, tam);
  EXPECT_EQ(pockejNaCestu(true, tam).jmena, (std::vector<std::string>{"../", "pod/"}));
  odpovez(1, 2);  // "Později"
}

// The application's end never waits for the technician: an offer (or any file question) left
// unanswered is "later", and what it offered stays for the next start.
TEST_F(Panel, KonecAplikaceNecekaNaOdpoved) {
  prerusenoStazeni("stary.bin");
  otevriSoubory(a);
  ASSERT_TRUE(okno.okno->pockejNa<zp::OtazkaPanelu>());
  prikazy::OdpojKanalSouboru(strana(), k->unTechnika);
  k.reset();
  r.reset();
  std::atomic<bool> skoncila{false};
  std::jthread konec([&] {
    aplikace_.reset();
    skoncila = true;
  });
  const bool vcas = pockej([&] { return skoncila.load(); }, 20s);
  if (!vcas) okno::chceOdpovedNaOtazkuZOkna(2, 0);  // so that the test itself ends
  konec.join();
  EXPECT_TRUE(vcas) << "aplikace čekala na odpověď";
  const auto zapisy = prikazy::NactiZapisyPrenosu(false);
  ASSERT_EQ(zapisy.size(), 1u);
  EXPECT_TRUE(fs::exists(zapisy[0].Docasny));
  aplikace_.emplace();
  spust();
}

// An upload the machine saved while the channel went before its answer came: this side keeps the
// upload resumable, the machine remembers the file saved, and continuing it after the restart ends
// "hotovo" on both ends without sending the file again.
TEST_F(Panel, UlozeneNahravaniBezOdpovediSeDozviPriPokracovani) {
  prikazy::NastavFirmuRelace("Firma");  // only an organisation's transfers go on
  const std::string obsah = nahodny(3u << 20, 5);
  zapis(tady + "/a.bin", obsah);
  otevriVeSlozkach();
  // The machine holds still right after saving, before it answers, until this side lost the channel.
  std::atomic<bool> ulozeno{false}, odpojeno{false};
  std::atomic<int> prijato{0};
  strojLog.log.nastavCil([&](std::string_view r) {
    if (r.starts_with("soubory: technik posílá \"a.bin\"")) ++prijato;
    if (!r.starts_with("soubory: uloženo jako")) return;
    ulozeno = true;
    (void)pockej([&] { return odpojeno.load(); }, 30s);
  });
  zahajPrenos(a, false, "a.bin", "");
  ASSERT_TRUE(pockej([&] { return ulozeno.load(); }, 30s));
  prikazy::OdpojKanalSouboru(strana(), k->unTechnika);
  odpojeno = true;
  EXPECT_TRUE(pockejNaPruh("přerušeno — dá se pokračovat", "a.bin"));

  restartuj();
  ASSERT_NO_FATAL_FAILURE(prihlasTechnika());
  otevriVeSlozkach();
  EXPECT_EQ(odpovez(1, 0).nadpis, "Přerušený přenos");
  EXPECT_TRUE(pockej([&] { return pruhHotovo("a.bin"); }, 30s));
  EXPECT_TRUE(pockej([&] { return prikazy::NactiZapisyPrenosu(false).empty(); }));
  EXPECT_EQ(zkousky::precti(tam + "/a.bin"), obsah);
  EXPECT_EQ(prijato.load(), 2) << "soubor šel znovu";  // "FU" and "FB" once, nothing more
  EXPECT_TRUE(pockej([&] {
    const auto z = zaznamyPortalu();
    return z.size() == 1 && z[0].find(R"("vysledek":"hotovo")") != std::string::npos;
  }));
  prikazy::NastavFirmuRelace("");
}

// A transfer paused from the bar and continued with "Pokračovat" goes on under a new number but is
// one transfer for the portal: one record, with the direction it started with, either way.
TEST_F(Panel, PozastavenyANavazanyPrenosMaJedenZaznam) {
  prikazy::NastavFirmuRelace("Firma");  // only an organisation's transfers go on
  constexpr std::size_t Velikost = 32u << 20;
  zapis(tam + "/dolu.bin", std::string(Velikost, 'd'));
  zapis(tady + "/nahoru.bin", std::string(Velikost, 'n'));
  otevriVeSlozkach();
  ASSERT_NO_FATAL_FAILURE(zapisujNaPortal());

  for (const bool dolu : {true, false}) {
    const std::string jmeno = dolu ? "dolu.bin" : "nahoru.bin";
    SCOPED_TRACE(jmeno);
    zahajPrenos(a, dolu, jmeno, "");
    // A quarter on: whole blocks have arrived, so it goes on from where it was.
    ASSERT_TRUE(pockej(
        [&] {
          for (const auto& p : okno.okno->jen<zp::Prenos>()) {
            int procent = 0;
            if (p.soubor == jmeno && std::sscanf(p.detail.c_str(), "%d %%", &procent) == 1 && procent >= 25)
              return true;
          }
          return false;
        },
        30s));
    ridPrenos(a, false);
    ASSERT_TRUE(pockej([&] { return a.soubory->panel->pruhPozastaven() && !a.technik->prenosSouboruBezi(); }, 30s));
    pokracujVPrenosu(a);
    ASSERT_TRUE(pockejNaPruh("100 %", jmeno));
    EXPECT_TRUE(pockej([&] { return !a.technik->prenosSouboruBezi(); }));
  }
  EXPECT_EQ(zkousky::precti(tady + "/dolu.bin"), std::string(Velikost, 'd'));
  EXPECT_EQ(zkousky::precti(tam + "/nahoru.bin"), std::string(Velikost, 'n'));

  EXPECT_TRUE(pockej([&] { return zaznamyPortalu().size() >= 2; }));
  a.technik->ulohyRelaci.zastav();  // no record comes late
  EXPECT_EQ(
      zaznamyPortalu(),
      (std::vector<std::string>{
          fmt::format(R"({{"smer":"dolu","jmeno":"dolu.bin","velikost":{},"vysledek":"hotovo"}})", Velikost),
          fmt::format(R"({{"smer":"nahoru","jmeno":"nahoru.bin","velikost":{},"vysledek":"hotovo"}})", Velikost)}));
  prikazy::NastavFirmuRelace("");
}

// "Přepsat" holds for the whole download: paused and continued, it still replaces the file of its
// name at its end, with no copy under a free name.
TEST_F(Panel, NavazaneStahovaniPrepiseJakoPred) {
  prikazy::NastavFirmuRelace("Firma");  // only an organisation's transfers go on
  constexpr std::size_t Velikost = 32u << 20;
  zapis(tam + "/x.bin", std::string(Velikost, 'n'));
  zapis(tady + "/x.bin", "starý");
  otevriVeSlozkach();
  zahajPrenos(a, true, "x.bin", "");
  odpovez(1, 0);  // "Přepsat", the question stays on
  ASSERT_TRUE(pockej(
      [&] {
        for (const auto& p : okno.okno->jen<zp::Prenos>()) {
          int procent = 0;
          if (p.soubor == "x.bin" && std::sscanf(p.detail.c_str(), "%d %%", &procent) == 1 && procent >= 25)
            return true;
        }
        return false;
      },
      30s));
  ridPrenos(a, false);
  ASSERT_TRUE(pockej([&] { return a.soubory->panel->pruhPozastaven() && !a.technik->prenosSouboruBezi(); }, 30s));
  pokracujVPrenosu(a);
  ASSERT_TRUE(pockejNaPruh("100 %"));
  ASSERT_TRUE(pockej([&] { return !a.technik->prenosSouboruBezi(); }));
  EXPECT_TRUE(zkousky::precti(tady + "/x.bin") == std::string(Velikost, 'n'));
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(tady)) v.push_back(e.path().filename().string());
  EXPECT_EQ(v, std::vector<std::string>{"x.bin"});
  EXPECT_EQ(okno.okno->jen<zp::OtazkaPanelu>().size(), 1u);
  prikazy::NastavFirmuRelace("");
}

// A continued download whose record cannot be saved goes on without it: what was kept is good, so
// the file is completed, and its earlier record stays the point to go on from until then.
TEST_F(Panel, NavazaneStahovaniBezUlozenehoZapisu) {
  prikazy::NastavFirmuRelace("Firma");
  constexpr std::size_t Velikost = 32u << 20;
  zapis(tam + "/z.bin", std::string(Velikost, 'z'));
  otevriVeSlozkach();
  zahajPrenos(a, true, "z.bin", "");
  ASSERT_TRUE(pockejNaProcent("z.bin", 10));
  ridPrenos(a, false);
  ASSERT_TRUE(pockej([&] { return a.soubory->panel->pruhPozastaven() && !a.technik->prenosSouboruBezi(); }, 30s));
  // No save of this side's record succeeds from now on (the new file's place is taken).
  const auto zapisy = prikazy::NactiZapisyPrenosu(false);
  ASSERT_EQ(zapisy.size(), 1u);
  fs::create_directories(*prikazy::slozkaPrenosu(false) + "/" + zapisy[0].Id + ".json.novy");
  pokracujVPrenosu(a);
  ASSERT_TRUE(pockej([&] { return pruhHotovo("z.bin") || pruhUkazalSelhani(); }, 30s));
  EXPECT_TRUE(pruhHotovo("z.bin"));
  EXPECT_FALSE(pruhUkazalSelhani());
  EXPECT_TRUE(zkousky::precti(tady + "/z.bin") == std::string(Velikost, 'z'));
  EXPECT_TRUE(pockej([&] { return cozbylo().empty(); })) << testing::PrintToString(cozbylo());
  prikazy::NastavFirmuRelace("");
}

// Pausing an upload lets the next queued one run; the paused one, continued after that, still ends
// as the panel's own: "hotovo" on the bar, counted, its portal record sent, the machine's folder
// listed again.
TEST_F(Panel, NavazaneNahravaniPoDalsimDobehne) {
  prikazy::NastavFirmuRelace("Firma");
  constexpr std::size_t Velikost = 32u << 20;
  zapis(tady + "/a.bin", std::string(Velikost, 'a'));
  zapis(tady + "/b.bin", "bbbbbb");
  otevriVeSlozkach();
  ASSERT_NO_FATAL_FAILURE(zapisujNaPortal());

  zahajPrenos(a, false, "a.bin", "");
  zahajPrenos(a, false, "b.bin", "");
  ASSERT_TRUE(pockej(
      [&] {
        for (const auto& p : okno.okno->jen<zp::Prenos>()) {
          int procent = 0;
          if (p.soubor == "a.bin" && std::sscanf(p.detail.c_str(), "%d %%", &procent) == 1 && procent >= 25)
            return true;
        }
        return false;
      },
      30s));
  ridPrenos(a, false);
  ASSERT_TRUE(pockej([&] { return pruhHotovo("b.bin") && !a.technik->prenosSouboruBezi(); }, 30s));
  pokracujVPrenosu(a);
  ASSERT_TRUE(pockej([&] { return pruhHotovo("a.bin"); }, 30s));
  EXPECT_EQ(zkousky::precti(tam + "/a.bin"), std::string(Velikost, 'a'));
  pockejNaPanel(true, [](const Pane& x) { return x.jmena == std::vector<std::string>{"../", "a.bin", "b.bin"}; });
  EXPECT_TRUE(ukazalSouhrn(2));
  EXPECT_TRUE(pockej([&] { return zaznamyPortalu().size() >= 2; }));
  a.technik->ulohyRelaci.zastav();  // no record comes late
  EXPECT_EQ(zaznamyPortaluPodleJmena(),
            (std::vector<std::string>{
                fmt::format(R"({{"smer":"nahoru","jmeno":"a.bin","velikost":{},"vysledek":"hotovo"}})", Velikost),
                R"({"smer":"nahoru","jmeno":"b.bin","velikost":6,"vysledek":"hotovo"})"}));
  prikazy::NastavFirmuRelace("");
}

// An interrupted upload continued from the offer, and a file dropped while it goes on: the dropped
// one waits until the continued one has ended, and each ends as the panel's own ("hotovo" on the
// bar, counted, one portal record each).
TEST_F(Panel, DalsiSouborCekaNaNavazany) {
  prikazy::NastavFirmuRelace("Firma");
  constexpr std::size_t Velikost = 32u << 20, Blok = prenos::BlokObnovy;
  const std::string obsah = nahodny(Velikost, 8);
  ASSERT_NO_FATAL_FAILURE(prerusenoNahravani("a.bin", obsah, obsah.substr(0, 2 * Blok)));
  zapis(tady + "/b.bin", "bbbbbb");
  otevriVeSlozkach();
  ASSERT_NO_FATAL_FAILURE(zapisujNaPortal());
  odpovez(1, 0);  // "Pokračovat"
  ASSERT_TRUE(pockejNaPruh("ověřuji, co už došlo", "a.bin"));
  zahajPrenos(a, false, "b.bin", "");
  ASSERT_TRUE(pockej([&] { return pruhHotovo("a.bin") && pruhHotovo("b.bin"); }, 60s));
  // b.bin was asked for only once a.bin had ended.
  const auto pruh = okno.okno->jen<zp::Prenos>();
  const auto konecA =
      std::find_if(pruh.begin(), pruh.end(), [](auto& p) { return p.soubor == "a.bin" && p.detail == "100 %"; });
  const auto zacatekB =
      std::find_if(pruh.begin(), pruh.end(), [](auto& p) { return p.soubor == "b.bin" && p.detail != "ve frontě"; });
  EXPECT_LT(konecA - pruh.begin(), zacatekB - pruh.begin());
  EXPECT_EQ(zkousky::precti(tam + "/a.bin"), obsah);
  EXPECT_EQ(zkousky::precti(tam + "/b.bin"), "bbbbbb");
  EXPECT_TRUE(ukazalSouhrn(2));
  EXPECT_TRUE(pockej([&] { return zaznamyPortalu().size() >= 2; }));
  a.technik->ulohyRelaci.zastav();  // no record comes late
  EXPECT_EQ(zaznamyPortaluPodleJmena(),
            (std::vector<std::string>{
                fmt::format(R"({{"smer":"nahoru","jmeno":"a.bin","velikost":{},"vysledek":"hotovo"}})", Velikost),
                R"({"smer":"nahoru","jmeno":"b.bin","velikost":6,"vysledek":"hotovo"})"}));
  prikazy::NastavFirmuRelace("");
}

// A pause frees the way for the next queued file only after the machine has heard it: the next
// upload starts while the pause is still being handled here (held below, after the panel took the
// report, until the machine has that start), and the machine's stop is not the next one's. It ends
// "hotovo".
TEST_F(Panel, PauzaNezastaviDalsiZFronty) {
  prikazy::NastavFirmuRelace("Firma");  // only an organisation's transfers go on
  const std::string b = nahodny(8u << 20, 13);
  zapis(tady + "/a.bin", nahodny(32u << 20, 12));
  zapis(tady + "/b.bin", b);
  otevriVeSlozkach();
  auto& s = strana();
  prikazy::PriPrenosu panel;
  {
    std::lock_guard l(s.zamek);
    panel = s.priPrenosu;
  }
  const auto bZacalo = [&] { return !strojLog.zacinajici("soubory: technik posílá \"b.bin\"").empty(); };
  prikazy::PriPrenosuSouboru(s, [&, panel](const std::string& j, const std::string& t, std::uint64_t h, std::uint64_t c,
                                           std::uint8_t d, double dil, prikazy::CisloPrenosu n) {
    panel(j, t, h, c, d, dil, n);
    if (j == "a.bin" && d == prikazy::DruhZastaveno) (void)pockej(bZacalo, 30s);
  });
  zahajPrenos(a, false, "a.bin", "");
  zahajPrenos(a, false, "b.bin", "");
  ASSERT_TRUE(pockejNaProcent("a.bin", 10));
  ridPrenos(a, false);
  EXPECT_TRUE(pockej([&] { return pruhHotovo("b.bin"); }, 30s));
  EXPECT_EQ(zkousky::precti(tam + "/b.bin"), b);
  const auto radky = strojLog.radky();
  const auto stop = std::find_if(radky.begin(), radky.end(), [](const std::string& r) {
    return r.starts_with("soubory: technik přenos zastavil");
  });
  const auto zacatekB = std::find_if(radky.begin(), radky.end(), [](const std::string& r) {
    return r.starts_with("soubory: technik posílá \"b.bin\"");
  });
  EXPECT_LT(stop - radky.begin(), zacatekB - radky.begin());
  prikazy::NastavFirmuRelace("");
}

// A second "Pokračovat" (the bar's, the offer's, a key repeat) while the first one's handshake runs
// is refused: the machine runs one sender of the transfer, and the download ends whole.
TEST_F(Panel, DruhePokracovaniBehemOvereniSeOdmitne) {
  prikazy::NastavFirmuRelace("Firma");
  constexpr std::size_t Velikost = 32u << 20;
  const std::string obsah = nahodny(Velikost, 11);
  zapis(tam + "/x.bin", obsah);
  otevriVeSlozkach();
  zahajPrenos(a, true, "x.bin", "");
  ASSERT_TRUE(pockej(
      [&] {
        for (const auto& p : okno.okno->jen<zp::Prenos>()) {
          int procent = 0;
          if (p.soubor == "x.bin" && std::sscanf(p.detail.c_str(), "%d %%", &procent) == 1 && procent >= 25)
            return true;
        }
        return false;
      },
      30s));
  ridPrenos(a, false);
  ASSERT_TRUE(pockej([&] { return a.soubory->panel->pruhPozastaven() && !a.technik->prenosSouboruBezi(); }, 30s));
  pokracujVPrenosu(a);
  pokracujVPrenosu(a);  // at once: the kept part is still being hashed
  ASSERT_TRUE(pockejNaPruh("teď běží jiný přenos — pozastav ho, nebo počkej, až doběhne"));
  ASSERT_TRUE(pockej([&] { return pruhHotovo("x.bin") && !a.technik->prenosSouboruBezi(); }, 60s));
  EXPECT_TRUE(zkousky::precti(tady + "/x.bin") == obsah);
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(tady)) v.push_back(e.path().filename().string());
  EXPECT_EQ(v, std::vector<std::string>{"x.bin"});
  EXPECT_TRUE(prikazy::NactiZapisyPrenosu(false).empty());
  prikazy::NastavFirmuRelace("");
}

// A transfer the machine cannot continue ("FJ" 4: it holds nothing of it) is given up here too: the
// record and the part go, so it is never offered again.
TEST_F(Panel, NenavazatelnyPrenosSeZahodi) {
  prikazy::NastavFirmuRelace("Firma");
  prerusenoStazeni("stary.bin");  // this side only
  otevriVeSlozkach();
  EXPECT_EQ(odpovez(1, 0).nadpis, "Přerušený přenos");  // "Pokračovat"
  ASSERT_TRUE(pockejNaPruh("na tenhle přenos se navázat nedá", "stary.bin"));
  EXPECT_TRUE(pockej([] { return prikazy::NactiZapisyPrenosu(false).empty(); }));
  EXPECT_TRUE(fs::is_empty(tady));
  EXPECT_TRUE(pockej([&] { return !a.technik->prenosSouboruBezi(); }));
  prikazy::NastavFirmuRelace("");
}

// Uploads cut off in an earlier run of the application are offered when the panel opens and go on
// with "Pokračovat": from the machine's whole blocks, or from byte 0 into the folder the machine
// recorded when too little was kept or what was kept differs. Each ends as the panel's own, and
// nothing is left behind on either side.
TEST_F(Panel, NahravaniZMinulehoBehuDobehne) {
  prikazy::NastavFirmuRelace("Firma");
  constexpr std::size_t Velikost = 3u << 20, Blok = prenos::BlokObnovy;
  const struct {
    std::string jmeno;
    std::string obsah, cast;
  } pripady[] = {
      {"bloky.bin", nahodny(Velikost, 4), nahodny(Velikost, 4).substr(0, 2 * Blok + 1000)},
      {"malo.bin", nahodny(Velikost, 5), nahodny(Velikost, 5).substr(0, 300'000)},  // not one whole block
      {"jina.bin", nahodny(Velikost, 6), nahodny(2 * Blok, 7)},                     // not this file's beginning
  };
  for (const auto& p : pripady) ASSERT_NO_FATAL_FAILURE(prerusenoNahravani(p.jmeno, p.obsah, p.cast));
  otevriVeSlozkach();
  ASSERT_NO_FATAL_FAILURE(zapisujNaPortal());
  const auto hotovych = [&] {
    return std::count_if(std::begin(pripady), std::end(pripady), [&](const auto& p) { return pruhHotovo(p.jmeno); });
  };
  EXPECT_EQ(odpovez(1, 0).nadpis, "Přerušený přenos");  // "Pokračovat" with the newest
  for (long i = 1; i < std::ssize(pripady); ++i) {
    ASSERT_TRUE(pockej([&] { return hotovych() == i && !prikazy::PrenosBezi(strana()); }, 30s)) << i;
    pokracujVPrenosu(a);  // the bar's "Pokračovat": the newest one left
  }
  std::vector<std::string> cekane;
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jmeno);
    EXPECT_TRUE(pockej([&] { return pruhHotovo(p.jmeno); }, 30s));
    EXPECT_EQ(zkousky::precti(tam + "/" + p.jmeno), p.obsah);
    cekane.push_back(
        fmt::format(R"({{"smer":"nahoru","jmeno":"{}","velikost":{},"vysledek":"hotovo"}})", p.jmeno, Velikost));
  }
  pockejNaPanel(true, [](const Pane& x) { return x.jmena.size() == 4; });
  EXPECT_EQ(panely(true).back().jmena, (std::vector<std::string>{"../", "bloky.bin", "jina.bin", "malo.bin"}));
  EXPECT_TRUE(ukazalSouhrn(3));
  // No part file, no record, on either side.
  std::vector<std::string> u;
  for (const auto& e : fs::directory_iterator(tam)) u.push_back(e.path().filename().string());
  std::sort(u.begin(), u.end());
  EXPECT_EQ(u, (std::vector<std::string>{"bloky.bin", "jina.bin", "malo.bin"}));
  EXPECT_TRUE(rozepsaneNaStroji().empty());
  EXPECT_TRUE(pockej([] { return prikazy::NactiZapisyPrenosu(false).empty(); }));
  EXPECT_TRUE(pockej([&] { return zaznamyPortalu().size() >= 3; }));
  a.technik->ulohyRelaci.zastav();
  auto zaznamy = zaznamyPortalu();
  std::sort(zaznamy.begin(), zaznamy.end());
  std::sort(cekane.begin(), cekane.end());
  EXPECT_EQ(zaznamy, cekane);
  prikazy::NastavFirmuRelace("");
}

// A file written to while it is sent, either way (a customer's live log): it arrives as it stood
// at the announced size and ends as any other, on the bar and in the portal's log.
TEST_F(Panel, RostouciSouborDojdeJakStal) {
  prikazy::NastavFirmuRelace("Firma");
  constexpr std::size_t Velikost = 32u << 20;
  const std::string obsah = nahodny(Velikost, 9);
  zapis(tam + "/dolu.log", obsah);
  zapis(tady + "/nahoru.log", obsah);
  otevriVeSlozkach();
  ASSERT_NO_FATAL_FAILURE(zapisujNaPortal());
  // At the first report of each file the source grows (on the reporter's thread: an upload's
  // sender waits meanwhile; a download's sender on the machine is far from its end).
  std::set<std::string> pripsano;
  okno.okno->predZaznamem([&](const okno::Zprava& z) {
    const auto* p = std::get_if<zp::Prenos>(&z);
    int procent = 0;
    if (!p || std::sscanf(p->detail.c_str(), "%d %%", &procent) != 1 || !pripsano.insert(p->soubor).second) return;
    std::ofstream(p->soubor == "dolu.log" ? tam + "/dolu.log" : tady + "/nahoru.log", std::ios::app)
        << "další řádek logu\n";
  });
  zahajPrenos(a, true, "dolu.log", "");
  zahajPrenos(a, false, "nahoru.log", "");
  ASSERT_TRUE(pockej(
      [&] { return (pruhHotovo("nahoru.log") || pruhUkazalSelhani()) && !a.technik->prenosSouboruBezi(); }, 60s));
  okno.okno->predZaznamem({});
  EXPECT_EQ(pripsano, (std::set<std::string>{"dolu.log", "nahoru.log"}));
  EXPECT_FALSE(pruhUkazalSelhani());
  EXPECT_TRUE(pruhHotovo("dolu.log"));
  EXPECT_TRUE(pruhHotovo("nahoru.log"));
  EXPECT_TRUE(zkousky::precti(tady + "/dolu.log") == obsah);
  EXPECT_TRUE(zkousky::precti(tam + "/nahoru.log") == obsah);
  EXPECT_TRUE(pockej([&] { return cozbylo().empty(); })) << testing::PrintToString(cozbylo());
  EXPECT_TRUE(pockej([&] { return zaznamyPortalu().size() >= 2; }));
  a.technik->ulohyRelaci.zastav();
  EXPECT_EQ(
      zaznamyPortalu(),
      (std::vector<std::string>{
          fmt::format(R"({{"smer":"dolu","jmeno":"dolu.log","velikost":{},"vysledek":"hotovo"}})", Velikost),
          fmt::format(R"({{"smer":"nahoru","jmeno":"nahoru.log","velikost":{},"vysledek":"hotovo"}})", Velikost)}));
  prikazy::NastavFirmuRelace("");
}

// A source whose bytes already sent change is never finished, either way: the transfer fails with
// its reason on the bar and in the portal's log (never as cancelled), neither end keeps anything,
// and the next queued download is not touched by it.
TEST_F(Panel, PrepsanyZdrojSelzeNaObouKoncich) {
  prikazy::NastavFirmuRelace("Firma");
  constexpr std::size_t Velikost = 32u << 20;
  zapis(tam + "/dolu.bin", nahodny(Velikost, 10));
  zapis(tady + "/nahoru.bin", nahodny(Velikost, 11));
  zapis(tam + "/dalsi.bin", "další");
  otevriVeSlozkach();
  ASSERT_NO_FATAL_FAILURE(zapisujNaPortal());
  // Once some of the file went, its beginning is written over.
  std::set<std::string> prepsano;
  okno.okno->predZaznamem([&](const okno::Zprava& z) {
    const auto* p = std::get_if<zp::Prenos>(&z);
    int procent = 0;
    if (!p || std::sscanf(p->detail.c_str(), "%d %%", &procent) != 1 || procent < 1) return;
    if (p->soubor != "dolu.bin" && p->soubor != "nahoru.bin") return;
    if (!prepsano.insert(p->soubor).second) return;
    std::fstream f(p->soubor == "dolu.bin" ? tam + "/dolu.bin" : tady + "/nahoru.bin",
                   std::ios::in | std::ios::out | std::ios::binary);
    f << "přepsaný začátek";
  });
  zahajPrenos(a, true, "dolu.bin", "");
  zahajPrenos(a, true, "dalsi.bin", "");
  zahajPrenos(a, false, "nahoru.bin", "");
  const std::string zmenil = "soubor se během přenosu změnil (asi se přepisuje) — zkus ho přenést znovu";
  ASSERT_TRUE(pockej(
      [&] { return pruhUkazal("přenos selhal: " + zmenil, "nahoru.bin") && !a.technik->prenosSouboruBezi(); }, 60s));
  okno.okno->predZaznamem({});
  EXPECT_TRUE(pruhUkazal(zmenil, "dolu.bin"));
  EXPECT_TRUE(pruhHotovo("dalsi.bin"));
  EXPECT_EQ(zkousky::precti(tady + "/dalsi.bin"), "další");
  const auto stavy = stavyPruhu();
  EXPECT_EQ(std::count(stavy.begin(), stavy.end(), 3), 0);  // nothing "cancelled"
  EXPECT_FALSE(fs::exists(tady + "/dolu.bin"));
  EXPECT_FALSE(fs::exists(tam + "/nahoru.bin"));
  EXPECT_TRUE(pockej([&] { return cozbylo().empty(); })) << testing::PrintToString(cozbylo());
  EXPECT_TRUE(pockej([&] { return zaznamyPortalu().size() >= 3; }));
  a.technik->ulohyRelaci.zastav();
  const auto zaznamy = zaznamyPortalu();
  ASSERT_EQ(zaznamy.size(), 3u);
  EXPECT_TRUE(zaznamy[0].starts_with(R"({"smer":"dolu","jmeno":"dolu.bin",)")) << zaznamy[0];
  EXPECT_NE(zaznamy[0].find(R"("vysledek":"selhalo")"), std::string::npos) << zaznamy[0];
  EXPECT_EQ(zaznamy[1], R"({"smer":"dolu","jmeno":"dalsi.bin","velikost":7,"vysledek":"hotovo"})");
  EXPECT_TRUE(zaznamy[2].starts_with(R"({"smer":"nahoru","jmeno":"nahoru.bin",)")) << zaznamy[2];
  EXPECT_NE(zaznamy[2].find(R"("vysledek":"selhalo")"), std::string::npos) << zaznamy[2];
  prikazy::NastavFirmuRelace("");
}

// A session opened by a support number has no machine id to find its transfers' records by later:
// nothing is promised resumable there. A pause reads "zastaveno" with no "Pokračovat", and it, a
// stall, or the session's end, leaves no part or record on either side; "Zrušit" then finds nothing
// left. A stop is the transfer's end in the portal's log.
TEST_F(Panel, BezCislaStrojeNicNepozastavi) {
  prikazy::NastavFirmuRelace("Firma");  // a machine that could otherwise go on
  r->stroj = 0;
  constexpr std::size_t Velikost = 32u << 20;
  zapis(tam + "/dolu.bin", std::string(Velikost, 'd'));
  zapis(tady + "/nahoru.bin", std::string(Velikost, 'n'));
  zapis(tam + "/zasek-dolu.bin", std::string(Velikost, 'd'));
  zapis(tady + "/zasek-nahoru.bin", std::string(Velikost, 'n'));
  otevriVeSlozkach();
  ASSERT_NO_FATAL_FAILURE(zapisujNaPortal());
  for (const bool dolu : {true, false}) {
    const std::string jmeno = dolu ? "dolu.bin" : "nahoru.bin";
    SCOPED_TRACE(jmeno);
    zahajPrenos(a, dolu, jmeno, "");
    ASSERT_NO_FATAL_FAILURE(pozastav(jmeno));
    // With the fraction the bar had reached, or without.
    EXPECT_TRUE(pockej([&] {
      for (const auto& p : okno.okno->jen<zp::Prenos>()) {
        if (p.soubor == jmeno && (p.detail == "zastaveno" || p.detail.starts_with("zastaveno · "))) return true;
      }
      return false;
    }));
    EXPECT_FALSE(okno.okno->jen<zp::ObnovaPrenosu>().back().mozna);
    EXPECT_TRUE(pockej([&] { return cozbylo().empty(); })) << testing::PrintToString(cozbylo());
    // "Zrušit" on the stopped bar: there is nothing to discard, and the bar says so.
    ridPrenos(a, true);
    EXPECT_TRUE(pockejNaPruh("zastaveno — nic nezůstalo", jmeno));
  }
  EXPECT_FALSE(pruhUkazal("není co zrušit"));
  // A stall is a stop too: the bar says it stopped, nothing is kept.
  for (const bool dolu : {true, false}) {
    const std::string jmeno = dolu ? "zasek-dolu.bin" : "zasek-nahoru.bin";
    SCOPED_TRACE(jmeno);
    zahajPrenos(a, dolu, jmeno, "");
    ASSERT_TRUE(zasekni(jmeno));
    EXPECT_TRUE(pockej([&] { return !prikazy::PrenosBezi(strana()) && cozbylo().empty(); }, 30s))
        << testing::PrintToString(cozbylo());
    EXPECT_FALSE(fs::exists((dolu ? tady : tam) + "/" + jmeno));
  }
  EXPECT_TRUE(pockej([&] { return zaznamyPortalu().size() >= 4; }));
  const auto portal = zaznamyPortalu();
  for (
      const auto& z :
      {R"({"smer":"dolu","jmeno":"dolu.bin","velikost":33554432,"vysledek":"zruseno","hlaska":"zastaveno"})",
       R"({"smer":"nahoru","jmeno":"nahoru.bin","velikost":33554432,"vysledek":"zruseno","hlaska":"zastaveno"})",
       R"({"smer":"dolu","jmeno":"zasek-dolu.bin","velikost":33554432,"vysledek":"selhalo","hlaska":"přenos se zastavil"})",
       R"({"smer":"nahoru","jmeno":"zasek-nahoru.bin","velikost":33554432,"vysledek":"selhalo","hlaska":"přenos se zastavil"})"}) {
    EXPECT_EQ(std::count(portal.begin(), portal.end(), z), 1) << z << "\n" << testing::PrintToString(portal);
  }
  // The session ends during an upload: the machine keeps no part of it either.
  zahajPrenos(a, false, "nahoru.bin", "");
  ASSERT_TRUE(pockejNaProcent("nahoru.bin", 10));
  prikazy::OdpojKanalSouboru(strana(), k->unTechnika);
  EXPECT_TRUE(pockej([&] { return !prikazy::PrenosBezi(strana()) && cozbylo().empty(); }, 30s))
      << testing::PrintToString(cozbylo());
  EXPECT_FALSE(fs::exists(tam + "/nahoru.bin"));
  prikazy::NastavFirmuRelace("");
}

// A paused download whose source the customer then deleted, moved away or replaced by a folder:
// "Pokračovat" is refused by the machine, which forgets its side, and this side drops its record
// and part and says why. Nothing is offered again, and the next file starts at once.
TEST_F(Panel, ZmizelyZdrojSeNenavazeANezdrzi) {
  prikazy::NastavFirmuRelace("Firma");
  constexpr std::size_t Velikost = 32u << 20;
  const std::function<void(const std::string&)> zmeny[] = {
      [](const std::string& zdroj) { fs::remove(zdroj); },
      [](const std::string& zdroj) { fs::rename(zdroj, zdroj + ".jinde"); },
      [](const std::string& zdroj) {
        fs::remove(zdroj);
        fs::create_directory(zdroj);
      },
  };
  zapis(tam + "/dalsi.bin", "další");
  otevriVeSlozkach();
  for (std::size_t i = 0; i < std::size(zmeny); ++i) {
    const std::string jmeno = fmt::format("x{}.bin", i);
    SCOPED_TRACE(jmeno);
    zapis(tam + "/" + jmeno, std::string(Velikost, 'x'));
    zahajPrenos(a, true, jmeno, "");
    ASSERT_NO_FATAL_FAILURE(pozastav(jmeno));
    zmeny[i](tam + "/" + jmeno);
    pokracujVPrenosu(a);
    EXPECT_TRUE(pockejNaPruh("na tenhle přenos se navázat nedá", jmeno));
    EXPECT_TRUE(pockej([&] { return cozbylo().empty(); })) << testing::PrintToString(cozbylo());
    // Nothing waits for it: the next file goes at once (the stall rule's clock never moves here).
    fs::remove(tady + "/dalsi.bin");
    zahajPrenos(a, true, "dalsi.bin", "");
    EXPECT_TRUE(pockej([&] { return zkousky::precti(tady + "/dalsi.bin") == "další"; }));
    EXPECT_TRUE(pockej([&] { return !a.technik->prenosSouboruBezi(); }));
    EXPECT_FALSE(fs::exists(tady + "/" + jmeno));
  }
  EXPECT_TRUE(okno.okno->jen<zp::OtazkaPanelu>().empty());
  pokracujVPrenosu(a);
  EXPECT_TRUE(pockejNaPruh("není v čem pokračovat"));
  prikazy::NastavFirmuRelace("");
}

// An upload the machine refuses at its announcement (its folder is gone) is answered once, in
// either version: the start and chunks its sender sent meanwhile get no second refusal, which would
// end the next file in the queue.
TEST_F(Panel, OdmitnuteNahravaniMaJedinouOdpoved) {
  prikazy::NastavFirmuRelace("Firma");
  otevriVeSlozkach();
  std::atomic<int> odmitnuti{0};
  webrtc::test::tapMessages(*k->unTechnika, [&](const webrtc::Message& m) {
    if (prenos::RozbalSelhani(zaklad::Pohled(m.data))) ++odmitnuti;
  });
  for (const std::int64_t stroj : {7, 0}) {  // version 2; a support number's session, version 1
    const std::string x = fmt::format("x{}.bin", stroj), y = fmt::format("y{}.bin", stroj);
    SCOPED_TRACE(x);
    zavriSoubory(a);
    {
      std::lock_guard z(a.technik->zalozky.zamek);
      r->stroj = stroj;
    }
    otevriVeSlozkach();
    zapis(tady + "/" + x, nahodny(1u << 20, 3));
    const std::string obsah = nahodny(8u << 20, 4);
    zapis(tady + "/" + y, obsah);
    // The refusal leaves the machine once this side's sender has sent its start and a chunk.
    strojLog.log.nastavCil([&](std::string_view radek) {
      if (radek.starts_with("soubory: \"" + x + "\" nejde uložit")) (void)pockejNaProcent(x, 0);
    });
    const int pred = odmitnuti;
    zahajPrenos(a, false, x, "pryc");
    zahajPrenos(a, false, y, "");
    ASSERT_TRUE(pockej([&] { return pruhHotovo(y) || pruhUkazal("přenos selhal: ", y); }, 30s));
    EXPECT_TRUE(pruhHotovo(y));
    EXPECT_EQ(zkousky::precti(tam + "/" + y), obsah);
    EXPECT_EQ(odmitnuti - pred, 1);
    EXPECT_FALSE(fs::exists(tam + "/" + x));
    EXPECT_TRUE(pockej([&] { return cozbylo().empty(); })) << testing::PrintToString(cozbylo());
  }
  prikazy::NastavFirmuRelace("");
}

// In a session that keeps nothing (version 1: no ids), a download refused here at its start (its
// folder is not there) after its sender had sent it all: its end comes later, while the next file,
// an upload, is on its way. That end is the download's, never the upload's answer: the upload is
// done only once the machine saved it whole, and fails when the machine could not save it, however
// late the download's end comes.
TEST_F(Panel, PozdniKonecStazeniNeukonciNahravani) {
  prikazy::NastavFirmuRelace("Firma");
  r->stroj = 0;
  otevriVeSlozkach();
  const struct {
    std::string jmeno;
    bool ulozi;  // else its part goes on the machine just before its end is handled there
  } pripady[] = {{"a.bin", true}, {"b.bin", false}};
  // Its end is held until the machine took the upload's announcement, or failed to save it.
  std::atomic<const std::remove_extent_t<decltype(pripady)>*> drzet{nullptr};
  std::atomic<bool> drzel{false};
  webrtc::test::tapMessages(*k->unTechnika, [&](const webrtc::Message& m) {
    const auto* p = drzet.load();
    if (!p) return;
    const auto tag = m.text().substr(0, 2);
    if (tag == prenos::tagSouboru::Zacatek) {
      // The refusal leaves this side once the machine sent the download whole.
      EXPECT_TRUE(pockej([&] { return !strojLog.zacinajici("soubory: \"dolu-" + p->jmeno + "\" odesláno").empty(); }));
    } else if (tag == prenos::tagSouboru::Konec) {
      drzet = nullptr;
      const std::string az = p->ulozi ? "soubory: technik posílá \"" + p->jmeno + "\"" : "soubory: příjem selhal: ";
      EXPECT_TRUE(pockej([&] { return !strojLog.zacinajici(az).empty(); }, 30s)) << az;
      drzel = true;
    }
  });
  webrtc::test::tapMessages(*k->uStroje, [&](const webrtc::Message& m) {
    if (m.text().substr(0, 2) != prenos::tagSouboru::Konec) return;
    for (const auto& e : fs::directory_iterator(tam)) {
      if (e.path().filename().string().starts_with(".b.bin.")) fs::remove(e.path());
    }
  });
  // What the machine holds of the upload when the bar says it is done; the ends this test heard (the
  // queue may go idle before its end report reaches this hook).
  std::map<std::string, std::string> priHotovu;
  std::set<std::string> skoncene;
  std::mutex zamek;
  poHlaseni([&](const std::string& j, const std::string&, std::uint8_t d, double) {
    if (d == prikazy::DruhBezi) return;
    std::lock_guard l(zamek);
    skoncene.insert(j);
    if (d == prikazy::DruhHotovo)
      priHotovu[j] = fs::exists(tam + "/" + j) ? zkousky::precti(tam + "/" + j) : std::string("(nic)");
  });
  const auto skoncil = [&](const std::string& j) {
    std::lock_guard l(zamek);
    return skoncene.contains(j);
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jmeno);
    strojLog.vymaz();
    drzel = false;
    zapis(tam + "/dolu-" + p.jmeno, nahodny(200'000, 5));
    const std::string obsah = nahodny(8u << 20, 6);
    zapis(tady + "/" + p.jmeno, obsah);
    drzet = &p;
    zahajPrenos(a, true, "dolu-" + p.jmeno, "chybi");
    zahajPrenos(a, false, p.jmeno, "");
    ASSERT_TRUE(pockej([&] { return drzel.load() && !a.technik->prenosSouboruBezi(); }, 60s));
    ASSERT_TRUE(pockej([&] { return skoncil(p.jmeno); }));
    std::lock_guard l(zamek);
    if (p.ulozi) {
      EXPECT_TRUE(priHotovu[p.jmeno] == obsah) << priHotovu[p.jmeno].size() << " B";
    } else {
      EXPECT_FALSE(priHotovu.contains(p.jmeno));
      EXPECT_FALSE(fs::exists(tam + "/" + p.jmeno));
    }
    EXPECT_FALSE(fs::exists(tady + "/chybi"));
  }
  prikazy::NastavFirmuRelace("");
}

// The machine's refusal of an upload (its disk filled) crosses this side's word that the upload
// ended (a pause, or its own failure: its source changed) and arrives while the next upload runs:
// it is the ended upload's reason (a failed one was told already), and the next one ends whole.
TEST_F(Panel, OdmitnutiPrekrizeneKoncemNeukonciDalsi) {
  prikazy::NastavFirmuRelace("Firma");
  otevriVeSlozkach();
  const struct {
    std::string jmeno, dalsi;
    bool pauza;  // else its source is rewritten
  } pripady[] = {{"a.bin", "b.bin", true}, {"c.bin", "d.bin", false}};
  // The machine refuses the upload just before it handles this side's word of its end; this side
  // hears of it once the next upload is under way.
  std::atomic<const std::remove_extent_t<decltype(pripady)>*> odmitnout{nullptr};
  const auto duvod = [](const std::string& j) { return j + " se nevešel"; };
  webrtc::test::tapMessages(*k->uStroje, [&](const webrtc::Message& m) {
    const zaklad::Pohled z(m.data);
    if (!prenos::RozbalRizeni(z) && !prenos::RozbalSelhani(z)) return;
    if (const auto* p = odmitnout.exchange(nullptr)) {
      EXPECT_TRUE(k->uStroje->send(prenos::ZabalSelhani(duvod(p->jmeno))));
    }
  });
  std::atomic<const std::remove_extent_t<decltype(pripady)>*> drzet{nullptr};
  webrtc::test::tapMessages(*k->unTechnika, [&](const webrtc::Message& m) {
    const auto* p = drzet.load();
    if (!p || prenos::RozbalSelhani(zaklad::Pohled(m.data)) != duvod(p->jmeno)) return;
    EXPECT_TRUE(pockej([&] { return !strojLog.zacinajici("soubory: technik posílá \"" + p->dalsi + "\"").empty(); }));
  });
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jmeno);
    zapis(tady + "/" + p.jmeno, nahodny(32u << 20, 7));
    const std::string obsah = nahodny(8u << 20, 8);
    zapis(tady + "/" + p.dalsi, obsah);
    odmitnout = &p;
    drzet = &p;
    zahajPrenos(a, false, p.jmeno, "");
    zahajPrenos(a, false, p.dalsi, "");
    ASSERT_TRUE(pockejNaProcent(p.jmeno, 10));
    if (p.pauza) {
      ridPrenos(a, false);
    } else {
      std::fstream f(tady + "/" + p.jmeno, std::ios::binary | std::ios::in | std::ios::out);
      f << "přepsáno";  // in place: what went no longer matches it
    }
    ASSERT_TRUE(pockej([&] { return pruhHotovo(p.dalsi) || pruhUkazal(duvod(p.jmeno), p.dalsi); }, 60s));
    EXPECT_TRUE(pruhHotovo(p.dalsi));
    EXPECT_TRUE(zkousky::precti(tam + "/" + p.dalsi) == obsah);
    EXPECT_EQ(pruhUkazal(duvod(p.jmeno), p.jmeno), p.pauza);
  }
  prikazy::NastavFirmuRelace("");
}

// Every transfer reaches the portal's log once: a paused download discarded with the bar's
// "Zrušit" and a paused upload discarded from the offer ("Zahodit") as cancelled, a stalled
// download continued later only with how it ended.
TEST_F(Panel, ZahozenyAZaseknutyPrenosMajiJedenZaznam) {
  prikazy::NastavFirmuRelace("Firma");
  constexpr std::size_t Velikost = 32u << 20;
  for (const auto& j : {"zrusit.bin", "zasek.bin"}) zapis(tam + "/" + j, std::string(Velikost, 'd'));
  zapis(tady + "/zahodit.bin", std::string(Velikost, 'n'));
  otevriVeSlozkach();
  ASSERT_NO_FATAL_FAILURE(zapisujNaPortal());
  for (const bool dolu : {true, false}) {
    const std::string jmeno = dolu ? "zrusit.bin" : "zahodit.bin";
    SCOPED_TRACE(jmeno);
    zahajPrenos(a, dolu, jmeno, "");
    ASSERT_NO_FATAL_FAILURE(pozastav(jmeno));
    if (dolu) {
      ridPrenos(a, true);  // "Zrušit" on the paused bar
      ASSERT_TRUE(pockejNaPruh("zrušeno — rozepsaná data smazána", jmeno));
    } else {
      zavriSoubory(a);
      otevriVeSlozkach();
      EXPECT_EQ(odpovez(1, 1).nadpis, "Přerušený přenos");  // "Zahodit"
      ASSERT_TRUE(pockejNaPruh("rozepsaná data smazána", jmeno));
    }
  }
  EXPECT_TRUE(prikazy::NactiZapisyPrenosu(false).empty());
  zahajPrenos(a, true, "zasek.bin", "");
  ASSERT_TRUE(zasekni("zasek.bin"));
  ASSERT_TRUE(pockej([&] { return !a.technik->prenosSouboruBezi(); }, 30s));
  pokracujVPrenosu(a);
  ASSERT_TRUE(pockej([&] { return pruhHotovo("zasek.bin") && !a.technik->prenosSouboruBezi(); }, 60s));
  EXPECT_EQ(zkousky::precti(tady + "/zasek.bin"), std::string(Velikost, 'd'));
  EXPECT_TRUE(pockej([&] { return zaznamyPortalu().size() >= 3; }));
  a.technik->ulohyRelaci.zastav();  // no record comes late
  EXPECT_EQ(
      zaznamyPortaluPodleJmena(),
      (std::vector<std::string>{
          R"({"smer":"dolu","jmeno":"zasek.bin","velikost":33554432,"vysledek":"hotovo"})",
          R"({"smer":"dolu","jmeno":"zrusit.bin","velikost":33554432,"vysledek":"zruseno","hlaska":"zrušeno — rozepsaná data smazána"})",
          R"({"smer":"nahoru","jmeno":"zahodit.bin","velikost":33554432,"vysledek":"zruseno","hlaska":"rozepsaná data smazána"})"}));
  prikazy::NastavFirmuRelace("");
}

// Pause and cancel pressed before the transfer runs (a download asked for, a resume being
// verified) are not lost: the bar says so, and they take effect as soon as it starts.
TEST_F(Panel, PauzaAZruseniPredZacatkem) {
  prikazy::NastavFirmuRelace("Firma");
  constexpr std::size_t Velikost = 32u << 20;
  const struct {
    std::string jmeno;
    bool dolu, navazani, zrusit;
    std::string cekam;  // the bar's last word of it
  } pripady[] = {
      {"pauza.bin", true, false, false, "pozastaveno — dá se pokračovat"},
      {"zrusit.bin", true, false, true, "zrušeno — rozepsaný soubor smazán"},
      {"overeni-zrusit.bin", true, true, true, "zrušeno — rozepsaný soubor smazán"},
      {"overeni-pauza.bin", true, true, false, "pozastaveno — dá se pokračovat"},
      {"nahoru-zrusit.bin", false, true, true, "zrušeno"},
  };
  for (const auto& p : pripady) zapis((p.dolu ? tam : tady) + "/" + p.jmeno, std::string(Velikost, 'p'));
  otevriVeSlozkach();
  // The button is pressed as the bar shows the transfer asked for, or being verified.
  std::atomic<const std::remove_extent_t<decltype(pripady)>*> stisknout{nullptr};
  poHlaseni([&](const std::string& j, const std::string& t, std::uint8_t, double) {
    const auto* p = stisknout.load();
    if (!p || j != p->jmeno || t != (p->navazani ? "ověřuji, co už došlo" : "žádám o soubor")) return;
    stisknout = nullptr;
    ridPrenos(a, p->zrusit);
  });
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jmeno);
    if (p.navazani) {
      zahajPrenos(a, p.dolu, p.jmeno, "");
      ASSERT_NO_FATAL_FAILURE(pozastav(p.jmeno));
      stisknout = &p;
      pokracujVPrenosu(a);
    } else {
      stisknout = &p;
      zahajPrenos(a, p.dolu, p.jmeno, "");
    }
    EXPECT_TRUE(pockejNaPruh(p.cekam, p.jmeno));
    EXPECT_TRUE(pruhUkazal(p.zrusit ? "zruší se, jakmile se rozběhne" : "pozastaví se, jakmile se rozběhne", p.jmeno));
    EXPECT_TRUE(pockej([&] { return !a.technik->prenosSouboruBezi(); }));
    EXPECT_FALSE(pruhHotovo(p.jmeno));
    if (!p.dolu) continue;  // the machine's part of an upload ages out there
    if (p.zrusit) {
      EXPECT_TRUE(pockej([&] { return cozbylo().empty(); })) << testing::PrintToString(cozbylo());
    } else {
      EXPECT_EQ(prikazy::NactiZapisyPrenosu(false).size(), 1u);
      pokracujVPrenosu(a);
      EXPECT_TRUE(pockej([&] { return pruhHotovo(p.jmeno) && !a.technik->prenosSouboruBezi(); }, 60s));
      EXPECT_TRUE(zkousky::precti(tady + "/" + p.jmeno) == std::string(Velikost, 'p'));
    }
  }
  EXPECT_TRUE(prikazy::NactiZapisyPrenosu(false).empty());
  prikazy::NastavFirmuRelace("");
}

// A start the technician did not ask for, pushed by the machine's end while a download or an
// upload runs with the machine: it is dropped here and nothing goes back, so the machine stops
// nothing and the running transfer ends whole.
TEST_F(Panel, NevyzadanyZacatekNezastaviBeziciPrenos) {
  constexpr std::size_t Velikost = 32u << 20;
  const std::string dolu = nahodny(Velikost, 9), nahoru = nahodny(Velikost, 10);
  zapis(tam + "/dolu.bin", dolu);
  zapis(tady + "/nahoru.bin", nahoru);
  otevriVeSlozkach();
  for (const bool zeStroje : {false, true}) {
    const std::string jmeno = zeStroje ? "dolu.bin" : "nahoru.bin";
    SCOPED_TRACE(jmeno);
    zahajPrenos(a, zeStroje, jmeno, "");
    // As soon as its bytes flow.
    ASSERT_TRUE(pockej(
        [&] {
          for (const auto& p : okno.okno->jen<zp::Prenos>()) {
            int procent = 0;
            if (p.soubor == jmeno && std::sscanf(p.detail.c_str(), "%d %%", &procent) == 1) return true;
          }
          return false;
        },
        30s));
    prenos::Manifest m;
    m.Id = *prikazy::NoveIdPrenosu();
    m.Velikost = 10;
    m.Jmeno = "vnuceny.bin";
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalZahajeni(m)));
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalKusV2(m.Id, 0, zaklad::Bajty(10, 'v'))));
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalZacatek(10, "vnuceny1.bin")));
    ASSERT_TRUE(pockej([&] { return pruhHotovo(jmeno) && !a.technik->prenosSouboruBezi(); }, 60s));
  }
  EXPECT_TRUE(zkousky::precti(tady + "/dolu.bin") == dolu);
  EXPECT_TRUE(zkousky::precti(tam + "/nahoru.bin") == nahoru);
  EXPECT_FALSE(pruhUkazalSelhani());
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(tady)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  EXPECT_EQ(v, (std::vector<std::string>{"dolu.bin", "nahoru.bin"}));
}

// A machine end that never answers: only the newest request's silence shows.
class TichyPanel : public Panel {
 protected:
  TichyPanel() : Panel(false) {}
};

TEST_F(TichyPanel, MlciciStrojAJenPosledniZadost) {
  ASSERT_TRUE(pripravSouboryRelace(a));
  zadejCestu(a, true, "/a");
  zadejCestu(a, true, "/b");
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 2));
  hodiny.posun(TichoVypisu);
  const auto p = pockejNaPanel(true, [](const Pane& x) { return !x.oznameni.empty(); });
  EXPECT_EQ(p.cesta, "/b");
  EXPECT_EQ(p.oznameni, "Vzdálený stroj na soubory neodpovídá.\nPřenos souborů umí až novější verze, než jakou má.");
  ASSERT_TRUE(pockej([&] { return zaklad::spicich(hodiny) == 0; }));
  EXPECT_EQ(panely(true).size(), 1u);
}

TEST_F(Panel, MazaniAPrejmenovaniNaObouStranach) {
  zapis(tady + "/x.txt", "x");
  zapis(tady + "/y.txt", "y");
  zapis(tady + "/z.txt", "z");
  zapis(tam + "/m.txt", "m");
  zapis(tam + "/n.txt", "n");
  otevriVeSlozkach();

  smazSoubory(a, false, {"x.txt", "neni.txt"});
  EXPECT_FALSE(fs::exists(tady + "/x.txt"));
  EXPECT_TRUE(pruhUkazal("nejde smazat: " + soubory::Smaz(tady, "neni.txt").error().text(), "neni.txt"));
  EXPECT_EQ(panely(false).back().jmena, (std::vector<std::string>{"../", "y.txt", "z.txt"}));

  const auto pred = panely(false).size();
  prejmenujSoubor(a, false, "y.txt", "   ");
  prejmenujSoubor(a, false, "y.txt", " y.txt ");
  EXPECT_EQ(panely(false).size(), pred);  // nothing to do, nothing re-listed
  prejmenujSoubor(a, false, "y.txt", " w.txt ");
  EXPECT_EQ(panely(false).back().jmena, (std::vector<std::string>{"../", "w.txt", "z.txt"}));
  prejmenujSoubor(a, false, "w.txt", "z.txt");  // taken: refused, listed again all the same
  EXPECT_TRUE(pruhUkazal("nejde přejmenovat: " + soubory::Prejmenuj(tady, "w.txt", "z.txt").error().text(), "w.txt"));
  EXPECT_EQ(panely(false).size(), pred + 2);
  EXPECT_EQ(zkousky::precti(tady + "/z.txt"), "z");

  // The machine's pane is listed again when its answer comes.
  smazSoubory(a, true, {"m.txt"});
  EXPECT_EQ(pockejNaPanel(true, [](const Pane& x) { return x.jmena.size() == 2; }).jmena,
            (std::vector<std::string>{"../", "n.txt"}));
  EXPECT_FALSE(fs::exists(tam + "/m.txt"));
  prejmenujSoubor(a, true, "n.txt", "o.txt");
  pockejNaPanel(true, [](const Pane& x) { return x.jmena == std::vector<std::string>{"../", "o.txt"}; });
  EXPECT_TRUE(fs::exists(tam + "/o.txt"));
  smazSoubory(a, true, {"neni"});
  ASSERT_TRUE(pockej([&] {
    for (const auto& p : okno.okno->jen<zp::Prenos>()) {
      if (p.soubor == "Vzdálený stroj odmítl" && !p.detail.empty()) return true;
    }
    return false;
  }));
  EXPECT_EQ(stavyPruhu().back(), 4);
}

TEST_F(Panel, StazeniANahraniCelouCestou) {
  const std::string dolu = nahodny(700'000, 1), nahoru = nahodny(500'000, 2);
  zapis(tam + "/dolu.bin", dolu);
  zapis(tady + "/nahoru.bin", nahoru);
  fs::create_directories(tam + "/pod");
  otevriVeSlozkach();

  zahajPrenos(a, true, "dolu.bin", "");
  EXPECT_TRUE(pruhUkazal("ve frontě", "dolu.bin"));
  ASSERT_TRUE(pockejNaPruh("100 %", "dolu.bin"));
  ASSERT_TRUE(pockej([&] { return !a.technik->prenosSouboruBezi(); }, 30s));
  EXPECT_EQ(::zkousky::sha256sum(tady + "/dolu.bin"), ::zkousky::sha256sum(tam + "/dolu.bin"));

  zahajPrenos(a, false, "nahoru.bin", "");
  zahajPrenos(a, false, "nahoru.bin", "pod");  // into the folder row it was dropped on: no question
  ASSERT_TRUE(pockej([&] { return fs::exists(tam + "/pod/nahoru.bin") && !a.technik->prenosSouboruBezi(); }, 30s));
  EXPECT_EQ(::zkousky::sha256sum(tam + "/nahoru.bin"), ::zkousky::sha256sum(tady + "/nahoru.bin"));
  EXPECT_EQ(::zkousky::sha256sum(tam + "/pod/nahoru.bin"), ::zkousky::sha256sum(tady + "/nahoru.bin"));
  EXPECT_TRUE(okno.okno->jen<zp::OtazkaPanelu>().empty());
  EXPECT_EQ(stavyPruhu().back(), 5);
  // Both panes were listed again after a finished file.
  pockejNaPanel(true, [](const Pane& x) { return x.jmena.size() == 4; });

  // The summary once the worker stayed idle (the clock moves until each file's summary ran).
  EXPECT_TRUE(pockej([&] {
    hodiny.posun(4s);
    return pruhUkazal("✓ 3 přeneseno", "");
  }));
}

// A finished download lists both panes again off the file channel's delivery: while this
// computer's listing is held, the machine's answers still arrive (a slow folder never holds the
// channel, and with it the session's connection).
TEST_F(Panel, ObnovaPoPrenosuNezdrziKanal) {
  zapis(tam + "/a.bin", "a");
  fs::create_directories(tam + "/pod");
  otevriVeSlozkach();
  testy::Zadrzeni zadrzeni;
  okno.okno->predZaznamem([drz = zadrzeni.drz()](const okno::Zprava& z) {
    if (const auto* p = std::get_if<zp::PanelSouboru>(&z); p && !p->vzdaleny) drz();
  });
  zahajPrenos(a, true, "a.bin", "");
  ASSERT_TRUE(pockej([&] { return zadrzeni.drzi(); }));  // this computer's listing after the file
  prohledejSlozku(a, true, "pod");
  EXPECT_EQ(pockejNaCestu(true, tam + "/pod").jmena, (std::vector<std::string>{"../"}));
  zadrzeni.pust();
  pockejNaPanel(false, [](const Pane& x) { return x.jmena == std::vector<std::string>{"../", "a.bin"}; });
  okno.okno->predZaznamem({});
}

TEST_F(Panel, PlnaFrontaANepreprasni) {
  zapis(tam + "/stejny.bin", "ze stroje");
  zapis(tady + "/stejny.bin", "zdejsi");
  otevriVeSlozkach();

  // The worker waits in the overwrite question of the first file, 200 wait behind it.
  zahajPrenos(a, true, "stejny.bin", "");
  ASSERT_TRUE(okno.okno->pockejNa<zp::OtazkaPanelu>());
  for (int i = 0; i < 200; ++i) zahajPrenos(a, false, fmt::format("neni{}", i), "");
  EXPECT_FALSE(pruhUkazal("ve frontě", "neni0"));  // queueing behind a running task leaves the bar alone
  zahajPrenos(a, false, "navic", "");
  EXPECT_TRUE(pruhUkazal("ve frontě je moc souborů", "navic"));
  EXPECT_TRUE(a.technik->prenosSouboruBezi());

  const auto o = odpovez(1, 2);  // "Nepřepisovat"
  EXPECT_EQ(o.nadpis, "Přepsat soubor?");
  EXPECT_TRUE(o.nabidnoutNeptat);
  ASSERT_TRUE(pockejNaPruh("nepřepsáno", "stejny.bin"));
  EXPECT_EQ(zkousky::precti(tady + "/stejny.bin"), "zdejsi");
  EXPECT_FALSE(nastaveni::Ted().PtatPredPrepsanim.has_value());
  // The rest cannot start (no such files) and the queue drains.
  ASSERT_TRUE(pockej([&] { return !a.technik->prenosSouboruBezi(); }, 60s));
  EXPECT_TRUE(pruhUkazal(soubory::chybaSystemu(tady + "/neni199", ENOENT).text(), "neni199"));
}

// The ticked "ask no more" that the settings file cannot keep is said on the status line, as the
// settings page says it; the overwrite itself goes on.
TEST_F(Panel, NeulozenePtaniPredPrepsanimOknoRekne) {
  zapis(tam + "/stejny.bin", "ze stroje");
  zapis(tady + "/stejny.bin", "starý");
  fs::create_directories(slozka_ / "nastaveni.json" / "obsah");  // no write can replace a folder
  otevriVeSlozkach();
  zahajPrenos(a, true, "stejny.bin", "");
  odpovez(1, 0, true);
  ASSERT_TRUE(pockej(
      [&] { return !a.technik->prenosSouboruBezi() && zkousky::precti(tady + "/stejny.bin") == "ze stroje"; }, 30s));
  bool receno = false;
  for (const auto& z : okno.okno->jen<zp::Stav>())
    receno = receno || z.text.starts_with("Nastavení se nepodařilo uložit: ");
  EXPECT_TRUE(receno);
}

// "Přepsat" replaces the existing file in one rename once the download is whole; with the box
// ticked later clashes are overwritten without a question.
TEST_F(Panel, PrepsaniNahradiSouborAVypneOtazku) {
  const std::string novy = nahodny(300'000, 3);
  zapis(tam + "/stejny.bin", novy);
  zapis(tam + "/druhy.bin", "druhý ze stroje");
  zapis(tady + "/stejny.bin", "starý");
  zapis(tady + "/druhy.bin", "starý druhý");
  otevriVeSlozkach();

  zahajPrenos(a, true, "stejny.bin", "");
  const auto o = odpovez(1, 0, true);
  EXPECT_NE(o.text.find("stejny.bin"), std::string::npos);
  ASSERT_TRUE(
      pockej([&] { return !a.technik->prenosSouboruBezi() && zkousky::precti(tady + "/stejny.bin") == novy; }, 30s));
  EXPECT_EQ(nastaveni::Ted().PtatPredPrepsanim, std::optional<bool>(false));
  EXPECT_FALSE(okno.okno->jen<zp::Predvolby>().empty());  // the settings went to the window

  zahajPrenos(a, true, "druhy.bin", "");
  ASSERT_TRUE(pockej(
      [&] { return !a.technik->prenosSouboruBezi() && zkousky::precti(tady + "/druhy.bin") == "druhý ze stroje"; },
      30s));
  EXPECT_EQ(okno.okno->jen<zp::OtazkaPanelu>().size(), 1u);
  // Nothing but the two files: no part file, no copy under another name.
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(tady)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  EXPECT_EQ(v, (std::vector<std::string>{"druhy.bin", "stejny.bin"}));
}

// A folder of the downloaded file's name is no clash, with or without the question: nothing asks,
// the file takes a free name beside the folder, and the folder keeps what it holds.
TEST_F(Panel, SlozkaStejnehoJmenaSeNeprepise) {
  const std::string obsah = nahodny(200'000, 4);
  for (const bool ptat : {true, false}) {
    const std::string jmeno = ptat ? "s-otazkou.bin" : "bez-otazky.bin";
    SCOPED_TRACE(jmeno);
    ASSERT_TRUE(nastaveni::Zmen([ptat](nastaveni::Nastaveni& n) {
      n.PtatPredPrepsanim = ptat ? std::nullopt : std::optional<bool>(false);
      return true;
    }));
    zapis(tam + "/" + jmeno, obsah);
    fs::create_directories(tady + "/" + jmeno);
    zapis(tady + "/" + jmeno + "/uvnitr.txt", "u");
    otevriVeSlozkach();
    const std::string volne = soubory::kandidat(jmeno, 2);
    zahajPrenos(a, true, jmeno, "");
    ASSERT_TRUE(pockej(
        [&] {
          return !okno.okno->jen<zp::OtazkaPanelu>().empty() ||
                 (!a.technik->prenosSouboruBezi() && (fs::exists(tady + "/" + volne) || pruhUkazalSelhani()));
        },
        30s));
    if (!okno.okno->jen<zp::OtazkaPanelu>().empty()) {
      ADD_FAILURE() << "otázka na přepsání složky";
      odpovez(1, 0);  // "Přepsat"
      ASSERT_TRUE(pockej([&] { return !a.technik->prenosSouboruBezi(); }, 30s));
    }
    EXPECT_TRUE(zkousky::precti(tady + "/" + volne) == obsah) << volne;
    EXPECT_EQ(zkousky::precti(tady + "/" + jmeno + "/uvnitr.txt"), "u");
    okno.okno->vymaz();
  }
}

// The machine's end is the test's own: it starts a version-1 download when asked and then stays
// quiet, so the transfer runs as long as the test wants.
class StrojTestu : public Panel {
 protected:
  StrojTestu() : Panel(false) { hodinyPrubehu_ = &hodiny; }
  void SetUp() override {
    Panel::SetUp();
    ASSERT_TRUE(pripravSouboryRelace(a));
    zadejCestu(a, false, tady);
  }
  // What the machine got: "FG name" and "FY code", in order.
  std::vector<std::string> strojDostal() {
    std::vector<std::string> v;
    for (const auto& z : k->zpravyStroji()) {
      if (auto s = prenos::RozbalStahni(z)) v.push_back("FG " + s->Jmeno);
      if (auto c = prenos::RozbalRizeni(z)) v.push_back(fmt::format("FY {}", *c));
    }
    return v;
  }
  bool strojDostal(const std::string& co) {
    return pockej(
        [&] {
          const auto v = strojDostal();
          return std::find(v.begin(), v.end(), co) != v.end();
        },
        20s);
  }
  // Once the file is asked for: its start and, a second later, the first `kolik` of its 1000 bytes.
  void zacniPosilat(const std::string& jmeno, std::size_t kolik) {
    ASSERT_TRUE(strojDostal("FG " + jmeno));
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalZacatek(1000, jmeno)));
    // A second later, so the report throttle lets the chunk's report through.
    ASSERT_TRUE(pockej([&] {
      for (const auto& p : okno.okno->jen<zp::Prenos>()) {
        if (p.soubor == jmeno && p.detail.starts_with("0 %")) return true;
      }
      return false;
    }));
    hodiny.posun(1s);
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalKus(zaklad::Bajty(kolik, 'x'))));
    ASSERT_TRUE(pockej([&] { return prikazy::PrenosBezi(strana()); }));
  }
};

// A transfer without a report for 60 s is stopped before the queue moves on, so two never run at
// once; the next one's wait is not ended by the stalled one's end. This machine never said it can
// continue a transfer, so the stop is a cancel ("FY" 1): its part is kept on neither end.
TEST_F(StrojTestu, ZaseknutyPrenosSeZastaviDrivNezZacneDalsi) {
  zahajPrenos(a, true, "a.bin", "");
  zahajPrenos(a, true, "b.bin", "");
  zacniPosilat("a.bin", 400);
  ASSERT_TRUE(pockej([&] {
    hodiny.posun(1s);  // small steps: b.bin must not stall too before the check
    return pruhUkazal("přenos se zastavil", "a.bin");
  }));
  ASSERT_TRUE(strojDostal("FG b.bin"));
  EXPECT_EQ(strojDostal(), (std::vector<std::string>{"FG a.bin", "FY 1", "FG b.bin"}));
  EXPECT_FALSE(prikazy::PrenosBezi(strana()));
  for (const auto& e : fs::directory_iterator(tady)) ADD_FAILURE() << e.path();
  EXPECT_TRUE(a.technik->prenosSouboruBezi());  // still waiting for b.bin
}

// The machine's refusal of a request the queue already gave up on (it stalled unanswered) ends that
// request alone: the next download, asked for meanwhile, still comes and ends as the panel's own,
// whether the refusal comes before its start or while it runs.
TEST_F(StrojTestu, PozdniOdmitnutiNeukonciDalsiStazeni) {
  std::vector<std::string> pozadano;
  for (const bool bezi : {false, true}) {
    const std::string a1 = bezi ? "c.bin" : "a.bin", b1 = bezi ? "d.bin" : "b.bin";
    SCOPED_TRACE(b1);
    const std::string odmitnuti = a1 + " tu není";
    zahajPrenos(a, true, a1, "");
    zahajPrenos(a, true, b1, "");
    ASSERT_TRUE(strojDostal("FG " + a1));
    ASSERT_TRUE(pockej([&] {
      hodiny.posun(1s);
      return pruhUkazal("přenos se zastavil", a1);
    }));
    ASSERT_TRUE(strojDostal("FG " + b1));
    if (bezi) { ASSERT_NO_FATAL_FAILURE(zacniPosilat(b1, 400)); }
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalSelhani(odmitnuti)));
    if (!bezi) { ASSERT_TRUE(k->uStroje->send(prenos::ZabalZacatek(1000, b1))); }
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalKus(zaklad::Bajty(bezi ? 600 : 1000, 'x'))));
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalKonec()));
    ASSERT_TRUE(pockej([&] { return pruhHotovo(b1) || pruhUkazal(odmitnuti, b1); }));
    EXPECT_TRUE(pruhHotovo(b1));
    EXPECT_EQ(zkousky::precti(tady + "/" + b1), std::string(1000, 'x'));
    EXPECT_TRUE(pruhUkazal(odmitnuti, a1));
    EXPECT_FALSE(pruhUkazal(odmitnuti, b1));
    pozadano.insert(pozadano.end(), {"FG " + a1, "FG " + b1});
    EXPECT_EQ(strojDostal(), pozadano);
  }
}

// Starts the machine pushes while a download runs and another waits: each is refused for itself
// alone, with nothing sent back (a stop or a complaint names no transfer, so it would end the
// running one at the machine); the bar, the queue and the portal's record of the running download
// never hear of them.
TEST_F(StrojTestu, NevyzadanyZacatekNechaFronteAZaznamu) {
  zahajPrenos(a, true, "a.bin", "");
  zahajPrenos(a, true, "b.bin", "");
  zacniPosilat("a.bin", 400);
  for (std::uint8_t i = 1; i <= 3; ++i) {
    prenos::Manifest m;
    m.Id = {i, 0x5A};
    m.Velikost = 10;
    m.Jmeno = "vnuceny.bin";
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalZahajeni(m)));
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalKusV2(m.Id, 0, zaklad::Bajty(10, 'v'))));
  }
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalZacatek(10, "vnuceny1.bin")));
  // A listing behind them: once it shows, the technician handled everything before it.
  const std::vector<prenos::Polozka> znacka = {{"znacka", false, 1, 0}};
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalVypisOdpoved("/znacka", znacka, false)));
  pockejNaCestu(true, "/znacka");
  EXPECT_EQ(strojDostal(), (std::vector<std::string>{"FG a.bin"}));
  for (const auto& z : k->zpravyStroji()) EXPECT_FALSE(prenos::RozbalSelhani(z)) << *prenos::RozbalSelhani(z);
  for (const auto& p : okno.okno->jen<zp::Prenos>()) EXPECT_FALSE(p.soubor.starts_with("vnuceny")) << p.detail;
  EXPECT_TRUE(prikazy::PrenosBezi(strana()));
  {
    std::lock_guard z(a.soubory->evidence.zamek);
    EXPECT_EQ(a.soubory->evidence.otevrene.size(), 1u);
    EXPECT_TRUE(a.soubory->evidence.odeslane.empty());
  }
  // a.bin goes on to its end, only then b.bin is asked for.
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalKus(zaklad::Bajty(600, 'x'))));
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalKonec()));
  ASSERT_TRUE(strojDostal("FG b.bin"));
  EXPECT_EQ(zkousky::precti(tady + "/a.bin"), std::string(1000, 'x'));
}

// Messages of no transfer the technician asked for, each while a version-2 download runs and the
// next waits: a chunk of another id, a version-1 chunk, a "cannot resume" of a handshake nobody
// started, a transfer message nobody can read. Each is only logged: the download is not stopped
// at the machine ("FY" carries no id), the bar, the queue and the portal's record never hear of
// it, and the download ends whole.
TEST_F(StrojTestu, CiziZpravaPrenosuBeziciStahovaniNeukonci) {
  const std::string obsah = nahodny(3000, 7);
  soubory::StavOtisku otisk;
  otisk.pridej({reinterpret_cast<const std::uint8_t*>(obsah.data()), obsah.size()});
  const auto bajty = [&](std::size_t od, std::size_t n) {
    return zaklad::Bajty(obsah.begin() + static_cast<std::ptrdiff_t>(od),
                         obsah.begin() + static_cast<std::ptrdiff_t>(od + n));
  };
  const zaklad::Bajty poskozena = {'F', 'C', 1, 2, 3};
  const struct {
    std::string jmeno;
    zaklad::Bajty zprava;
    std::string radek;
    bool vzdy = true;  // logged whatever ran before
  } pripady[] = {
      {"fc.bin", prenos::ZabalKusV2({0xC1}, 0, zaklad::Bajty(10, 'c')),
       "soubory: příjem selhal: kus patří jinému přenosu\n"},
      // Silent when a version-1 reception was abandoned before (a late chunk of it).
      {"fd.bin", prenos::ZabalKus(zaklad::Bajty(10, 'd')), "soubory: příjem selhal: kus patří jinému přenosu\n", false},
      {"fj.bin", prenos::ZabalOdpovedPredpony({{0xF1}, prenos::PredponaNelze, 0}),
       "soubory: stroj odpověděl na navázání, o které nikdo nežádal, zahazuji\n"},
      {"vadna.bin", poskozena, "soubory: poškozená odpověď, zahazuji\n"},
  };
  for (const auto& p : pripady) zahajPrenos(a, true, p.jmeno, "");
  for (std::size_t i = 0; i < std::size(pripady); ++i) {
    const auto& p = pripady[i];
    SCOPED_TRACE(p.jmeno);
    testy::ZachytLogu log;
    ASSERT_TRUE(strojDostal("FG " + p.jmeno));
    prenos::Manifest m;
    m.Id = {static_cast<std::uint8_t>(i + 1), 0x77};
    m.Velikost = obsah.size();
    m.Jmeno = p.jmeno;
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalZahajeni(m)));
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalKusV2(m.Id, 0, bajty(0, 1000))));
    ASSERT_TRUE(k->uStroje->send(p.zprava));
    const std::string znacka = fmt::format("/znacka{}", i);
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalVypisOdpoved(znacka, {}, false)));
    pockejNaCestu(true, znacka);
    const auto radky = log.radky();
    const auto zalogovano = std::count(radky.begin(), radky.end(), p.radek);
    if (p.vzdy) EXPECT_EQ(zalogovano, 1) << p.radek;
    else EXPECT_LE(zalogovano, 1) << p.radek;
    EXPECT_EQ(strojDostal().size(), i + 1);  // only the requests: no "FY", the next one not yet asked for
    EXPECT_TRUE(prikazy::PrenosBezi(strana()));
    {
      std::lock_guard z(a.soubory->evidence.zamek);
      EXPECT_EQ(a.soubory->evidence.otevrene.size(), 1u);
      EXPECT_EQ(a.soubory->evidence.odeslane.size(), i);
    }
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalKusV2(m.Id, 1000, bajty(1000, obsah.size() - 1000))));
    ASSERT_TRUE(
        k->uStroje->send(prenos::ZabalDokonceni({.Id = m.Id, .Odeslano = obsah.size(), .Otisk = otisk.hodnota()})));
    ASSERT_TRUE(pockej([&] { return zkousky::precti(tady + "/" + p.jmeno) == obsah; }));
  }
  ASSERT_TRUE(pockej([&] { return !a.technik->prenosSouboruBezi(); }));
  const auto stavy = stavyPruhu();
  EXPECT_EQ(std::count(stavy.begin(), stavy.end(), 4), 0);  // nothing failed
}

// A start the machine sends again for a download the technician cancelled is only logged: nothing
// goes back, neither a stop ("FY" names no transfer: it would stop whatever the machine sends now)
// nor an explanation ("FX").
TEST_F(StrojTestu, ZacatekZrusenehoPrenosuSeJenZaloguje) {
  testy::ZachytLogu log;
  zahajPrenos(a, true, "a.bin", "");
  ASSERT_TRUE(strojDostal("FG a.bin"));
  prenos::Manifest m;
  m.Id = {0x2A};
  m.Velikost = 1000;
  m.Jmeno = "a.bin";
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalZahajeni(m)));
  ASSERT_TRUE(pockej([&] { return prikazy::PrenosBezi(strana()); }));
  ridPrenos(a, true);
  ASSERT_TRUE(strojDostal("FY 1"));
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalZahajeni(m)));
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalVypisOdpoved("/znacka", {}, false)));
  pockejNaCestu(true, "/znacka");
  const auto radky = log.radky();
  EXPECT_EQ(std::count(radky.begin(), radky.end(), "soubory: \"a.bin\" — zahájení zrušeného přenosu, zahazuji\n"), 1);
  // A request sent after that start was handled: whatever went back before it is here too.
  zadejCestu(a, true, "/konec");
  ASSERT_TRUE(pockej([&] {
    const auto v = k->zpravyStroji();
    return std::any_of(v.begin(), v.end(), [](const zaklad::Bajty& z) {
      const auto l = prenos::RozbalVypisZadost(z);
      return l && (l->Zaklad == "/konec" || l->Krok == "/konec");
    });
  }));
  EXPECT_EQ(strojDostal(), (std::vector<std::string>{"FG a.bin", "FY 1"}));
  for (const auto& z : k->zpravyStroji()) EXPECT_FALSE(prenos::RozbalSelhani(z)) << *prenos::RozbalSelhani(z);
  EXPECT_FALSE(prikazy::PrenosBezi(strana()));
}

// A list of interrupted transfers the panel did not ask for ("F2" without "F1") offers nothing, and
// the download that runs meanwhile goes on to its end.
TEST_F(StrojTestu, NevyzadanySeznamNedokoncenychSeNebere) {
  prerusenoStazeni("stary.bin");
  prikazy::NastavStrojRelace(7);  // the panel is the machine's, as its opening leaves it
  testy::ZachytLogu log;
  zahajPrenos(a, true, "a.bin", "");
  zacniPosilat("a.bin", 400);
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalNedokonceneSeznam({})));
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalKus(zaklad::Bajty(600, 'x'))));
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalKonec()));
  EXPECT_TRUE(pockej([&] { return zkousky::precti(tady + "/a.bin") == std::string(1000, 'x'); }, 20s));
  const auto radky = log.radky();
  EXPECT_NE(std::find(radky.begin(), radky.end(),
                      "soubory: stroj poslal seznam nedokončených přenosů, o který nikdo nežádal\n"),
            radky.end());
  EXPECT_TRUE(okno.okno->jen<zp::OtazkaPanelu>().empty());
  if (!okno.okno->jen<zp::OtazkaPanelu>().empty()) odpovez(1, 2);  // a failed run still ends
  prikazy::NastavStrojRelace(0);
}

// A transfer that ended, or never started, is no longer the one in progress: what later comes
// without a number of its own (a resume answer nobody waits for, a complaint of the machine) is not
// reported under its name.
TEST_F(StrojTestu, SkoncenyPrenosNepujciJmeno) {
  int znacek = 0;
  const auto dorazilo = [&](const zaklad::Bajty& zprava) {
    ASSERT_TRUE(k->uStroje->send(zprava));
    // A listing behind it: once it shows, the technician handled what came before.
    const std::string znacka = fmt::format("/znacka{}", ++znacek);
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalVypisOdpoved(znacka, {}, false)));
    pockejNaCestu(true, znacka);
  };
  const std::string nelze = "na tenhle přenos se navázat nedá";
  const auto cizi = prenos::ZabalOdpovedPredpony({prenos::IdPrenosu{9}, prenos::PredponaNelze, 0});

  // A download to its end.
  zahajPrenos(a, true, "d.bin", "");
  zacniPosilat("d.bin", 400);
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalKus(zaklad::Bajty(600, 'x'))));
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalKonec()));
  ASSERT_TRUE(pockej([&] { return pruhHotovo("d.bin") && !a.technik->prenosSouboruBezi(); }));
  dorazilo(cizi);
  EXPECT_FALSE(pruhUkazal(nelze, "d.bin"));

  // A download that could not be asked for: the panel had no channel then.
  prikazy::AktivujKanalSouboru(strana(), nullptr);
  zahajPrenos(a, true, "c.bin", "");
  ASSERT_TRUE(pockejNaPruh("kanál souborů není otevřený", "c.bin"));
  ASSERT_TRUE(pripravSouboryRelace(a));
  dorazilo(cizi);
  EXPECT_FALSE(pruhUkazal(nelze, "c.bin"));

  // An upload the machine refuses to continue.
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalSchopnostiOdpoved({prenos::VerzeSouboru, prenos::MaskaSchopnosti})));
  ASSERT_TRUE(pockej([&] { return prikazy::UmiProtistranaObnovu(strana()); }));
  ASSERT_NO_FATAL_FAILURE(prerusenoNahravani("u.bin", "obsah", ""));
  prikazy::NastavStrojRelace(7);
  pokracujVPrenosu(a);
  std::optional<prenos::IdPrenosu> id;
  ASSERT_TRUE(pockej([&] {
    for (const auto& z : k->zpravyStroji()) {
      if (auto m = prenos::RozbalZahajeni(z); m && m->Obnova) id = m->Id;
    }
    return id.has_value();
  }));
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalOdpovedPredpony({*id, prenos::PredponaNelze, 0})));
  ASSERT_TRUE(pockejNaPruh(nelze, "u.bin"));
  dorazilo(prenos::ZabalSelhani("stroj má potíž"));
  EXPECT_FALSE(pruhUkazal("stroj má potíž", "u.bin"));
  prikazy::NastavStrojRelace(0);
}

// The end question says why a running transfer is lost: this machine never said it can continue
// one; a session by a support number keeps nothing for later whatever the machine can.
TEST_F(StrojTestu, OtazkaNaKonecRikaProcSePrenosNedokonci) {
  const std::pair<bool, const char*> pripady[] = {
      {false, "Tenhle stroj navazování neumí, takže ukončením přijdete o to, co už prošlo."},
      {true,
       "V relaci přes číslo podpory se přenos nedá dokončit později, takže ukončením přijdete o to, co už prošlo."},
  };
  std::size_t otazek = 0;
  for (const auto& [bezCisla, veta] : pripady) {
    SCOPED_TRACE(veta);
    if (bezCisla) {
      r->stroj = 0;
      ASSERT_TRUE(pripravSouboryRelace(a));
    }
    const std::string jmeno = bezCisla ? "b.bin" : "a.bin";
    zahajPrenos(a, true, jmeno, "");
    ASSERT_NO_FATAL_FAILURE(zacniPosilat(jmeno, 400));
    bool konec = false;
    {
      std::jthread t([&] { konec = potvrdKdyzPrenasi(a, r); });
      const auto o = odpovez(++otazek, 1);  // "Zrušit přenos a ukončit"
      EXPECT_EQ(o.text, "Běží přenos souboru „" + jmeno + "“. " + veta);
    }
    EXPECT_TRUE(konec);
    ASSERT_TRUE(strojDostal("FY 1"));
    ASSERT_TRUE(pockej([&] { return !a.technik->prenosSouboruBezi(); }));
  }
}

TEST_F(StrojTestu, KonecRelaceAOvladaniBehemPrenosu) {
  zahajPrenos(a, true, "a.bin", "");
  zacniPosilat("a.bin", 400);
  ASSERT_TRUE(pockejNaPruh("40 % · 400 B/s", "a.bin"));  // 400 B in the second since the start

  // Ending another session asks nothing; ending the panel's asks, and "Zpět" keeps it.
  EXPECT_TRUE(potvrdKdyzPrenasi(a, std::make_shared<RelaceTechnika>()));
  bool konec = true;
  {
    std::jthread t([&] { konec = potvrdKdyzPrenasi(a, r); });
    const auto o = odpovez(1, 2);
    EXPECT_EQ(o.nadpis, "Ukončit relaci?");
  }
  EXPECT_FALSE(konec);
  EXPECT_EQ(okno.okno->jen<zp::OtevriSoubory>().back().stroj, "Stroj Evy");
  EXPECT_TRUE(prikazy::PrenosBezi(strana()));

  // A pause keeps the bar's fraction after its status, and ends the worker's wait. The bar first
  // moves towards the 40 % (the animation runs on the clock).
  hodiny.posun(30ms);
  ASSERT_TRUE(pockej([&] {
    const auto v = okno.okno->jen<zp::Prenos>();
    return !v.empty() && v.back().promile > 0;
  }));
  ridPrenos(a, false);
  ASSERT_TRUE(strojDostal("FY 2"));
  EXPECT_TRUE(pockej([&] {
    for (const auto& p : okno.okno->jen<zp::Prenos>()) {
      if (p.soubor == "a.bin" && p.detail.starts_with("zastaveno") && p.detail.ends_with(" · 40 %")) return true;
    }
    return false;
  }));
  ASSERT_TRUE(pockej([&] { return !a.technik->prenosSouboruBezi(); }));
  // "Zrušit" on the paused bar with nothing running discards without a question.
  ridPrenos(a, true);
  EXPECT_TRUE(pruhUkazal("není co zrušit"));
  EXPECT_EQ(okno.okno->jen<zp::OtazkaPanelu>().size(), 1u);

  // Cancelling under 100 MiB and 60 s asks nothing.
  zahajPrenos(a, true, "b.bin", "");
  zacniPosilat("b.bin", 100);
  hodiny.posun(58s);  // 59 s since its first report
  ridPrenos(a, true);
  ASSERT_TRUE(strojDostal("FY 1"));
  EXPECT_EQ(okno.okno->jen<zp::OtazkaPanelu>().size(), 1u);

  // After 60 s of the same file it asks. This one did not come through the queue (as a resumed
  // transfer does not), so no stall rule runs beside it.
  ASSERT_TRUE(prikazy::StahniSoubor(strana(), "", "c.bin", tady));
  zacniPosilat("c.bin", 100);
  hodiny.posun(59s);
  {
    std::jthread t([&] { ridPrenos(a, true); });
    const auto o = odpovez(2, 2);  // "Nechat běžet"
    EXPECT_EQ(o.nadpis, "Zrušit přenos?");
  }
  EXPECT_TRUE(prikazy::PrenosBezi(strana()));
  {
    std::jthread t([&] { konec = potvrdKdyzPrenasi(a, r); });
    odpovez(3, 1);  // cancel the transfer and end
  }
  EXPECT_TRUE(konec);
  EXPECT_TRUE(pockej([&] { return strojDostal().size() == 6; }));
  EXPECT_EQ(strojDostal(), (std::vector<std::string>{"FG a.bin", "FY 2", "FG b.bin", "FY 1", "FG c.bin", "FY 1"}));
}

// A success of a change on the machine re-lists its folder only when no listing is on its way; the
// refresh never leaves after a newer request, so the machine's answers (in the order asked) end
// with the folder asked for last.
TEST_F(StrojTestu, ObnovaPoZmeneNepredbehneKrok) {
  // Folder requests the machine got, as "base|step".
  const auto zadosti = [&] {
    std::vector<std::string> v;
    for (const auto& z : k->zpravyStroji()) {
      if (auto r = prenos::RozbalVypisZadost(z)) v.push_back(r->Zaklad + "|" + r->Krok);
    }
    return v;
  };
  // Once the machine has a free-space request of the test's own, it has all sent before it.
  int konce = 0;
  const auto vseDoslo = [&] {
    const std::string konec = fmt::format("/konec/{}", ++konce);
    ASSERT_TRUE(prikazy::ZadejVolno(strana(), konec));
    ASSERT_TRUE(pockej([&] {
      for (const auto& z : k->zpravyStroji()) {
        if (prenos::RozbalVolnoZadost(z) == konec) return true;
      }
      return false;
    }));
  };
  // Once the window shows the machine's free space sent now, the panel has taken all sent before.
  std::uint64_t znacka = 0;
  const auto vseVzato = [&] {
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalVolnoOdpoved(++znacka, "/m")));
    ASSERT_TRUE(pockej([&] { return volno(true) == popisVolna(znacka, true); }));
  };
  // The machine answers the requests from `od` on, all with the same folder.
  const auto odpovez = [&](std::size_t od) {
    for (auto j = od; j < zadosti().size(); ++j)
      ASSERT_TRUE(k->uStroje->send(prenos::ZabalVypisOdpoved("/m", {}, false)));
    vseVzato();
  };

  zadejCestu(a, true, "/m");
  ASSERT_TRUE(pockej([&] { return zadosti().size() == 1; }));
  odpovez(0);
  pockejNaCestu(true, "/m");

  // The answer of an earlier request does not stand for the step still on its way.
  zadejCestu(a, true, "/m");
  prohledejSlozku(a, true, "d");
  vseDoslo();
  ASSERT_EQ(zadosti().size(), 3u);
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalVypisOdpoved("/m", {}, false)));
  ASSERT_TRUE(k->uStroje->send(prenos::ZabalVysledek(true)));
  vseVzato();
  vseDoslo();
  EXPECT_EQ(zadosti(), (std::vector<std::string>{"/m|", "/m|", "/m|d"}));
  odpovez(2);

  // The success and the step at once, many times: the step is always the last request.
  for (int i = 0; i < 30; ++i) {
    const auto pred = zadosti().size();
    ASSERT_TRUE(k->uStroje->send(prenos::ZabalVysledek(true)));
    prohledejSlozku(a, true, "d");
    vseVzato();
    vseDoslo();
    const auto v = zadosti();
    ASSERT_GT(v.size(), pred);
    ASSERT_EQ(v.back(), "/m|d") << i;
    odpovez(pred);
  }
}

// Names on disk that are no UTF-8 and hold a TAB, LF or CR go into the window's rows whole and
// back from its actions to both computers: download, upload into such a folder, step into it,
// rename on the machine, delete here.
TEST_F(Panel, JmenaMimoUtf8SeZnakyRadku) {
  const std::string divne = "\xff\tb\n.txt", slozka = "p\xfe\r";
  zapis(tam + "/" + divne, "d");
  fs::create_directories(tam + "/" + slozka);
  otevriVeSlozkach();
  EXPECT_EQ(panely(true).back().jmena, (std::vector<std::string>{"../", "p\xfe\\r/", "\xff\\tb\\n.txt"}));

  zahajPrenos(a, true, divne, "");
  ASSERT_TRUE(pockej([&] { return fs::exists(tady + "/" + divne) && !a.technik->prenosSouboruBezi(); }, 30s));
  zahajPrenos(a, false, divne, slozka);
  ASSERT_TRUE(
      pockej([&] { return fs::exists(tam + "/" + slozka + "/" + divne) && !a.technik->prenosSouboruBezi(); }, 30s));
  EXPECT_EQ(zkousky::precti(tam + "/" + slozka + "/" + divne), "d");
  prejmenujSoubor(a, true, divne, "r.txt");
  EXPECT_TRUE(pockej([&] { return fs::exists(tam + "/r.txt") && !fs::exists(tam + "/" + divne); }, 30s));
  smazSoubory(a, false, {divne});
  EXPECT_FALSE(fs::exists(tady + "/" + divne));
  prohledejSlozku(a, true, slozka);
  EXPECT_EQ(pockejNaCestu(true, tam + "/" + slozka).jmena, (std::vector<std::string>{"../", "\xff\\tb\\n.txt"}));
}

// A machine's name that is no UTF-8 and too long for the wire whole is listed as one that cannot be
// used: a download or delete of it is refused and never reaches the file whose name is its prefix.
TEST_F(Panel, DlouheJmenoMimoUtf8SeNezamenis) {
  const std::string dlouhe(130, '\xe9'), kratke(85, '\xe9');  // the short one: the long one cut plainly
  zapis(tam + "/" + dlouhe, "dlouhy");
  zapis(tam + "/" + kratke, "kratky");
  otevriVeSlozkach();
  const auto jmena = pockejNaPanel(true, [](const Pane& x) { return x.jmena.size() == 3; }).jmena;
  std::string uvedene = kratke;
  for (const auto& j : jmena) {
    if (j != "../" && j != kratke) uvedene = j;
  }
  EXPECT_EQ(uvedene, std::string(83, '\xe9') + std::string(prenos::NepouzitelneJmeno));

  zahajPrenos(a, true, uvedene, "");
  ASSERT_TRUE(pockej([&] { return pruhUkazalSelhani() && !a.technik->prenosSouboruBezi(); }, 30s));
  EXPECT_TRUE(fs::is_empty(tady));
  smazSoubory(a, true, {uvedene});
  EXPECT_TRUE(pockej([&] {
    for (const auto& p : okno.okno->jen<zp::Prenos>()) {
      if (p.soubor == "Vzdálený stroj odmítl") return true;
    }
    return false;
  }));
  EXPECT_EQ(zkousky::precti(tam + "/" + kratke), "kratky");
  EXPECT_EQ(zkousky::precti(tam + "/" + dlouhe), "dlouhy");
}

// An upload given up as stalled while the machine was still saving it (its end had gone, the machine
// took longer than the panel waits): the machine's answer, however late, is that upload's, never the
// next one's. The given-up file ends "hotovo" once the machine saved it, the next one only once the
// machine holds it whole, and the portal gets one true record of each, in a session that keeps
// records and in one that keeps nothing.
TEST_F(Panel, NahravaniVzdanePriUkladaniDostaneSvouOdpoved) {
  prikazy::NastavFirmuRelace("Firma");
  ASSERT_NO_FATAL_FAILURE(prihlasTechnika());
  const auto drzeni = drzKonecNahravani();
  const auto priHotovu = hlidejHotove();
  for (const bool uklada : {true, false}) {
    SCOPED_TRACE(uklada ? "relace, která si přenosy pamatuje" : "relace bez čísla stroje");
    ASSERT_NO_FATAL_FAILURE(naRelaci(uklada));
    const std::string prvni = fmt::format("vzdany{}.bin", uklada), dalsi = fmt::format("dalsi{}.bin", uklada);
    const std::string obsahPrvni = nahodny(300'000, 30 + uklada), obsahDalsi = nahodny(200'000, 32 + uklada);
    zapis(tady + "/" + prvni, obsahPrvni);
    zapis(tady + "/" + dalsi, obsahDalsi);
    drzeni->pustit = false;
    drzeni->drzet = true;
    zahajPrenos(a, false, prvni, "");
    zahajPrenos(a, false, dalsi, "");
    ASSERT_TRUE(pockej([&] { return drzeni->drzi.load(); }, 30s));
    ASSERT_TRUE(pockej([&] {
      hodiny.posun(10s);
      return pruhUkazal("přenos se zastavil", prvni);
    }));
    drzeni->pustit = true;
    ASSERT_TRUE(pockej([&] { return pruhHotovo(prvni) && pruhHotovo(dalsi) && !a.technik->prenosSouboruBezi(); }, 60s));
    EXPECT_TRUE((*priHotovu)[prvni] == obsahPrvni) << (*priHotovu)[prvni].size() << " B";
    EXPECT_TRUE((*priHotovu)[dalsi] == obsahDalsi) << (*priHotovu)[dalsi].size() << " B";
    EXPECT_TRUE(pockej([&] { return zaznamyO(prvni).size() == 1 && zaznamyO(dalsi).size() == 1; }));
    for (const auto& [jmeno, n] : {std::pair{prvni, obsahPrvni.size()}, std::pair{dalsi, obsahDalsi.size()}}) {
      EXPECT_EQ(zaznamyO(jmeno),
                std::vector<std::string>{
                    fmt::format(R"({{"smer":"nahoru","jmeno":"{}","velikost":{},"vysledek":"hotovo"}})", jmeno, n)});
    }
  }
  a.technik->ulohyRelaci.zastav();  // no record comes late
  prikazy::NastavFirmuRelace("");
}

// "Zrušit" or "Pozastavit" once an upload's end went (the machine is saving it): the channel keeps
// order, so no stop can overtake that end. The bar says so at once and stays where it was, nothing
// is put off for a start that will not come, and the file ends "hotovo", whole on the machine.
TEST_F(Panel, ZastaveniPoPoslednimKusuRikaPravdu) {
  prikazy::NastavFirmuRelace("Firma");
  const auto drzeni = drzKonecNahravani();
  const auto priHotovu = hlidejHotove();
  const std::string text = "soubor už je celý odeslaný — stroj ho ukládá, zastavit se to už nedá";
  for (const bool uklada : {true, false}) {
    SCOPED_TRACE(uklada ? "relace, která si přenosy pamatuje" : "relace bez čísla stroje");
    ASSERT_NO_FATAL_FAILURE(naRelaci(uklada));
    const std::string jmeno = fmt::format("ulozi{}.bin", uklada), obsah = nahodny(300'000, 40 + uklada);
    zapis(tady + "/" + jmeno, obsah);
    drzeni->pustit = false;
    drzeni->drzet = true;
    zahajPrenos(a, false, jmeno, "");
    ASSERT_TRUE(pockej([&] { return drzeni->drzi.load(); }, 30s));
    for (const bool zrusit : {true, false}) {
      const auto pred = okno.okno->jen<zp::Prenos>().size();
      ridPrenos(a, zrusit);
      ASSERT_TRUE(pockej([&] { return okno.okno->jen<zp::Prenos>().size() > pred; }));
      const auto posledni = okno.okno->jen<zp::Prenos>().back();
      EXPECT_EQ(posledni.soubor, jmeno);
      EXPECT_EQ(posledni.detail, text);
    }
    drzeni->pustit = true;
    ASSERT_TRUE(pockej([&] { return pruhHotovo(jmeno) && !a.technik->prenosSouboruBezi(); }, 60s));
    EXPECT_TRUE((*priHotovu)[jmeno] == obsah) << (*priHotovu)[jmeno].size() << " B";
  }
  for (const auto& p : okno.okno->jen<zp::Prenos>())
    EXPECT_FALSE(p.detail.ends_with("jakmile se rozběhne")) << p.detail;
  prikazy::NastavFirmuRelace("");
}

// The machine's refusal ("FX": its sender failed) crosses this side's pause of a download: it comes
// after the queue started the next file. It is the paused download's, and the next file ends
// "hotovo", whole on the machine, with its one record.
TEST_F(Panel, OdmitnutiPresPauzuStazeniNeukonciDalsi) {
  prikazy::NastavFirmuRelace("Firma");
  ASSERT_NO_FATAL_FAILURE(prihlasTechnika());
  const std::string duvod = "soubor se během přenosu změnil (asi se přepisuje) — zkus ho přenést znovu";
  zapis(tam + "/dolu.bin", nahodny(32u << 20, 50));
  const std::string obsah = nahodny(200'000, 51);
  zapis(tady + "/dalsi.bin", obsah);
  // The machine's sender fails just as the pause reaches the machine.
  webrtc::test::tapMessages(*k->uStroje, [&](const webrtc::Message& m) {
    if (m.text().substr(0, 2) == prenos::tagSouboru::Rizeni) (void)k->uStroje->send(prenos::ZabalSelhani(duvod));
  });
  // Its refusal reaches this side once the next file is on its way.
  std::atomic<bool> drzeno{false};
  webrtc::test::tapMessages(*k->unTechnika, [&](const webrtc::Message& m) {
    if (m.text().substr(0, 2) != prenos::tagSouboru::Selhani || drzeno.exchange(true)) return;
    EXPECT_TRUE(pockej([&] { return !prikazy::probihajiciSmerem(strana(), true).empty(); }));
  });
  const auto priHotovu = hlidejHotove();
  otevriVeSlozkach();
  zahajPrenos(a, true, "dolu.bin", "");
  zahajPrenos(a, false, "dalsi.bin", "");
  ASSERT_TRUE(pockejNaProcent("dolu.bin", 5));
  ridPrenos(a, false);
  ASSERT_TRUE(pockej([&] { return drzeno.load() && !a.technik->prenosSouboruBezi(); }, 60s));
  EXPECT_TRUE(pruhHotovo("dalsi.bin"));
  EXPECT_FALSE(pruhUkazal(duvod, "dalsi.bin"));
  EXPECT_TRUE((*priHotovu)["dalsi.bin"] == obsah) << (*priHotovu)["dalsi.bin"].size() << " B";
  EXPECT_TRUE(pockej([&] { return zaznamyO("dalsi.bin").size() == 1; }));
  EXPECT_EQ(zaznamyO("dalsi.bin"),
            std::vector<std::string>{fmt::format(
                R"({{"smer":"nahoru","jmeno":"dalsi.bin","velikost":{},"vysledek":"hotovo"}})", obsah.size())});
  a.technik->ulohyRelaci.zastav();
  prikazy::NastavFirmuRelace("");
}

// "Pokračovat" refused on this side (the upload's source changed since, the download's part is
// gone): the transfer ends there, and it is the portal's record once, as failed with the reason.
TEST_F(Panel, OdmitnutePokracovaniMaJedenZaznam) {
  prikazy::NastavFirmuRelace("Firma");
  ASSERT_NO_FATAL_FAILURE(prihlasTechnika());
  const std::string obsah = nahodny(3u << 20, 60);
  const struct {
    std::string jmeno, zaznam;
  } pripady[] = {
      {"dolu.bin",
       R"({"smer":"dolu","jmeno":"dolu.bin","velikost":5000000,"vysledek":"selhalo","hlaska":"rozepsaná data už nejsou, stáhni soubor znovu"})"},
      {"nahoru.bin",
       fmt::format(
           R"({{"smer":"nahoru","jmeno":"nahoru.bin","velikost":{},"vysledek":"selhalo","hlaska":"soubor \"nahoru.bin\" se od minula změnil — pošli ho prosím znovu"}})",
           obsah.size())},
  };
  std::size_t otazek = 0;
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jmeno);
    const bool dolu = p.jmeno == "dolu.bin";
    if (dolu) prerusenoStazeni(p.jmeno);
    else ASSERT_NO_FATAL_FAILURE(prerusenoNahravani(p.jmeno, obsah, obsah.substr(0, prenos::BlokObnovy)));
    zavriSoubory(a);
    otevriVeSlozkach();
    ASSERT_TRUE(okno.okno->pockejNa<zp::OtazkaPanelu>(++otazek));
    // While the offer waits, its data change on this computer.
    if (dolu) fs::remove(tady + "/.dolu.bin.1.cast");
    else zapis(tady + "/nahoru.bin", "jiný obsah");
    odpovez(otazek, 0);  // "Pokračovat"
    ASSERT_TRUE(pockej([&] { return zaznamyO(p.jmeno).size() == 1; })) << testing::PrintToString(zaznamyPortalu());
  }
  a.technik->ulohyRelaci.zastav();  // no record comes late
  for (const auto& p : pripady) EXPECT_EQ(zaznamyO(p.jmeno), std::vector<std::string>{p.zaznam});
  // Nothing of either is kept here (the machine's part of the upload ages out there).
  EXPECT_TRUE(prikazy::NactiZapisyPrenosu(false).empty());
  prikazy::NastavFirmuRelace("");
}

// A slow link: the channels' UDP shaped to 60 kbit/s in a network namespace of the test's own. An
// upload's last window leaves the channel long after its last chunk was handed over; bytes still
// leaving are movement however long the panel waits, so neither of two queued uploads is given up,
// each is "hotovo" only once the machine holds it whole, and the portal gets one true record of
// each, in a session that keeps records and in one that keeps nothing.
class PomalaLinka : public Panel {
 protected:
  void SetUp() override {
    // ICE in the namespace needs an interface that is not loopback.
    if (testy::vOddelenemProstoru()) { ASSERT_TRUE(testy::vethPar("pl", "10.72.0.1/24")); }
    Panel::SetUp();
    if (!testy::vOddelenemProstoru()) return;
    // Only UDP (the channels) is slowed, with the short queue of a slow uplink: the portal's HTTPS goes
    // as fast as ever.
    ASSERT_EQ(testy::spustPrikaz({"tc", "qdisc", "add", "dev", "lo", "root", "handle", "1:", "htb", "default", "10"}),
              0);
    ASSERT_EQ(testy::spustPrikaz({"tc", "class", "add", "dev", "lo", "parent", "1:", "classid", "1:10", "htb", "rate",
                                  "10gbit", "quantum", "60000"}),
              0);
    ASSERT_EQ(testy::spustPrikaz({"tc", "class", "add", "dev", "lo", "parent", "1:", "classid", "1:20", "htb", "rate",
                                  "60kbit", "ceil", "60kbit", "quantum", "1500"}),
              0);
    ASSERT_EQ(testy::spustPrikaz({"tc", "qdisc", "add", "dev", "lo", "parent", "1:20", "pfifo", "limit", "40"}), 0);
    ASSERT_EQ(testy::spustPrikaz({"tc", "filter", "add", "dev", "lo", "parent", "1:", "protocol", "ip", "prio", "1",
                                  "u32", "match", "ip", "protocol", "17", "0xff", "flowid", "1:20"}),
              0);
  }
};

TEST_F(PomalaLinka, NahravaniSeNevzdaDokudDataOdchazeji) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  prikazy::NastavFirmuRelace("Firma");
  ASSERT_NO_FATAL_FAILURE(prihlasTechnika());
  const auto priHotovu = hlidejHotove();
  for (const bool uklada : {true, false}) {
    SCOPED_TRACE(uklada ? "relace, která si přenosy pamatuje" : "relace bez čísla stroje");
    ASSERT_NO_FATAL_FAILURE(naRelaci(uklada));
    std::vector<std::pair<std::string, std::string>> soubory;
    for (int i = 0; i < 2; ++i) {
      soubory.emplace_back(fmt::format("pomaly{}-{}.bin", uklada, i), nahodny(64u << 10, 70 + 2 * uklada + i));
      zapis(tady + "/" + soubory.back().first, soubory.back().second);
    }
    for (const auto& [jmeno, obsah] : soubory) zahajPrenos(a, false, jmeno, "");
    for (const auto& [jmeno, obsah] : soubory) {
      SCOPED_TRACE(jmeno);
      // Its last chunk is handed over: the rest leaves the channel at the link's pace. Each time some
      // of it left, the panel's wait for a stalled transfer runs out.
      ASSERT_TRUE(pockejNaProcent(jmeno, 100));
      // (A few packets past what the panel saw last: the end's few bytes went after the last report.)
      const auto videno = [&] {
        std::lock_guard l(strana().zamek);
        return strana().vyrovnavka;
      };
      const auto zbyva = [&] { return k->unTechnika->bufferedAmount(); };
      int cekani = 0;
      for (auto pred = std::max(videno(), zbyva()); pred > 4096 && !pruhUkazalSelhani() && !pruhHotovo(jmeno);
           pred = videno()) {
        if (!pockej([&] { return zbyva() + 4096 < pred; }, 30s)) break;
        const auto videl = videno();
        hodiny.posun(TichoPrenosu + 1s);
        // The panel looked (it keeps what it saw) before anything more left.
        (void)pockej([&] { return videno() != videl || pruhUkazalSelhani(); }, 5s);
        ++cekani;
      }
      EXPECT_GT(cekani, 0) << "nic nečekalo na pomalou linku";
      ASSERT_TRUE(pockej([&] { return pruhHotovo(jmeno) || pruhUkazalSelhani(); }, 60s));
      EXPECT_FALSE(pruhUkazalSelhani());
      EXPECT_TRUE((*priHotovu)[jmeno] == obsah) << (*priHotovu)[jmeno].size() << " B";
    }
    EXPECT_FALSE(pruhUkazal("přenos se zastavil"));
    ASSERT_TRUE(pockej([&] { return !a.technik->prenosSouboruBezi(); }, 30s));
    for (const auto& [jmeno, obsah] : soubory) {
      EXPECT_TRUE(pockej([&] { return zaznamyO(jmeno).size() == 1; }));
      EXPECT_EQ(zaznamyO(jmeno),
                std::vector<std::string>{fmt::format(
                    R"({{"smer":"nahoru","jmeno":"{}","velikost":{},"vysledek":"hotovo"}})", jmeno, obsah.size())});
    }
  }
  a.technik->ulohyRelaci.zastav();  // no record comes late
  prikazy::NastavFirmuRelace("");
}

// ---- transfers in random order ----

// Scripts of the technician's actions (uploads and downloads queued, pause, continue, cancel, the
// files tab closed and opened, the application restarted) and of the machine's events (a record it
// kept is lost, starts and chunks nobody asked for, a source that grows, is rewritten, deleted or
// moved, a transfer into a full disk or a folder that is not there, a machine of version 1, a
// session without a machine id, a stall) in random order, both ends' real code over a real channel. After each, on both
// ends: every transfer ended once and the same way (a finished one whole and with nothing kept, a
// paused one resumable on both ends, a stopped one with nothing kept), no record or part file is
// left that both ends do not hold for a resume, the finished ones are the portal's "hotovo"
// records, and no two senders ever sent one transfer at once. VORLANEX_SEMINKO repeats one script,
// VORLANEX_SEMINEK runs that many new ones (else new ones until about 40 s went); every seed that
// once failed stays in `Nalezena`. The whole test runs in a mount namespace of its own, where each
// end has a folder on a 256 KiB disk.
class NahodnePrenosy : public Panel {
 protected:
  struct Konec {
    prikazy::CisloPrenosu cislo = 0;
    std::string jmeno, text, id;
    std::uint8_t druh = 0;
    int beh = 0;  // which start of the application reported it
  };
  // What the script did to one file.
  struct Soubor {
    std::string cil;                    // where it goes
    std::vector<std::string> podoby;    // every state the source had: a finished copy is one of them
    bool zmenen = false, plny = false;  // its source changed; it goes to the full disk
    bool roste = false;                 // appended to: a copy may also stop anywhere within what was appended
    bool pryc = false;                  // its source was deleted or moved away
    bool bezCile = false;               // its target folder does not exist
  };

  void SetUp() override {
    // ICE in the namespace needs an interface that is not loopback.
    if (testy::vOddelenemProstoru()) { ASSERT_TRUE(testy::vethPar("nh", "10.71.0.1/24")); }
    Panel::SetUp();
    prikazy::NastavFirmuRelace("Firma");  // only an organisation's transfers go on
    if (testy::vOddelenemProstoru()) {
      for (const auto& s : {tady, tam}) {
        fs::create_directories(s + "/plny");
        ASSERT_EQ(::mount("tmpfs", (s + "/plny").c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
        disky_.push_back(s + "/plny");
      }
    }
    // Questions are answered as they come, also while the application ends.
    odpovidac_ = std::jthread([this](std::stop_token stop) { odpovidej(stop); });
    ASSERT_NO_FATAL_FAILURE(poStartu());
  }
  void TearDown() override {
    Panel::TearDown();
    aplikace_.reset();
    odpovidac_ = {};
    prikazy::NastavFirmuRelace("");
    for (const auto& d : disky_) ::umount2(d.c_str(), MNT_DETACH);
  }

  // Each end of the channel hears the other end's senders in the order they sent: a run begins with
  // its "FB" at its offset and its chunks follow it without a gap, none after its "FI". A chunk out
  // of that order comes from a second sender of that id (an old run still sending beside a new one,
  // or one sending after its end); one of an id never started there, from nobody's.
  struct Odesilatele {
    std::mutex m;
    std::set<prenos::IdPrenosu> cizi;  // the ids of the chunks the test sends itself
    std::vector<std::string> poruchy;
  };
  void poslouchej(webrtc::DataChannel& kanal, std::uint8_t smer, std::string kdo) {
    // A run's next offset, none once it ended; the ids already told. The channel hands each
    // message a copy of its handler, so what lasts is shared.
    struct Stav {
      std::map<prenos::IdPrenosu, std::optional<std::uint64_t>> dalsi;
      std::set<prenos::IdPrenosu> hlaseno;
    };
    webrtc::test::tapMessages(kanal, [o = odesilatele_, smer, kdo,
                                      st = std::make_shared<Stav>()](const webrtc::Message& z) {
      const zaklad::Pohled p(z.data);
      const auto tag = z.text().substr(0, 2);
      auto& dalsi = st->dalsi;
      if (tag == prenos::tagSouboru::Manifest) {
        if (const auto m = prenos::RozbalZahajeni(p); m && m->Smer == smer) dalsi[m->Id] = m->Offset;
      } else if (tag == prenos::tagSouboru::Dokonceni) {
        if (const auto d = prenos::RozbalDokonceni(p); d && dalsi.contains(d->Id)) dalsi[d->Id].reset();
      } else if (tag == prenos::tagSouboru::KusV2) {
        const auto k = prenos::RozbalKusV2(p);
        if (!k) return;
        const auto r = dalsi.find(k->Id);
        std::string chyba;
        if (r == dalsi.end()) {
          std::lock_guard l(o->m);
          if (!o->cizi.contains(k->Id)) chyba = "bez začátku";
        } else if (!r->second) {
          chyba = "po konci";
        } else if (*r->second != k->Offset) {
          chyba = fmt::format("místo od {}", *r->second);
        } else {
          r->second = k->Offset + k->Data.size();
        }
        if (chyba.empty() || !st->hlaseno.insert(k->Id).second) return;
        std::lock_guard l(o->m);
        o->poruchy.push_back(fmt::format("{} dostal kus {} od {} {}", kdo, prikazy::TextId(k->Id), k->Offset, chyba));
      }
    });
  }

  // After each start of the application: its reports watched, a technician signed in, both panes
  // at the test's folders.
  void poStartu() {
    ++beh_;
    poslouchej(*k->unTechnika, prenos::SmerKTechnikovi, "technik");
    poslouchej(*k->uStroje, prenos::SmerKeStroji, "stroj");
    // The machine: an upload's end held while asked (it is saving it meanwhile), and a refusal sent
    // just before it handles a pause, when asked.
    webrtc::test::tapMessages(
        *k->uStroje, [d = konec_, fx = &fxPriPauze_, kanal = std::weak_ptr(k->uStroje)](const webrtc::Message& m) {
          const auto tag = m.text().substr(0, 2);
          if (tag == prenos::tagSouboru::Rizeni && fx->exchange(false)) {
            if (auto k = kanal.lock())
              (void)k->send(
                  prenos::ZabalSelhani("soubor se během přenosu změnil (asi se přepisuje) — zkus ho přenést znovu"));
          }
          if ((tag != prenos::tagSouboru::Dokonceni && tag != prenos::tagSouboru::Konec) || !d->drzet.exchange(false))
            return;
          d->drzi = true;
          (void)pockej([&] { return d->pustit.load(); }, 60s);
          d->drzi = false;
        });
    // This side: a transfer's end arrives while the script waits to close the application then.
    webrtc::test::tapMessages(*k->unTechnika, [z = &zavritPriKonci_](const webrtc::Message& m) {
      const auto tag = m.text().substr(0, 2);
      if (tag == prenos::tagSouboru::Dokonceni || tag == prenos::tagSouboru::Konec) z->store(false);
    });
    auto& s = strana();
    prikazy::PriPrenosu panel;
    {
      std::lock_guard l(s.zamek);
      panel = s.priPrenosu;
    }
    prikazy::PriPrenosuSouboru(
        s, [this, &s, panel, beh = beh_](const std::string& j, const std::string& t, std::uint64_t h, std::uint64_t c,
                                         std::uint8_t d, double dil, prikazy::CisloPrenosu n) {
          {
            const auto p = prikazy::PrenosCislem(s, n);
            std::lock_guard l(m_);
            if (d == prikazy::DruhBezi) zacate_.insert(j);
            else konce_.push_back({n, j, t, p ? p->id : std::string(), d, beh});
          }
          if (panel) panel(j, t, h, c, d, dil, n);
          // A stall: the transfer's progress (its channel's delivery or its sender) is held.
          if (d == prikazy::DruhBezi && dil > 0 && drzet_.exchange(false)) {
            drzeno_ = true;
            (void)pockej([&] { return pustit_.load(); }, 60s);
            drzeno_ = false;
          }
        });
    portalOd_ = zaznamyPortalu().size();
    prihlasTechnika();
    // The window kept the panes of the application before the restart: only the new one's count.
    const auto panelu = okno.okno->jen<zp::PanelSouboru>().size();
    otevriVeSlozkach();
    for (const bool vzdaleny : {false, true}) {
      ASSERT_TRUE(pockej([&] {
        const auto v = okno.okno->jen<zp::PanelSouboru>();
        for (auto i = panelu; i < v.size(); ++i) {
          if (v[i].vzdaleny == vzdaleny && ctiPanel(v[i]).cesta == (vzdaleny ? tam : tady)) return true;
        }
        return false;
      })) << vzdaleny;
    }
    ASSERT_EQ(relaceSouboru(a), 9);
  }

  void odpovidej(std::stop_token stop) {
    std::size_t hotovo = 0;
    while (!stop.stop_requested()) {
      const auto o = okno.okno->jen<zp::OtazkaPanelu>();
      for (; hotovo < o.size(); ++hotovo) {
        // The offer: go on, or later; any other question goes ahead.
        okno::chceOdpovedNaOtazkuZOkna(o[hotovo].nadpis == "Přerušený přenos" ? nabidka_.load() : 0, 0);
        odpovezeno_ = hotovo + 1;
      }
      std::this_thread::sleep_for(5ms);
    }
  }

  // Version 1 is the script the first found seeds were found with; version 2 adds the sources that
  // change and the full disk; version 3 a machine of version 1, a session without a machine id, a
  // stall, a source gone before its resume, a target folder that is not there, and a source that
  // grows while its transfer is paused; version 4 a stop while the machine saves an upload, a
  // download's pause crossed by the machine's refusal, and the application closed as a transfer's
  // end arrives.
  std::string hraj(unsigned seminko, int verze) {
    std::mt19937 g(seminko);
    const auto nahodne = [&](unsigned n) { return static_cast<unsigned>(g() % n); };
    std::string popis;
    const unsigned kroku = 5 + nahodne(6);
    const auto zacatek = std::chrono::steady_clock::now();
    // Weights: queueing and waiting most often.
    static constexpr int Vahy1[] = {3, 3, 2, 2, 1, 1, 1, 1, 1, 2};
    static constexpr int Vahy2[] = {3, 3, 2, 2, 1, 1, 1, 1, 1, 2, 2, 1};
    static constexpr int Vahy3[] = {3, 3, 2, 2, 1, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 1, 1, 1};
    static constexpr int Vahy4[] = {3, 3, 2, 2, 1, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const std::span<const int> vahy = verze == 1   ? std::span<const int>(Vahy1)
                                      : verze == 2 ? std::span<const int>(Vahy2)
                                      : verze == 3 ? std::span<const int>(Vahy3)
                                                   : std::span<const int>(Vahy4);
    std::string posledni;  // the file queued last
    for (unsigned i = 0; i < kroku; ++i) {
      // When each step came: what crossed what shows in a failure.
      popis += fmt::format(
          "{} ms ",
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - zacatek).count());
      unsigned v = nahodne(static_cast<unsigned>(std::accumulate(vahy.begin(), vahy.end(), 0))), akce = 0;
      while (v >= static_cast<unsigned>(vahy[akce])) v -= vahy[akce++];
      switch (akce) {
        case 0:
        case 1:
        case 11:
        case 16: {
          // A file queued; into the full disk (11), it cannot be stored whole; into a folder that is
          // not there (16).
          const bool bezCile = akce == 16;
          const bool dolu = akce >= 11 ? nahodne(2) == 0 : akce == 1;
          const bool plny = akce == 11;
          const std::string jmeno = fmt::format("s{}-{}{}.bin", seminko, dolu ? "dolu" : "nahoru", i);
          const std::size_t n = plny         ? 300'000 + nahodne(700'000)
                                : nahodne(2) ? 1000 + nahodne(200'000)
                                             : (1u << 20) + nahodne(3u << 20);
          const std::string obsah = nahodny(n, seminko * 100 + i);
          zapis((dolu ? tam : tady) + "/" + jmeno, obsah);
          const std::string slozka = plny ? "plny" : bezCile ? "chybi" : "";
          soubory_[jmeno] = {.cil = (dolu ? tady : tam) + (slozka.empty() ? "" : "/" + slozka) + "/" + jmeno,
                             .podoby = {obsah},
                             .plny = plny,
                             .bezCile = bezCile};
          zahajPrenos(a, dolu, jmeno, slozka);
          // Its refusal names no transfer either: a pause that crosses it could not be told from the
          // next transfer's own refusal, so the script waits for it.
          if (bezCile) (void)pockej([&] { return skoncil(jmeno); }, 10s);
          posledni = jmeno;
          popis += fmt::format("{}{} {} B; ", jmeno, plny ? " na plný disk" : bezCile ? " do chybějící složky" : "", n);
          break;
        }
        case 2:
          ridPrenos(a, false);
          popis += "pauza; ";
          break;
        case 3:
          pokracujVPrenosu(a);
          popis += "pokračovat; ";
          break;
        case 4:
          // Only what runs: a paused transfer cancelled here is not told to the machine, whose
          // record ages out there.
          if (!prikazy::PrenosBezi(strana())) break;
          ridPrenos(a, true);
          popis += "zrušit; ";
          break;
        case 5:
          nabidka_ = nahodne(2) ? 0 : 2;
          zavriSoubory(a);
          otevriVeSlozkach();
          popis += fmt::format("panel zavřen a otevřen (nabídka {}); ", nabidka_.load());
          break;
        case 6:
          nabidka_ = nahodne(2) ? 0 : 2;
          restartuj();
          poStartu();
          popis += fmt::format("restart (nabídka {}); ", nabidka_.load());
          break;
        case 7: {
          // The machine loses what it kept of a transfer that does not run (nor can start meanwhile).
          // Drawn whatever the timing, so a seed replays the same steps.
          const unsigned ktery = nahodne(1u << 16);
          if (a.technik->prenosSouboruBezi()) break;
          auto v = prikazy::NactiZapisyPrenosu(true);
          std::erase_if(v, [](const prikazy::ZapisPrenosu& z) { return z.Ulozeno; });
          if (v.empty()) break;
          const auto& z = v[ktery % v.size()];
          if (z.Prijemce && !z.Docasny.empty()) fs::remove(z.Docasny);
          prikazy::SmazZapisPrenosu(true, *prikazy::IdZTextu(z.Id));
          ztracene_.insert(z.Id);
          popis += "stroj ztratil " + z.Jmeno + "; ";
          break;
        }
        case 8: {
          // Starts and chunks nobody asked for, and an answer to a handshake nobody started.
          prenos::Manifest m;
          m.Id = *prikazy::NoveIdPrenosu();
          m.Velikost = 10;
          m.Jmeno = "vnuceny.bin";
          (void)k->uStroje->send(prenos::ZabalZahajeni(m));
          const auto cizi = *prikazy::NoveIdPrenosu();
          {
            std::lock_guard l(odesilatele_->m);
            odesilatele_->cizi.insert(cizi);
          }
          (void)k->uStroje->send(prenos::ZabalKusV2(cizi, 0, zaklad::Bajty(10, 'c')));
          (void)k->uStroje->send(prenos::ZabalOdpovedPredpony({*prikazy::NoveIdPrenosu(), prenos::PredponaNelze, 0}));
          popis += "cizí zprávy; ";
          break;
        }
        case 10: {
          // The source of the file queued last grows (a log being written) or is rewritten from its
          // start, perhaps while it is read.
          if (posledni.empty()) break;
          auto& s = soubory_[posledni];
          const std::string zdroj = (posledni.find("dolu") != std::string::npos ? tam : tady) + "/" + posledni;
          std::string obsah = s.podoby.back();
          const bool roste = nahodne(2) == 0;
          // In place, as a program writing the file does: appended, or its start overwritten.
          if (roste) {
            const std::string navic = nahodny(1000 + nahodne(100'000), seminko + i);
            std::ofstream(zdroj, std::ios::binary | std::ios::app) << navic;
            obsah += navic;
            s.roste = true;
          } else {
            const std::string jine = nahodny(std::min<std::size_t>(obsah.size(), 4096), seminko + i);
            std::fstream f(zdroj, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(0);
            f << jine;
            obsah.replace(0, jine.size(), jine);
          }
          s.podoby.push_back(obsah);
          s.zmenen = true;
          popis += fmt::format("{} {}; ", posledni, roste ? "roste" : "přepsán");
          break;
        }
        case 12: {
          // The machine turns out to speak version 1 (no ids, no resume) until the application
          // restarts: asked anew, it answers a technician of version 1, and this side hears a
          // machine of version 1. Only while nothing is in progress, as when a session begins.
          if (a.technik->prenosSouboruBezi() || !prikazy::UmiProtistranaObnovu(strana())) break;
          testy::ZachytLogu log;
          (void)k->unTechnika->send(prenos::ZabalSchopnostiZadost({1, 0}));
          (void)pockej([&] {
            const auto v = log.radky();
            return std::any_of(v.begin(), v.end(),
                               [](const std::string& r) { return r.starts_with("soubory: stroj mluví"); });
          });
          prikazy::prijmiSchopnostiStroje(strana(), 1, 0);
          popis += "stroj verze 1; ";
          break;
        }
        case 13: {
          // The session turns out to be reached by a support number: no machine id, nothing kept.
          if (a.technik->prenosSouboruBezi()) break;
          zavriSoubory(a);
          {
            std::lock_guard z(a.technik->zalozky.zamek);
            r->stroj = 0;
          }
          otevriVeSlozkach();
          popis += "relace bez čísla stroje; ";
          break;
        }
        case 14: {
          // Whatever runs stalls: no word of it for longer than the panel waits.
          if (!prikazy::PrenosBezi(strana())) break;
          pustit_ = false;
          drzet_ = true;
          if (!pockej([&] { return !drzet_.load(); }, 3s) && drzet_.exchange(false)) {
            popis += "zaseknutí (nic nehlásilo); ";
            break;
          }
          (void)pockej([&] { return drzeno_.load(); });
          const auto zastaveno = [&] {
            std::lock_guard l(m_);
            return std::count_if(konce_.begin(), konce_.end(),
                                 [](const Konec& k) { return k.text == "přenos se zastavil"; });
          };
          const auto pred = zastaveno();
          (void)pockej([&] {
            hodiny.posun(10s);
            return zastaveno() > pred;
          });
          pustit_ = true;
          (void)pockej([&] { return !drzeno_.load(); });
          zaseknuto_ = true;
          popis += "zaseknutí; ";
          break;
        }
        case 15: {
          // The source of the file queued last is deleted or moved away (before a resume, or while
          // it is read: an open file is read to its end).
          if (posledni.empty()) break;
          const std::string zdroj = (posledni.find("dolu") != std::string::npos ? tam : tady) + "/" + posledni;
          const bool smazat = nahodne(2) == 0;
          std::error_code e;
          if (smazat) fs::remove(zdroj, e);
          else fs::rename(zdroj, zdroj + ".jinde", e);
          soubory_[posledni].pryc = true;
          popis += fmt::format("{} {}; ", posledni, smazat ? "smazán" : "přesunut");
          break;
        }
        case 17: {
          // A pause, the paused file's source grows meanwhile, "Pokračovat".
          const unsigned navicB = 1000 + nahodne(100'000);  // drawn whatever the timing
          if (!prikazy::PrenosBezi(strana())) break;
          const auto pred = [&] {
            std::lock_guard l(m_);
            return konce_.size();
          }();
          ridPrenos(a, false);
          std::string pauza;
          (void)pockej(
              [&] {
                std::lock_guard l(m_);
                for (auto i = pred; i < konce_.size(); ++i) {
                  if (konce_[i].druh == prikazy::DruhZastaveno) pauza = konce_[i].jmeno;
                }
                return !pauza.empty();
              },
              5s);
          popis += "pauza; ";
          if (soubory_.contains(pauza) && !soubory_[pauza].pryc) {
            auto& s = soubory_[pauza];
            const std::string zdroj = (pauza.find("dolu") != std::string::npos ? tam : tady) + "/" + pauza;
            const std::string navic = nahodny(navicB, seminko + i);
            std::ofstream(zdroj, std::ios::binary | std::ios::app) << navic;
            s.podoby.push_back(s.podoby.back() + navic);
            s.roste = s.zmenen = true;
            popis += pauza + " roste; ";
          }
          pokracujVPrenosu(a);
          popis += "pokračovat; ";
          break;
        }
        case 18: {
          // Cancel or pause pressed while the machine saves an upload whose end went.
          const bool zrusit = nahodne(2) == 0;
          if (prikazy::probihajiciSmerem(strana(), true).empty()) break;
          konec_->pustit = false;
          konec_->drzet = true;
          if (!pockej([&] { return konec_->drzi.load(); }, 10s) && konec_->drzet.exchange(false)) {
            konec_->pustit = true;
            break;
          }
          (void)pockej([&] { return konec_->drzi.load(); });
          ridPrenos(a, zrusit);
          (void)pockej(
              [&] { return pruhUkazal("soubor už je celý odeslaný — stroj ho ukládá, zastavit se to už nedá"); }, 5s);
          konec_->pustit = true;
          popis += zrusit ? "zrušit při ukládání; " : "pauza při ukládání; ";
          break;
        }
        case 19: {
          // The machine's sender of the running download fails just as this side pauses it: its
          // refusal crosses the pause.
          if (!a.soubory->stav->prijem.bezi()) break;
          fxPriPauze_ = true;
          ridPrenos(a, false);
          (void)pockej([&] { return !fxPriPauze_.load(); }, 2s);
          fxPriPauze_ = false;
          popis += "pauza stahování přes odmítnutí; ";
          break;
        }
        case 20: {
          // The application closes as a transfer's end arrives.
          nabidka_ = nahodne(2) ? 0 : 2;
          if (!prikazy::PrenosBezi(strana())) break;
          zavritPriKonci_ = true;
          (void)pockej([&] { return !zavritPriKonci_.load(); }, 10s);
          zavritPriKonci_ = false;
          restartuj();
          poStartu();
          popis += fmt::format("restart při konci (nabídka {}); ", nabidka_.load());
          break;
        }
        default: std::this_thread::sleep_for(std::chrono::milliseconds(nahodne(300))); popis += "čekání; ";
      }
    }
    return popis;
  }

  bool skoncil(const std::string& jmeno) {
    std::lock_guard l(m_);
    return std::any_of(konce_.begin(), konce_.end(), [&](const Konec& k) { return k.jmeno == jmeno; });
  }

  // A finished copy is the source as it stood at some moment (a file being appended to: anywhere
  // between its first size and its last).
  static bool jakoZdroj(const Soubor& s, const std::string& kopie) {
    if (std::find(s.podoby.begin(), s.podoby.end(), kopie) != s.podoby.end()) return true;
    return s.roste && kopie.size() >= s.podoby.front().size() && s.podoby.back().starts_with(kopie);
  }

  // What breaks the rules once everything has stopped; empty when nothing does.
  std::vector<std::string> poruchy() {
    std::vector<Konec> konce;
    std::set<std::string> zacate;
    {
      std::lock_guard l(m_);
      konce = konce_;
      zacate = zacate_;
    }
    std::vector<std::string> v;
    {
      std::lock_guard l(odesilatele_->m);
      v = odesilatele_->poruchy;
    }
    // A failure told after a stop of the same transfer is that stop's reason (the machine's refusal
    // that crossed it), not a second end.
    std::map<prikazy::CisloPrenosu, int> kolikrat;
    std::map<prikazy::CisloPrenosu, std::uint8_t> prvni;
    for (const auto& k : konce) {
      if (k.cislo == 0) continue;
      if (const auto p = prvni.find(k.cislo);
          p != prvni.end() && k.druh == prikazy::DruhSelhalo && p->second != prikazy::DruhSelhalo)
        continue;
      prvni.emplace(k.cislo, k.druh);
      ++kolikrat[k.cislo];
    }
    for (const auto& [cislo, n] : kolikrat) {
      if (n > 1) v.push_back(fmt::format("přenos č. {} skončil {}×", cislo, n));
    }
    // Every transfer that started (a file still queued when the application ended never did).
    for (const auto& jmeno : zacate) {
      if (std::none_of(konce.begin(), konce.end(), [&](const Konec& k) { return k.jmeno == jmeno; }))
        v.push_back(jmeno + " neskončil");
    }
    static const std::set<std::string> Vysvetlene = {"na tenhle přenos se navázat nedá",
                                                     "přerušeno — spojení se ztratilo",
                                                     "rozepsaná data už nejsou, stáhni soubor znovu"};
    // A failure the script caused: a source rewritten while it was read, a disk that filled up, a
    // target folder or a source that is not there, a stall.
    const auto zpusobeno = [&](const Konec& k) {
      if (zaseknuto_ && k.text == "přenos se zastavil") return true;
      const auto s = soubory_.find(k.jmeno);
      if (s == soubory_.end()) return false;
      return (s->second.zmenen && k.text.find("se během přenosu změnil") != std::string::npos) ||
             ((s->second.zmenen || s->second.pryc) && k.text.find("se od minula změnil") != std::string::npos) ||
             (s->second.plny && k.text.find("na disku není místo") != std::string::npos) || s->second.bezCile ||
             s->second.pryc;
    };
    std::set<std::string> technik, stroj, odesilaStroj, ulozeneStroj;
    std::set<std::string> castiTechnika, castiStroje;
    for (const auto& z : prikazy::NactiZapisyPrenosu(false)) {
      technik.insert(z.Id);
      if (z.Prijemce) castiTechnika.insert(z.Docasny);
    }
    for (const auto& z : prikazy::NactiZapisyPrenosu(true)) {
      // A saved upload's record only says the file is there.
      if (z.Ulozeno) {
        ulozeneStroj.insert(z.Id);
        continue;
      }
      stroj.insert(z.Id);
      if (z.Prijemce) castiStroje.insert(z.Docasny);
      else odesilaStroj.insert(z.Id);
    }
    // Uploads whose start the machine heard.
    std::set<std::string> zacateNaStroji;
    static constexpr std::string_view Posila = "soubory: technik posílá \"";
    // A version-1 reception paused keeps its part where it says: nothing can go on with it.
    static constexpr std::string_view Zustala = "zastaveno — rozepsaná data zůstala v ";
    std::set<std::string> receneCasti;
    const auto zustala = [&](const std::string& r) {
      if (const auto i = r.find(Zustala); i != std::string::npos) {
        auto cesta = r.substr(i + Zustala.size());
        while (!cesta.empty() && cesta.back() == '\n') cesta.pop_back();
        receneCasti.insert(cesta);
      }
    };
    // The failures of this side's senders that the machine heard in this script ("FX").
    static constexpr std::string_view Potiz = "soubory: protistrana hlásí potíž: ";
    std::set<std::string> potizeNaStroji;
    const auto radky = strojLog.radky();
    for (std::size_t i = 0; i < radky.size(); ++i) {
      const auto& r = radky[i];
      if (r.starts_with(Posila) && r.find("B, od ") != std::string::npos)
        zacateNaStroji.insert(r.substr(Posila.size(), r.find('"', Posila.size()) - Posila.size()));
      if (i >= radekStroje_ && r.starts_with(Potiz)) potizeNaStroji.insert(r.substr(Potiz.size()));
      zustala(r);
    }
    for (const auto& k : konce) zustala(k.text);
    // The last end of each transfer (a continued one goes on under its id with a new number).
    std::map<std::string, Konec> posledni;
    for (const auto& k : konce) {
      if (k.druh == prikazy::DruhSelhalo && !Vysvetlene.contains(k.text) && !zpusobeno(k))
        v.push_back(fmt::format("{} selhal: {}", k.jmeno, k.text));
      posledni[k.id.empty() ? fmt::format("#{}", k.cislo) : k.id] = k;
    }
    std::size_t hotovych = 0;
    std::set<std::string> znami;  // records the ends explain
    for (const auto& [klic, k] : posledni) {
      if (!soubory_.contains(k.jmeno)) continue;  // nobody's: already told above
      const auto& s = soubory_[k.jmeno];
      const bool nahoru = k.jmeno.find("nahoru") != std::string::npos;
      const bool drzi = technik.contains(k.id) || stroj.contains(k.id);
      // Cut off (the application restarted) after this end: a stop on its way may not have come.
      const bool preruseno = k.beh < beh_;
      switch (k.druh) {
        case prikazy::DruhHotovo:
          hotovych += k.beh == beh_;
          if (!fs::exists(s.cil) || !jakoZdroj(s, zkousky::precti(s.cil)))
            v.push_back(k.jmeno + ": hotovo, obsah nesedí");
          if (drzi) v.push_back(k.jmeno + ": hotovo, zápis zůstal");
          break;
        case prikazy::DruhZastaveno: {
          // Stopped without an id (version 1): nothing to go on with, so no record; a part only
          // where its end said.
          if (k.id.empty()) {
            if (fs::exists(s.cil)) v.push_back(fmt::format("{}: „{}“, soubor zůstal", k.jmeno, k.text));
            break;
          }
          // The machine holds it as a part, or (an upload whose answer the channel lost) as saved.
          const bool naStroji = stroj.contains(k.id) || (nahoru && ulozeneStroj.contains(k.id));
          znami.insert(k.id);
          // Known: a pause or a lost channel that crosses a download's end ("FI" on its way) leaves
          // this side's part resumable while the machine, done, kept nothing; a resume then hears
          // "FJ" 4 and lets it go. Nothing tells the two ends' views apart before that. The same for
          // an upload whose start never reached the machine before the channel went, and for one
          // whose record the machine lost.
          if (!k.id.empty() && technik.contains(k.id) && !naStroji &&
              (!nahoru || ztracene_.contains(k.id) || (preruseno && !zacateNaStroji.contains(k.jmeno))))
            break;
          // A continued upload whose source changed meanwhile is refused here and forgotten; the
          // machine's part ages out.
          if (nahoru && (s.zmenen || s.pryc) && !technik.contains(k.id)) break;
          if (k.id.empty() || !technik.contains(k.id) || !naStroji)
            v.push_back(fmt::format("{}: „{}“, zápis technika {}, stroje {}", k.jmeno, k.text, technik.contains(k.id),
                                    naStroji));
          break;
        }
        default:
          // Known: a download this side stopped just before the application went (its "FY" lost with
          // the channel) leaves the machine's record of sending it, which names no part and ages out.
          if (!nahoru && preruseno && odesilaStroj.contains(k.id) && !technik.contains(k.id)) {
            znami.insert(k.id);
            break;
          }
          // A continued upload whose source changed meanwhile is refused here and forgotten; the
          // machine's part ages out.
          if (nahoru && (s.zmenen || s.pryc) && !technik.contains(k.id) &&
              k.text.find("se od minula změnil") != std::string::npos)
            break;
          // Known: an upload whose sender failed here as its channel went (its "FX" found the channel
          // closed, the machine never heard it) leaves the machine's part resumable there; nothing
          // offers it, and it ages out.
          if (static constexpr std::string_view SelhaloZde = "přenos selhal: ";
              nahoru && k.text.starts_with(SelhaloZde) && !technik.contains(k.id) && stroj.contains(k.id) &&
              !potizeNaStroji.contains(k.text.substr(SelhaloZde.size()))) {
            znami.insert(k.id);
            break;
          }
          if (drzi) v.push_back(fmt::format("{}: „{}“, zápis zůstal", k.jmeno, k.text));
          if (fs::exists(s.cil)) v.push_back(fmt::format("{}: „{}“, soubor zůstal", k.jmeno, k.text));
      }
    }
    for (const auto& id : technik) {
      if (!stroj.contains(id) && !ulozeneStroj.contains(id) && !znami.contains(id))
        v.push_back("zápis " + id + " jen u technika");
    }
    // A download cut off before its start reached this side leaves the machine's record of its
    // sending alone (no part; never offered, it ages out there): nothing tells the two apart.
    // Only this script's: a reception of an earlier one that the machine still runs (its stop and
    // start crossed, both ends hold it resumable) saves its record again when its channel closes,
    // after the cleanup between the scripts deleted it.
    // An upload whose source changed or went before its resume is refused here and forgotten; the
    // machine's part of it ages out there.
    for (const auto& z : prikazy::NactiZapisyPrenosu(true)) {
      if (!stroj.contains(z.Id) || !z.Jmeno.starts_with(fmt::format("s{}-", seminko_))) continue;
      if (const auto s = soubory_.find(z.Jmeno);
          z.Prijemce && s != soubory_.end() && (s->second.zmenen || s->second.pryc) && !technik.contains(z.Id))
        continue;
      if (!technik.contains(z.Id) && !odesilaStroj.contains(z.Id)) v.push_back("zápis " + z.Id + " jen na stroji");
    }
    for (const auto& [slozka, casti] : {std::pair{tady, castiTechnika}, std::pair{tam, castiStroje}}) {
      for (const auto& e : fs::recursive_directory_iterator(slozka)) {
        const std::string j = e.path().filename().string();
        if (j.starts_with(".") && j.ends_with(".cast") && !casti.contains(e.path().string()) &&
            !receneCasti.contains(e.path().string()))
          v.push_back("osiřelá část " + e.path().string());
      }
    }
    // The bar's done ones since the last start are the portal's "hotovo" records.
    const auto portal = zaznamyPortalu();
    const auto hotovoNaPortalu =
        std::count_if(portal.begin() + static_cast<std::ptrdiff_t>(portalOd_), portal.end(),
                      [](const std::string& z) { return z.find(R"("vysledek":"hotovo")") != std::string::npos; });
    if (static_cast<std::size_t>(hotovoNaPortalu) != hotovych)
      v.push_back(fmt::format("hotovo {}, na portálu {}", hotovych, hotovoNaPortalu));
    return v;
  }

  // Nothing of the script left for the next one.
  void uklid() {
    for (const auto& z : prikazy::NactiZapisyPrenosu(false)) prikazy::SmazZapisPrenosu(false, *prikazy::IdZTextu(z.Id));
    for (const auto& z : prikazy::NactiZapisyPrenosu(true)) prikazy::SmazZapisPrenosu(true, *prikazy::IdZTextu(z.Id));
    for (const auto& slozka : {tady, tam}) {
      for (const auto& e : fs::directory_iterator(slozka)) {
        if (e.path().filename() != "plny") {
          fs::remove_all(e.path());
          continue;
        }
        for (const auto& f : fs::directory_iterator(e.path())) fs::remove_all(f.path());
      }
    }
    soubory_.clear();
    ztracene_.clear();
    {
      std::lock_guard l(odesilatele_->m);
      odesilatele_->poruchy.clear();
    }
    std::lock_guard l(m_);
    konce_.clear();
    zacate_.clear();
  }

  // Runs one script; what broke, with the seed to repeat it.
  // Each script begins in a session of machine 7 that speaks version 2 (a script before may have left
  // another): a seed plays the same whatever ran before it.
  void vychoziRelace() {
    if (r->stroj == 7 && prikazy::UmiProtistranaObnovu(strana())) return;
    zavriSoubory(a);
    {
      std::lock_guard z(a.technik->zalozky.zamek);
      r->stroj = 7;
    }
    otevriVeSlozkach();
    if (!prikazy::UmiProtistranaObnovu(strana())) prikazy::zapojObnovu(strana(), k->unTechnika);
    EXPECT_TRUE(pockej([&] { return prikazy::UmiProtistranaObnovu(strana()); }));
  }

  std::string zkus(unsigned seminko, int verze) {
    vychoziRelace();
    seminko_ = seminko;
    zaseknuto_ = false;
    portalOd_ = zaznamyPortalu().size();
    radekStroje_ = strojLog.radky().size();
    const std::string popis = hraj(seminko, verze);
    std::vector<std::string> v;
    // Quiet for half a second: a question that comes late (the offer after the panel opened) and what
    // its answer starts count too.
    const auto klid = [&] {
      return !a.technik->prenosSouboruBezi() && odpovezeno_ == okno.okno->jen<zp::OtazkaPanelu>().size();
    };
    const auto konec = std::chrono::steady_clock::now() + 60s;
    bool usazeno = false;
    while (!usazeno && std::chrono::steady_clock::now() < konec) {
      if (!pockej(klid, 60s)) break;
      const auto otazek = okno.okno->jen<zp::OtazkaPanelu>().size();
      std::this_thread::sleep_for(500ms);
      usazeno = klid() && otazek == okno.okno->jen<zp::OtazkaPanelu>().size();
    }
    if (!usazeno) v.push_back("přenosy nedoběhly");
    // The machine may still be deleting what a stop told it to.
    if (v.empty()) (void)pockej([&] { return poruchy().empty(); }, 10s);
    for (auto& p : poruchy()) v.push_back(std::move(p));
    std::string chyba;
    if (!v.empty()) {
      chyba = fmt::format("semínko {} verze {} (VORLANEX_SEMINKO={}): {}\n  skript: {}\n  konce:", seminko, verze,
                          seminko, fmt::join(v, "; "), popis);
      std::lock_guard l(m_);
      for (const auto& k : konce_)
        chyba += fmt::format("\n    č. {} {} „{}“ druh {} běh {} id {}", k.cislo, k.jmeno, k.text, k.druh, k.beh, k.id);
      const auto radky = strojLog.radky();
      chyba += "\n  stroj:";
      for (std::size_t i = radekStroje_; i < radky.size(); ++i) chyba += "\n    " + radky[i];
    }
    uklid();
    return chyba;
  }

  std::jthread odpovidac_;
  std::atomic<int> nabidka_{2};
  std::atomic<std::size_t> odpovezeno_{0};  // questions answered
  int beh_ = 0;
  unsigned seminko_ = 0;
  std::size_t portalOd_ = 0;
  std::size_t radekStroje_ = 0;            // the machine's log lines before the script
  std::map<std::string, Soubor> soubory_;  // every file the script queued
  std::vector<std::string> disky_;         // the full disks' mount points
  std::set<std::string> ztracene_;         // ids whose record the machine lost
  bool zaseknuto_ = false;                 // the script stalled a transfer
  // A stall: the next progress report is held (drzeno_) until pustit_.
  std::atomic<bool> drzet_{false}, drzeno_{false}, pustit_{true};
  // The machine holds the next upload's end; it refuses as it takes the next pause; the script
  // closes the application as the next transfer's end arrives.
  std::shared_ptr<DrzeniKonce> konec_ = std::make_shared<DrzeniKonce>();
  std::atomic<bool> fxPriPauze_{false}, zavritPriKonci_{false};
  std::shared_ptr<Odesilatele> odesilatele_ = std::make_shared<Odesilatele>();
  std::mutex m_;
  std::vector<Konec> konce_;
  std::set<std::string> zacate_;  // names with a report
};

TEST_F(NahodnePrenosy, KazdyPrenosSkonciJednouAStejneNaObouKoncich) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  // Seeds that once failed, with the script's version: a pause after an upload's last chunk, a stray
  // chunk stopping the next download, a pause across a download's id being learned, an upload's
  // record written after its channel went, uploads without resume while the same channel was asked
  // again, a send into a closed channel taken for a failure; an upload's answer lost with the
  // channel (108, 123), a cancel or a start lost with it (3, 122), a record the machine lost (142);
  // a transfer started on a channel that had just gone, never ended (1019, 1036); a pause whose
  // "FY" went after the next upload's start, pausing that one on the machine (1003); a cancel
  // overtaken by the upload's start, which the machine then kept receiving (1010, 1013); an upload
  // refused at its announcement whose sender started only after the refusal, and sent it all (1016),
  // and a pause that crossed such a refusal, leaving this side's record (1141); a stalled upload
  // paused after its last chunk whose source had changed, failing on both ends after all (1013); a
  // download's late end that ended the handshake of its resume, which then waited for ever (1060); a
  // failed download's late end taken for the next upload's answer in a session that keeps nothing
  // (1006); a pause that reached the machine before the upload's start, which a later stop then
  // cancelled there (1024, 1243); the machine's refusal of an upload that crossed its pause, taken
  // for the next upload's (1082); an upload whose source was rewritten, failed as the application
  // closed, its refusal lost with the channel, that kept its record here (1034).
  struct Seminko {
    unsigned seminko;
    int verze;
  };
  static constexpr Seminko Nalezena[] = {{3, 1},    {5, 1},    {6, 1},    {7, 1},    {9, 1},    {108, 1},
                                         {122, 1},  {123, 1},  {142, 1},  {1003, 2}, {1010, 2}, {1013, 2},
                                         {1019, 2}, {1036, 2}, {1016, 3}, {1141, 3}, {1013, 3}, {1060, 3},
                                         {1006, 3}, {1024, 3}, {1243, 3}, {1082, 3}, {1253, 3}, {1034, 4}};
  std::vector<Seminko> seminka(std::begin(Nalezena), std::end(Nalezena));
  std::optional<unsigned> dalsich;
  if (const char* n = std::getenv("VORLANEX_SEMINEK")) dalsich = static_cast<unsigned>(std::stoul(n));
  if (const char* s = std::getenv("VORLANEX_SEMINKO")) {
    const char* v = std::getenv("VORLANEX_VERZE_SKRIPTU");
    seminka = {{static_cast<unsigned>(std::stoul(s)), v ? std::stoi(v) : 4}};
    dalsich = 0;
  }
  for (const auto& s : seminka) {
    const std::string chyba = zkus(s.seminko, s.verze);
    EXPECT_TRUE(chyba.empty()) << chyba;
  }
  // New scripts: as many as asked, else for about 40 s (whatever the machine's load allows).
  const auto dost = std::chrono::steady_clock::now() + 40s;
  for (unsigned s = 1000; dalsich ? s < 1000 + *dalsich : std::chrono::steady_clock::now() < dost; ++s) {
    const std::string chyba = zkus(s, 4);
    EXPECT_TRUE(chyba.empty()) << chyba;
  }
}

}  // namespace
}  // namespace aplikace
