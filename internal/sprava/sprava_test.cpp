// The service's commands through a real socket of roura, against the test portal on loopback.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <thread>

#include "portal/zkousky_test.hpp"
#include "sprava/sprava.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"

namespace {

using zaklad::Json;

constexpr uid_t Nikdo = 65534;
const std::string Verze = "1.4.2 · zkušební";

std::string precti(const std::string& cesta) {
  std::ifstream f(cesta, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void zapis(const std::string& cesta, const std::string& obsah, mode_t mod = 0644, uid_t vlastnik = 0,
           gid_t skupina = 0) {
  std::ofstream(cesta, std::ios::binary) << obsah;
  ASSERT_EQ(::chmod(cesta.c_str(), mod), 0);
  ASSERT_EQ(::chown(cesta.c_str(), vlastnik, skupina), 0);
}

// The service's side: the handler behind a socket in a folder of the test's own, with hooks that
// count; the client functions call that socket and take this process for the service.
struct Sluzba {
  testy::DocasnaSlozka koren;
  std::string data = koren / "data";
  std::string jmeno = koren / "roura/sluzba";
  zkousky::Portal portal;
  sprava::Obsluha obsluha;
  std::unique_ptr<roura::Server> server;

  std::mutex m;
  std::vector<portal::Totoznost> sparovano;
  std::vector<std::string> kody;
  std::atomic<int> vypnuto{0}, zmen{0};
  std::vector<std::string> predano;  // the files handed over, with their content

  Sluzba() {
    ::chmod(koren.cesta().c_str(), 0755);  // callers of other users must reach the socket
    obsluha.Slozka = data;
    obsluha.Portal = portal.adresa();
    obsluha.Verze = Verze;
    obsluha.PriSparovani = [this](const portal::Totoznost& t) {
      std::lock_guard l(m);
      sparovano.push_back(t);
    };
    obsluha.PriVypnuti = [this] { ++vypnuto; };
    obsluha.PoZmenePrav = [this] { ++zmen; };
    obsluha.pridejStroj = [this](std::string_view adresa, std::string_view kod) {
      {
        std::lock_guard l(m);
        kody.emplace_back(kod);
      }
      return portal::PridejStroj(adresa, kod);
    };
    // The service's own hand-over (signature, test run, watcher) is prikazy's; here the file the
    // caller's rights opened is only read back.
    obsluha.Aktualizuj = [this](const sprava::PredanySoubor& s) -> zaklad::Vysledek<void> {
      const std::string kopie = koren / "predano";
      if (auto r = sprava::zkopiruj(s, kopie); !r) return r;
      predano.push_back(precti(kopie));
      std::filesystem::remove(kopie);
      return zaklad::ok();
    };
    server = std::make_unique<roura::Server>(
        jmeno, roura::ObsluhaVolajiciho([this](const roura::Volajici& kdo, const std::string& druh,
                                               const std::string& d) { return obsluha.Vyrid(kdo, druh, d); }));
    EXPECT_TRUE(server->Spust());
    sprava::NastavRouru(jmeno);
    const pid_t ja = ::getpid();
    roura::nastavPopisSluzby([ja]() -> zaklad::Vysledek<roura::PopisSluzby> {
      return roura::PopisSluzby{true, ja, "", "/opt/vorlanex/vorlanex"};
    });
  }
  ~Sluzba() {
    server->Zastav();
    roura::nastavPopisSluzby({});
    sprava::NastavRouru(std::string(roura::JmenoRoury));
  }

  void sparuj() { ASSERT_TRUE(portal::UlozTotoznost(data, "u1", "Kancelář", "k1")); }

  // One raw command (as an application of another build might send it): the error text, or "".
  std::string surove(const std::string& druh, const std::optional<Json>& d) {
    auto r = roura::ZavolejNa(jmeno, true, druh, d);
    return r ? "" : r.error().text();
  }
};

template <class T>
std::string chyba(const zaklad::Vysledek<T>& r) {
  return r ? "" : r.error().text();
}

// Runs `co` in a child that calls as another user; its result text comes back.
std::string jako(uid_t uid, std::vector<gid_t> skupiny, const std::function<std::string()>& co) {
  int roura[2];
  if (::pipe(roura) != 0) return "<pipe>";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(roura[0]);
    std::string vysledek = "<identita>";
    if (::setgroups(skupiny.size(), skupiny.data()) == 0 && ::setresgid(Nikdo, Nikdo, Nikdo) == 0 &&
        ::setresuid(uid, uid, uid) == 0) {
      vysledek = co();
    }
    [[maybe_unused]] auto n = ::write(roura[1], vysledek.data(), vysledek.size());
    ::_exit(0);
  }
  ::close(roura[1]);
  std::string vysledek;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(roura[0], buf, sizeof buf)) > 0) vysledek.append(buf, static_cast<std::size_t>(n));
  ::close(roura[0]);
  ::waitpid(pid, nullptr, 0);
  return vysledek;
}

}  // namespace

TEST(Sprava, StavAParovani) {
  Sluzba s;
  Json surovy;
  auto stav = [&] {
    surovy = Json();
    EXPECT_TRUE(roura::ZavolejNa(s.jmeno, true, "stav", std::nullopt, [&](const Json& j) -> zaklad::Vysledek<void> {
      surovy = j;
      return zaklad::ok();
    }));
    return surovy;
  };
  // Unpaired: no uid or name, the version always.
  EXPECT_EQ(stav(), (Json{{"pridan", false}, {"verze", Verze}}));
  EXPECT_FALSE(sprava::Pridan());
  // A partial identity shows what it holds.
  ASSERT_TRUE(portal::UlozTotoznost(s.data, "u0", "Starý", ""));
  EXPECT_EQ(stav(), (Json{{"pridan", false}, {"uid", "u0"}, {"nazev", "Starý"}, {"verze", Verze}}));

  // Codes that clean up to nothing, and data that is no request, never reach the portal.
  for (const std::string kod : {"", "  --.._ "}) EXPECT_EQ(chyba(sprava::Sparuj(kod)), "chybí kód pozvánky") << kod;
  EXPECT_EQ(s.surove("sparuj", std::nullopt), "chybí kód pozvánky");
  EXPECT_EQ(s.surove("sparuj", Json{{"kod", 42}}), "chybí kód pozvánky");
  EXPECT_EQ(s.portal.pocet(), 0u);

  s.portal.json("POST /api/stroj/pozvanka", R"({"uid":"u1","nazev":"Kancelář","klic":"k1"})");
  auto r = sprava::Sparuj("  --AbCd1234.. ");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(r->Pridan);
  EXPECT_EQ(r->Uid, "u1");
  EXPECT_EQ(r->Nazev, "Kancelář");
  EXPECT_EQ(r->Verze, Verze);
  // The pairing call gets the code as the application sent it.
  EXPECT_EQ(s.kody, std::vector<std::string>{"  --AbCd1234.. "});
  EXPECT_EQ(zkousky::telo(s.portal.posledni())["kod"], "abcd1234");
  const auto t = portal::NactiTotoznost(s.data);
  EXPECT_EQ(t.Uid, "u1");
  EXPECT_EQ(t.Klic, "k1");
  ASSERT_EQ(s.sparovano.size(), 1u);
  EXPECT_EQ(s.sparovano[0].Klic, "k1");

  EXPECT_TRUE(sprava::Pridan());
  EXPECT_EQ(stav(), (Json{{"pridan", true}, {"uid", "u1"}, {"nazev", "Kancelář"}, {"verze", Verze}}));

  // Paired already: refused before the portal is asked.
  const auto dotazu = s.portal.pocet();
  EXPECT_EQ(chyba(sprava::Sparuj("abcd1234")), "tenhle počítač už trvalý přístup má");
  EXPECT_EQ(s.portal.pocet(), dotazu);
  EXPECT_EQ(s.sparovano.size(), 1u);

  // The build's fields go beside the text; without them (an older service) the text names the build.
  EXPECT_EQ(sprava::SestaveniSluzby(*sprava::NactiStav()).Otisk, "zkušební");
  s.obsluha.Sestaveni = verze::Hodnoty{"1.4.2", "1a2b3c4d", "2026-09-03T13:04:00Z"};
  EXPECT_EQ(stav()["sestaveni"],
            (Json{{"verze", "1.4.2"}, {"otisk", "1a2b3c4d"}, {"postaveno", "2026-09-03T13:04:00Z"}}));
  EXPECT_EQ(stav()["verze"], Verze);
  const auto sestaveni = sprava::SestaveniSluzby(*sprava::NactiStav());
  EXPECT_EQ(sestaveni.Otisk, "1a2b3c4d");
  EXPECT_EQ(sestaveni.Postaveno, "2026-09-03T13:04:00Z");

  // A service that does not answer.
  s.server->Zastav();
  EXPECT_FALSE(sprava::Pridan());
  EXPECT_EQ(chyba(sprava::NactiStav()), "služba Vorlanex neběží");
}

TEST(Sprava, ParovaniSelze) {
  struct Pripad {
    const char* popis;
    int stav;
    std::string odpoved;
    bool slozkaNejde;
    std::string chyba;
  };
  const Pripad pripady[] = {
      {"portál odmítl", 404, R"({"error":"pozvánka neplatí"})", false,
       "nepodařilo se přidat počítač: pozvánka neplatí"},
      {"totožnost bez klíče", 200, R"({"uid":"u1","nazev":"PC"})", false,
       "nepodařilo se přidat počítač: portál nevrátil úplnou totožnost stroje"},
      {"složka nejde založit", 200, R"({"uid":"u1","nazev":"PC","klic":"k1"})", true,
       "počítač je přidaný, ale totožnost se neuložila: "},
  };
  for (const auto& p : pripady) {
    Sluzba s;
    if (p.slozkaNejde) {
      zapis(s.koren / "soubor", "");
      s.obsluha.Slozka = s.koren / "soubor/data";
    }
    s.portal.json("POST /api/stroj/pozvanka", p.odpoved, p.stav);
    const std::string c = chyba(sprava::Sparuj("abcd1234"));
    EXPECT_TRUE(c.starts_with(p.chyba)) << p.popis << ": " << c;
    EXPECT_FALSE(portal::NactiTotoznost(s.obsluha.Slozka).Uplna()) << p.popis;
    EXPECT_TRUE(s.sparovano.empty()) << p.popis;
    EXPECT_FALSE(sprava::Pridan()) << p.popis;
  }
}

TEST(Sprava, Vypni) {
  Sluzba s;
  s.sparuj();
  ASSERT_TRUE(sprava::Vypni());
  EXPECT_FALSE(std::filesystem::exists(portal::CestaKTotoznosti(s.data)));
  EXPECT_EQ(s.vypnuto, 1);
  // No identity: still done, the hook still runs.
  ASSERT_TRUE(sprava::Vypni());
  EXPECT_EQ(s.vypnuto, 2);

  // An identity that cannot be deleted: refused, the paired state stays.
  std::filesystem::create_directories(portal::CestaKTotoznosti(s.data) + "/x");
  const std::string c = chyba(sprava::Vypni());
  EXPECT_TRUE(c.starts_with("totožnost stroje se nepodařilo smazat: nejde smazat " + portal::CestaKTotoznosti(s.data)))
      << c;
  EXPECT_EQ(s.vypnuto, 2);
}

TEST(Sprava, VolbaPrav) {
  Sluzba s;
  auto v = sprava::NactiVolbu();
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->Vyplnena);
  EXPECT_TRUE(v->Prava.empty());

  const portal::Volba volba{true, {{"smi_soubory", true}, {"smi_restart", false}}};
  ASSERT_TRUE(sprava::UlozVolbu(volba));
  EXPECT_EQ(s.zmen, 1);
  v = sprava::NactiVolbu();
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->Vyplnena);
  EXPECT_EQ(v->Prava, volba.Prava);
  EXPECT_EQ(portal::NactiVolbu(s.data).Prava, volba.Prava);

  for (const auto& d :
       {std::optional<Json>(), std::optional<Json>(Json::array({1})), std::optional<Json>(Json{{"prava", "vse"}})}) {
    EXPECT_EQ(s.surove("volba-uloz", d), "nesrozumitelná volba práv");
  }
  EXPECT_EQ(s.zmen, 1);

  // A failed write still makes the sessions re-check their rights.
  zapis(s.koren / "soubor", "");
  s.obsluha.Slozka = s.koren / "soubor/data";
  EXPECT_FALSE(sprava::UlozVolbu(volba));
  EXPECT_EQ(s.zmen, 2);
}

TEST(Sprava, PristupUPortalu) {
  Sluzba s;
  // Unpaired: refused before the data is read and before the portal is asked.
  const std::pair<std::string, std::optional<Json>> portalove[] = {
      {"pristup-nacti", std::nullopt},
      {"pristup-uloz", Json("nesmysl")},
      {"kdo-ma-pristup", std::nullopt},
      {"nastav-technika", Json{{"technik", 0}}},
  };
  for (const auto& [druh, d] : portalove) EXPECT_EQ(s.surove(druh, d), "tenhle počítač trvalý přístup nemá") << druh;
  EXPECT_EQ(chyba(sprava::NactiPristup()), "tenhle počítač trvalý přístup nemá");
  EXPECT_EQ(s.portal.pocet(), 0u);
  EXPECT_EQ(s.zmen, 0);

  s.sparuj();
  const Json stroj{{"stroj", "u1"}, {"klic", "k1"}};
  const std::string prava =
      R"({"prava":[{"klic":"smi_soubory","nazev":"Soubory","popis":"p","zapnuto":true,"uplatnuje_se":true},)"
      R"({"klic":"smi_nahravat","nazev":"Nahrávání","zapnuto":false}]})";
  s.portal.json("POST /api/stroj/nastaveni", prava);
  auto p = sprava::NactiPristup();
  ASSERT_TRUE(p) << p.error().text();
  ASSERT_EQ(p->size(), 2u);
  EXPECT_EQ((*p)[0].Klic, "smi_soubory");
  EXPECT_TRUE((*p)[0].Uplatnuje);
  EXPECT_EQ((*p)[1].Nazev, "Nahrávání");
  EXPECT_EQ(zkousky::telo(s.portal.posledni()), stroj);
  EXPECT_EQ(s.zmen, 0);

  s.portal.json("POST /api/stroj/nastaveni/uloz", prava);
  p = sprava::UlozPristup({{"smi_nahravat", true}});
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(p->size(), 2u);
  EXPECT_EQ(zkousky::telo(s.portal.posledni())["smi_nahravat"], true);
  EXPECT_EQ(s.zmen, 1);
  // A failed portal call still wakes the rights checks, and the answer carries only the error.
  s.portal.json("POST /api/stroj/nastaveni/uloz", R"({"error":"stroj nenalezen"})", 404);
  EXPECT_EQ(chyba(sprava::UlozPristup({{"smi_nahravat", true}})), "uložení přístupu: stroj nenalezen");
  EXPECT_EQ(s.zmen, 2);
  EXPECT_EQ(s.surove("pristup-uloz", Json{{"prava", {{"smi_nahravat", "ano"}}}}), "nesrozumitelná práva");
  EXPECT_EQ(s.zmen, 2);

  s.portal.json(
      "POST /api/stroj/pristup/kdo",
      R"({"skupina":"Servis","technici":[{"jmeno":"Jan","id":7,"prava":{"smi_restart":true}}],"firma":"F","rezim":"vybrani"})");
  auto k = sprava::NactiKdoMaPristup();
  ASSERT_TRUE(k) << k.error().text();
  EXPECT_EQ(k->Skupina, "Servis");
  ASSERT_EQ(k->Technici.size(), 1u);
  EXPECT_EQ(k->Technici[0].Id, 7);
  EXPECT_TRUE(k->Technici[0].Prava.at("smi_restart"));
  EXPECT_EQ(k->Rezim, "vybrani");

  s.portal.json("POST /api/stroj/pristup/technik",
                R"({"skupina":"Servis","technici":[],"firma":"F","rezim":"vybrani"})");
  k = sprava::NastavTechnika(7, "odebrat", {});
  ASSERT_TRUE(k) << k.error().text();
  EXPECT_TRUE(k->Technici.empty());
  EXPECT_EQ(zkousky::telo(s.portal.posledni()),
            (Json{{"stroj", "u1"}, {"klic", "k1"}, {"technik", 7}, {"akce", "odebrat"}}));
  EXPECT_EQ(s.zmen, 3);
  k = sprava::NastavTechnika(7, "prava", {{"smi_restart", false}});
  ASSERT_TRUE(k);
  EXPECT_EQ(zkousky::telo(s.portal.posledni())["prava"], (Json{{"smi_restart", false}}));
  EXPECT_EQ(s.zmen, 4);

  const auto dotazu = s.portal.pocet();
  EXPECT_EQ(chyba(sprava::NastavTechnika(0, "odebrat", {})), "nesrozumitelná změna technika");
  for (const Json& d : {Json{{"akce", "odebrat"}}, Json{{"technik", "7"}}, Json::array()}) {
    EXPECT_EQ(s.surove("nastav-technika", d), "nesrozumitelná změna technika") << d;
  }
  EXPECT_EQ(s.portal.pocet(), dotazu);
  EXPECT_EQ(s.zmen, 4);
  s.portal.json("POST /api/stroj/pristup/technik", R"({"error":"technik nenalezen"})", 404);
  EXPECT_EQ(chyba(sprava::NastavTechnika(8, "odebrat", {})), "přístup technika: technik nenalezen");
  EXPECT_EQ(s.zmen, 5);

  for (const std::string druh : {"", "STAV", "smaz-vse"})
    EXPECT_EQ(s.surove(druh, std::nullopt), "neznámý druh požadavku");
}

// A caller that may not steer the service is cut off before any command runs.
TEST(Sprava, CiziVolajici) {
  Sluzba s;
  testy::ZachytLogu log;
  testy::Promenna bez("VORLANEX_KONZOLE_RELACE", std::nullopt);
  s.sparuj();
  const std::string c = jako(Nikdo, {}, [] { return chyba(sprava::Vypni()); });
  EXPECT_TRUE(c.starts_with("služba neodpověděla: ") || c.starts_with("požadavek na službu neodešel: ")) << c;
  EXPECT_TRUE(portal::NactiTotoznost(s.data).Uplna());
  EXPECT_EQ(s.vypnuto, 0);
  // The same user at the console may.
  testy::Promenna relace("VORLANEX_KONZOLE_RELACE", "2");
  testy::Promenna uzivatel("VORLANEX_KONZOLE_UZIVATEL", "nobody");
  EXPECT_EQ(jako(Nikdo, {}, [] { return chyba(sprava::Vypni()); }), "");
  EXPECT_EQ(s.vypnuto, 1);
}

// The handed-over build is read with the caller's own rights, never through a link the caller
// could have placed, only as a regular file and only up to the cap.
TEST(Sprava, AktualizaceJakoVolajici) {
  Sluzba s;
  testy::ZachytLogu log;
  testy::Promenna relace("VORLANEX_KONZOLE_RELACE", "2");
  testy::Promenna uzivatel("VORLANEX_KONZOLE_UZIVATEL", "nobody");
  s.obsluha.stropSouboru = 1u << 20;

  const std::string f = s.koren / "soubory";
  ASSERT_EQ(::mkdir(f.c_str(), 0755), 0);
  zapis(f + "/verejny", "sestavení veřejné");
  zapis(f + "/tajny", "jen pro roota", 0600);
  zapis(f + "/jeho", "sestavení uživatele", 0600, Nikdo, Nikdo);
  zapis(f + "/skupinovy", "pro skupinu", 0640, 0, 4242);
  ASSERT_EQ(::mkdir((f + "/zavrena").c_str(), 0700), 0);
  zapis(f + "/zavrena/uvnitr", "za zavřenou složkou");
  ASSERT_EQ(::symlink("verejny", (f + "/odkaz").c_str()), 0);
  // A link of root's in root's folder (like /bin → usr/bin) may lie on the way.
  ASSERT_EQ(::symlink(".", (f + "/spravcuv").c_str()), 0);
  // A link the caller made, in the caller's folder.
  ASSERT_EQ(::mkdir((f + "/jehoslozka").c_str(), 0755), 0);
  ASSERT_EQ(::chown((f + "/jehoslozka").c_str(), Nikdo, Nikdo), 0);
  ASSERT_EQ(::symlink("..", (f + "/jehoslozka/nahoru").c_str()), 0);
  ASSERT_EQ(::lchown((f + "/jehoslozka/nahoru").c_str(), Nikdo, Nikdo), 0);
  // Root's link in a folder anyone may write to: anyone could have swapped it.
  ASSERT_EQ(::mkdir((f + "/sdilena").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((f + "/sdilena").c_str(), 0777), 0);
  ASSERT_EQ(::symlink("..", (f + "/sdilena/nahoru").c_str()), 0);
  // ... unless its sticky bit keeps others from replacing root's entries (like /tmp).
  ASSERT_EQ(::mkdir((f + "/lepkava").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((f + "/lepkava").c_str(), 01777), 0);
  ASSERT_EQ(::symlink("..", (f + "/lepkava/nahoru").c_str()), 0);
  ASSERT_EQ(::mkfifo((f + "/fronta").c_str(), 0666), 0);
  {
    const int fd = ::open((f + "/velky").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, (1 << 20) + 1), 0);
    ::close(fd);
  }
  zapis(f + "/akorat", std::string(1 << 20, 'x'));

  struct Pripad {
    uid_t uid;
    std::vector<gid_t> skupiny;
    std::string cesta;  // under the files' folder
    std::string chyba;  // after "nová verze nejde převzít: "; empty: taken over
    std::string obsah = "";
  };
  const std::string spatne = "nová verze nejde převzít: ";
  const Pripad pripady[] = {
      {0, {}, "/verejny", "", "sestavení veřejné"},
      {0, {}, "/tajny", "", "jen pro roota"},
      {Nikdo, {}, "/verejny", "", "sestavení veřejné"},
      {Nikdo, {}, "/jeho", "", "sestavení uživatele"},
      {Nikdo, {}, "/tajny", "soubor " + f + "/tajny nejde otevřít: přístup odepřen"},
      {Nikdo, {4242}, "/skupinovy", "", "pro skupinu"},
      {Nikdo, {}, "/skupinovy", "soubor " + f + "/skupinovy nejde otevřít: přístup odepřen"},
      {0, {}, "/zavrena/uvnitr", "", "za zavřenou složkou"},
      {Nikdo, {}, "/zavrena/uvnitr", "soubor " + f + "/zavrena/uvnitr nejde otevřít: přístup odepřen"},
      {0, {}, "/odkaz", "soubor " + f + "/odkaz je odkaz, ne obyčejný soubor"},
      {Nikdo, {}, "/spravcuv/spravcuv/verejny", "", "sestavení veřejné"},
      {Nikdo,
       {},
       "/jehoslozka/nahoru/verejny",
       "cesta " + f + "/jehoslozka/nahoru/verejny vede přes odkaz, který může změnit i jiný uživatel než root"},
      {0,
       {},
       "/sdilena/nahoru/verejny",
       "cesta " + f + "/sdilena/nahoru/verejny vede přes odkaz, který může změnit i jiný uživatel než root"},
      {Nikdo, {}, "/lepkava/nahoru/verejny", "", "sestavení veřejné"},
      {Nikdo, {}, "/./jehoslozka/../verejny", "", "sestavení veřejné"},
      {0, {}, "/fronta", f + "/fronta není obyčejný soubor"},
      {0, {}, "/zavrena", f + "/zavrena není obyčejný soubor"},
      {0, {}, "/zavrena/", f + "/zavrena/ není obyčejný soubor"},
      {0, {}, "/verejny/", "soubor " + f + "/verejny/ nejde otevřít: není to složka"},
      {0, {}, "/chybi", "soubor " + f + "/chybi nejde otevřít: soubor nebo složka neexistuje"},
      {0, {}, "/velky", "soubor " + f + "/velky je větší než 1 MiB"},
      {Nikdo, {}, "/akorat", "", std::string(1 << 20, 'x')},
  };
  for (const auto& p : pripady) {
    s.predano.clear();
    const std::string cesta = f + p.cesta;
    const std::string c = jako(p.uid, p.skupiny, [&] { return chyba(sprava::Aktualizuj(cesta)); });
    if (p.chyba.empty()) {
      EXPECT_EQ(c, "") << p.uid << " " << p.cesta;
      ASSERT_EQ(s.predano.size(), 1u) << p.cesta;
      EXPECT_EQ(s.predano[0], p.obsah) << p.cesta;
    } else {
      EXPECT_EQ(c, spatne + p.chyba) << p.uid << " " << p.cesta;
      EXPECT_TRUE(s.predano.empty()) << p.cesta;
    }
  }

  // Requests without a file, and a path the service cannot place.
  EXPECT_EQ(s.surove("aktualizuj", std::nullopt), "chybí soubor s novou verzí");
  EXPECT_EQ(s.surove("aktualizuj", Json{{"soubor", ""}}), "chybí soubor s novou verzí");
  EXPECT_EQ(s.surove("aktualizuj", Json{{"soubor", 7}}), "chybí soubor s novou verzí");
  EXPECT_EQ(s.surove("aktualizuj", Json{{"soubor", "soubory/verejny"}}),
            spatne + "cesta \"soubory/verejny\" není absolutní");
  // The client names a relative file from its own folder.
  {
    const auto puvodni = std::filesystem::current_path();
    std::filesystem::current_path(f);
    EXPECT_EQ(chyba(sprava::Aktualizuj("verejny")), "");
    std::filesystem::current_path(puvodni);
  }
}

// Commands never overlap, hooks included: a command waits while another's hook runs.
TEST(Sprava, PrikazyZaSebou) {
  Sluzba s;
  testy::Zadrzeni hak;
  s.obsluha.PoZmenePrav = hak.drz();
  std::jthread zmena([&] { EXPECT_TRUE(sprava::UlozVolbu(portal::Volba{true, {}})); });
  ASSERT_TRUE(testy::pockej([&] { return hak.drzi(); }));
  std::atomic<pid_t> id{0};
  std::atomic<bool> hotovo{false};
  std::jthread stav([&] {
    id = gettid();
    const roura::Volajici root{::getpid(), 0, 0, {}};
    EXPECT_TRUE(s.obsluha.Vyrid(root, "stav", ""));
    hotovo = true;
  });
  ASSERT_TRUE(testy::pockej([&] { return hotovo || (id != 0 && testy::spiVJadru(id)); }));
  EXPECT_FALSE(hotovo) << "a command ran during another's hook";
  hak.pust();
  EXPECT_TRUE(testy::pockej([&] { return hotovo.load(); }));
}

// The child that opens a file as the caller dies with the service: a path that never answers (its
// file system's server is silent) leaves no process of the caller's, holding what the service
// handed it, behind a service that was killed.
TEST(Sprava, DiteVolajicihoSkonciSeSluzbou) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  testy::DocasnaSlozka d;
  const std::string mlcici = d / "mlcici";
  ASSERT_EQ(::mkdir(mlcici.c_str(), 0755), 0);
  const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  ASSERT_GE(fuse, 0) << std::strerror(errno);
  const std::string volby = "fd=" + std::to_string(fuse) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
  ASSERT_EQ(::mount("mlcici", mlcici.c_str(), "fuse", MS_NOSUID | MS_NODEV, volby.c_str()), 0) << std::strerror(errno);
  ASSERT_EQ(::chmod(d.cesta().c_str(), 0755), 0);
  // An orphan comes to this process, which can wait for it.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const pid_t sluzba = ::fork();
  ASSERT_GE(sluzba, 0);
  if (sluzba == 0) {
    (void)sprava::otevriJakoVolajici({.Pid = 0, .Uid = Nikdo, .Gid = Nikdo, .Skupiny = {}}, mlcici + "/soubor");
    ::_exit(0);
  }
  // The service's child, once it runs as the caller.
  const auto rodicAUzivatel = [](pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    pid_t rodic = -1;
    uid_t uid = 0;
    for (std::string r; std::getline(f, r);) {
      if (r.starts_with("PPid:")) rodic = static_cast<pid_t>(std::stol(r.substr(5)));
      if (r.starts_with("Uid:")) uid = static_cast<uid_t>(std::stoul(r.substr(4)));
    }
    return std::pair{rodic, uid};
  };
  pid_t dite = -1;
  const bool bezi = testy::pockej([&] {
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
      const std::string jmeno = e.path().filename();
      if (jmeno.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = static_cast<pid_t>(std::stol(jmeno));
      if (rodicAUzivatel(pid) == std::pair{sluzba, Nikdo}) dite = pid;
    }
    return dite > 0;
  });
  ::kill(sluzba, SIGKILL);
  ::waitpid(sluzba, nullptr, 0);
  ASSERT_TRUE(bezi) << "dítě služby se pod volajícím nespustilo";
  int stav = 0;
  const bool skoncilo =
      testy::pockej([&] { return ::waitpid(dite, &stav, WNOHANG) == dite; }, std::chrono::seconds(10));
  EXPECT_TRUE(skoncilo) << "dítě přežilo službu";
  if (skoncilo) {
    EXPECT_TRUE(WIFSIGNALED(stav) && WTERMSIG(stav) == SIGKILL) << stav;
  } else {
    ::kill(dite, SIGKILL);
    ::waitpid(dite, nullptr, 0);
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  ::umount2(mlcici.c_str(), MNT_DETACH);
  ::close(fuse);
}
