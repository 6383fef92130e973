/*
 * Builds and tunes the peer connection and reports on it. Server lists are split by polozky and
 * checked by TurnZAdres, and konfigurace turns the settings into the stack's form both for a new
 * connection and for Uplatni on a running one. ZacniSberAdres hooks a candidate counter into the
 * connection, and Pockej blocks until the counts suffice or gathering ends. The last functions
 * poll for the selected candidate pair and put the path into words or a value.
 */
#include "prenos/spojeni.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdlib>
#include <fmt/format.h>

#include "prenos/zpravy.hpp"
#include "zaklad/text.hpp"

#ifndef VORLANEX_STUN
#define VORLANEX_STUN ""
#endif

namespace prenos {

using namespace std::chrono_literals;
using zaklad::Vysledek;

namespace {

// Fields of a server list: separated by any run of blanks, commas, semicolons and line breaks.
std::vector<std::string> polozky(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    // Each separator ends a field, so "a, b" gives "a", an empty field and "b"; dropping the empty
    // ones is what makes a run of separators count as one.
    const std::size_t konec = s.find_first_of(" ,;\t\r\n", i);
    const std::string_view pole =
        zaklad::orizniMezery(s.substr(i, konec == std::string_view::npos ? konec : konec - i));
    if (!pole.empty()) out.emplace_back(pole);
    if (konec == std::string_view::npos) break;
    i = konec + 1;
  }
  return out;
}

webrtc::Configuration konfigurace(const NastaveniSpojeni& n) {
  webrtc::Configuration c;
  // All STUN URIs share one entry because they need no credentials; each relay server gets its own
  // entry with its own user and password.
  if (!n.Stun.empty()) c.iceServers.push_back({n.Stun, "", ""});
  for (const auto& t : n.Turn) c.iceServers.push_back({{t.Url}, t.Uzivatel, t.Heslo});
  c.iceTransportPolicy = n.JenRelay ? webrtc::IceTransportPolicy::relay : webrtc::IceTransportPolicy::all;
  return c;
}

// The field after `klic` in a blank-separated line.
std::string_view poleZa(std::string_view radek, std::string_view klic) {
  // Remembers the previous field and returns the one after a match: for "typ srflx raddr" and the
  // key "typ" that is "srflx". The result is empty when the key is absent or last, and it points
  // into `radek`, which must outlive it.
  std::string_view predchozi;
  std::size_t i = 0;
  while (i < radek.size()) {
    const std::size_t zacatek = radek.find_first_not_of(" \t\r\n", i);
    if (zacatek == std::string_view::npos) break;
    std::size_t konec = radek.find_first_of(" \t\r\n", zacatek);
    if (konec == std::string_view::npos) konec = radek.size();
    const std::string_view pole = radek.substr(zacatek, konec - zacatek);
    if (predchozi == klic) return pole;
    predchozi = pole;
    i = konec;
  }
  return {};
}

// Also accepts an IPv4 address mapped into IPv6 (ten zero bytes, then ff ff), so the IPv4 range
// checks apply to both spellings.
bool jeCtyrka(zaklad::Pohled ip) {
  if (ip.size() == 4) return true;
  static constexpr std::uint8_t mapovana[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return ip.size() == 16 && std::equal(ip.begin(), ip.begin() + 12, mapovana);
}

// Call only after jeCtyrka said yes: for any other length or prefix the last bytes are not an IPv4
// address.
zaklad::Pohled ctyrka(zaklad::Pohled ip) { return ip.size() == 4 ? ip : ip.subspan(12); }

zaklad::Trvani naMs(zaklad::Trvani d) {
  // The cast cuts towards zero, so half a millisecond is added away from zero first: 1.6 ms
  // becomes 2.1 and then 2, and -1.6 ms becomes -2.
  return std::chrono::duration_cast<std::chrono::milliseconds>(d + (d < 0ns ? -500us : 500us));
}

std::optional<webrtc::CandidatePair> vybranaDvojice(const webrtc::PeerConnection& pc, zaklad::Hodiny& h) {
  for (int pokus = 0; pokus < 20; ++pokus) {
    // No sleep before the first try, so a pair already selected returns at once; 20 tries with 19
    // pauses take about 1.9 s at worst.
    if (pokus > 0) h.spi(100ms, {});
    auto d = pc.selectedCandidatePair();
    if (d && !d->local.address.empty() && !d->remote.address.empty()) return d;
  }
  return std::nullopt;
}

bool jeStun(std::string_view url) { return url.starts_with("stun:") || url.starts_with("stuns:"); }

}  // namespace

std::vector<std::string> StunNasazeni(std::string_view seznam) {
  std::vector<std::string> v;
  // TurnZAdres serves only as the URI check here, hence the empty credentials; relay URIs pass it
  // and are sorted out by jeStun.
  for (auto& t : TurnZAdres(seznam, "", "").first) {
    if (jeStun(t.Url)) v.push_back(std::move(t.Url));
  }
  // The built-in list steps in only when no STUN URI was left, so one valid entry in `seznam`
  // replaces it entirely.
  return v.empty() ? polozky(VORLANEX_STUN) : v;
}

std::vector<std::string> VynechaneStun(std::string_view seznam) {
  std::vector<std::string> vynechane;
  for (const auto& pole : polozky(seznam)) {
    // An entry is passed over for one of two reasons: it does not parse, or it parses but is not
    // STUN, as with a relay URI.
    if (auto u = webrtc::parseIceUri(pole); !u) vynechane.push_back(fmt::format("{} ({})", pole, u.error().text()));
    else if (!jeStun(pole)) vynechane.push_back(fmt::format("{} (není STUN)", pole));
  }
  return vynechane;
}

NastaveniSpojeni Vychozi() {
  NastaveniSpojeni n;
  n.Stun = StunNasazeni();
  n.Turn = turnZProstredi();
  return n;
}

Vysledek<std::shared_ptr<webrtc::PeerConnection>> NoveSpojeni(const NastaveniSpojeni& n) {
  webrtc::Settings s;
  s.stunGatheringTimeout = n.Ice.SberStun;
  s.iceDisconnectedTimeout = n.Ice.Odpojeno;
  s.iceFailedTimeout = n.Ice.Selhani;
  s.keepAliveInterval = n.Ice.Udrzovani;
  s.udp4Only = n.JenIPv4;
  s.localAddresses = n.Ice.Adresy;
  s.addressFilter = [](const std::string& ip) {
    // An IPv6 address may come with its zone ("fe80::1%eth0").
    const auto b = BajtyAdresy(std::string_view(ip).substr(0, ip.find('%')));
    // A text that does not parse becomes an empty view, which VpnAdresa counts as VPN, so such an
    // address is rejected as well. Without a zone, find gives npos and substr keeps the whole
    // text.
    return !VpnAdresa(b ? zaklad::Pohled(*b) : zaklad::Pohled());
  };
  return webrtc::PeerConnection::create(konfigurace(n), std::move(s));
}

Vysledek<void> NastaveniSpojeni::Uplatni(webrtc::PeerConnection& spojeni) const {
  // Only servers and policy change here; the timeouts, the IPv4 switch and the address filter were
  // handed over in NoveSpojeni.
  return spojeni.setConfiguration(konfigurace(*this));
}

void NastaveniSpojeni::OhlasTurn(zaklad::Log& log) const {
  if (Turn.empty()) {
    log.pis("TURN: nenastaven — když přímá cesta nevyjde, spojení se nenaváže");
    return;
  }
  std::string adresy;
  // Only the URL goes into the line; user and password must stay out of it.
  for (const auto& t : Turn) adresy += (adresy.empty() ? "" : ", ") + t.Url;
  log.pis(fmt::format("TURN: {} — je kudy ustoupit, když přímá cesta nevyjde\n", adresy));
}

Vysledek<std::shared_ptr<webrtc::DataChannel>> ZalozKanalObrazu(webrtc::PeerConnection& spojeni) {
  // A lost frame is not sent again, since waiting for it would delay newer ones; SledovacPoradi
  // notices the gap on the receiving side and asks for a key frame.
  return spojeni.createDataChannel(std::string(KanalObrazu), {.ordered = false, .maxRetransmits = 0});
}

Vysledek<std::shared_ptr<webrtc::DataChannel>> ZalozKanalZvuku(webrtc::PeerConnection& spojeni) {
  // Batches may therefore overtake each other, and SledovacZvuku drops those that come late.
  return spojeni.createDataChannel(std::string(KanalZvuku), {.ordered = false, .maxRetransmits = 0});
}

// ---- waiting for local candidates ----

std::shared_ptr<SberAdres> ZacniSberAdres(webrtc::PeerConnection& spojeni, const NastaveniSpojeni& n) {
  auto s = std::make_shared<SberAdres>();
  s->hotovo_ = spojeni.gatheringCompletePromise();
  // Under the relay-only policy no server-reflexive candidate is to be expected, so requiring one
  // would keep Pockej from ever being satisfied before gathering completes.
  s->potrebaSrflx_ = !n.Stun.empty() && !n.JenRelay;
  s->potrebaRelay_ = !n.Turn.empty();
  s->zacatek_ = std::chrono::steady_clock::now();
  // The callback holds a shared pointer, so the counter stays alive while it is installed, even
  // after the caller lets go of its own.
  spojeni.onIceCandidate([s](const std::optional<std::string>& k) { s->PriKandidatu(k); });
  return s;
}

void SberAdres::PriKandidatu(const std::optional<std::string>& kandidat) {
  if (kandidat) {
    const std::string_view typ = poleZa(*kandidat, "typ");
    std::lock_guard l(zamek_);
    ++adres_;
    if (typ == "srflx") ++srflx_;
    if (typ == "relay") ++relay_;
    // Each candidate restarts the quiet period that Pockej measures.
    posledni_ = std::chrono::steady_clock::now();
  }
  // Gathering complete only wakes the wait; the complete signal itself decides.
  zmena_.zkusPoslat(true);
}

bool SberAdres::staciAdres() const {
  // The caller holds zamek_. With STUN servers set and no relay, one host candidate is not enough,
  // but a single srflx one satisfies both conditions.
  return adres_ > 0 && (!potrebaSrflx_ || srflx_ > 0) && (!potrebaRelay_ || relay_ > 0);
}

// A future without shared state must not be waited on, hence valid() first; the zero wait makes
// this a mere poll.
bool SberAdres::dobehlo() const { return hotovo_.valid() && hotovo_.wait_for(0s) == std::future_status::ready; }

std::string SberAdres::Pockej() {
  bool dobehloSberani = false;
  for (;;) {
    if (dobehlo()) {
      dobehloSberani = true;
      break;
    }
    // Without enough candidates there is no limit of our own; the slices only notice a
    // connection closed meanwhile (its complete signal comes without a wake-up).
    zaklad::Trvani cekat = 50ms;
    {
      std::lock_guard l(zamek_);
      if (staciAdres()) {
        const zaklad::Trvani ticho = std::chrono::steady_clock::now() - posledni_;
        if (ticho >= Ticho) break;
        // Sleeps no longer than the quiet period still needs: after 280 ms of silence the next
        // wait is 20 ms instead of 50.
        cekat = std::min(cekat, Ticho - ticho);
      }
    }
    // Waits with zamek_ released, because PriKandidatu needs it to record the candidate that ends
    // the wait.
    zmena_.prijmi(cekat);
  }
  std::lock_guard l(zamek_);
  const zaklad::Trvani celkem = std::chrono::steady_clock::now() - zacatek_;
  // With no candidate at all posledni_ is still unset, and subtracting the start would give a
  // meaningless negative time. Otherwise a last candidate at 120 ms and an end at 420 ms report
  // 300 ms of extra waiting.
  const zaklad::Trvani posledni = posledni_ == zaklad::Okamzik{} ? 0ns : posledni_ - zacatek_;
  const std::string konec =
      dobehloSberani ? std::string("sbírání doběhlo") : fmt::format("ukončeno po {} ticha", zaklad::trvani(Ticho));
  return fmt::format("ice: {} adres posbíráno za {} · poslední za {} · čekání navíc {} · {} (srflx {}, relay {})",
                     adres_, zaklad::trvani(naMs(celkem)), zaklad::trvani(naMs(posledni)),
                     zaklad::trvani(naMs(celkem - posledni)), konec, srflx_, relay_);
}

// ---- relay servers ----

std::pair<std::vector<TurnServer>, std::vector<std::string>> TurnZAdres(std::string_view seznam,
                                                                        const std::string& uzivatel,
                                                                        const std::string& heslo) {
  std::vector<TurnServer> servery;
  std::vector<std::string> potize;
  for (const auto& pole : polozky(seznam)) {
    // An invalid entry costs only itself: it goes to the problem texts while the rest still become
    // servers, all with the same user and password.
    if (auto u = webrtc::parseIceUri(pole); !u) {
      potize.push_back(fmt::format("{} ({})", pole, u.error().text()));
    } else {
      servery.push_back({pole, uzivatel, heslo});
    }
  }
  return {std::move(servery), std::move(potize)};
}

std::vector<TurnServer> turnZProstredi() {
  auto ctiPromennou = [](const char* jmeno) {
    const char* h = std::getenv(jmeno);
    // getenv returns null for an unset variable, and a std::string must not be built from null;
    // unset and empty thus look the same.
    return std::string(h ? h : "");
  };
  const std::string adresy(zaklad::orizniMezery(ctiPromennou("VORLANEX_TURN")));
  if (adresy.empty()) return {};
  // Keeps the valid servers only; the problem texts are dropped here.
  return TurnZAdres(adresy, ctiPromennou("VORLANEX_TURN_UZIVATEL"), ctiPromennou("VORLANEX_TURN_HESLO")).first;
}

void OhlasPotizeTurnu(zaklad::Log& log, const std::vector<std::string>& potize) {
  if (potize.empty()) return;
  std::string seznam;
  for (const auto& p : potize) seznam += (seznam.empty() ? "" : "; ") + p;
  const auto n = static_cast<std::int64_t>(potize.size());
  log.pis(fmt::format("⚠ TURN: {} adres{} se nepodařilo přečíst: {}\n", n, zaklad::tvar(n, "u", "y", ""), seznam));
}

// ---- addresses ----

std::optional<zaklad::Bajty> BajtyAdresy(std::string_view text) {
  // inet_pton needs a terminated string, which a view does not promise.
  const std::string t(text);
  zaklad::Bajty b(16);
  if (::inet_pton(AF_INET, t.c_str(), b.data()) == 1) {
    // The length tells the family later on, so an IPv4 result is cut to 4 bytes; a mapped address
    // stays at 16 and is recognised by jeCtyrka.
    b.resize(4);
    return b;
  }
  if (::inet_pton(AF_INET6, t.c_str(), b.data()) == 1) return b;
  return std::nullopt;
}

bool VpnAdresa(zaklad::Pohled ip) {
  if (ip.empty()) return true;
  if (jeCtyrka(ip)) {
    const auto v4 = ctyrka(ip);
    // The /10 prefix fixes the top two bits of the second byte, which leaves 64 to 127.
    return v4[0] == 100 && v4[1] >= 64 && v4[1] <= 127;
  }
  // The mask ignores the lowest bit, so both fc and fd match the /7 prefix.
  return ip.size() == 16 && (ip[0] & 0xfe) == 0xfc;
}

bool VerejnaAdresa(std::string_view text) {
  const auto b = BajtyAdresy(text);
  if (!b) return false;
  const zaklad::Pohled ip(*b);
  if (VpnAdresa(ip)) return false;
  if (jeCtyrka(ip)) {
    const auto a = ctyrka(ip);
    // The mask keeps the upper four bits: 16 to 31 all give 16, while 32 gives 32 and is not
    // private.
    const bool soukroma = a[0] == 10 || (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168);
    const bool nulova = a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0;
    return !soukroma && a[0] != 127 && !(a[0] == 169 && a[1] == 254) && !nulova;
  }
  const bool nulova = std::all_of(ip.begin(), ip.end(), [](std::uint8_t x) { return x == 0; });
  const bool smycka = std::all_of(ip.begin(), ip.end() - 1, [](std::uint8_t x) { return x == 0; }) && ip[15] == 1;
  // The /10 prefix covers second bytes 80 to bf: bf masked with c0 is 80, while c0 stays c0.
  const bool linkova = ip[0] == 0xfe && (ip[1] & 0xc0) == 0x80;
  return !nulova && !smycka && !linkova;
}

// ---- the path taken ----

std::string Cesta(const webrtc::PeerConnection& spojeni, zaklad::Hodiny& hodiny) {
  const auto d = vybranaDvojice(spojeni, hodiny);
  if (!d) return "cesta: nepodařilo se zjistit";
  std::string s =
      fmt::format("cesta: {} ({}) → {} ({})", d->local.address, d->local.type, d->remote.address, d->remote.type);
  // Tested first and on both sides, because a local host candidate can be paired with a relayed
  // remote one and the path still runs through a server.
  if (d->local.type == "relay" || d->remote.type == "relay") {
    s += "\n        ⚠ přes přeposílání — data tečou cizím serverem";
  } else if (d->local.type == "host" && !VerejnaAdresa(d->remote.address)) {
    s += "\n        ✓ napřímo, ale obě strany jsou ve stejné síti";
    s += "\n          (o průrazu NATem to neříká nic)";
  } else if (d->local.type == "host") {
    s += "\n        ✓ napřímo po veřejných adresách — NAT se vůbec neřešil";
  } else {
    s += "\n        ✓ napřímo přes NAT";
  }
  return s;
}

std::optional<DruhCesty> DruhCestyTed(const webrtc::PeerConnection& spojeni, zaklad::Hodiny& hodiny) {
  const auto d = vybranaDvojice(spojeni, hodiny);
  // An unknown path stays distinct from a direct one, so a caller does not take a missing pair for
  // Prima.
  if (!d) return std::nullopt;
  return d->local.type == "relay" || d->remote.type == "relay" ? DruhCesty::PresRelay : DruhCesty::Prima;
}

std::string KratkaCesta(const webrtc::PeerConnection& spojeni, zaklad::Hodiny& hodiny) {
  // Goes through DruhCestyTed, so it shares that rule for relays and may block just as long.
  const auto d = DruhCestyTed(spojeni, hodiny);
  if (!d) return "";
  return *d == DruhCesty::PresRelay ? "přes relay" : "přímé";
}

}  // namespace prenos
