// Inside a network namespace of the test's own: the address filter on real interfaces, and
// breaks of a running session made with nftables. Both ends gather on every interface and are
// wired as the roles wire them: the disconnect watch with its 35 s grace, and the restore
// through the signalling service.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "prenos/rozpad.hpp"
#include "prikazy/spolecne/diagnostika.hpp"
#include "prikazy/spolecne/pomoc_test.hpp"
#include "testy/log.hpp"
#include "testy/prostor.hpp"
#include "testy/signalizace.hpp"
#include "testy/zahazovani.hpp"
#include "zaklad/text.hpp"

namespace {

using namespace std::chrono_literals;
using namespace prikazy::test;

// Two veth ends in the namespace: an ordinary address and a carrier-grade NAT / VPN pair.
void rozhrani() {
  ASSERT_TRUE(testy::vethPar("vlx", "10.9.0.1/24"));
  ASSERT_EQ(testy::spustPrikaz({"ip", "addr", "add", "100.64.0.1/24", "dev", "vlx1"}), 0);
  ASSERT_EQ(testy::spustPrikaz({"ip", "-6", "addr", "add", "fd00::1/64", "dev", "vlx1", "nodad"}), 0);
}

TEST(Sit, FiltrVynechaVpnAdresy) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  rozhrani();
  Strana s(bezServeru({}));
  (void)s.pc->createDataChannel("ovladani");
  auto nabidka = mistniPopis(s, s.pc->createOffer());
  ASSERT_TRUE(nabidka);
  EXPECT_NE(nabidka->Sdp.find(" 10.9.0.1 "), std::string::npos) << nabidka->Sdp;
  EXPECT_EQ(nabidka->Sdp.find("100.64.0.1"), std::string::npos) << nabidka->Sdp;
  EXPECT_EQ(nabidka->Sdp.find("fd00::1"), std::string::npos) << nabidka->Sdp;
  // The table names the interface that produced the candidate.
  const auto tabulka = prikazy::rozborKandidatu(nabidka->Sdp);
  EXPECT_NE(std::find(tabulka.begin(), tabulka.end(),
                      fmt::format("{} {} host×1", zaklad::vlevo("vlx0", 22), zaklad::vlevo("10.9.0.1", 39))),
            tabulka.end());
}

// One end as a role wires it.
struct Role {
  Role(bool vysilac) : vysilac(vysilac), s(bezServeru({})) {
    hlidac = prenos::NovyHlidacRozpadu(35s, [this](const std::string& duvod) { return konec(duvod); });
    if (vysilac) {
      s.pc->onIceConnectionStateChange([this](webrtc::IceConnectionState st) {
        using S = webrtc::IceConnectionState;
        if (st == S::connected || st == S::completed) hlidac->Spojeno();
        if (st == S::disconnected) vypadky += hlidac->Vypadlo();
        if (st == S::failed) hlidac->Selhalo(std::string(webrtc::name(st)));
      });
    } else {
      s.pc->onConnectionStateChange([this](webrtc::PeerConnectionState st) {
        using S = webrtc::PeerConnectionState;
        if (st == S::connected) hlidac->Spojeno();
        if (st == S::disconnected) vypadky += hlidac->Vypadlo();
        if (st == S::failed) hlidac->Selhalo("stav " + std::string(webrtc::name(st)));
      });
    }
  }
  ~Role() { hlidac->Zavri(); }

  bool konec(const std::string& duvod) {
    {
      std::lock_guard l(m);
      duvody.push_back(duvod);
    }
    auto o = obnova.load();
    const bool ok = o && prikazy::zkusObnovit([&] { return vysilac ? o->Nabidni() : o->Odpovez(); }, *s.pc);
    std::lock_guard l(m);
    obnoveno.push_back(ok);
    return ok;
  }
  std::vector<std::string> konce() {
    std::lock_guard l(m);
    return duvody;
  }
  std::vector<bool> vysledky() {
    std::lock_guard l(m);
    return obnoveno;
  }

  const bool vysilac;
  Strana s;
  std::shared_ptr<prenos::HlidacRozpadu> hlidac;
  std::atomic<std::shared_ptr<prikazy::obnovaProtejsku>> obnova;
  std::atomic<int> vypadky{0};
  std::mutex m;
  std::vector<std::string> duvody;
  std::vector<bool> obnoveno;
};

class Rozpad : public testing::Test {
 protected:
  // Inside: the interfaces, the signalling service, both ends connected with their channel.
  void priprav() {
    rozhrani();
    zahazovani = std::make_unique<testy::ZahazovaniUdp>();
    ASSERT_TRUE(zahazovani->ok());
    testy::duverujTestoveCA();
    sluzba = std::make_unique<testy::SignalizacniSluzba>();
    vysilac = std::make_unique<Role>(true);
    prijemce = std::make_unique<Role>(false);
    prijemce->s.pridej(*prijemce->s.pc->createDataChannel(std::string(prenos::KanalOvladani)));
    auto z = [&] { return std::make_shared<signalizace::Sluzba>(sluzba->adresa(), "relace-rozpad", ""); };
    auto s = seznam(vysilac->s, z(), prijemce->s, z());
    ASSERT_TRUE(s) << s.error().text();
    vysilac->obnova.store(s->vysilac);
    prijemce->obnova.store(s->prijemce);
    ovladani = prijemce->s.kanal(std::string(prenos::KanalOvladani));
    ASSERT_TRUE(ovladani);
    posli("pred");
    ASSERT_EQ(vysilac->s.prijato(std::string(prenos::KanalOvladani), 1).size(), 1u);
  }
  void posli(std::string_view text) { ASSERT_TRUE(ovladani->send(zaklad::Bajty(text.begin(), text.end()))); }
  std::vector<std::string> prijato(std::size_t n, zaklad::Trvani max) {
    std::vector<std::string> out;
    for (const auto& b : vysilac->s.prijato(std::string(prenos::KanalOvladani), n, max))
      out.emplace_back(b.begin(), b.end());
    return out;
  }
  // Drops all UDP for `jak_dlouho`; returns when the path is back.
  void prerus(zaklad::Trvani jak_dlouho) {
    ASSERT_TRUE(zahazovani->nastav(100));
    posli("behem");  // waits in SCTP for the path
    std::this_thread::sleep_for(jak_dlouho);
    ASSERT_TRUE(zahazovani->nastav(0));
  }

  std::unique_ptr<testy::ZahazovaniUdp> zahazovani;  // made inside the namespace only
  testy::ZachytLogu log;
  std::unique_ptr<testy::SignalizacniSluzba> sluzba;
  std::unique_ptr<Role> vysilac, prijemce;
  std::shared_ptr<webrtc::DataChannel> ovladani;
};

TEST_F(Rozpad, KratkyVypadekSeVratiSam) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  priprav();
  const auto zacatek = std::chrono::steady_clock::now();
  // Short enough to stay clear of ICE's 25 s of silence: an idle session last heard the other end
  // up to a heartbeat (2 s plus its RTO) before the break, and SCTP's next retransmission comes up
  // to 5 s after the path is back.
  prerus(12s);
  EXPECT_EQ(vysilac->vypadky.load(), 1) << "odpočet běží od výpadku";
  EXPECT_EQ(prijemce->vypadky.load(), 1);
  ASSERT_TRUE(prikazy::pockejNaSpojeni(*vysilac->s.pc, 10s));
  ASSERT_TRUE(prikazy::pockejNaSpojeni(*prijemce->s.pc, 10s));
  EXPECT_EQ(prijato(2, 10s), (std::vector<std::string>{"pred", "behem"}));
  // Past the end of the grace period: it was stopped, nothing ended and no restore ran.
  std::this_thread::sleep_until(zacatek + 45s);
  EXPECT_TRUE(vysilac->konce().empty());
  EXPECT_TRUE(prijemce->konce().empty());
  for (const auto& r : log.radky()) EXPECT_EQ(r.find("obnova"), std::string::npos) << r;
  posli("po");
  EXPECT_EQ(prijato(3, 10s).size(), 3u);
}

TEST_F(Rozpad, DlouhyVypadekObnoviRestartIce) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  priprav();
  const std::string ufrag = prikazy::ufragPopisu(prijemce->s.pc->remoteDescription()->sdp);
  prerus(40s);
  // Failed after 25 s: both ends restore through the exchange once the path is back.
  ASSERT_TRUE(testy::pockej([&] { return !vysilac->vysledky().empty() && !prijemce->vysledky().empty(); }, 120s));
  EXPECT_EQ(vysilac->konce(), std::vector<std::string>{"failed"});
  EXPECT_EQ(prijemce->konce(), std::vector<std::string>{"stav failed"});
  EXPECT_EQ(vysilac->vysledky(), std::vector<bool>{true});
  EXPECT_EQ(prijemce->vysledky(), std::vector<bool>{true});
  EXPECT_NE(prikazy::ufragPopisu(prijemce->s.pc->remoteDescription()->sdp), ufrag) << "nové kolo ICE";
  EXPECT_GE(sluzba->pozadavky("PUT", "/vymena/relace-rozpad/nabidka").size(), 2u);
  const auto radky = log.radky();
  std::string prubeh;
  for (const auto& r : radky) prubeh += r;
  SCOPED_TRACE(prubeh);
  EXPECT_EQ(std::count(radky.begin(), radky.end(), "  ✓ spojení obnoveno\n"), 2);
  // The attempts made while the path was still down failed with the connection (a few seconds
  // after the exchange), so later attempts came in time.
  EXPECT_GE(std::count(radky.begin(), radky.end(), "  popisy se vyměnily, ale spojení se nenavázalo\n"), 2);
  // The channel carries on: what was sent during the break, then new messages.
  posli("po");
  EXPECT_EQ(prijato(3, 20s), (std::vector<std::string>{"pred", "behem", "po"}));
  // Watched again after the restore.
  EXPECT_EQ(vysilac->s.pc->connectionState(), webrtc::PeerConnectionState::connected);
}

}  // namespace
