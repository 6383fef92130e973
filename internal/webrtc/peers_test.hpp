// Tests only: two peer connections negotiated the way the roles do it (whole descriptions
// after gathering).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "testy/cekani.hpp"
#include "webrtc/webrtc.hpp"

namespace webrtc::test {

using namespace std::chrono_literals;

inline Settings loopback() {
  Settings s;
  s.localAddresses = {"127.0.0.1"};
  s.stunGatheringTimeout = 2s;
  return s;
}

// The whole description after gathering, as the signalling exchange stores it.
inline zaklad::Vysledek<SessionDescription> describe(PeerConnection& pc, zaklad::Vysledek<SessionDescription> d) {
  if (!d) return std::unexpected(d.error());
  // Taken before setLocalDescription, which starts gathering, so completion cannot slip by
  // unobserved.
  auto done = pc.gatheringCompletePromise();
  if (auto r = pc.setLocalDescription(*d); !r) return std::unexpected(r.error());
  if (done.wait_for(20s) != std::future_status::ready) return zaklad::selhani("sbírání adres neskončilo");
  auto local = pc.localDescription();
  // Closing the connection also makes the future ready, so ready alone does not prove there is a
  // description.
  if (!local) return zaklad::selhani("spojení je zavřené");
  return *local;
}

// Returns once both descriptions are applied, not once connected; callers poll connectionState().
// A failed ASSERT leaves only this function, so the caller carries on.
inline void negotiate(PeerConnection& offerer, PeerConnection& answerer, OfferOptions o = {}) {
  auto offer = describe(offerer, offerer.createOffer(o));
  ASSERT_TRUE(offer) << offer.error().text();
  ASSERT_TRUE(answerer.setRemoteDescription(*offer));
  auto answer = describe(answerer, answerer.createAnswer());
  ASSERT_TRUE(answer) << answer.error().text();
  auto r = offerer.setRemoteDescription(*answer);
  ASSERT_TRUE(r) << r.error().text();
}

// Records what one connection reports.
struct Recorder {
  std::mutex m;
  std::vector<PeerConnectionState> states;
  std::vector<IceConnectionState> ice;
  std::vector<std::string> candidates;
  bool endOfCandidates = false;
  std::vector<std::shared_ptr<DataChannel>> channels;

  // The handlers hold a bare this, so the recorder must neither move nor die while they can still
  // run.
  void attach(PeerConnection& pc) {
    pc.onConnectionStateChange([this](PeerConnectionState s) { add(states, s); });
    pc.onIceConnectionStateChange([this](IceConnectionState s) { add(ice, s); });
    pc.onIceCandidate([this](const std::optional<std::string>& c) {
      std::lock_guard l(m);
      // An empty optional marks the end of gathering.
      if (c) candidates.push_back(*c);
      else endOfCandidates = true;
    });
  }
  template <class T>
  void add(std::vector<T>& v, T s) {
    std::lock_guard l(m);
    v.push_back(s);
  }
  // Searches the whole history, so a state already left still counts. Pass one of this recorder's
  // own vectors, since m guards only those.
  template <class T>
  bool saw(std::vector<T>& v, T s) {
    std::lock_guard l(m);
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

// Collects one channel's messages and events.
struct Inbox {
  std::mutex m;
  std::vector<Message> messages;
  int opens = 0, closes = 0, lows = 0;
  void attach(const std::shared_ptr<DataChannel>& ch) {
    ch->onMessage([this](Message& msg) {
      std::lock_guard l(m);
      // Moves the payload out, leaving the caller's message without it.
      messages.push_back(std::move(msg));
    });
    ch->onOpen([this] {
      std::lock_guard l(m);
      opens++;
    });
    ch->onClose([this] {
      std::lock_guard l(m);
      closes++;
    });
  }
  // Locks m, which is not recursive: never call it while holding m to read messages.
  std::size_t count() {
    std::lock_guard l(m);
    return messages.size();
  }
  bool closed() {
    std::lock_guard l(m);
    return closes > 0;
  }
};

}  // namespace webrtc::test
