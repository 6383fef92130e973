// Tests only: a private X server for the transmitter's input tests, vstupy's platform partly
// replaced for states this machine cannot be put in, and a technician connected to a
// transmitter's control handler over a real loopback link.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "prenos/spojeni.hpp"
#include "prikazy/vysilac/vysilac_ovladani.hpp"
#include "prikazy/vysilac/vysilac_pomoc_test.hpp"
#include "testy/xvfb.hpp"
#include "vstupy/vstupy.hpp"
#include "webrtc/peers_test.hpp"

namespace prikazy::zkousky {

// The test program's own Xvfb (DISPLAY points at it).
inline const std::string& displejVysilace() { return testy::displejProgramu(); }

// vstupy's platform with some operations replaced until the end of the scope.
class UpravenaPlatforma {
 public:
  explicit UpravenaPlatforma(const std::function<void(vstupy::Platforma&)>& uprav) : puvodni_(vstupy::platforma()) {
    vstupy::Platforma p = puvodni_;
    uprav(p);
    vstupy::NastavPlatformu(std::move(p));
  }
  ~UpravenaPlatforma() { vstupy::NastavPlatformu(puvodni_); }
  const vstupy::Platforma& puvodni() const { return puvodni_; }

 private:
  vstupy::Platforma puvodni_;
};

// The transmitter (offering, with its "obraz" and "zvuk" channels and the control handler as its
// incoming-channel handler) and the technician (answering, opening "ovladani", "puls" and
// "soubory" as the receiver does), with what the technician receives on each channel.
class Technik {
 public:
  explicit Technik(ZavislostiOvladani z = {}) {
    z.chyby = &chyby.log;
    z.vystup = &vystup.log;
    // The modules the dispatcher hands work to write to the process's log: into the same lines.
    zaklad::chyby().nastavCil([this](std::string_view r) { chyby.log.pis(r); });
    z.relace = &relace;
    ovl = std::make_shared<OvladaniVysilace>(z);
    stroj = *webrtc::PeerConnection::create({}, webrtc::test::loopback());
    technik = *webrtc::PeerConnection::create({}, webrtc::test::loopback());
    stroj->onDataChannel([this, w = std::weak_ptr<OvladaniVysilace>(ovl)](std::shared_ptr<webrtc::DataChannel> k) {
      if (auto o = w.lock()) o->PrijmiKanal(k);
      // A token only the channel's handlers hold: a closed channel lets them go after every
      // message that came before its close was handled.
      auto stopa = std::make_shared<char>();
      k->onOpen([stopa] {});
      std::lock_guard l(m_);
      strojove_.push_back({k->label(), stopa});
    });
    technik->onDataChannel([this](std::shared_ptr<webrtc::DataChannel> k) { pridej(k); });
    obraz = *prenos::ZalozKanalObrazu(*stroj);
    zvuk = *prenos::ZalozKanalZvuku(*stroj);
  }
  ~Technik() {
    stroj->close();
    technik->close();
    zaklad::chyby().nastavCil({});
  }

  // Connects; true when the machine's channels are open at both ends.
  bool spoj() {
    webrtc::test::negotiate(*stroj, *technik);
    return pockej(
        [&] { return otevreny("obraz") && otevreny("zvuk") && obraz->readyState() == webrtc::DataChannelState::open; },
        20s);
  }

  // Opens one of the technician's channels (a second "ovladani" is a restored connection's).
  std::shared_ptr<webrtc::DataChannel> otevri(const std::string& jmeno) {
    auto k = *technik->createDataChannel(jmeno, {});
    pridej(k);
    if (!testy::pockej([&] { return k->readyState() == webrtc::DataChannelState::open; })) {
      ADD_FAILURE() << "kanál " << jmeno << " se neotevřel";
    }
    return k;
  }

  // Opens "ovladani" and says hello.
  std::shared_ptr<webrtc::DataChannel> ovladani() {
    auto pozdravu = [&] {
      return chyby.zacinajici("obrazovky: výčet se nepovedl").size() +
             chyby.zacinajici("obrazovky: vyjmenováno").size();
    };
    auto seznamu = [&] {
      std::size_t n = 0;
      for (const auto& z : prislo("ovladani")) n += prenos::RozbalSeznamMonitoru(z).has_value();
      return n;
    };
    const std::size_t pred = pozdravu();
    const std::size_t seznamuPred = seznamu();
    auto k = otevri("ovladani");
    EXPECT_TRUE(k->send(prenos::ZabalOhlaseni()));
    // The hello's last step is the clipboard's.
    auto schranek = [&] {
      return chyby.zacinajici("schránka: zrcadlení").size() +
             chyby.zacinajici("sledování: schránka se nezrcadlí").size();
    };
    const std::size_t schranekPred = schranek();
    EXPECT_TRUE(pockej([&] { return pozdravu() > pred && schranek() > schranekPred; }));
    // The monitor list is on its way when the list was known: let it arrive.
    if (!chyby.zacinajici("obrazovky: vyjmenováno").empty()) {
      EXPECT_TRUE(pockej([&] { return seznamu() > seznamuPred; }));
    }
    return k;
  }

  // Sends `zprava` and then a name marker, and waits until the marker is logged: everything the
  // message did on the dispatcher's task is done by then. The lines logged meanwhile.
  std::vector<std::string> posli(const std::shared_ptr<webrtc::DataChannel>& k, zaklad::Pohled zprava) {
    const std::size_t pred = chyby.radky().size();
    EXPECT_TRUE(k->send(zprava));
    const std::string znacka = "značka " + std::to_string(++znacek_);
    EXPECT_TRUE(k->send(*prenos::ZabalTechnika(znacka)));
    const std::string radek = "ukazatel: technikova strana poslala \"" + znacka + "\"";
    std::vector<std::string> mezi;
    EXPECT_TRUE(pockej([&] {
      auto r = chyby.radky();
      for (std::size_t i = pred; i < r.size(); ++i) {
        if (r[i].starts_with(radek)) {
          mezi.assign(r.begin() + static_cast<std::ptrdiff_t>(pred), r.begin() + static_cast<std::ptrdiff_t>(i));
          return true;
        }
      }
      return false;
    })) << znacka;
    return mezi;
  }

  // What arrived at the technician on a channel so far.
  std::vector<zaklad::Bajty> prislo(const std::string& kanal) {
    std::lock_guard l(m_);
    std::vector<zaklad::Bajty> v;
    for (auto& z : doslo_[kanal]) v.push_back(z);
    return v;
  }
  // Waits until at least `n` messages came on a channel.
  std::vector<zaklad::Bajty> pockejNa(const std::string& kanal, std::size_t n) {
    testy::vyckej([&] { return prislo(kanal).size() >= n; });
    return prislo(kanal);
  }
  void zapomen(const std::string& kanal) {
    std::lock_guard l(m_);
    doslo_[kanal].clear();
  }
  // Whether the machine got a channel named `jmeno`, closed every such channel and is done with all
  // that came on them: a message the machine would still act on came before its close.
  bool strojDobehl(const std::string& jmeno) {
    std::lock_guard l(m_);
    bool nejaky = false;
    for (const auto& s : strojove_) {
      if (s.jmeno != jmeno) continue;
      if (!s.stopa.expired()) return false;
      nejaky = true;
    }
    return nejaky;
  }

  Zapisy chyby, vystup;
  RelaceVysilace relace;
  std::shared_ptr<OvladaniVysilace> ovl;
  std::shared_ptr<webrtc::PeerConnection> stroj, technik;
  std::shared_ptr<webrtc::DataChannel> obraz, zvuk;

 private:
  void pridej(const std::shared_ptr<webrtc::DataChannel>& k) {
    k->onMessage([this, jmeno = k->label()](webrtc::Message& m) {
      std::lock_guard l(m_);
      doslo_[jmeno].push_back(m.data);
    });
    std::lock_guard l(m_);
    kanaly_[k->label()] = k;
  }
  bool otevreny(const std::string& jmeno) {
    std::lock_guard l(m_);
    auto it = kanaly_.find(jmeno);
    return it != kanaly_.end() && it->second->readyState() == webrtc::DataChannelState::open;
  }

  std::mutex m_;
  std::map<std::string, std::shared_ptr<webrtc::DataChannel>> kanaly_;
  std::map<std::string, std::vector<zaklad::Bajty>> doslo_;
  struct kanalStroje {
    std::string jmeno;
    std::weak_ptr<char> stopa;
  };
  std::vector<kanalStroje> strojove_;
  int znacek_ = 0;
};

}  // namespace prikazy::zkousky
