/*
 * Turns an SdpMedia into session description text and parses such text back, refusing descriptions
 * that lack what a data channel needs. Reading is one pass over the lines: attributes before the
 * first m= line collect as session values, the first matching application section starts as a copy
 * of them and overrides them, and other sections are skipped. The required fields are checked only
 * after the pass, so attributes may come in any order within a section.
 */
#include "webrtc/sdp.hpp"

#include <charconv>
#include <optional>

#include <fmt/format.h>

namespace webrtc {

using zaklad::selhani;

std::string writeSdp(const SdpMedia& m, std::uint64_t sessionId, std::uint64_t version) {
  std::string s;
  s += "v=0\r\n";
  s += fmt::format("o=- {} {} IN IP4 127.0.0.1\r\n", sessionId, version);
  s += "s=-\r\n";
  s += "t=0 0\r\n";
  s += fmt::format("a=group:BUNDLE {}\r\n", m.mid);
  s += "a=msid-semantic: WMS\r\n";
  s += "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n";
  s += "c=IN IP4 0.0.0.0\r\n";
  s += fmt::format("a=ice-ufrag:{}\r\n", m.ufrag);
  s += fmt::format("a=ice-pwd:{}\r\n", m.pwd);
  s += fmt::format("a=fingerprint:{}\r\n", m.fingerprint);
  s += fmt::format("a=setup:{}\r\n", m.setup);
  s += fmt::format("a=mid:{}\r\n", m.mid);
  s += fmt::format("a=sctp-port:{}\r\n", m.sctpPort);
  // Zero means not given, so the line is left out and a reader keeps its own zero.
  if (m.maxMessageSize) s += fmt::format("a=max-message-size:{}\r\n", m.maxMessageSize);
  for (const auto& c : m.candidates) s += fmt::format("a={}\r\n", c);
  if (m.endOfCandidates) s += "a=end-of-candidates\r\n";
  return s;
}

zaklad::Vysledek<SdpMedia> readSdp(std::string_view sdp) {
  SdpMedia session;  // session-level values, taken over by the section unless it has its own
  SdpMedia media;
  bool inApplication = false;
  bool seenApplication = false;
  bool inOther = false;
  std::size_t pos = 0;
  while (pos < sdp.size()) {
    std::size_t end = sdp.find('\n', pos);
    if (end == std::string_view::npos) end = sdp.size();
    std::string_view line = sdp.substr(pos, end - pos);
    // A last line without a newline puts pos past the end, which ends the loop.
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.size() < 2 || line[1] != '=') continue;
    if (line[0] == 'm') {
      inOther = true;
      inApplication = false;
      // Offset 2 is just after "m=". Only the first match is taken; a later application section
      // leaves inOther set and is skipped.
      if (!seenApplication && line.find("application") == 2 && line.find("SCTP") != std::string_view::npos) {
        inApplication = true;
        inOther = false;
        seenApplication = true;
        media = session;
        media.candidates.clear();
      }
      continue;
    }
    if (line[0] != 'a' || inOther) continue;
    SdpMedia& t = inApplication ? media : session;
    std::string_view a = line.substr(2);
    // The colon must follow the key directly, so "mid:0" gives "0" for "mid". An empty value still
    // counts as found.
    auto value = [&](std::string_view key) -> std::optional<std::string_view> {
      if (a.substr(0, key.size()) == key && a.size() > key.size() && a[key.size()] == ':')
        return a.substr(key.size() + 1);
      return std::nullopt;
    };
    auto number = [](std::string_view v, auto& out) {
      auto r = std::from_chars(v.data(), v.data() + v.size(), out);
      return r.ec == std::errc();
    };
    if (auto v = value("ice-ufrag")) t.ufrag = *v;
    else if (auto v = value("ice-pwd")) t.pwd = *v;
    else if (auto v = value("fingerprint")) {
      // At session level the first fingerprint wins; inside the section a later one replaces it,
      // including one inherited from the session.
      if (t.fingerprint.empty() || inApplication) t.fingerprint = *v;
    } else if (auto v = value("setup")) t.setup = *v;
    else if (auto v = value("mid")) t.mid = *v;
    else if (auto v = value("sctp-port")) {
      // A value too large for the 16-bit port, such as 65536, fails here instead of wrapping.
      if (!number(*v, t.sctpPort)) return selhani("popis má neplatný sctp-port");
    } else if (auto v = value("max-message-size")) {
      if (!number(*v, t.maxMessageSize)) return selhani("popis má neplatný max-message-size");
    } else if (a.substr(0, 10) == "candidate:") {
      if (inApplication) t.candidates.emplace_back(a);
    } else if (a == "end-of-candidates") {
      t.endOfCandidates = true;
    }
  }
  if (!seenApplication) return selhani("popis nemá část pro datové kanály");
  // Session-level credentials count too, since media began as a copy of session.
  if (media.ufrag.empty() || media.pwd.empty()) return selhani("popis nemá přihlašovací údaje ICE");
  if (media.fingerprint.empty()) return selhani("popis nemá otisk certifikátu");
  if (media.fingerprint.rfind("sha-256 ", 0) != 0 && media.fingerprint.rfind("SHA-256 ", 0) != 0)
    return selhani("otisk certifikátu není SHA-256");
  if (media.setup.empty()) media.setup = "actpass";
  return media;
}

}  // namespace webrtc
