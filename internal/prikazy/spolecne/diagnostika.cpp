/*
 * Turns the candidate lines of an SDP text into short diagnostic texts, and reports a picture that
 * has stopped moving. The candidate functions split the text into views of the caller's buffer,
 * keep the lines with enough fields and then count, list or group them; the grouping also matches
 * base addresses with the names of local network interfaces. The stall watch is fed the time of
 * each frame and answers once per stall, and a separate function writes the state of capture,
 * queue and channel and the thread stacks to the log.
 */
#include "prikazy/spolecne/diagnostika.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "zaklad/text.hpp"

namespace prikazy {

using namespace std::chrono_literals;

namespace {

constexpr std::string_view znackaKandidata = "a=candidate:";
// Also the order of the kinds in the summary: shrniKandidaty looks up just these, so a line of
// another kind is counted but not printed.
constexpr std::string_view poradiDruhu[] = {"host", "srflx", "prflx", "relay"};

// The lines of a text (without their line feeds).
std::vector<std::string_view> radky(std::string_view s) {
  std::vector<std::string_view> out;
  while (!s.empty()) {
    const std::size_t konec = s.find('\n');
    // With no line feed left, substr clamps npos to the rest, so an unterminated last line counts
    // too. A line feed at the very end adds no empty line. A carriage return stays here and falls
    // away in pole as white space.
    out.push_back(s.substr(0, konec));
    if (konec == std::string_view::npos) break;
    s.remove_prefix(konec + 1);
  }
  return out;
}

// Fields separated by any run of white space.
std::vector<std::string_view> pole(std::string_view s) {
  constexpr std::string_view mezery = " \t\r\n\v\f";
  std::vector<std::string_view> out;
  for (std::size_t i = s.find_first_not_of(mezery); i != std::string_view::npos; i = s.find_first_not_of(mezery, i)) {
    // The last field may have no white space after it; min then turns npos into the text's size,
    // and the next search from there ends the loop.
    const std::size_t konec = std::min(s.find_first_of(mezery, i), s.size());
    out.push_back(s.substr(i, konec - i));
    i = konec;
  }
  return out;
}

// The field after the first field `klic`, empty when there is none.
std::string_view za(const std::vector<std::string_view>& f, std::string_view klic) {
  const auto it = std::find(f.begin(), f.end(), klic);
  return it == f.end() || it + 1 == f.end() ? std::string_view() : *(it + 1);
}

// The fields of each candidate line: one that contains "a=candidate:" and has 8 fields or more.
std::vector<std::vector<std::string_view>> radkyKandidatu(std::string_view sdp) {
  std::vector<std::vector<std::string_view>> out;
  for (const auto r : radky(sdp)) {
    if (r.find(znackaKandidata) == std::string_view::npos) continue;
    auto f = pole(r);
    // The callers index up to f[5] unchecked and rely on this minimum. In a candidate line f[0]
    // holds the prefix with the foundation, f[2] the transport, f[4] the address and f[5] the
    // port; "typ" and "raddr" are looked up by name.
    if (f.size() >= 8) out.push_back(std::move(f));
  }
  return out;
}

template <class C>
std::string spoj(const C& casti, std::string_view oddelovac) {
  std::string out;
  for (const auto& c : casti) {
    if (!out.empty()) out += oddelovac;
    out += c;
  }
  return out;
}

}  // namespace

// Counts distinct candidates by kind. Two different host lines and one srflx line give "host×2,
// srflx×1", even when an SDP repeats them under several media sections.
std::string shrniKandidaty(std::string_view sdp) {
  using Klic = std::tuple<std::string_view, std::string_view, std::string_view, std::string_view, std::string_view>;
  std::set<Klic> videne;
  std::map<std::string_view, int> pocty;
  for (const auto& f : radkyKandidatu(sdp)) {
    const std::string_view druh = za(f, "typ");
    if (druh.empty()) continue;
    // The component (f[1]) and the priority (f[3]) are not in the key, so lines that differ in
    // these alone count once.
    if (videne.insert({f[0], f[2], f[4], f[5], druh}).second) ++pocty[druh];
  }
  std::vector<std::string> casti;
  for (const auto druh : poradiDruhu) {
    if (const auto it = pocty.find(druh); it != pocty.end()) casti.push_back(fmt::format("{}×{}", druh, it->second));
  }
  return casti.empty() ? "žádné adresy" : spoj(casti, ", ");
}

// Unlike the summary, this keeps the order of the SDP and its repeated lines.
std::vector<std::string> vypisKandidaty(std::string_view sdp) {
  std::vector<std::string> out;
  for (const auto& f : radkyKandidatu(sdp)) {
    const std::string_view druh = za(f, "typ");
    if (druh.empty()) continue;
    out.push_back(fmt::format("{} {}:{}  ({})", zaklad::vlevo(druh, 6), f[4], f[5], f[2]));
  }
  if (out.empty()) out.push_back("žádné adresy");
  return out;
}

// The views die with the caller's text, so the results are copied into strings. The base address
// stays empty when the line has no "raddr".
std::vector<kandidat> rozeberKandidaty(std::string_view sdp) {
  std::set<std::tuple<std::string_view, std::string_view, std::string_view, std::string_view>> videne;
  std::vector<kandidat> out;
  for (const auto& f : radkyKandidatu(sdp)) {
    if (!videne.insert({f[0], f[2], f[4], f[5]}).second) continue;
    const std::string_view druh = za(f, "typ");
    if (druh.empty()) continue;
    out.push_back({std::string(druh), std::string(f[4]), std::string(za(f, "raddr"))});
  }
  return out;
}

// Maps the text form of each local IPv4 and IPv6 address to its interface. When the system call
// fails the map is empty, and rozborKandidatu then shows every base as "neznámé rozhraní".
std::map<std::string, std::string> jmenaRozhrani() {
  std::map<std::string, std::string> out;
  ifaddrs* seznam = nullptr;
  if (::getifaddrs(&seznam) != 0) return out;
  for (const ifaddrs* i = seznam; i; i = i->ifa_next) {
    // Entries may come without an address or a netmask, and both pointers can be null; the address
    // is dereferenced just below.
    if (!i->ifa_addr || !i->ifa_netmask || !i->ifa_name) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const void* adresa = nullptr;
    if (i->ifa_addr->sa_family == AF_INET) adresa = &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
    else if (i->ifa_addr->sa_family == AF_INET6)
      adresa = &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr;
    // The key is the form inet_ntop writes, and the lookup by base address compares plain text, so
    // a candidate has to spell the address the same way.
    if (adresa && ::inet_ntop(i->ifa_addr->sa_family, adresa, text, sizeof text)) out[text] = i->ifa_name;
  }
  ::freeifaddrs(seznam);
  return out;
}

std::vector<std::string> rozborKandidatu(std::string_view sdp) { return rozborKandidatu(sdp, jmenaRozhrani()); }

// Writes one row per base address, then a row for the srflx and relay addresses. Say host A, srflx
// P with base A and srflx P with base B: row A shows "host×1, srflx×1 → P", row B "srflx×1 → P",
// and the last row "veřejných adres 1: P (2×)".
std::vector<std::string> rozborKandidatu(std::string_view sdp, const std::map<std::string, std::string>& rozhrani) {
  const auto kandidati = rozeberKandidaty(sdp);
  if (kandidati.empty()) return {"žádné adresy"};
  struct skupina {
    int host = 0, srflx = 0, relay = 0;
    std::set<std::string> verejne;
  };
  std::map<std::string, skupina> skupiny;  // by base address, in text order
  std::map<std::string, int> vyskyty;      // server-reflexive and relayed addresses
  for (const auto& k : kandidati) {
    // A host candidate is its own base; others belong to the address in "raddr", or to their own
    // when that is missing.
    const std::string& baze = k.Druh == "host" || k.Zaklad.empty() ? k.Adresa : k.Zaklad;
    skupina& s = skupiny[baze];
    if (k.Druh == "host") {
      ++s.host;
    } else if (k.Druh == "srflx") {
      ++s.srflx;
      s.verejne.insert(k.Adresa);
      ++vyskyty[k.Adresa];
    } else if (k.Druh == "relay") {
      ++s.relay;
      ++vyskyty[k.Adresa];
    }
  }
  std::vector<std::string> out;
  for (const auto& [baze, s] : skupiny) {
    std::vector<std::string> pocty;
    if (s.host) pocty.push_back(fmt::format("host×{}", s.host));
    if (s.srflx) pocty.push_back(fmt::format("srflx×{}", s.srflx));
    if (s.relay) pocty.push_back(fmt::format("relay×{}", s.relay));
    const auto jmeno = rozhrani.find(baze);
    std::string radek =
        fmt::format("{} {} {}", zaklad::vlevo(jmeno == rozhrani.end() ? "neznámé rozhraní" : jmeno->second, 22),
                    zaklad::vlevo(baze, 39), spoj(pocty, ", "));
    if (!s.verejne.empty()) radek += " → " + spoj(s.verejne, ", ");
    out.push_back(std::move(radek));
  }
  if (!vyskyty.empty()) {
    std::vector<std::string> adresy;
    for (const auto& [adresa, n] : vyskyty) adresy.push_back(fmt::format("{} ({}×)", adresa, n));
    out.push_back(fmt::format("veřejných adres {}: {}", vyskyty.size(), spoj(adresy, ", ")));
  }
  return out;
}

// A new frame also rearms the report, so the next stall is announced again.
void hlidacZaseknuti::Snimek(zaklad::Okamzik kdy) {
  posledni = kdy;
  nahlaseno = false;
}

// True at most once per stall, from the moment the gap reaches `prah` exactly; it then stays false
// until Snimek is called.
bool hlidacZaseknuti::Vypsat(zaklad::Okamzik ted) {
  // A default time point means no frame has come yet. The first question starts the clock,
  // otherwise the gap would be measured from the clock's epoch and reported at once.
  if (posledni == zaklad::Okamzik{}) {
    posledni = ted;
    return false;
  }
  if (nahlaseno || ted - posledni < prah) return false;
  nahlaseno = true;
  return true;
}

void vypisZaseknuti(zaklad::Log& log, zaklad::Trvani stoji, std::string_view krok, zaklad::Trvani vKroku,
                    bool cekaSnimek, std::uint64_t zahozeno, std::uint64_t bajtuVKanalu) {
  // To the millisecond, halves away from zero.
  auto naMs = [](zaklad::Trvani d) {
    // The cast cuts towards zero, so half a millisecond is added in the direction of the sign
    // first: 1.5 ms becomes 2 ms and -1.5 ms becomes -2 ms.
    return std::chrono::duration_cast<std::chrono::milliseconds>(d + (d < zaklad::Trvani{} ? -500us : 500us));
  };
  log.pis(fmt::format("✗ obraz stojí {} — rozbor zaseknutí", zaklad::trvani(naMs(stoji))));
  if (krok.empty()) {
    log.pis("  snímací smyčka: krok neznámý (platforma značky nehlásí)");
  } else {
    log.pis(fmt::format("  snímací smyčka: {} ({} v tomhle kroku)", krok, zaklad::trvani(naMs(vKroku))));
  }
  // The division drops the remainder, so 1023 bytes in the channel read as 0 kB.
  log.pis(fmt::format("  fronta k odeslání: {}, zahozeno celkem {}, v kanálu {} kB",
                      cekaSnimek ? "čeká snímek" : "prázdná", zahozeno, bajtuVKanalu / 1024));
  // Taken once into a string, so the size in the heading is that of the text logged after it. The
  // lines above are passed to the log before the stacks are collected.
  const std::string zasobniky = zasobnikyVlaken(1 << 20);
  log.pis(fmt::format("  zásobníky všech vláken ({} B):", zasobniky.size()));
  log.pis(zasobniky);
}

}  // namespace prikazy
