// The surface a tab's receiver draws on: the tab's view embedded in the main window, the tab's
// clock, sound only for the visible session, the file channel for the file panel, and whether the
// picture is being watched.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "aplikace/technik/zalozky.hpp"
#include "prikazy/prijemce/prijemce.hpp"

namespace aplikace {

class PlochaTechnika final : public prikazy::PlochaRelace,
                             public prikazy::NazevPlochy,
                             public prikazy::ViditelnostObrazu,
                             public prikazy::ZavreniPlochy {
 public:
  PlochaTechnika(Aplikace& a, RelacePtr r) : a_(a), r_(std::move(r)) {}

  void Cekani(std::string_view text, std::int64_t krok) override;
  void KanalSouboru(std::shared_ptr<webrtc::DataChannel> kanal) override;
  void NastavMonitory(const std::vector<zobrazovac::Monitor>& monitory) override;
  void Otevri(zobrazovac::OknoId rodic, std::int64_t x, std::int64_t y, std::int64_t sirka,
              std::int64_t vyska) override;
  void PosilejVstupy(prikazy::NaVstup obsluha) override;
  void Prehraj(zaklad::Pohled pcm) override;
  void PrestanPrehravat() override;
  void PriVyberuKvality(prikazy::NaVolbu obsluha) override;
  void PriVyberuMonitoru(prikazy::NaVolbu obsluha) override;
  void PriVyberuZvuku(prikazy::NaVolbu obsluha) override;
  void Ukaz(zaklad::Pohled snimek, bool klicovy) override;
  void Ukazatel(std::string_view text) override;
  bool Videt() override;
  void Zavri() override;
  std::string NazevRelace() override;
  bool ObrazSeUkazuje() override;
  zaklad::Signal Zavrena() override { return r_->zavrena; }

 private:
  Aplikace& a_;
  RelacePtr r_;
  std::atomic<bool> zavreno_{false};  // the receiver closed it, maybe before its window existed
};

}  // namespace aplikace
