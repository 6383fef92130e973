// The receiver's once-a-second stock-taking: the status line, the telemetry for the machine and the
// watch over a picture that stopped.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zaklad/cas.hpp"

namespace prikazy {

// A stopped picture first draws a probe (a key-frame request), then counts as stalled, and at last
// asks for a restore, once per stall. Fed once a tick, not per frame.
struct hlidacObrazu {
  zaklad::Trvani prahSondy = std::chrono::seconds(2);
  zaklad::Trvani cekaniNaSondu = std::chrono::milliseconds(1500);
  zaklad::Trvani prahObnovy = std::chrono::seconds(5);
  zaklad::Okamzik posledniSnimek{};
  bool sondovano = false;
  bool obnovovano = false;

  struct Vysledek {
    bool sonda = false;
    std::string zastaveno;  // the stall text, empty while the picture runs
    bool obnovit = false;
  };
  Vysledek Tik(zaklad::Okamzik ted);
  void Snimek(zaklad::Okamzik ted);
};

inline constexpr std::string_view TextZastaveni = "obraz se zastavil — obnovuji";

// Takes every sample out of `odezvy` (under `zamek`): the one in the middle of the sorted samples,
// 0 with none.
zaklad::Trvani medianOdezvy(std::mutex& zamek, std::vector<zaklad::Trvani>& odezvy);
// Loss in a second with `prijato` frames and `ztraceno` lost, per mille.
std::uint16_t podilZtratyPromile(std::int64_t prijato, std::int64_t ztraceno);
// "45 ms · 30 FPS · <stall> · <quality> · <path>", leaving out what is not there.
std::string doListy(std::int64_t snimku, zaklad::Trvani odezva, std::string_view cesta, std::string_view zastaveno,
                    std::string_view kvalita);

}  // namespace prikazy
