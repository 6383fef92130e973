// The stand-in scripts/run starts, run as a program against the product's own clients: the portal
// client walks the technician's calls of one session, the signalling client exchanges a description
// with the session's key, and nothing secret reaches the stand-in's output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "portal/klient.hpp"
#include "portal/volani.hpp"
#include "signalizace/seznameni.hpp"
#include "testy/program.hpp"
#include "testy/prostredi.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view Heslo = "heslo-jen-pro-tenhle-beh", Klic = "klic-relace-42";

// The stand-in on a data file of the test; its two addresses once it printed them.
struct Zastupce {
  testy::DocasnaSlozka slozka;
  std::unique_ptr<testy::Program> p;
  std::string portal, signalizace;

  Zastupce() {
    const auto data = slozka / "portal.json";
    std::ofstream(data) << R"({"technik": {"email": "jana@podpora.test", "heslo": ")" << Heslo
                        << R"(", "jmeno": "Jana Technická"},
      "stroj": {"id": 3, "nazev": "Kancelář", "zakaznik": "Novákovi", "pocitac": "pc-1"},
      "relace": {"id": 30, "nazev": "podpora-1", "klic": ")"
                        << Klic << R"("}})";
    p = std::make_unique<testy::Program>(std::vector<std::string>{ZASTUPCE, data}, std::vector<std::string>{});
    if (!p->vypise("signalizace http://127.0.0.1:", 20s)) return;
    auto radek = [&](std::string_view zacatek) {
      const std::string v = p->vystup();
      const auto od = v.find(zacatek);
      return v.substr(od + zacatek.size(), v.find('\n', od) - od - zacatek.size());
    };
    portal = radek("portál ");
    signalizace = radek("signalizace ");
  }
};

TEST(Zastupce, SezeniTechnikaPortalovymKlientem) {
  Zastupce z;
  ASSERT_FALSE(z.portal.empty()) << z.p->oba();

  // A wrong password is refused with the portal's words; the right one gives a token.
  auto spatne = portal::PrihlasSe(z.portal, "jana@podpora.test", "jine-heslo");
  ASSERT_FALSE(spatne);
  const auto* c = zaklad::jako<portal::Chyba>(spatne.error());
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->JeNeprihlaseny());
  EXPECT_EQ(c->Hlaska, "Nesprávný e-mail nebo heslo");
  auto prihlaseni = portal::PrihlasSe(z.portal, "jana@podpora.test", Heslo);
  ASSERT_TRUE(prihlaseni) << prihlaseni.error().text();
  EXPECT_EQ(prihlaseni->second, "Jana Technická");
  const portal::Klient k = portal::Novy(z.portal, prihlaseni->first);

  // Without the token nothing of the account is given.
  auto ciziJa = portal::Novy(z.portal, "jiny-token").Ja();
  ASSERT_FALSE(ciziJa);
  ASSERT_NE(zaklad::jako<portal::Chyba>(ciziJa.error()), nullptr);
  EXPECT_TRUE(zaklad::jako<portal::Chyba>(ciziJa.error())->JeNeprihlaseny());

  auto ucet = k.Ja();
  ASSERT_TRUE(ucet) << ucet.error().text();
  EXPECT_EQ(ucet->Email, "jana@podpora.test");
  ASSERT_TRUE(ucet->Kanal && ucet->Kanal->Pouzitelny());
  EXPECT_TRUE(ucet->Kanal->Sluzba.starts_with(z.portal));
  // The channel knows only its own token.
  auto kanal = *ucet->Kanal;
  kanal.Token = "jiny";
  auto udalost = portal::CekejNaUdalost(kanal, kanal.Poradi);
  ASSERT_FALSE(udalost);
  EXPECT_TRUE(zaklad::je(udalost.error(), portal::KanalNeznaToken()));

  auto stroje = k.Stroje();
  ASSERT_TRUE(stroje) << stroje.error().text();
  ASSERT_EQ(stroje->size(), 1u);
  EXPECT_EQ((*stroje)[0].Id, 3);
  EXPECT_EQ((*stroje)[0].Nazev, "Kancelář");
  EXPECT_TRUE((*stroje)[0].Dostupny);
  EXPECT_TRUE(k.Prehled());

  // The session: its name, the signalling service and the key the transmitter is given.
  auto relace = k.ZahajRelaci(3, false);
  ASSERT_TRUE(relace) << relace.error().text();
  EXPECT_EQ(relace->Id, 30);
  EXPECT_EQ(relace->NazevRelace, "podpora-1");
  EXPECT_EQ(relace->Sluzba, z.signalizace);
  EXPECT_EQ(relace->Klic, Klic);
  EXPECT_FALSE(k.ZahajRelaci(4, false));

  // The signalling service takes the session's key and no other.
  const signalizace::Sluzba sluzba(relace->Sluzba, relace->NazevRelace, relace->Klic);
  const signalizace::Popis nabidka{"offer", "v=0\r\n"};
  ASSERT_TRUE(sluzba.Uloz(signalizace::KlicNabidky, nabidka));
  auto prevzato = sluzba.Pockej(signalizace::KlicNabidky, zaklad::Cas{}, 5s);
  ASSERT_TRUE(prevzato) << prevzato.error().text();
  EXPECT_EQ(*prevzato, nabidka);
  EXPECT_FALSE(
      signalizace::Sluzba(relace->Sluzba, relace->NazevRelace, "jiny-klic").Uloz(signalizace::KlicOdpovedi, nabidka));

  EXPECT_TRUE(k.RelaceBezi(30));
  EXPECT_TRUE(k.ZapisPrenos(30, {"stazeni", "faktura.pdf", 700000, "ok", ""}));
  auto zaznam = k.ZalozZaznam(30, "pravo", "h264", false);
  ASSERT_TRUE(zaznam) << zaznam.error().text();
  EXPECT_TRUE(k.PosliKusZaznamu(zaznam->Id, 0, std::string(1000, 'x')));
  EXPECT_TRUE(k.UkonciZaznam(zaznam->Id, 1, 3s));
  EXPECT_TRUE(k.UkonciRelaci(30, "", ""));

  // What the stand-in printed: the walk, never the password, a token or the key.
  ASSERT_TRUE(z.p->vypise("záznam relace: nahráno 1 kusů, 1000 B", 10s)) << z.p->oba();
  const std::string vystup = z.p->vystup();
  for (std::string_view radek : {"přihlášen technik Jana Technická", "seznam strojů: Kancelář (online)",
                                 "relace zahájena: stroj 3, relace podpora-1",
                                 "přenos souboru: stazeni „faktura.pdf“, 700000 B, ok", "relace skončila"}) {
    EXPECT_NE(vystup.find(radek), std::string::npos) << radek << "\n" << vystup;
  }
  for (const std::string& tajne : {std::string(Heslo), std::string(Klic), prihlaseni->first, ucet->Kanal->Token}) {
    EXPECT_EQ(vystup.find(tajne), std::string::npos) << vystup;
  }

  z.p->zabij();
}

}  // namespace
