// A window that records what the bridge posts and answers its questions from fields the test sets.
// Whatever copies or moves a whole Zprava lives in okno_test.cpp (library okno_most_zkouska): the
// variant's copy and move are quadratic in its alternatives and cost each test source half a minute.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "okno/most/nativni.hpp"
#include "testy/cekani.hpp"

namespace okno::zkouska {

class ZaznamOkna final : public NativniOkno {
 public:
  bool posli(Zprava z) override;
  bool existuje() override {
    ++dotazuNaExistenci;
    return existujeOkno;
  }
  bool hlavniVidet() override { return true; }
  Popisovac popisovac() override { return 0x1234; }
  bool predejOdkaz(const std::string&) override { return true; }
  ObdelnikOkna mistoProRelaci() override { return {1, 2, 3, 4}; }
  int zvukRelace() override { return 1; }
  bool celaObrazovka() override { return true; }
  bool vytrzeneVidet() override { return true; }
  VolbyRelaciOkna volbyRelaci() override {
    std::lock_guard l(m_);
    return volby;
  }
  bool otazkaOtevrena() override { return otazkaOtevrenaOkno; }

  std::vector<Zprava> zpravy();
  // The messages of one kind, in order.
  template <class T>
  std::vector<T> jen() {
    std::vector<T> v;
    for (auto& z : zpravy()) {
      if (auto* t = std::get_if<T>(&z)) v.push_back(*t);
    }
    return v;
  }
  template <class T>
  [[nodiscard]] bool pockejNa(std::size_t n = 1) {
    return testy::pockej([&] { return jen<T>().size() >= n; });
  }
  void vymaz();
  // Called with each message before it is recorded, on the poster's thread (a test may hold the
  // poster there); none when empty.
  void predZaznamem(std::function<void(const Zprava&)> f);
  int pokusu() {
    std::lock_guard l(m_);
    return pokusu_;
  }

  std::atomic<bool> prijima{true}, existujeOkno{true}, otazkaOtevrenaOkno{true};
  std::atomic<int> dotazuNaExistenci{0};
  VolbyRelaciOkna volby;

 private:
  std::mutex m_;
  std::vector<Zprava> zpravy_;
  int pokusu_ = 0;
  std::function<void(const Zprava&)> pred_;
};

// A real window behind the bridge that counts what it accepted, so a test knows a post arrived
// before the window applies it.
class PocitaneOkno final : public NativniOkno {
 public:
  explicit PocitaneOkno(std::shared_ptr<NativniOkno> cil) : cil_(std::move(cil)) {}
  bool posli(Zprava z) override;
  bool existuje() override { return cil_->existuje(); }
  bool hlavniVidet() override { return cil_->hlavniVidet(); }
  Popisovac popisovac() override { return cil_->popisovac(); }
  bool predejOdkaz(const std::string& odkaz) override { return cil_->predejOdkaz(odkaz); }
  ObdelnikOkna mistoProRelaci() override { return cil_->mistoProRelaci(); }
  int zvukRelace() override { return cil_->zvukRelace(); }
  bool celaObrazovka() override { return cil_->celaObrazovka(); }
  bool vytrzeneVidet() override { return cil_->vytrzeneVidet(); }
  VolbyRelaciOkna volbyRelaci() override { return cil_->volbyRelaci(); }
  bool otazkaOtevrena() override { return cil_->otazkaOtevrena(); }

  std::atomic<int> prijatych{0};

 private:
  std::shared_ptr<NativniOkno> cil_;
};

// Posts a file pane's listing as the file panel does, the listing's text moved (its memory is the
// one the window parses).
bool posliVypis(NativniOkno& o, bool vzdaleny, std::string cesta, std::string polozky);

// Installs a fresh recording window for one test and takes it away at the end.
class SOknem {
 public:
  SOknem() : okno(std::make_shared<ZaznamOkna>()) { NastavNativniOkno(okno); }
  ~SOknem() { NastavNativniOkno(nullptr); }
  std::shared_ptr<ZaznamOkna> okno;
};

}  // namespace okno::zkouska
