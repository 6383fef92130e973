// A peer-connection API shaped like the W3C one, for data channels only: ICE (libnice) →
// DTLS 1.2 (OpenSSL) → SCTP (usrsctp) → data channels (DCEP). Descriptions are exchanged whole
// after gathering; candidates are not trickled.
//
// Threads: every event handler of a connection runs on that connection's event thread, every
// handler of a channel on the channel's own thread, never with a lock of this layer held.
// close() is safe from any thread, also from inside a handler.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webrtc/datachannel.hpp"
#include "webrtc/ice.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace webrtc {

enum class DtlsState;

struct IceServer {
  std::vector<std::string> urls;  // stun:, stuns:, turn:, turns: (RFC 7064, RFC 7065)
  std::string username;
  std::string credential;
};

enum class IceTransportPolicy { all, relay };

struct Configuration {
  std::vector<IceServer> iceServers;
  IceTransportPolicy iceTransportPolicy = IceTransportPolicy::all;
};

// What the W3C API leaves to the implementation.
struct Settings {
  zaklad::Trvani stunGatheringTimeout = std::chrono::seconds(5);
  zaklad::Trvani iceDisconnectedTimeout = std::chrono::seconds(5);
  zaklad::Trvani iceFailedTimeout = std::chrono::seconds(25);
  zaklad::Trvani keepAliveInterval = std::chrono::seconds(2);
  // Candidate network types: UDP over IPv4 only (else UDP over IPv4 and IPv6).
  bool udp4Only = false;
  // An address may serve ICE only when this says true (absent: every address may).
  std::function<bool(const std::string& ip)> addressFilter;
  // The local addresses to gather on; empty: every interface but loopback.
  std::vector<std::string> localAddresses;
  // Roots trusted for turns: servers besides the system's (a file of PEM certificates).
  std::string turnsCaFile;
};

struct IceUri {
  enum class Scheme { stun, stuns, turn, turns } scheme = Scheme::stun;
  std::string host;
  std::uint16_t port = 3478;
  std::string transport;  // "udp" or "tcp"; empty for STUN
};
// A STUN or TURN URI by RFC 7064 and RFC 7065.
zaklad::Vysledek<IceUri> parseIceUri(std::string_view uri);

enum class SdpType { offer, answer };
std::string_view name(SdpType t);

struct SessionDescription {
  SdpType type = SdpType::offer;
  std::string sdp;
};

enum class PeerConnectionState { new_, connecting, connected, disconnected, failed, closed };
enum class IceConnectionState { new_, checking, connected, completed, disconnected, failed, closed };
std::string_view name(PeerConnectionState s);
std::string_view name(IceConnectionState s);

struct OfferOptions {
  bool iceRestart = false;
};

class PeerConnection : public std::enable_shared_from_this<PeerConnection> {
 public:
  static zaklad::Vysledek<std::shared_ptr<PeerConnection>> create(Configuration config, Settings settings = {});
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  zaklad::Vysledek<SessionDescription> createOffer(OfferOptions options = {});
  zaklad::Vysledek<SessionDescription> createAnswer();
  // Starts gathering for the description's ICE generation.
  zaklad::Vysledek<void> setLocalDescription(const SessionDescription& d);
  // Refuses a description without a SHA-256 fingerprint, and a fingerprint that differs from
  // the one the DTLS session was made with.
  zaklad::Vysledek<void> setRemoteDescription(const SessionDescription& d);
  // With the candidates gathered so far, and a=end-of-candidates once gathering is complete.
  std::optional<SessionDescription> localDescription() const;
  std::optional<SessionDescription> remoteDescription() const;
  // Ready when the gathering now running (or the next one to start) is complete.
  std::shared_future<void> gatheringCompletePromise();

  zaklad::Vysledek<std::shared_ptr<DataChannel>> createDataChannel(std::string label, DataChannelInit init = {});

  // New servers and policy serve the next gathering (an ICE restart); the policy also applies at once.
  zaklad::Vysledek<void> setConfiguration(Configuration config);

  PeerConnectionState connectionState() const;
  std::optional<CandidatePair> selectedCandidatePair() const;
  std::optional<zaklad::Trvani> sctpRoundTripTime() const;
  void close();

  // "candidate:..." for each local candidate; nullopt once gathering is complete.
  void onIceCandidate(std::function<void(const std::optional<std::string>&)> f);
  void onIceConnectionStateChange(std::function<void(IceConnectionState)> f);
  void onConnectionStateChange(std::function<void(PeerConnectionState)> f);
  // Runs on the new channel's own thread before its open event and first message.
  void onDataChannel(std::function<void(std::shared_ptr<DataChannel>)> f);

 private:
  friend struct test::Access;
  struct Impl;
  explicit PeerConnection(std::unique_ptr<Impl> impl);
  void iceChanged(IceTransportState s);
  void dtlsChanged(DtlsState s);
  void update();
  void gatheringDone();
  zaklad::Vysledek<void> startTransports();
  std::unique_ptr<Impl> p_;
  Configuration config_;  // under p_->m
};

}  // namespace webrtc
