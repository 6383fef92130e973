// The update offer's state and rules: the account's automatic-update switch, the offer the
// technician answers, the decision between nothing, updating and offering, and the hand-over of a
// downloaded build to the service with its retries. The handlers that use them are in obsluhy.hpp.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "portal/zaznamy.hpp"
#include "verze/verze.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace aplikace {

// The account's automatic-update switch as last taken over, under its own lock.
class StavAutomatiky {
 public:
  struct Hodnota {
    bool znamy = false;    // the account's switch is known
    bool zapnuto = false;  // and on
  };
  Hodnota ted() const {
    std::lock_guard z(zamek_);
    return h_;
  }
  void nastav(Hodnota h) {
    std::lock_guard z(zamek_);
    h_ = h;
  }

 private:
  mutable std::mutex zamek_;
  Hodnota h_;
};

// The offer in the window: the postponed build, whether the question is open, and the build whose
// failed automatic update was shown last. Build times identify builds.
class NabidkaAktualizace {
 public:
  std::string odlozeneSestaveni() const;
  // Marks the question open; false when it already was.
  bool otevri();
  void zavri();
  void odloz(const std::string& postaveno);
  void zapomenOdlozeni();
  // Whether a failed update is shown in a dialog: always when started by hand, else once per build.
  bool hlasitSelhani(const std::string& postaveno, bool rucne);
  // An update a session held up, run once no session runs (by hand when either ask was).
  void poRelaci(const portal::Sestaveni& s, bool rucne);
  std::optional<std::pair<portal::Sestaveni, bool>> vezmiPoRelaci();
  // The new build is in place and only the restart waits (a session held it back): the next
  // update restarts, it does not download again.
  void cekaRestart();
  bool cekaNaRestart() const;

 private:
  mutable std::mutex zamek_;
  std::string odlozene_;
  bool otevrena_ = false;
  std::string nahlaseno_;
  std::optional<std::pair<portal::Sestaveni, bool>> poRelaci_;
  bool restart_ = false;
};

enum class CoSVerzi { Nic = 0, Aktualizovat = 1, Nabidnout = 2 };

// The account check's decision for the account's build record against the running build.
CoSVerzi coSVerzi(bool vyvojova, const std::optional<portal::Sestaveni>& zaznam, std::string_view postavenoBeziciho,
                  bool automaticky, const std::string& odlozene);

// The label of an offered build: its version when that tells it from the running one, else its description.
std::string cisloSestaveni(const portal::Sestaveni& s, std::string_view beziciVerze);

inline constexpr zaklad::Trvani LhutaPredani = std::chrono::seconds(90);
inline constexpr zaklad::Trvani OdstupPredani = std::chrono::seconds(10);
inline constexpr int NejvicPredani = 3;
inline constexpr zaklad::Trvani KrokDotazuSluzby = std::chrono::seconds(2);
inline constexpr zaklad::Trvani LhutaNoveVerzeSluzby = std::chrono::seconds(180);

// A build as a process reports it: its text for the log (in that process's local time) and its
// fields, which are compared.
struct HlaseneSestaveni {
  std::string popis;
  verze::Hodnoty pole;
};

// The hand-over of a downloaded build to the service, which swaps the shared program and restarts.
struct PredaniSluzbe {
  std::function<zaklad::Vysledek<void>()> predej;
  // The build the service reports ("stav").
  std::function<zaklad::Vysledek<HlaseneSestaveni>()> verzeSluzby;
  // False when the application is ending.
  std::function<bool(zaklad::Trvani)> spi;
  std::function<zaklad::Okamzik()> ted;
  std::function<void(const std::string&)> zapis;

  // Hands over, repeating a refused hand-over (at most three, 10 s apart, within 90 s) while the
  // service keeps an older version, then waits for the service to report `ocekavana`.
  zaklad::Vysledek<void> proved(const HlaseneSestaveni& ocekavana) const;
  // Asks every 2 s for up to 180 s until the service reports `ocekavana`.
  zaklad::Vysledek<void> cekejNaVerzi(const HlaseneSestaveni& ocekavana) const;
};

}  // namespace aplikace
