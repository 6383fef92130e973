// The peer connection both ends of a session build: its settings (STUN and TURN servers, the
// relay-only and IPv4-only switches), the address filter, the data channels of the transmitter,
// the wait for local candidates before a description is stored, and which path the
// connection took.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "prenos/zpravy.hpp"
#include "webrtc/webrtc.hpp"
#include "zaklad/bajty.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/fronta.hpp"
#include "zaklad/log.hpp"

namespace prenos {

// How the stack itself is tuned. A session keeps the defaults; tests pin the addresses and
// shorten the times.
struct LadeniIce {
  zaklad::Trvani SberStun = std::chrono::seconds(2);
  zaklad::Trvani Odpojeno = std::chrono::seconds(5);
  zaklad::Trvani Selhani = std::chrono::seconds(25);
  zaklad::Trvani Udrzovani = std::chrono::seconds(2);
  std::vector<std::string> Adresy;  // local addresses to gather on; empty: every interface
};

// Settings of one peer connection, copied by their users.
struct NastaveniSpojeni {
  std::vector<std::string> Stun;
  bool JenIPv4 = false;
  bool JenRelay = false;
  std::vector<TurnServer> Turn;  // their passwords go to the stack only, never to a log
  LadeniIce Ice;

  // Puts the ICE servers and the policy into a running connection (they serve its next
  // gathering); on an error the connection keeps its former ones.
  zaklad::Vysledek<void> Uplatni(webrtc::PeerConnection& spojeni) const;
  // One line about the relay servers.
  void OhlasTurn(zaklad::Log& log) const;
};

// The deployment's STUN servers: the valid STUN URIs of `seznam` (a list as TurnZAdres reads it),
// or, when it names none, those set when the program was built (none by default).
std::vector<std::string> StunNasazeni(std::string_view seznam = {});
// The entries of such a list that StunNasazeni passes over, each with why.
std::vector<std::string> VynechaneStun(std::string_view seznam);
// The deployment's STUN servers and the relay servers of the environment.
NastaveniSpojeni Vychozi();

// The caller closes the connection on every way out.
zaklad::Vysledek<std::shared_ptr<webrtc::PeerConnection>> NoveSpojeni(const NastaveniSpojeni& n);

// The transmitter's two channels ("obraz", "zvuk": unordered, no retransmissions). Their labels
// are the constants KanalObrazu and KanalZvuku.
zaklad::Vysledek<std::shared_ptr<webrtc::DataChannel>> ZalozKanalObrazu(webrtc::PeerConnection& spojeni);
zaklad::Vysledek<std::shared_ptr<webrtc::DataChannel>> ZalozKanalZvuku(webrtc::PeerConnection& spojeni);

// Waiting for the local candidates of one gathering, so that the stored description carries
// enough of them (nothing is trickled).
class SberAdres {
 public:
  // Ends when gathering completes, or once enough was gathered (a candidate; a server-reflexive
  // one when STUN servers count; a relayed one when relay servers are set) and no further
  // candidate came for 300 ms. The summary line for the log.
  std::string Pockej();

  // The stack's local-candidate callback ("candidate:…", nullopt at the end of gathering).
  void PriKandidatu(const std::optional<std::string>& kandidat);

  static constexpr zaklad::Trvani Ticho = std::chrono::milliseconds(300);

 private:
  friend std::shared_ptr<SberAdres> ZacniSberAdres(webrtc::PeerConnection&, const NastaveniSpojeni&);
  bool staciAdres() const;
  bool dobehlo() const;

  bool potrebaSrflx_ = false;
  bool potrebaRelay_ = false;
  std::shared_future<void> hotovo_;
  zaklad::Fronta<bool> zmena_{1};

  mutable std::mutex zamek_;
  zaklad::Okamzik zacatek_{};
  zaklad::Okamzik posledni_{};
  int adres_ = 0;
  int srflx_ = 0;
  int relay_ = 0;
};

// Call before setting the local description. The callback stays installed, so the candidates of
// a later ICE restart are counted too.
std::shared_ptr<SberAdres> ZacniSberAdres(webrtc::PeerConnection& spojeni, const NastaveniSpojeni& n);

// Relay servers from VORLANEX_TURN, VORLANEX_TURN_UZIVATEL and VORLANEX_TURN_HESLO.
std::vector<TurnServer> turnZProstredi();
// The valid STUN/TURN URIs of a list (blanks, commas, semicolons, line breaks between them) as
// servers, and a problem text for each invalid one.
std::pair<std::vector<TurnServer>, std::vector<std::string>> TurnZAdres(std::string_view seznam,
                                                                        const std::string& uzivatel,
                                                                        const std::string& heslo);
void OhlasPotizeTurnu(zaklad::Log& log, const std::vector<std::string>& potize);

// VPN and carrier-grade NAT addresses, kept out of ICE: 100.64.0.0/10 and fc00::/7 (an absent
// address counts too). `ip` is 4 or 16 bytes.
bool VpnAdresa(zaklad::Pohled ip);
// The bytes of an address text (4 for IPv4, 16 for IPv6), nothing when it is no address.
std::optional<zaklad::Bajty> BajtyAdresy(std::string_view text);
// Parses as an address that is not private, loopback, link-local, unspecified or VPN.
bool VerejnaAdresa(std::string_view text);

// Which path the connection took: "cesta: …" with a verdict (one or two lines), the path as a
// value (none while no pair is selected) for what depends on it, and its word for status lines
// ("přímé", "přes relay", empty when unknown). Each may wait up to 2 s for the selected pair.
enum class DruhCesty { Prima, PresRelay };
std::string Cesta(const webrtc::PeerConnection& spojeni, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());
std::optional<DruhCesty> DruhCestyTed(const webrtc::PeerConnection& spojeni,
                                      zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());
std::string KratkaCesta(const webrtc::PeerConnection& spojeni, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

}  // namespace prenos
