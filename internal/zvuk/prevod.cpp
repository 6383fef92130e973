/*
 * Turns input frames into 16-bit batches, mixes sources that arrive separately, and buffers
 * samples between a writer and a reader. Channel means feed the resampler, directly or through the
 * mixer, which hands out summed frames in order. The resampler and the mixer take no lock, so each
 * needs one thread at a time; the ring locks its mutex in every method.
 */
#include "zvuk/prevod.hpp"

#include <algorithm>
#include <cstdint>

namespace zvuk {

namespace {
// At most this many outputs from one input frame (guards against absurd rates).
constexpr int NejviceZeSnimku = 64;
}  // namespace

Prevzorkovac::Prevzorkovac(int vzorkovani, std::function<void(Davka)> priDavce)
    : krok_(static_cast<double>(vzorkovani) / Vzorkovani), priDavce_(std::move(priDavce)) {}

float Prevzorkovac::prumer(const float* kanaly, int pocet) {
  float s = 0;
  for (int i = 0; i < pocet; ++i) s += kanaly[i];
  return pocet > 0 ? s / static_cast<float>(pocet) : 0.0f;
}

float Prevzorkovac::prumer(const std::int16_t* kanaly, int pocet) {
  float s = 0;
  for (int i = 0; i < pocet; ++i) s += static_cast<float>(kanaly[i]) * (1.0f / 32768.0f);
  return pocet > 0 ? s / static_cast<float>(pocet) : 0.0f;
}

void Prevzorkovac::snimek(float hodnota) {
  if (prvni_) predchozi_ = hodnota;
  // pozice_ is where the next output lies between the previous frame (0) and this one (1). It
  // starts at 1, so the first frame yields its own value. At 24,000 Hz the step is 0.5: the first
  // frame gives one output and leaves 0.5, each later one gives two, at 0.5 and 1.
  for (int n = 0; pozice_ <= 1.0 && n < NejviceZeSnimku; ++n) {
    float v = predchozi_ + static_cast<float>(pozice_) * (hodnota - predchozi_);
    v = std::clamp(v, -1.0f, 1.0f);
    davka_[plneni_++] = static_cast<std::int16_t>(v * 32767.0f);
    pozice_ += krok_;
    if (plneni_ == VzorkuDavky) {
      priDavce_(Davka(davka_));
      plneni_ = 0;
    }
  }
  pozice_ -= 1.0;
  predchozi_ = hodnota;
  prvni_ = false;
}

void Smesovac::pridej(std::uint32_t zdroj, float hodnota) { zdroje_[zdroj].push_back(hodnota); }

void Smesovac::odeber(std::uint32_t zdroj) {
  auto it = zdroje_.find(zdroj);
  if (it == zdroje_.end()) return;
  const auto& z = it->second;
  if (zbytek_.size() < z.size()) zbytek_.resize(z.size(), 0.0f);
  for (std::size_t i = 0; i < z.size(); ++i) zbytek_[i] += z[i];
  zdroje_.erase(it);
}

void Smesovac::vydej(const std::function<void(float)>& naSnimek) {
  std::size_t nejmene = zdroje_.empty() ? zbytek_.size() : SIZE_MAX, nejvice = zbytek_.size();
  for (const auto& [_, z] : zdroje_) {
    nejmene = std::min(nejmene, z.size());
    nejvice = std::max(nejvice, z.size());
  }
  // With a limit of 4,800 and sources holding 5,000 and 100 frames, n is max(100, 200) = 200: the
  // shorter one gives its 100, then zeros.
  const std::size_t n = std::max(nejmene, nejvice > nejviceNavic_ ? nejvice - nejviceNavic_ : 0);
  for (std::size_t i = 0; i < n; ++i) {
    float h = i < zbytek_.size() ? zbytek_[i] : 0.0f;
    for (const auto& [_, z] : zdroje_) h += i < z.size() ? z[i] : 0.0f;
    naSnimek(h);
  }
  auto uber = [n](std::deque<float>& z) {
    z.erase(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(std::min(n, z.size())));
  };
  uber(zbytek_);
  for (auto& [_, z] : zdroje_) uber(z);
}

void Kruh::zapis(std::span<const std::int16_t> vzorky) {
  std::lock_guard l(m_);
  // The end of the input is what gets cut: with 23,500 held, a batch of 960 stores its first 500
  // and counts 460 as dropped.
  const std::size_t misto = plneni_ >= VzorkuKruhu ? 0 : VzorkuKruhu - plneni_;
  const std::size_t n = std::min(vzorky.size(), misto);
  for (std::size_t i = 0; i < n; ++i) {
    vzorky_[zapis_] = vzorky[i];
    zapis_ = (zapis_ + 1) % VzorkuKruhu;
  }
  plneni_ += n;
  zahozeno_ += static_cast<std::int64_t>(vzorky.size() - n);
}

void Kruh::precti(std::span<std::int16_t> cil) {
  std::lock_guard l(m_);
  const std::size_t n = std::min(cil.size(), plneni_);
  for (std::size_t i = 0; i < n; ++i) {
    cil[i] = vzorky_[cteni_];
    cteni_ = (cteni_ + 1) % VzorkuKruhu;
  }
  plneni_ -= n;
  if (n < cil.size()) {
    // One per short read, however many samples were missing.
    ++doslaData_;
    std::fill(cil.begin() + static_cast<std::ptrdiff_t>(n), cil.end(), std::int16_t{0});
  }
}

std::size_t Kruh::naplneni() const {
  std::lock_guard l(m_);
  return plneni_;
}

std::int64_t Kruh::zahozeno() const {
  std::lock_guard l(m_);
  return zahozeno_;
}

std::int64_t Kruh::doslaData() const {
  std::lock_guard l(m_);
  return doslaData_;
}

}  // namespace zvuk
