// Helpers of this package's tests.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "prenos/zpravy.hpp"
#include "testy/cekani.hpp"
#include "webrtc/peers_test.hpp"

namespace prikazy {

using namespace std::chrono_literals;

// `n` bytes that stay the same for the same seed.
inline std::string nahodnaData(std::size_t n, unsigned seminko = 1) {
  std::mt19937 g(seminko);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(g());
  return s;
}

// Whether the path is there (a link counts, whatever it points at).
inline bool existuje(const std::string& cesta) {
  struct stat st {};
  return ::lstat(cesta.c_str(), &st) == 0;
}

// Channel deliveries (messages, or the panel's callbacks called from them) that may still run
// when a fixture ends: each holds a `Dorucuje` and does nothing once it is `pozde`; the fixture
// calls `dobehni` before its members go, so a late delivery never touches them.
class Doruceni {
 public:
  struct Dorucuje {
    explicit Dorucuje(Doruceni& d) : d(d) { ++d.bezi_; }
    ~Dorucuje() { --d.bezi_; }
    Dorucuje(const Dorucuje&) = delete;
    Dorucuje& operator=(const Dorucuje&) = delete;
    bool pozde() const { return d.konci_.load(); }
    Doruceni& d;
  };
  void dobehni() {
    konci_ = true;
    (void)testy::pockej([&] { return bezi_.load() == 0; }, 30s);
  }

 private:
  std::atomic<int> bezi_{0};
  std::atomic<bool> konci_{false};
};

// The technician opens "soubory", the machine takes it as the session does.
struct KanalSouboru {
  std::shared_ptr<webrtc::PeerConnection> technik = *webrtc::PeerConnection::create({}, webrtc::test::loopback());
  std::shared_ptr<webrtc::PeerConnection> stroj = *webrtc::PeerConnection::create({}, webrtc::test::loopback());
  std::shared_ptr<webrtc::DataChannel> unTechnika, uStroje;
  webrtc::test::Inbox doslo;        // what the technician got
  webrtc::test::Inbox dosloStroji;  // what the machine got
  std::mutex m;

  KanalSouboru() {
    stroj->onDataChannel([this](std::shared_ptr<webrtc::DataChannel> k) {
      std::lock_guard l(m);
      dosloStroji.attach(k);
      uStroje = std::move(k);
    });
    unTechnika = *technik->createDataChannel(std::string(prenos::KanalSouboru), {});
    doslo.attach(unTechnika);
    webrtc::test::negotiate(*technik, *stroj);
    // The machine may see the channel open a moment before the technician's own end turns open.
    EXPECT_TRUE(testy::pockej(
        [&] {
          std::lock_guard l(m);
          return uStroje && uStroje->readyState() == webrtc::DataChannelState::open &&
                 unTechnika->readyState() == webrtc::DataChannelState::open;
        },
        20s));
  }
  ~KanalSouboru() {
    technik->close();
    stroj->close();
  }
  static std::vector<zaklad::Bajty> zpravyZ(webrtc::test::Inbox& i) {
    std::lock_guard l(i.m);
    std::vector<zaklad::Bajty> v;
    for (auto& z : i.messages) v.push_back(z.data);
    return v;
  }
  std::vector<zaklad::Bajty> zpravy() { return zpravyZ(doslo); }
  std::vector<zaklad::Bajty> zpravyStroji() { return zpravyZ(dosloStroji); }
};

}  // namespace prikazy
