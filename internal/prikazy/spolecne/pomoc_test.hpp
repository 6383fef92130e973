// Tests only: the two ends of a session as the roles build them (the transmitter offers, the
// receiver answers, whole descriptions through a signalling exchange), with their channels.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "prenos/spojeni.hpp"
#include "prikazy/spolecne/obnova.hpp"
#include "prikazy/spolecne/spojeni.hpp"
#include "signalizace/seznameni.hpp"
#include "testy/cekani.hpp"

namespace prikazy::test {

using namespace std::chrono_literals;

// The roles' settings with no STUN server of the deployment and no relay server; `adresy`
// pins the local addresses (empty: every interface).
inline prenos::NastaveniSpojeni bezServeru(std::vector<std::string> adresy = {"127.0.0.1"}) {
  prenos::NastaveniSpojeni n = nastaveniSpojeni(false, false);
  n.Stun.clear();
  n.Turn.clear();
  n.Ice.Adresy = std::move(adresy);
  return n;
}

// One end of a session: its connection and its channels, with what arrived on each.
class Strana {
 public:
  explicit Strana(const prenos::NastaveniSpojeni& n) : nastaveni(n) {
    auto p = prenos::NoveSpojeni(n);
    EXPECT_TRUE(p) << p.error().text();
    if (!p) return;
    pc = *p;
    pc->onDataChannel([this](std::shared_ptr<webrtc::DataChannel> k) { pridej(k); });
  }
  ~Strana() {
    if (pc) pc->close();
  }

  void pridej(const std::shared_ptr<webrtc::DataChannel>& k) {
    k->onMessage([this, jmeno = k->label()](webrtc::Message& m) {
      std::lock_guard l(m_);
      prijato_[jmeno].push_back(m.data);
      cv_.notify_all();
    });
    std::lock_guard l(m_);
    kanaly_[k->label()] = k;
    cv_.notify_all();
  }
  // The channel once it is open (nullptr when it did not open within `max`).
  std::shared_ptr<webrtc::DataChannel> kanal(const std::string& jmeno, zaklad::Trvani max = 20s) {
    std::shared_ptr<webrtc::DataChannel> k;
    testy::vyckej(
        [&] {
          std::lock_guard l(m_);
          auto it = kanaly_.find(jmeno);
          k = it == kanaly_.end() ? nullptr : it->second;
          return k && k->readyState() == webrtc::DataChannelState::open;
        },
        max);
    return k && k->readyState() == webrtc::DataChannelState::open ? k : nullptr;
  }
  // The messages that came on a channel, once there are at least `n` (or after `max`).
  std::vector<zaklad::Bajty> prijato(const std::string& jmeno, std::size_t n, zaklad::Trvani max = 20s) {
    std::unique_lock l(m_);
    cv_.wait_for(l, max, [&] { return prijato_[jmeno].size() >= n; });
    return prijato_[jmeno];
  }

  prenos::NastaveniSpojeni nastaveni;
  std::shared_ptr<webrtc::PeerConnection> pc;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::string, std::shared_ptr<webrtc::DataChannel>> kanaly_;
  std::map<std::string, std::vector<zaklad::Bajty>> prijato_;
};

inline zaklad::Cas ted() { return zaklad::Cas(zaklad::Trvani(zaklad::skutecneHodiny().unixNs())); }

// Sets the local description after the gathering wait and returns it as the exchange stores it.
inline zaklad::Vysledek<signalizace::Popis> mistniPopis(Strana& s, zaklad::Vysledek<webrtc::SessionDescription> d) {
  if (!d) return zaklad::selhani(d.error());
  auto sber = prenos::ZacniSberAdres(*s.pc, s.nastaveni);
  if (auto r = s.pc->setLocalDescription(*d); !r) return zaklad::selhani(r.error());
  sber->Pockej();
  auto m = s.pc->localDescription();
  return signalizace::Popis{std::string(webrtc::name(m->type)), m->sdp};
}

// The transmitter's first exchange: its offer stored, the answer awaited and applied.
inline zaklad::Vysledek<std::shared_ptr<obnovaProtejsku>> nabidniPoprve(Strana& s,
                                                                        std::shared_ptr<signalizace::Seznameni> z,
                                                                        zaklad::Trvani cekat = 30s) {
  auto nabidka = mistniPopis(s, s.pc->createOffer());
  if (!nabidka) return zaklad::selhani(nabidka.error());
  const zaklad::Cas t = ted();
  if (auto r = z->Uloz(signalizace::KlicNabidky, *nabidka); !r) return zaklad::selhani(r.error());
  auto odpoved = z->Pockej(signalizace::KlicOdpovedi, t, cekat);
  if (!odpoved) return zaklad::selhani(odpoved.error());
  if (auto r = s.pc->setRemoteDescription({webrtc::SdpType::answer, odpoved->Sdp}); !r)
    return zaklad::selhani(r.error());
  auto o = std::make_shared<obnovaProtejsku>();
  *o = {s.pc, z, odpoved->Sdp, ted()};
  return o;
}

// The receiver's first exchange: the offer awaited and applied, its answer stored.
inline zaklad::Vysledek<std::shared_ptr<obnovaProtejsku>> odpovezPoprve(Strana& s,
                                                                        std::shared_ptr<signalizace::Seznameni> z,
                                                                        zaklad::Trvani cekat = 30s) {
  auto nabidka = z->Pockej(signalizace::KlicNabidky, {}, cekat);
  if (!nabidka) return zaklad::selhani(nabidka.error());
  if (auto r = s.pc->setRemoteDescription({webrtc::SdpType::offer, nabidka->Sdp}); !r)
    return zaklad::selhani(r.error());
  auto odpoved = mistniPopis(s, s.pc->createAnswer());
  if (!odpoved) return zaklad::selhani(odpoved.error());
  if (auto r = z->Uloz(signalizace::KlicOdpovedi, *odpoved); !r) return zaklad::selhani(r.error());
  auto o = std::make_shared<obnovaProtejsku>();
  *o = {s.pc, z, nabidka->Sdp, ted()};
  return o;
}

// Both first exchanges at once (the transmitter on its own thread).
struct Setkani {
  std::shared_ptr<obnovaProtejsku> vysilac, prijemce;
};
inline zaklad::Vysledek<Setkani> seznam(Strana& vysilac, std::shared_ptr<signalizace::Seznameni> zv, Strana& prijemce,
                                        std::shared_ptr<signalizace::Seznameni> zp) {
  zaklad::Vysledek<std::shared_ptr<obnovaProtejsku>> v = zaklad::selhani("neproběhlo");
  std::thread t([&] { v = nabidniPoprve(vysilac, zv); });
  auto p = odpovezPoprve(prijemce, zp);
  t.join();
  if (!v) return zaklad::selhani(zaklad::obal("vysílač", v.error()));
  if (!p) return zaklad::selhani(zaklad::obal("příjemce", p.error()));
  return Setkani{*v, *p};
}

}  // namespace prikazy::test
