// Restoring a broken connection: an ICE restart negotiated through the same signalling exchange
// as the first connection, accepted only from the same peer (its DTLS certificate fingerprint).
// The transmitter offers, the receiver answers.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "signalizace/seznameni.hpp"
#include "webrtc/webrtc.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/json.hpp"

namespace prikazy {

// What a restore needs; one per session, published once the first exchange has completed.
// Its attempts run on the watcher's end callback, one at a time.
struct obnovaProtejsku {
  std::shared_ptr<webrtc::PeerConnection> spojeni;
  std::shared_ptr<signalizace::Seznameni> seznameni;
  // The peer's description from the first exchange: its fingerprint identifies the peer.
  std::string otisk;
  // Descriptions of the peer stored after this count as new: the first exchange's end, then each
  // successful attempt's.
  zaklad::Cas odKdy{};
  zaklad::Hodiny* hodiny = &zaklad::skutecneHodiny();
  // How long one attempt waits for the peer's description.
  zaklad::Trvani cekani = std::chrono::seconds(15);

  // One attempt of the offering side: a new offer with an ICE restart, the peer's answer (never
  // the one already applied).
  zaklad::Vysledek<void> Nabidni(std::stop_token stop = {});
  // One attempt of the answering side: the peer's new offer (never the one already applied), our
  // answer. `necekat` ends only the wait for the offer: one that came is answered, or the peer
  // would wait for that answer in vain.
  zaklad::Vysledek<void> Odpovez(std::stop_token stop = {}, std::stop_token necekat = {});
};

// Up to 5 attempts within 120 s, 2, 4, 8 and 16 s apart, each followed by the wait for the
// connection; the lines go to standard error. Whether the connection was restored.
bool zkusObnovit(const std::function<zaklad::Vysledek<void>()>& pokus, webrtc::PeerConnection& spojeni,
                 zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(), std::stop_token stop = {});

// Looks at the connection every 200 ms for at most `nejdele`: connected gives true; closed
// gives false at once, and so does failed once the connection has been in another state
// during this wait (a restart in progress first leaves the failed state it started from).
bool pockejNaSpojeni(const webrtc::PeerConnection& spojeni, zaklad::Trvani nejdele,
                     zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(), std::stop_token stop = {});

// A stored description as the connection takes it, when it is of the type expected.
zaklad::Vysledek<webrtc::SessionDescription> popisSpojeni(const signalizace::Popis& p, webrtc::SdpType cekany);

// The ICE user fragment of a description (its first a=ice-ufrag line), empty without one.
std::string ufragPopisu(std::string_view sdp);

}  // namespace prikazy
