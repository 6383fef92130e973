// The one data-channel section of a session description, written and read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zaklad/chyba.hpp"

namespace webrtc {

struct SdpMedia {
  std::string ufrag;
  std::string pwd;
  std::string fingerprint;  // "sha-256 AB:CD:..."
  std::string setup;        // actpass, active, passive
  std::string mid = "0";
  std::uint16_t sctpPort = 5000;
  std::size_t maxMessageSize = 0;       // 0: not given
  std::vector<std::string> candidates;  // "candidate:..."
  bool endOfCandidates = false;
};

std::string writeSdp(const SdpMedia& m, std::uint64_t sessionId, std::uint64_t version);
// Accepts what browsers write: session-level attributes, BUNDLE, trickle options, CRLF or LF.
zaklad::Vysledek<SdpMedia> readSdp(std::string_view sdp);

}  // namespace webrtc
