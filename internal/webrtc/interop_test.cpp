// Interoperation with an independent implementation (aiortc from Debian).
#include <gtest/gtest.h>

#include "webrtc/child_test.hpp"

namespace webrtc {
namespace {

using namespace test;

std::vector<std::string> aiortc(const char* role) {
  return {"/usr/bin/python3", std::string(WEBRTC_TESTDATA) + "/aiortc_peer.py", role};
}

TEST(Aiortc, AsOfferer) {
  PeerProcess peer(aiortc("offer"));
  answerPeer(peer, loopback(), "aiortc");
}

TEST(Aiortc, AsAnswerer) {
  PeerProcess peer(aiortc("answer"));
  offerToPeer(peer, loopback(), "aiortc");
}

}  // namespace
}  // namespace webrtc
