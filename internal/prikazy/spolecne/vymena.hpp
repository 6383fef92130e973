// A session's first exchange of whole descriptions through the signalling (offer "nabidka",
// answer "odpoved"): the transmitter offers, the receiver answers. Both roles run this one
// exchange; each words its own failures and marks its own phases.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

#include "prenos/spojeni.hpp"
#include "prikazy/spolecne/obnova.hpp"
#include "signalizace/seznameni.hpp"
#include "webrtc/webrtc.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace prikazy {

// The exchange's steps; each is reported once it went through.
enum class KrokVymeny {
  Sestaveni,  // our description made
  Nastaveni,  // set as the local description, its gathering watched
  Sber,       // the gathering over, its line written to standard error
  Otevreni,   // the signalling exchange open, its line written to standard error
  Ulozeni,    // our description stored
  Cekani,     // the peer's description came
  Prijeti,    // and was applied
};

// What a failed step's cause is wrapped in ("context: cause"); empty: the cause as it is.
struct SlovaVymeny {
  std::string_view sestaveni, nastaveni, otevreni, ulozeni, cekani, prijeti;
};

struct Vymena {
  // The offering side clears the exchange and stores its offer before it waits; the answering
  // side waits for the offer first.
  bool nabizi = false;
  signalizace::Volba volba;
  zaklad::Trvani cekat{};  // for the peer's description
  std::stop_token stop;
  zaklad::Hodiny* hodiny = &zaklad::skutecneHodiny();
  SlovaVymeny slova;
  std::function<void(KrokVymeny)> poKroku;
};

struct PoVymene {
  // The restore's start: the peer's description, the exchange, the time the exchange ended.
  std::shared_ptr<obnovaProtejsku> obnova;
  signalizace::Popis mistni;  // ours as stored
};

// Offering: our offer (gathered), the exchange opened, both keys cleared, the offer stored, the
// answer awaited and applied. Answering: the exchange opened, the offer awaited and applied, our
// answer (gathered) and stored. The peer's description counts from the exchange's opening.
zaklad::Vysledek<PoVymene> vymenPopisy(const std::shared_ptr<webrtc::PeerConnection>& spojeni,
                                       const prenos::NastaveniSpojeni& nastaveni, const Vymena& v);

}  // namespace prikazy
