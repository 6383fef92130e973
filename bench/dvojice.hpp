// Two peer connections of one benchmark process negotiated with each other: whole descriptions
// after gathering, as the roles exchange them.
#pragma once

#include <chrono>
#include <future>
#include <optional>

#include "webrtc/webrtc.hpp"

namespace dvojice {

inline bool negotiate(webrtc::PeerConnection& a, webrtc::PeerConnection& b) {
  using namespace std::chrono_literals;
  auto whole = [](webrtc::PeerConnection& pc,
                  zaklad::Vysledek<webrtc::SessionDescription> d) -> std::optional<webrtc::SessionDescription> {
    if (!d) return std::nullopt;
    auto done = pc.gatheringCompletePromise();
    if (!pc.setLocalDescription(*d)) return std::nullopt;
    if (done.wait_for(20s) != std::future_status::ready) return std::nullopt;
    return pc.localDescription();
  };
  auto offer = whole(a, a.createOffer());
  if (!offer || !b.setRemoteDescription(*offer)) return false;
  auto answer = whole(b, b.createAnswer());
  return answer && a.setRemoteDescription(*answer);
}

}  // namespace dvojice
