// Frames of a capture started before the picture channel opened: the capture's first start then
// overlaps the meeting and ICE instead of following the opening.
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "snimac/snimac.hpp"
#include "zaklad/bajty.hpp"

namespace prikazy {

// Until `Otevri` the last key frame and the frames after it wait, up to `strop` bytes (beyond it
// they are dropped); `Otevri` hands them on first, then every frame passes to `dal`, from a key
// frame on.
class drzeniSnimku {
 public:
  drzeniSnimku(snimac::ZpetneVolaniSnimku dal, std::size_t strop) : dal_(std::move(dal)), strop_(strop) {}

  // On the capture thread.
  void Snimek(zaklad::Bajty data, bool klicovy);
  // Hands what waited to `primo` in order, on the caller's thread, not through `dal`: the sender's
  // one-slot mailbox would keep only the last of them, and the frames after a key frame are
  // nothing without it. False when no key frame waited: the caller asks for one, and frames pass
  // from it on.
  bool Otevri(const snimac::ZpetneVolaniSnimku& primo);

 private:
  snimac::ZpetneVolaniSnimku dal_;
  const std::size_t strop_;
  std::mutex zamek_;
  bool otevreno_ = false;
  bool cekaNaKlicovy_ = false;
  std::vector<std::pair<zaklad::Bajty, bool>> drzene_;
  std::size_t bajtu_ = 0;
};

// The encoder's frame cap for a peer that takes messages of up to `zprava` bytes: a frame travels
// as one message after its header (0: no limit).
std::size_t stropSnimku(std::size_t zprava);

// The cap a capture starts with before the peer's description is known: what this system's
// receivers and browsers announce.
std::size_t predbeznyStropSnimku();

// At the picture channel's opening, for the peer's `zprava` (0 while unknown): the cap to set when
// the peer takes less than the capture started with, else 0 (the cap it started with holds).
std::size_t stropPoOtevreni(std::size_t zprava);

}  // namespace prikazy
