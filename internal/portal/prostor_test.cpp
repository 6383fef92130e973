/*
 * Runs the portal client and the interface detection against a network whose links and routes the
 * tests set up themselves. Each test first checks whether it is already inside the separated
 * network and otherwise hands over to spustVOddelenemProstoru and returns, so that line must stay
 * first.
 */
#include <gtest/gtest.h>

#include "portal/portal.hpp"
#include "testy/prostor.hpp"
#include "testy/log.hpp"

using testy::spustPrikaz;

TEST(OddelenaSit, JmenoPortaluSeNedaPrelozit) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  testy::ZachytLogu log;
  // The .invalid domain is reserved and never resolves, so the request has to fail at name lookup.
  auto r = portal::Novy("https://portal.vorlanex.invalid", "t").zeptejSe("GET", "/api/aplikace/ja");
  ASSERT_FALSE(r);
  const auto* s = zaklad::jako<portal::ChybaSpojeni>(r.error());
  ASSERT_TRUE(s) << r.error().text();
  EXPECT_EQ(s->Druh, portal::DruhVypadku::Jmeno);
  EXPECT_EQ(r.error().text(), "adresa portálu se nedá přeložit — jsi připojený k internetu?");
  ASSERT_EQ(log.radky().size(), 1u);
  EXPECT_TRUE(log.radky()[0].starts_with("⚠ spojení s portálem selhalo: ")) << log.radky()[0];
}

TEST(OddelenaSit, BezCestyVenNicNeohlasi) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  auto s = portal::ZjistiSit();
  // Without a route the connect in zjistiSitK fails before any interface is examined.
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().text().starts_with("nepodařilo se zjistit odchozí adresu: ")) << s.error().text();
}

TEST(OddelenaSit, OdchoziRozhrani) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  ASSERT_TRUE(testy::vethPar("v", "192.168.1.37/24"));
  ASSERT_EQ(spustPrikaz({"ip", "link", "set", "v0", "address", "5a:00:11:22:33:44"}), 0);
  ASSERT_EQ(spustPrikaz({"ip", "route", "add", "default", "via", "192.168.1.1"}), 0);
  auto s = portal::ZjistiSit();
  ASSERT_TRUE(s) << s.error().text();
  // The first byte 0x5a is 01011010 in binary; its 0x02 bit is set, hence NahodnaMac below.
  EXPECT_EQ(s->Mac, "5a:00:11:22:33:44");
  EXPECT_EQ(s->Podsit, "192.168.1.0/24");
  EXPECT_TRUE(s->NahodnaMac);

  // A tunnel that owns the route and has no hardware address.
  ASSERT_EQ(spustPrikaz({"ip", "tuntap", "add", "t0", "mode", "tun"}), 0);
  ASSERT_EQ(spustPrikaz({"ip", "addr", "add", "10.9.0.2/30", "dev", "t0"}), 0);
  ASSERT_EQ(spustPrikaz({"ip", "link", "set", "t0", "up"}), 0);
  // Replacing the default route makes t0 the outgoing interface. v0 still has a hardware address,
  // but it must not be reported in place of t0.
  ASSERT_EQ(spustPrikaz({"ip", "route", "replace", "default", "dev", "t0"}), 0);
  s = portal::ZjistiSit();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "odchozí rozhraní t0 nemá fyzickou adresu");
}
