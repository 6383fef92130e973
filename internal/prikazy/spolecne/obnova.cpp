/*
 * Brings a lost peer connection back by an ICE restart on the same connection object. One side
 * offers and the other answers, both through the shared store `seznameni`, and a description is
 * applied only if its certificate fingerprint matches the known peer. `odKdy` moves on after a
 * successful exchange and marks where the next wait for an offer begins. The retry loop runs
 * either side's exchange as a callback, then waits for the connection itself, within one time
 * budget.
 */
#include "prikazy/spolecne/obnova.hpp"

#include <algorithm>

#include "prenos/rozpad.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

using namespace std::chrono_literals;
using zaklad::Vysledek;

namespace {

// The pauses before attempts 2 to 5 are 2, 4, 8 and 16 s, 30 s together; the rest of the budget is
// left for the exchanges and for connecting.
constexpr int pokusu = 5;
constexpr zaklad::Trvani rozpocet = 120s;
constexpr zaklad::Trvani prvniPauza = 2s;
constexpr zaklad::Trvani nejdelsiPauza = 16s;
constexpr zaklad::Trvani rozestup = 200ms;
constexpr zaklad::Trvani rozestupSberu = 50ms;  // how soon a stop ends the wait for gathering

// Sets the local description and waits (without a limit of its own, but not past `stop`) until
// its gathering is complete; the description with its candidates.
Vysledek<signalizace::Popis> nastavAPosbirej(webrtc::PeerConnection& pc, const webrtc::SessionDescription& d,
                                             std::stop_token stop) {
  // Taken before setLocalDescription, which starts the gathering, so its completion can't be
  // missed.
  auto hotovo = pc.gatheringCompletePromise();
  if (auto r = pc.setLocalDescription(d); !r) return zaklad::selhani(r.error());
  while (hotovo.wait_for(rozestupSberu) != std::future_status::ready) {
    if (stop.stop_requested()) return zaklad::selhani(signalizace::Preruseno);
  }
  // Read back from the connection because `d` was made before gathering and lacks the candidates
  // found since.
  auto mistni = pc.localDescription();
  if (!mistni) return zaklad::selhani("spojení je zavřené");
  return signalizace::Popis{std::string(webrtc::name(mistni->type)), mistni->sdp};
}

// Descriptions of a restore always bring new ICE credentials (an ICE restart), so the one already
// applied is passed over and the wait goes on: the first exchange's (still "new" within the
// exchange's 3 s margin) or that of an attempt that did not connect.
signalizace::Vyber novyPopis(const webrtc::PeerConnection& pc) {
  // The known ufrag is copied when the filter is made, so later changes to the connection don't
  // alter what this wait accepts.
  const auto uzZnamy = pc.remoteDescription();
  return [ufrag = uzZnamy ? ufragPopisu(uzZnamy->sdp) : ""](const signalizace::Popis& p) {
    return ufragPopisu(p.Sdp) != ufrag;
  };
}

}  // namespace

Vysledek<webrtc::SessionDescription> popisSpojeni(const signalizace::Popis& p, webrtc::SdpType cekany) {
  if (p.Typ != webrtc::name(cekany)) {
    return zaklad::selhani(
        zaklad::chybaf("popis je typu {}, čekal jsem {}", zaklad::uvozovky(p.Typ), webrtc::name(cekany)));
  }
  return webrtc::SessionDescription{cekany, p.Sdp};
}

// Returns a copy, so the result doesn't depend on the life of `sdp`; a description without the
// attribute gives an empty text.
std::string ufragPopisu(std::string_view sdp) {
  return std::string(prenos::AtributPopisu(sdp, "a=ice-ufrag:").value_or(""));
}

// The restart flag gives the offer a new ufrag, which is how the other side's filter tells it from
// the one already applied. A failure at any step returns before `odKdy` is touched.
Vysledek<void> obnovaProtejsku::Nabidni(std::stop_token stop) {
  webrtc::PeerConnection& pc = *spojeni;
  auto nabidka = pc.createOffer({.iceRestart = true});
  if (!nabidka) return zaklad::selhani(zaklad::obal("nová nabídka nevznikla", nabidka.error()));
  auto mistni = nastavAPosbirej(pc, *nabidka, stop);
  if (!mistni) return zaklad::selhani(zaklad::obal("nová nabídka se nenastavila", mistni.error()));
  // Read before the offer is stored, so even an immediate answer is not older than the start of
  // the wait.
  const zaklad::Cas t = zaklad::tedCas(*hodiny);
  if (auto r = seznameni->Uloz(signalizace::KlicNabidky, *mistni); !r) {
    return zaklad::selhani(zaklad::obal("nová nabídka se neuložila", r.error()));
  }
  auto odpoved = seznameni->Pockej(signalizace::KlicOdpovedi, t, cekani, novyPopis(pc), stop);
  if (!odpoved) return zaklad::selhani(zaklad::obal("protistrana neodpověděla", odpoved.error()));
  // Checked before setRemoteDescription, so an answer from a different peer never reaches the
  // connection.
  if (!prenos::TenSamyProtejsek(odpoved->Sdp, otisk)) {
    return zaklad::selhani("odpověď má jiný otisk certifikátu — není to táž protistrana");
  }
  // A wrong type and a refusal by the connection both end up in `d` and share one error below.
  auto d = popisSpojeni(*odpoved, webrtc::SdpType::answer);
  if (d) {
    if (auto r = pc.setRemoteDescription(*d); !r) d = zaklad::selhani(r.error());
  }
  if (!d) return zaklad::selhani(zaklad::obal("odpověď nelze přijmout", d.error()));
  odKdy = zaklad::tedCas(*hodiny);
  return zaklad::ok();
}

// `necekat` ends only the wait for an offer; once one has arrived, the answer is finished unless
// `stop` comes.
Vysledek<void> obnovaProtejsku::Odpovez(std::stop_token stop, std::stop_token necekat) {
  webrtc::PeerConnection& pc = *spojeni;
  // Joins both tokens for the wait. It is declared before the callbacks that refer to it, so it
  // outlives them; a token already stopped fires its callback at once.
  std::stop_source dost;
  const std::stop_callback priStopu(stop, [&dost] { dost.request_stop(); });
  const std::stop_callback priNecekat(necekat, [&dost] { dost.request_stop(); });
  auto nabidka = seznameni->Pockej(signalizace::KlicNabidky, odKdy, cekani, novyPopis(pc), dost.get_token());
  if (!nabidka) return zaklad::selhani(zaklad::obal("protistrana nenabídla obnovu", nabidka.error()));
  if (!prenos::TenSamyProtejsek(nabidka->Sdp, otisk)) {
    return zaklad::selhani("nabídka má jiný otisk certifikátu — není to táž protistrana");
  }
  auto d = popisSpojeni(*nabidka, webrtc::SdpType::offer);
  if (d) {
    if (auto r = pc.setRemoteDescription(*d); !r) d = zaklad::selhani(r.error());
  }
  if (!d) return zaklad::selhani(zaklad::obal("nabídku nelze přijmout", d.error()));
  auto odpoved = pc.createAnswer();
  if (!odpoved) return zaklad::selhani(zaklad::obal("odpověď nevznikla", odpoved.error()));
  auto mistni = nastavAPosbirej(pc, *odpoved, stop);
  if (!mistni) return zaklad::selhani(zaklad::obal("odpověď se nenastavila", mistni.error()));
  if (auto r = seznameni->Uloz(signalizace::KlicOdpovedi, *mistni); !r) {
    return zaklad::selhani(zaklad::obal("odpověď se neuložila", r.error()));
  }
  odKdy = zaklad::tedCas(*hodiny);
  return zaklad::ok();
}

// `pokus` isn't told the deadline and may run past it. The time left is then zero or negative, and
// pockejNaSpojeni still looks at the state once before giving up.
bool zkusObnovit(const std::function<Vysledek<void>()>& pokus, webrtc::PeerConnection& spojeni, zaklad::Hodiny& h,
                 std::stop_token stop) {
  const zaklad::Okamzik konec = h.ted() + rozpocet;
  zaklad::Trvani pauza = prvniPauza;
  auto vzdavam = [] { zaklad::loguj("  obnova se vzdává po {}", zaklad::trvani(rozpocet)); };
  for (int i = 1; i <= pokusu; ++i) {
    if (i > 1) {
      // A pause that would use up the remaining time is not begun; the loop gives up at once.
      if (pauza >= konec - h.ted()) {
        vzdavam();
        return false;
      }
      if (!h.spi(pauza, stop)) return false;
      pauza = std::min(2 * pauza, nejdelsiPauza);
    }
    if (h.ted() >= konec) {
      vzdavam();
      return false;
    }
    zaklad::loguj("  obnova spojení, pokus {} z {}…", i, pokusu);
    if (auto r = pokus(); !r) {
      zaklad::loguj("  obnova nevyšla: {}", r.error().text());
      continue;
    }
    // A finished exchange isn't success yet. This wait may take all the time left, unless the
    // connection fails again sooner.
    if (pockejNaSpojeni(spojeni, konec - h.ted(), h, stop)) {
      zaklad::loguj("  ✓ spojení obnoveno");
      return true;
    }
    zaklad::loguj("  popisy se vyměnily, ale spojení se nenavázalo");
  }
  return false;
}

// Right after an exchange the state may still be the old failure that led to the restore. So
// `failed` counts only once another state has been seen; until then the polling goes on.
bool pockejNaSpojeni(const webrtc::PeerConnection& spojeni, zaklad::Trvani nejdele, zaklad::Hodiny& h,
                     std::stop_token stop) {
  const zaklad::Okamzik konec = h.ted() + nejdele;
  bool mimoSelhani = false;
  for (;;) {
    switch (spojeni.connectionState()) {
      case webrtc::PeerConnectionState::connected: return true;
      case webrtc::PeerConnectionState::closed: return false;
      case webrtc::PeerConnectionState::failed:
        if (mimoSelhani) return false;
        break;
      default: mimoSelhani = true;
    }
    const zaklad::Okamzik t = h.ted();
    if (t >= konec) return false;
    // Sleeps no further than the deadline; a false result means the stop came.
    if (!h.spiDo(std::min(t + rozestup, konec), stop)) return false;
  }
}

}  // namespace prikazy
