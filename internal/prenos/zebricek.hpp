// The quality ladder: eight fixed rungs and the state machine that moves between
// them one measurement window at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "prenos/zpravy.hpp"
#include "zaklad/cas.hpp"

namespace prenos {

struct NastaveniRungu {
  std::int64_t Pixelu = 0;  // pixel budget
  int Fps = 0;
  std::int64_t Kbitu = 0;
};

inline constexpr int PocetRungu = 8;
inline constexpr std::array<NastaveniRungu, PocetRungu> TabulkaRungu{{
    {2'400'000, 30, 12'000},
    {2'400'000, 30, 8'000},
    {2'400'000, 24, 5'000},
    {1'200'000, 24, 3'000},
    {1'200'000, 20, 2'000},
    {1'200'000, 15, 1'200},
    {600'000, 15, 700},
    {600'000, 10, 400},
}};

// Quality choices ("SQ").
inline constexpr std::uint8_t KvalitaAuto = 0;
inline constexpr std::uint8_t KvalitaNizka = 1;
inline constexpr std::uint8_t KvalitaVysoka = 2;

// Reason codes of the ladder's decisions.
inline constexpr std::uint8_t DuvodZadny = 0;
inline constexpr std::uint8_t DuvodRezerva = 1;
inline constexpr std::uint8_t DuvodZtraty = 2;
inline constexpr std::uint8_t DuvodFronta = 3;
inline constexpr std::uint8_t DuvodOdezva = 4;
inline constexpr std::uint8_t DuvodMerene = 5;
inline constexpr std::uint8_t DuvodRelay = 6;
inline constexpr std::uint8_t DuvodStroj = 7;
inline constexpr std::uint8_t DuvodNejvys = 8;

// The band of rungs a quality choice allows.
struct Pasmo {
  int Nej = 0;
  int Dno = 0;
  int Start = 0;
};
Pasmo Rozsah(int volba);
// "auto", "nízká" or "vysoká".
std::string_view JmenoStupne(int volba);

// One measurement window of the regulation loop.
struct Okno {
  std::int64_t Odeslanych = 0;
  std::int64_t Zahozenych = 0;
  std::int64_t Bajtu = 0;
  zaklad::Trvani Trvani{};
  std::uint64_t FrontaP90 = 0;
  zaklad::Trvani Odezva{};        // 0 = unknown
  zaklad::Trvani ZakladOdezvy{};  // 0 = unknown
  double Ztrata = -1;             // fraction; negative = unknown
  bool StrojNestiha = false;
  bool Merene = false;
  bool PresRelay = false;
};

// What the link is known to carry, in kbit/s.
class OdhadKapacity {
 public:
  // The usable ceiling now; 0 = none.
  std::int64_t Strop(zaklad::Okamzik ted) const;
  // (highest rate carried cleanly, lowest rate that broke); 0 = not known.
  std::pair<std::int64_t, std::int64_t> Zmereno() const { return {dolni_, horni_}; }

 private:
  friend class Zebricek;
  friend struct PruhledZebricku;  // tests
  std::int64_t dolni_ = 0;
  std::int64_t horni_ = 0;
  zaklad::Okamzik kdy_{};
};

struct StropADno {
  int Strop = 0;  // best rung allowed now
  int Dno = 0;    // lowest rung allowed now
  std::uint8_t Duvod = 0;
};

class Zebricek {
 public:
  int Rung() const { return rung_; }
  std::uint8_t Duvod() const { return duvod_; }
  const NastaveniRungu& Nastaveni() const { return TabulkaRungu[static_cast<std::size_t>(rung_)]; }
  const OdhadKapacity& Kapacita() const { return kapacita_; }

  StropADno StropRungu(zaklad::Okamzik ted, const Okno& okno) const;
  // One step per window; whether the rung changed.
  bool Krok(zaklad::Okamzik ted, const Okno& okno);

 private:
  friend Zebricek NovyZebricek(int nej, int dno, int start, zaklad::Okamzik ted);
  friend struct PruhledZebricku;  // tests
  void presun(int novy, zaklad::Okamzik ted);
  void spal(zaklad::Okamzik ted);
  bool spaleny(int rung, zaklad::Okamzik ted) const;

  int nej_ = 0;
  int dno_ = PocetRungu - 1;
  int rung_ = 0;
  int cistych_ = 0;
  zaklad::Okamzik zmeneno_{};
  std::uint8_t duvod_ = DuvodZadny;
  std::array<zaklad::Okamzik, PocetRungu> spaleno_{};
  std::array<zaklad::Trvani, PocetRungu> spalenoDelka_{};
  zaklad::Okamzik vstoupeno_{};
  OdhadKapacity kapacita_;
};

Zebricek NovyZebricek(int nej, int dno, int start, zaklad::Okamzik ted);

// Width and height to encode at for a pixel budget; (0, 0) when the source fits
// the budget (no scaling) or nothing fits.
std::pair<int, int> RozmeryProRung(std::int64_t pixelu, int sirka, int vyska);

// The technician's one-line description of the transmitter's quality state.
std::string PopisKvality(int volba, const StavKvality& stav, bool znamo);
// "700 kbit/s", "2 Mbit/s", "1,2 Mbit/s"; empty for 0 or less.
std::string PopisRychlosti(std::int64_t kbitu);
// The reason text the technician sees; empty for codes without one.
std::string_view PopisDuvodu(std::uint8_t duvod);

}  // namespace prenos
