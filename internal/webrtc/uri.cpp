/*
 * Splits a STUN or TURN URI into scheme, host, port and transport in one pass, filling in the
 * defaults the scheme implies. It cuts the query off first, then separates host and port, and
 * checks each piece before storing it; the first problem ends it with a message. For example
 * "turns:[::1]:443" gives host "::1", port 443 and transport "tcp".
 */
#include <cctype>
#include <charconv>

#include <fmt/format.h>

#include "webrtc/webrtc.hpp"

namespace webrtc {

using zaklad::selhani;

// stunURI = scheme ":" host [":" port]; turnURI adds ["?transport=" ("udp" / "tcp")].
zaklad::Vysledek<IceUri> parseIceUri(std::string_view s) {
  IceUri u;
  // The first colon ends the scheme; later ones belong to the port or an IPv6 address.
  auto colon = s.find(':');
  if (colon == std::string_view::npos) return selhani("chybí schéma");
  std::string_view scheme = s.substr(0, colon);
  std::string_view rest = s.substr(colon + 1);
  if (scheme == "stun") u.scheme = IceUri::Scheme::stun;
  else if (scheme == "stuns") u.scheme = IceUri::Scheme::stuns;
  else if (scheme == "turn") u.scheme = IceUri::Scheme::turn;
  else if (scheme == "turns") u.scheme = IceUri::Scheme::turns;
  else return selhani(fmt::format("neznámé schéma {:?}", std::string(scheme)));
  bool secure = u.scheme == IceUri::Scheme::stuns || u.scheme == IceUri::Scheme::turns;
  bool turn = u.scheme == IceUri::Scheme::turn || u.scheme == IceUri::Scheme::turns;
  u.port = secure ? 5349 : 3478;
  if (rest.starts_with("//")) return selhani("adresa nesmí mít // za schématem");
  std::string_view query;
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (rest.find('@') != std::string_view::npos) return selhani("adresa nesmí obsahovat uživatele");
  std::string_view host = rest, port;
  // Brackets mark where an IPv6 address ends, so the colon after them can only start the port.
  if (rest.starts_with('[')) {
    auto close = rest.find(']');
    if (close == std::string_view::npos) return selhani("neuzavřená adresa IPv6");
    host = rest.substr(1, close - 1);
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return selhani("za adresou IPv6 smí být jen port");
      port = after.substr(1);
      if (port.empty()) return selhani("prázdný port");
    }
  } else if (auto c = rest.rfind(':'); c != std::string_view::npos) {
    host = rest.substr(0, c);
    port = rest.substr(c + 1);
    if (port.empty()) return selhani("prázdný port");
    // An unbracketed "::1" would split into host ":" and port "1"; a colon left in the host gives
    // it away.
    if (host.find(':') != std::string_view::npos) return selhani("adresa IPv6 musí být v hranatých závorkách");
  }
  if (host.empty()) return selhani("chybí hostitel");
  for (char ch : host) {
    // A colon can get here only from inside brackets. The cast is needed because isalnum is
    // undefined for negative char values.
    bool ok =
        std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == '_' || ch == ':' || ch == '%';
    if (!ok) return selhani(fmt::format("neplatný znak {:?} v hostiteli", ch));
  }
  u.host = host;
  if (!port.empty()) {
    // Read into a wider type, so 65536 is refused instead of wrapping to 0. The end pointer must
    // reach the end of the text, which rules out "80a".
    unsigned v = 0;
    auto r = std::from_chars(port.data(), port.data() + port.size(), v);
    if (r.ec != std::errc() || r.ptr != port.data() + port.size() || v == 0 || v > 65535)
      return selhani(fmt::format("neplatný port {:?}", std::string(port)));
    u.port = static_cast<std::uint16_t>(v);
  }
  // The default comes first and a transport parameter then overrides it; for STUN it stays empty.
  if (turn) u.transport = secure ? "tcp" : "udp";
  if (!query.empty()) {
    if (!turn) return selhani("adresa STUN nemá parametry");
    if (query == "transport=udp") u.transport = "udp";
    else if (query == "transport=tcp") u.transport = "tcp";
    else return selhani(fmt::format("neznámý parametr {:?}", std::string(query)));
  }
  return u;
}

}  // namespace webrtc
