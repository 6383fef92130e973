/*
 * Holds captured frames until the picture channel opens, then passes them on, and works out the
 * frame size caps. Snimek and Otevri share the held list and the flags under one lock.
 */
#include "prikazy/vysilac/vysilac_predstih.hpp"

#include "prenos/zpravy.hpp"
#include "webrtc/datachannel.hpp"

namespace prikazy {

void drzeniSnimku::Snimek(zaklad::Bajty data, bool klicovy) {
  std::unique_lock l(zamek_);
  if (otevreno_) {
    if (cekaNaKlicovy_ && !klicovy) return;
    cekaNaKlicovy_ = false;
    // dal_ is called without the lock, so a slow receiver of frames does not block Otevri.
    l.unlock();
    dal_(std::move(data), klicovy);
    return;
  }
  if (klicovy) {
    drzene_.clear();
    bajtu_ = 0;
  } else if (drzene_.empty()) {
    return;  // nothing it could be decoded from
  }
  bajtu_ += data.size();
  // With a cap of 500, frames of 300 and 301 bytes make 601, so both go; a following delta frame
  // finds the list empty and is dropped too.
  if (bajtu_ > strop_) {
    drzene_.clear();
    bajtu_ = 0;
    return;
  }
  drzene_.emplace_back(std::move(data), klicovy);
}

bool drzeniSnimku::Otevri(const snimac::ZpetneVolaniSnimku& primo) {
  // Under the lock: a frame the capture delivers meanwhile comes after these.
  std::lock_guard l(zamek_);
  for (auto& [data, klicovy] : drzene_) primo(std::move(data), klicovy);
  const bool bylo = !drzene_.empty();
  drzene_.clear();
  bajtu_ = 0;
  // With nothing handed on, delta frames are refused until a key frame comes.
  cekaNaKlicovy_ = !bylo;
  otevreno_ = true;
  return bylo;
}

std::size_t stropSnimku(std::size_t zprava) {
  return zprava > prenos::DelkaHlavicky ? zprava - prenos::DelkaHlavicky : 0;
}

std::size_t predbeznyStropSnimku() { return stropSnimku(webrtc::kMaxMessageSize); }

std::size_t stropPoOtevreni(std::size_t zprava) {
  const std::size_t strop = stropSnimku(zprava);
  return strop > 0 && strop < predbeznyStropSnimku() ? strop : 0;
}

}  // namespace prikazy
