// Tests only: the application's side of a receiver session — a session surface that records what
// the session does to it, callbacks that do the same, and the log lines of both streams.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "prikazy/prijemce/prijemce.hpp"
#include "testy/cekani.hpp"
#include "testy/https.hpp"
#include "zaklad/log.hpp"

namespace prikazy::test {

using namespace std::chrono_literals;

// Lines of both process logs (zaklad::chyby and zaklad::vystup) while it lives, each marked
// "E " (standard error) or "O " (standard output), in the order they were written.
class ObaLogy {
 public:
  ObaLogy() {
    zaklad::chyby().nastavCil([this](std::string_view r) { pridej("E ", r); });
    zaklad::vystup().nastavCil([this](std::string_view r) { pridej("O ", r); });
  }
  ~ObaLogy() {
    zaklad::chyby().nastavCil({});
    zaklad::vystup().nastavCil({});
  }
  ObaLogy(const ObaLogy&) = delete;
  ObaLogy& operator=(const ObaLogy&) = delete;

  std::vector<std::string> radky() {
    std::lock_guard l(m_);
    return radky_;
  }
  // Lines that contain `kus`.
  std::vector<std::string> s(std::string_view kus) {
    std::vector<std::string> v;
    for (const auto& r : radky()) {
      if (r.find(kus) != std::string::npos) v.push_back(r);
    }
    return v;
  }
  std::size_t pocet(std::string_view kus) { return s(kus).size(); }
  [[nodiscard]] bool pockej(std::string_view kus, zaklad::Trvani max = 20s) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, max, [&] {
      return std::ranges::any_of(radky_, [&](const std::string& r) { return r.find(kus) != std::string::npos; });
    });
  }

 private:
  void pridej(std::string_view proud, std::string_view r) {
    std::lock_guard l(m_);
    radky_.push_back(std::string(proud) + std::string(r));
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> radky_;
};

// A session surface as a session tab would be, recording every call. Otevri runs until Zavri.
class PlochaZkusebni : public PlochaRelace, public NazevPlochy, public ViditelnostObrazu {
 public:
  struct Snimek {
    zaklad::Bajty data;
    bool klicovy;
  };

  void Cekani(std::string_view text, std::int64_t krok) override { zapis(fmt::format("Cekani {} {}", krok, text)); }
  void KanalSouboru(std::shared_ptr<webrtc::DataChannel> kanal) override { zapis("KanalSouboru " + kanal->label()); }
  void NastavMonitory(const std::vector<zobrazovac::Monitor>& m) override {
    std::lock_guard l(m_);
    monitory = m;
    udalosti_.push_back(fmt::format("NastavMonitory {}", m.size()));
    cv_.notify_all();
  }
  void Otevri(zobrazovac::OknoId, std::int64_t, std::int64_t, std::int64_t, std::int64_t) override {
    zapis("Otevri");
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return zavreno_; });
    udalosti_.push_back("Otevri vrátila");
  }
  void PosilejVstupy(NaVstup o) override {
    std::lock_guard l(m_);
    udalosti_.push_back(o ? "PosilejVstupy" : "PosilejVstupy zadne");
    vstupy_ = std::move(o);
    cv_.notify_all();
  }
  void Prehraj(zaklad::Pohled pcm) override {
    std::lock_guard l(m_);
    zvuk.emplace_back(pcm.begin(), pcm.end());
    cv_.notify_all();
  }
  void PrestanPrehravat() override { zapis("PrestanPrehravat"); }
  void PriVyberuKvality(NaVolbu o) override { nastav(kvalita_, std::move(o), "PriVyberuKvality"); }
  void PriVyberuMonitoru(NaVolbu o) override { nastav(monitor_, std::move(o), "PriVyberuMonitoru"); }
  void PriVyberuZvuku(NaVolbu o) override { nastav(zvuk_, std::move(o), "PriVyberuZvuku"); }
  void Ukaz(zaklad::Pohled snimek, bool klicovy) override {
    std::lock_guard l(m_);
    if (snimky.empty()) udalosti_.push_back("Ukaz");
    snimky.push_back({zaklad::Bajty(snimek.begin(), snimek.end()), klicovy});
    cv_.notify_all();
  }
  void Ukazatel(std::string_view text) override {
    std::lock_guard l(m_);
    stavy.emplace_back(text);
    vlaknoStavu = gettid();
    cv_.notify_all();
  }
  bool Videt() override { return videt.load(); }
  void Zavri() override {
    std::lock_guard l(m_);
    ++zavreni;
    zavreno_ = true;
    udalosti_.push_back("Zavri");
    cv_.notify_all();
  }
  std::string NazevRelace() override { return "Zkušební stroj"; }
  bool ObrazSeUkazuje() override { return ukazuje.load(); }

  // ---- for the test ----
  void zapis(std::string u) {
    std::lock_guard l(m_);
    udalosti_.push_back(std::move(u));
    cv_.notify_all();
  }
  std::vector<std::string> udalosti() {
    std::lock_guard l(m_);
    return udalosti_;
  }
  template <class F>
  [[nodiscard]] bool pockej(F podminka, zaklad::Trvani max = 20s) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, max, [&] { return podminka(); });
  }
  [[nodiscard]] bool pockejNaSnimky(std::size_t n, zaklad::Trvani max = 20s) {
    return pockej([&] { return snimky.size() >= n; }, max);
  }
  [[nodiscard]] bool pockejNaUdalost(std::string_view u, zaklad::Trvani max = 20s) {
    return pockej([&] { return std::ranges::find(udalosti_, u) != udalosti_.end(); }, max);
  }
  // The user's picks and input, through whatever handler is set now; false with none set.
  bool vyberKvalitu(std::int64_t v) { return zavolej(kvalita_, v); }
  bool vyberMonitor(std::int64_t v) { return zavolej(monitor_, v); }
  bool vyberZvuk(std::int64_t v) { return zavolej(zvuk_, v); }
  bool vstup(const prenos::Udalost& u) {
    NaVstup o;
    {
      std::lock_guard l(m_);
      o = vstupy_;
    }
    if (!o) return false;
    o(u);
    return true;
  }
  bool maObsluhy() {
    std::lock_guard l(m_);
    return vstupy_ || kvalita_ || monitor_ || zvuk_;
  }
  std::size_t pocetSnimku() {
    std::lock_guard l(m_);
    return snimky.size();
  }
  std::vector<std::string> stavyLisy() {
    std::lock_guard l(m_);
    return stavy;
  }

  std::atomic<bool> videt{true};
  std::atomic<bool> ukazuje{true};
  // Under m_ (read them after the session ended, or through pockej).
  std::vector<Snimek> snimky;
  std::vector<zaklad::Bajty> zvuk;
  std::vector<std::string> stavy;
  pid_t vlaknoStavu = 0;  // the thread of the newest status
  std::vector<zobrazovac::Monitor> monitory;
  int zavreni = 0;

 private:
  void nastav(NaVolbu& pole, NaVolbu o, std::string_view jmeno) {
    std::lock_guard l(m_);
    udalosti_.push_back(o ? std::string(jmeno) : std::string(jmeno) + " zadne");
    pole = std::move(o);
    cv_.notify_all();
  }
  bool zavolej(NaVolbu& pole, std::int64_t v) {
    NaVolbu o;
    {
      std::lock_guard l(m_);
      o = pole;
    }
    if (!o) return false;
    o(v);
    return true;
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> udalosti_;
  bool zavreno_ = false;
  NaVstup vstupy_;
  NaVolbu kvalita_, monitor_, zvuk_;
};

// What the application's callbacks saw, in order, beside the surface's own record.
struct Zpetna {
  std::mutex m;
  std::vector<std::string> udalosti;
  std::vector<zaklad::Okamzik> obnovy;
  std::vector<std::pair<std::uint32_t, std::size_t>> zvuky;  // number, bytes
  std::size_t snimku = 0;
  PosliOvladani posli;

  void zapis(std::string u) {
    std::lock_guard l(m);
    udalosti.push_back(std::move(u));
  }
  std::vector<std::string> vse() {
    std::lock_guard l(m);
    return udalosti;
  }
  // Every callback of the options record, writing into this record (and the surface's, so their
  // order shows).
  void napoj(VolbyPrijemce& v, PlochaZkusebni* plocha) {
    v.PriPrvnimObrazu = [this, plocha] {
      zapis("PriPrvnimObrazu");
      if (plocha) plocha->zapis("PriPrvnimObrazu");
    };
    v.PriObnoveSpojeni = [this](zaklad::Okamzik kdy) {
      std::lock_guard l(m);
      obnovy.push_back(kdy);
      udalosti.push_back(kdy == zaklad::Okamzik{} ? "PriObnoveSpojeni nula" : "PriObnoveSpojeni čas");
    };
    v.PriHlasceStroje = [this](const std::string& t) { zapis("PriHlasceStroje " + t); };
    v.PriSnimku = [this](zaklad::Pohled, bool) {
      std::lock_guard l(m);
      ++snimku;
    };
    v.PriZvuku = [this](std::uint32_t n, zaklad::Pohled pcm) {
      std::lock_guard l(m);
      zvuky.emplace_back(n, pcm.size());
    };
    v.PriOdpovediNahravani = [this](std::uint8_t k) { zapis(fmt::format("PriOdpovediNahravani {}", k)); };
    v.PriKonciPodpory = [this](bool p) { zapis(fmt::format("PriKonciPodpory {}", p)); };
    v.PriKolezich = [this](std::int64_t n) { zapis(fmt::format("PriKolezich {}", n)); };
    v.PriOvladani = [this](PosliOvladani p) {
      std::lock_guard l(m);
      udalosti.push_back(p ? "PriOvladani" : "PriOvladani zadne");
      posli = std::move(p);
    };
  }
};

// Once per suite of sessions on loopback: the test authority trusted, and no relay servers of the
// environment (they would be tried).
inline void jenSmycka() {
  testy::duverujTestoveCA();
  unsetenv("VORLANEX_TURN");
  unsetenv("VORLANEX_TURN_UZIVATEL");
  unsetenv("VORLANEX_TURN_HESLO");
}

// A session of the test signalling service at `sluzba` (exchange `relace`, key "klic-relace") on
// loopback only, shown on `plocha`.
inline VolbyPrijemce volbyNaSmycce(const std::string& sluzba, const std::string& relace,
                                   std::shared_ptr<PlochaRelace> plocha) {
  VolbyPrijemce v;
  v.Sluzba = sluzba;
  v.Relace = relace;
  v.Klic = "klic-relace";
  v.Cekat = 30s;
  v.Oknem = true;
  v.Plocha = std::move(plocha);
  v.Ladeni = prenos::LadeniIce{};
  v.Ladeni->Adresy = {"127.0.0.1"};
  return v;
}

}  // namespace prikazy::test
