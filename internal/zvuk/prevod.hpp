// The pure parts of the sound module: the capture's conversion to 48 kHz mono in 960-sample
// batches, and the playback ring.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <span>

namespace zvuk {

inline constexpr int Vzorkovani = 48'000;
inline constexpr std::size_t VzorkuDavky = 960;  // 20 ms
inline constexpr std::size_t BajtuDavky = VzorkuDavky * 2;
inline constexpr std::size_t VzorkuKruhu = 24'000;  // 500 ms
inline constexpr std::size_t Predplneni = 2'880;    // 60 ms

// Turns frames of any rate and channel count into 48 kHz mono 16-bit batches by linear
// interpolation between the channel means of neighbouring frames.
class Prevzorkovac {
 public:
  using Davka = std::span<const std::int16_t>;
  Prevzorkovac(int vzorkovani, std::function<void(Davka)> priDavce);

  // One input frame: the channel mean as a value in -1..1 (0 for silence).
  void snimek(float hodnota);
  // The channel mean of one frame of 32-bit float or 16-bit integer samples.
  static float prumer(const float* kanaly, int pocet);
  static float prumer(const std::int16_t* kanaly, int pocet);

 private:
  const double krok_;
  double pozice_ = 1.0;
  float predchozi_ = 0;
  bool prvni_ = true;
  std::array<std::int16_t, VzorkuDavky> davka_{};
  std::size_t plneni_ = 0;
  std::function<void(Davka)> priDavce_;
};

// Several sources recorded apart (the players of a muted output) as one. Sources that deliver in
// step are mixed in step: only frames every source has go out, unless one lags by more than
// `nejviceNavic` frames (a paused player delivers nothing), which then counts as silent.
class Smesovac {
 public:
  explicit Smesovac(std::size_t nejviceNavic) : nejviceNavic_(nejviceNavic) {}
  // The next frame of `zdroj` (its channel mean).
  void pridej(std::uint32_t zdroj, float hodnota);
  // The source is gone: what it left is mixed as it comes, then it no longer holds others back.
  void odeber(std::uint32_t zdroj);
  // Every frame that can be mixed now to `naSnimek`, in order.
  void vydej(const std::function<void(float)>& naSnimek);

 private:
  std::size_t nejviceNavic_;
  std::map<std::uint32_t, std::deque<float>> zdroje_;
  std::deque<float> zbytek_;  // of sources that are gone
};

// Half a second of 48 kHz mono samples between the logic and the playback thread. New samples never
// replace older ones: what does not fit is counted as dropped.
class Kruh {
 public:
  // Stores what fits of `vzorky`.
  void zapis(std::span<const std::int16_t> vzorky);
  // Fills `cil`: as much as the ring holds, zeros for the rest (and counts the shortage).
  void precti(std::span<std::int16_t> cil);
  std::size_t naplneni() const;
  std::int64_t zahozeno() const;
  std::int64_t doslaData() const;

 private:
  mutable std::mutex m_;
  std::array<std::int16_t, VzorkuKruhu> vzorky_{};
  std::size_t zapis_ = 0, cteni_ = 0, plneni_ = 0;
  std::int64_t zahozeno_ = 0, doslaData_ = 0;
};

}  // namespace zvuk
