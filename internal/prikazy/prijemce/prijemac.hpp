// The console receiver: one receiver session from the command line, shown (with -okno) in the
// display module's own window and played on the default output.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "prikazy/prijemce/prijemce.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "zaklad/chyba.hpp"

namespace prikazy {

// The role's flags as session options; on the way out the exit code (the usage was printed:
// 0 after -h, 2 after a flag that does not parse).
std::expected<VolbyPrijemce, int> VolbyPrijemace(const std::vector<std::string>& argumenty);

// The role `prijemac` with the arguments after the role word. Runs the session on the calling
// thread (the main one, where the window's loop must run) and gives the process's exit code:
// 0 after a session that showed frames, 1 after a failed one ("✗ …" on standard error), 0 or 2
// when the flags end the role.
int Prijemac(const std::vector<std::string>& argumenty);

// The surface of a session without its own: the display module's default window, the process's
// sound playback, and the technician's file side of its one session.
class vychoziPlocha : public PlochaRelace {
 public:
  vychoziPlocha() = default;
  // The technician's file state of its session (a new one unless given).
  explicit vychoziPlocha(std::shared_ptr<StavSouboruTechnika> soubory) : soubory_(std::move(soubory)) {}
  // The session is over: its file channel stops being the current one.
  ~vychoziPlocha() override;
  void Cekani(std::string_view text, std::int64_t krok) override;
  void KanalSouboru(std::shared_ptr<webrtc::DataChannel> kanal) override;
  void NastavMonitory(const std::vector<zobrazovac::Monitor>& monitory) override;
  void Otevri(zobrazovac::OknoId rodic, std::int64_t x, std::int64_t y, std::int64_t sirka,
              std::int64_t vyska) override;
  void PosilejVstupy(NaVstup obsluha) override;
  void Prehraj(zaklad::Pohled pcm) override;
  void PrestanPrehravat() override;
  void PriVyberuKvality(NaVolbu obsluha) override;
  void PriVyberuMonitoru(NaVolbu obsluha) override;
  void PriVyberuZvuku(NaVolbu obsluha) override;
  void Ukaz(zaklad::Pohled snimek, bool klicovy) override;
  void Ukazatel(std::string_view text) override;
  bool Videt() override { return true; }
  void Zavri() override;

  StavSouboruTechnika& soubory() { return *soubory_; }

 private:
  const std::shared_ptr<StavSouboruTechnika> soubory_ = std::make_shared<StavSouboruTechnika>();
  std::mutex zamek_;
  bool zavreno_ = false;                      // Zavri came: an Otevri before or during the window's making ends at once
  std::weak_ptr<webrtc::DataChannel> kanal_;  // the session's file channel
  std::once_flag zvukJednou;
  std::optional<zaklad::Chyba> zvukChyba;  // written once under zvukJednou, read after it
};

// The same surface without its window, for a program that shows no picture (the benchmarks, tests
// of whole sessions): frames are dropped and Otevri returns only once Zavri came, so the session
// lasts until it or the program ends it, as with a window nobody closes.
class plochaBezOkna : public vychoziPlocha {
 public:
  using vychoziPlocha::vychoziPlocha;
  void Otevri(zobrazovac::OknoId rodic, std::int64_t x, std::int64_t y, std::int64_t sirka,
              std::int64_t vyska) override;
  void Ukaz(zaklad::Pohled snimek, bool klicovy) override;
  void Zavri() override;

 private:
  std::mutex zamekBezOkna_;
  std::condition_variable zavrena_;
  bool zavreno_ = false;
};

}  // namespace prikazy
