#include "prikazy/sluzba/hlidka_prav.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

#include "portal/zkousky_test.hpp"
#include "prikazy/pokyny/pokyny.hpp"
#include "prikazy/pokyny/konec.hpp"
#include "relace/proces.hpp"
#include "testy/cekani.hpp"
#include "testy/program.hpp"
#include "testy/log.hpp"

using namespace std::chrono_literals;

namespace prikazy {
namespace {

using testy::pockej;
using testy::Zapisy;

constexpr const char* CestaPrav = "POST /api/stroj/relace/prava";
const std::map<std::string, bool> NaZacatku = {{"smi_soubory", true}, {"smi_nahravat", false}, {"smi_ukoncit", false}};

// A transmitter's instruction reader in a process of its own (pokyny_dite): its standard input
// is the watch's pipe, its standard output what it was told.
struct Vysilac {
  std::unique_ptr<relace::Proces> proces;
  std::string vystup;

  explicit Vysilac(std::string cesta = POKYNY_DITE, std::vector<std::string> argumenty = {}) {
    relace::Spusteni s;
    s.Cesta = std::move(cesta);
    s.Argumenty = std::move(argumenty);
    s.Prostredi = relace::vlastniProstredi();
    s.Proudy = {.Vstup = relace::Proud::Roura, .Vystup = relace::Proud::Roura, .Chyby = relace::Proud::Zdedit};
    auto p = relace::spust(s);
    EXPECT_TRUE(p) << p.error().text();
    if (p) proces = std::move(*p);
  }
  ~Vysilac() {
    if (proces) {
      proces->Zabij();
      (void)proces->Pockej();
    }
  }
  // The child's input handed to the writer, which owns and closes it.
  int vstup() {
    const int fd = ::dup(proces->vstup());
    proces->zavriVstup();
    return fd;
  }
  // Reads the child's output until `radek` came (or `max` passed).
  bool pockejNa(std::string_view radek, std::chrono::milliseconds max = 10s) {
    const std::string cely = std::string(radek) + "\n";
    return testy::ctiDokud(
        proces->vystup(), vystup, [&](std::string_view s) { return s.find(cely) != s.npos; }, max);
  }
};

TEST(HlidkaPrav, ZmenyAZtrataPristupuDojdouDoBezicihoVysilace) {
  ::zkousky::Portal portal;
  Zapisy z;
  hlidkaPrav h(portal.adresa(), "m1", "k1", "rel-1", NaZacatku, z.log);
  Vysilac v;
  zaklad::Signal stop;
  std::vector<std::pair<std::string, bool>> konce;  // what the writer told of ends
  testy::Smycka hlidani(stop, [&] { h.hlidej(stop); });
  testy::Smycka zapis(stop, [&, fd = v.vstup()] {
    h.zapisuj(fd, stop, [&](std::string_view radek, bool doruceno) { konce.emplace_back(radek, doruceno); });
  });

  // Files taken, recording given: two lines; the same answer again changes nothing.
  portal.json(CestaPrav, R"({"povoleno":true,"prava":{"smi_soubory":false,"smi_nahravat":true,"jine":true}})");
  h.zazvon();
  ASSERT_TRUE(v.pockejNa("pravo smi_soubory ne"));
  ASSERT_TRUE(v.pockejNa("SH zákazník odebral právo na soubory"));
  ASSERT_TRUE(v.pockejNa("pravo smi_nahravat ano"));
  EXPECT_TRUE(z.obsahuje("práva: zákazník odebral právo \"smi_soubory\", doručuji do běžící relace"));
  EXPECT_TRUE(z.obsahuje("práva: zákazník vrátil právo \"smi_nahravat\", doručuji do běžící relace"));
  const auto dotazu = portal.pocet();
  h.zazvon();
  ASSERT_TRUE(portal.server().pockejNa(dotazu + 1));
  EXPECT_EQ(::zkousky::telo(portal.posledni()), (nlohmann::json{{"stroj", "m1"}, {"klic", "k1"}, {"relace", "rel-1"}}));

  // The portal cannot be reached: the rights in force stay.
  portal.json(CestaPrav, "nejde", 500);
  h.zazvon();
  ASSERT_TRUE(
      pockej([&] { return !z.zacinajici("⚠ práva v relaci se nepodařilo ověřit, platí dosavadní: ").empty(); }));

  // Access lost: files and recording taken, then the end; the transmitter ends with 7.
  portal.json(CestaPrav, R"({"povoleno":false,"duvod":"technik odebrán ze skupiny"})");
  h.zazvon();
  ASSERT_TRUE(v.pockejNa("konec relace"));
  EXPECT_EQ(*v.proces->Pockej(), KodPristupOdebran);
  const auto pred = v.vystup.find("pravo smi_nahravat ne");
  EXPECT_NE(pred, std::string::npos);
  EXPECT_LT(pred, v.vystup.find("SH ✗ přišel jsi o přístup k tomuto počítači, relace končí"));
  EXPECT_EQ(v.vystup.find("pravo smi_soubory ano"), std::string::npos);
  EXPECT_EQ(h.duvodKonce(), "technik odebrán ze skupiny");
  EXPECT_TRUE(
      z.obsahuje("✗ technik přišel o přístup ke stroji (technik odebrán ze skupiny), ukončuji relaci \"rel-1\""));
  // The loss is no change of rights: still only the two change lines.
  EXPECT_EQ(z.zacinajici("práva: zákazník").size(), 2u);

  hlidani.zastav();
  zapis.zastav();
  // Only the end line, delivered: the session's end can be seen to.
  EXPECT_EQ(konce, (std::vector<std::pair<std::string, bool>>{{PokynKonecPristup(), true}}));
}

TEST(HlidkaPrav, OdpovedPortaluZuzenaNaZnamaPrava) {
  ::zkousky::Portal portal;
  hlidkaPrav h(portal.adresa(), "m1", "k1", "rel-1", NaZacatku);
  struct Pripad {
    const char* odpoved;
    bool povoleno;
    std::map<std::string, bool> prava;
  };
  const Pripad pripady[] = {
      {R"({"povoleno":true,"prava":{"smi_soubory":true,"smi_restart":true}})",
       true,
       {{"smi_soubory", true}, {"smi_nahravat", false}, {"smi_ukoncit", false}}},
      {R"({"povoleno":false,"duvod":"x","prava":{"smi_soubory":true,"smi_ukoncit":true}})",
       false,
       {{"smi_soubory", false}, {"smi_nahravat", false}, {"smi_ukoncit", false}}},
  };
  for (const auto& p : pripady) {
    portal.json(CestaPrav, p.odpoved);
    auto r = h.zeptejSePortalu();
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->povoleno, p.povoleno);
    EXPECT_EQ(r->prava, p.prava);
  }
  portal.json(CestaPrav, R"({"chyba":"neznámý stroj"})", 404);
  EXPECT_FALSE(h.zeptejSePortalu());
}

// The writer's end of a pipe whose other end the test reads.
struct Roura {
  int r[2]{-1, -1};
  Roura() { EXPECT_EQ(::pipe2(r, O_CLOEXEC), 0); }
  ~Roura() {
    if (r[0] >= 0) ::close(r[0]);
  }
  std::string precti(std::size_t nejmene) {
    std::string s;
    while (s.size() < nejmene) {
      pollfd p{r[0], POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      char b[4096];
      const ssize_t n = ::read(r[0], b, sizeof b);
      if (n <= 0) break;
      s.append(b, static_cast<std::size_t>(n));
    }
    return s;
  }
};

TEST(HlidkaPrav, PlnaFrontaZahodiBezneRadkyAleKonecProjde) {
  Zapisy z;
  hlidkaPrav h("", "m1", "k1", "rel-1", NaZacatku, z.log);
  std::string cekam;
  for (int i = 0; i < 9; ++i) {
    const auto radek = PokynKolegove(i);
    h.posli(radek);
    if (i < 8) cekam += radek;
  }
  EXPECT_EQ(h.zahozeno(), 1u);
  EXPECT_EQ(z.radky(),
            std::vector<std::string>{"⚠ práva: vysílač nečte pokyny, zahozeno 1 (právo se projeví až příští relací)"});
  // A taken right, the end from the session group and the access loss all get in, in order.
  h.posli(PokynPrava("smi_ukoncit", false));
  h.posli(PokynKonce("technik"));
  h.ukonciKvuliPristupu("");
  h.ukonciKvuliPristupu("podruhé");
  h.posli(PokynPrava("smi_soubory", true));
  EXPECT_EQ(h.zahozeno(), 2u);
  EXPECT_EQ(h.duvodKonce(), "");
  EXPECT_TRUE(z.obsahuje("✗ technik přišel o přístup ke stroji (bez upřesnění), ukončuji relaci \"rel-1\""));
  cekam +=
      "vorlanex-pravo:smi_ukoncit:ne\nvorlanex-konec:technik\n"
      "vorlanex-pravo:smi_soubory:ne\nvorlanex-pravo:smi_nahravat:ne\nvorlanex-konec:pristup\n";

  Roura roura;
  zaklad::Signal stop;
  testy::Smycka zapis(stop, [&] { h.zapisuj(roura.r[1], stop, {}); });
  EXPECT_EQ(roura.precti(cekam.size()), cekam);
  // Room again for ordinary lines.
  h.posli(PokynKolegove(1));
  EXPECT_EQ(roura.precti(1), PokynKolegove(1));
  zapis.zastav();
  // The writer closed its end.
  EXPECT_EQ(roura.precti(1), "");
}

TEST(HlidkaPrav, PokynKteryNeodejdeUkonciDite) {
  Zapisy z;
  hlidkaPrav h("", "m1", "k1", "rel-1", NaZacatku, z.log);
  // A child that no longer reads its input but goes on running.
  Vysilac v("/bin/sh", {"-c", "exec 0<&-; echo zavreno; exec sleep 30"});
  ASSERT_TRUE(v.pockejNa("zavreno"));
  zaklad::Signal stop;
  testy::Smycka zapis(stop, [&, fd = v.vstup()] {
    h.zapisuj(fd, stop, [&](std::string_view, bool doruceno) {
      if (!doruceno) v.proces->Zabij();
    });
  });
  h.ukonciKvuliPristupu("technik odebrán");
  auto kod = v.proces->Pockej();
  ASSERT_TRUE(kod);
  EXPECT_EQ(*kod, 1);  // ended by Zabij, not by its own sleep's end
  zapis.zastav();
  EXPECT_EQ(z.zacinajici("⚠ práva: pokyn vysílači neodešel: ").size(), 1u);
}

}  // namespace
}  // namespace prikazy
