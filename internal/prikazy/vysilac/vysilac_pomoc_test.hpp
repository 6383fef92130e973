// Tests only: the transmitter's picture and sound path over a real link (two peer connections on
// loopback, the transmitter's channels as the session makes them), a channel held at an exact
// buffer level, and a log that keeps its lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <fmt/format.h>

#include "prenos/spojeni.hpp"
#include "prikazy/vysilac/vysilac_kanal.hpp"
#include "prikazy/vysilac/vysilac_stav.hpp"
#include "prikazy/vysilac/vysilac_vynulovani_test.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"
#include "webrtc/peers_test.hpp"
#include "zaklad/log.hpp"

namespace prikazy::zkousky {

using namespace std::chrono_literals;

using testy::pockej;
using testy::Zapisy;

// The question process's stand-in, started for real as the console's user: the environment's
// console (logind does not run here) is session 5 with `uzivatel` signed in ("": the sign-in
// screen, none: no session). The script writes its pid to "pid", its user and arguments to
// "dotaz.txt" and ends with `kod`, or waits when `kod` is negative.
struct ProgramDotazu {
  testy::DocasnaSlozka slozka;
  std::string cesta = slozka / "dotaz";
  testy::Promenna relace, uzivatel;

  explicit ProgramDotazu(int kod, std::optional<std::string> kdo = "nobody")
      : relace("VORLANEX_KONZOLE_RELACE", kdo ? std::optional<std::string>("5") : std::nullopt),
        uzivatel("VORLANEX_KONZOLE_UZIVATEL", kdo) {
    // The user the script runs as reads the script and writes its report here.
    EXPECT_EQ(::chmod(slozka.cesta().c_str(), 0777), 0);
    std::FILE* f = std::fopen(cesta.c_str(), "w");
    std::fprintf(f, "#!/bin/sh\necho $$ > %s/pid\nid -un > %s/dotaz.txt\nprintf '<%%s>' \"$@\" >> %s/dotaz.txt\n%s\n",
                 slozka.cesta().c_str(), slozka.cesta().c_str(), slozka.cesta().c_str(),
                 kod < 0 ? "exec sleep 600" : fmt::format("exit {}", kod).c_str());
    std::fclose(f);
    EXPECT_EQ(::chmod(cesta.c_str(), 0755), 0);
  }
  std::string zapsal(const char* soubor = "dotaz.txt") const {
    std::string s;
    if (std::FILE* f = std::fopen((slozka / soubor).c_str(), "r")) {
      char b[512];
      while (std::fgets(b, sizeof b, f)) s += b;
      std::fclose(f);
    }
    return s;
  }
};

// A channel whose buffered amount the test sets; what it was given to send, and the error it
// answers with when one is set.
class KanalNaUrovni final : public kanalOdesilani {
 public:
  std::uint64_t BufferedAmount() const override { return fronta.load(); }
  zaklad::Vysledek<void> Send(zaklad::Pohled z) override {
    std::lock_guard l(m_);
    ++pokusu;
    if (chyba) return zaklad::selhani(*chyba);
    poslano_.emplace_back(z.begin(), z.end());
    return {};
  }
  std::vector<zaklad::Bajty> poslano() {
    std::lock_guard l(m_);
    return poslano_;
  }
  void selhavej(std::optional<zaklad::Chyba> c) {
    std::lock_guard l(m_);
    chyba = std::move(c);
  }

  std::atomic<std::uint64_t> fronta{0};
  std::atomic<int> pokusu{0};  // sends tried

 private:
  std::mutex m_;
  std::optional<zaklad::Chyba> chyba;
  std::vector<zaklad::Bajty> poslano_;
};

// A session's link: the transmitter's connection with its "obraz" and "zvuk" channels and an
// ordered "ovladani", the receiver's connection collecting what arrives.
struct Linka {
  std::shared_ptr<webrtc::PeerConnection> vysilac = *webrtc::PeerConnection::create({}, webrtc::test::loopback());
  std::shared_ptr<webrtc::PeerConnection> prijemce = *webrtc::PeerConnection::create({}, webrtc::test::loopback());
  std::shared_ptr<webrtc::DataChannel> obraz, zvuk, ovladani;

  Linka() {
    prijemce->onDataChannel([this](std::shared_ptr<webrtc::DataChannel> k) {
      std::lock_guard l(m);
      auto& box = doslo[k->label()];
      box = std::make_unique<webrtc::test::Inbox>();
      box->attach(k);
      protejsky[k->label()] = k;
    });
    obraz = *prenos::ZalozKanalObrazu(*vysilac);
    zvuk = *prenos::ZalozKanalZvuku(*vysilac);
    ovladani = *vysilac->createDataChannel("ovladani", {});
  }
  ~Linka() {
    vysilac->close();
    prijemce->close();
  }

  // Negotiates and waits until all three channels are open at both ends.
  bool spoj() {
    webrtc::test::negotiate(*vysilac, *prijemce);
    return testy::pockej(
        [&] {
          std::lock_guard l(m);
          for (auto* k : {&obraz, &zvuk, &ovladani}) {
            if ((*k)->readyState() != webrtc::DataChannelState::open) return false;
            auto it = protejsky.find((*k)->label());
            if (it == protejsky.end() || it->second->readyState() != webrtc::DataChannelState::open) return false;
          }
          return true;
        },
        20s);
  }

  // The messages the receiver got on a channel so far.
  std::vector<zaklad::Bajty> zpravy(const std::string& kanal) {
    webrtc::test::Inbox* box;
    {
      std::lock_guard l(m);
      auto it = doslo.find(kanal);
      if (it == doslo.end()) return {};
      box = it->second.get();
    }
    std::lock_guard l(box->m);
    std::vector<zaklad::Bajty> v;
    for (auto& z : box->messages) v.push_back(z.data);
    return v;
  }
  // Waits (really) until at least `n` messages came on a channel.
  std::vector<zaklad::Bajty> pockejNa(const std::string& kanal, std::size_t n, zaklad::Trvani max = 10s) {
    testy::vyckej([&] { return zpravy(kanal).size() >= n; }, max);
    return zpravy(kanal);
  }
  std::shared_ptr<webrtc::DataChannel> protejsek(const std::string& kanal) {
    std::lock_guard l(m);
    return protejsky[kanal];
  }

  std::mutex m;
  std::map<std::string, std::unique_ptr<webrtc::test::Inbox>> doslo;
  std::map<std::string, std::shared_ptr<webrtc::DataChannel>> protejsky;
};

// Every test starts from a fresh process's quality state.
inline void novyStav() { vynuluj(kvalitaVysilace()); }

}  // namespace prikazy::zkousky
