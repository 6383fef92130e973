/*
 * Carries one side through the swap of session descriptions and returns what a later restore
 * starts from. The offering side describes itself first, then opens the signalling, stores its
 * offer and waits; the answering side opens, waits, and only then describes itself. Both orders
 * are built from the same three helpers, which pick the key and the description type from the
 * side. The first failed step ends the exchange with that step's wording, and a step is reported
 * only after it succeeded.
 */
#include "prikazy/spolecne/vymena.hpp"

#include "zaklad/log.hpp"

namespace prikazy {

using zaklad::Vysledek;

namespace {

zaklad::Chyba slovem(std::string_view slovo, const zaklad::Chyba& pricina) {
  return slovo.empty() ? pricina : zaklad::obal(slovo, pricina);
}

void hlas(const Vymena& v, KrokVymeny k) {
  if (v.poKroku) v.poKroku(k);
}

// For an answer the peer's offer must already be applied, since an answer is made in reply to it.
Vysledek<void> mistniPopis(webrtc::PeerConnection& pc, const prenos::NastaveniSpojeni& nastaveni, const Vymena& v) {
  auto popis = v.nabizi ? pc.createOffer() : pc.createAnswer();
  if (!popis) return zaklad::selhani(slovem(v.slova.sestaveni, popis.error()));
  hlas(v, KrokVymeny::Sestaveni);
  // The watch is set up before the local description, because setting that description is what
  // starts the gathering.
  auto sber = prenos::ZacniSberAdres(pc, nastaveni);
  if (auto m = pc.setLocalDescription(*popis); !m) return zaklad::selhani(slovem(v.slova.nastaveni, m.error()));
  hlas(v, KrokVymeny::Nastaveni);
  // Blocks until the gathering is over; its result is only written out and does not fail the
  // exchange.
  zaklad::chyby().pis(sber->Pockej());
  hlas(v, KrokVymeny::Sber);
  return zaklad::ok();
}

Vysledek<signalizace::Popis> ulozMistni(const webrtc::PeerConnection& pc, const signalizace::Seznameni& seznameni,
                                        const Vymena& v) {
  // Read back from the connection instead of reusing the created text, so that the gathered
  // addresses are in what gets stored.
  const auto mistni = pc.localDescription();
  if (!mistni) return zaklad::selhani(slovem(v.slova.ulozeni, zaklad::Chyba("spojení je zavřené")));
  signalizace::Popis p{std::string(webrtc::name(mistni->type)), mistni->sdp};
  const std::string_view klic = v.nabizi ? signalizace::KlicNabidky : signalizace::KlicOdpovedi;
  if (auto u = seznameni.Uloz(klic, p); !u) return zaklad::selhani(slovem(v.slova.ulozeni, u.error()));
  hlas(v, KrokVymeny::Ulozeni);
  return p;
}

Vysledek<signalizace::Popis> prijmiProtejsek(webrtc::PeerConnection& pc, const signalizace::Seznameni& seznameni,
                                             zaklad::Cas od, const Vymena& v) {
  // Each side waits on the key the other one writes: the offering side on the answer, the
  // answering side on the offer.
  auto popis =
      seznameni.Pockej(v.nabizi ? signalizace::KlicOdpovedi : signalizace::KlicNabidky, od, v.cekat, {}, v.stop);
  if (!popis) return zaklad::selhani(slovem(v.slova.cekani, popis.error()));
  hlas(v, KrokVymeny::Cekani);
  // A text that cannot be read and one the connection refuses end in the same error wording.
  auto d = popisSpojeni(*popis, v.nabizi ? webrtc::SdpType::answer : webrtc::SdpType::offer);
  if (d) {
    if (auto r = pc.setRemoteDescription(*d); !r) d = zaklad::selhani(r.error());
  }
  if (!d) return zaklad::selhani(slovem(v.slova.prijeti, d.error()));
  hlas(v, KrokVymeny::Prijeti);
  return popis;
}

}  // namespace

Vysledek<PoVymene> vymenPopisy(const std::shared_ptr<webrtc::PeerConnection>& spojeni,
                               const prenos::NastaveniSpojeni& nastaveni, const Vymena& v) {
  webrtc::PeerConnection& pc = *spojeni;
  if (v.nabizi) {
    if (auto m = mistniPopis(pc, nastaveni, v); !m) return zaklad::selhani(m.error());
  }
  auto otevreni = v.volba.Otevri();
  if (!otevreni) return zaklad::selhani(slovem(v.slova.otevreni, otevreni.error()));
  const std::shared_ptr<signalizace::Seznameni> seznameni = otevreni->seznameni;
  zaklad::chyby()("seznámení: {}", otevreni->popis);
  // Taken before our offer is stored, so the time spent clearing and storing lies after this mark.
  const zaklad::Cas od = zaklad::tedCas(*v.hodiny);
  hlas(v, KrokVymeny::Otevreni);

  Vysledek<signalizace::Popis> mistni, protejsek;
  if (v.nabizi) {
    (void)seznameni->Smaz(signalizace::KlicNabidky);
    (void)seznameni->Smaz(signalizace::KlicOdpovedi);
    // Must follow the clearing above; the other way round it would delete the offer just stored.
    mistni = ulozMistni(pc, *seznameni, v);
    if (!mistni) return zaklad::selhani(mistni.error());
    protejsek = prijmiProtejsek(pc, *seznameni, od, v);
    if (!protejsek) return zaklad::selhani(protejsek.error());
  } else {
    protejsek = prijmiProtejsek(pc, *seznameni, od, v);
    if (!protejsek) return zaklad::selhani(protejsek.error());
    if (auto m = mistniPopis(pc, nastaveni, v); !m) return zaklad::selhani(m.error());
    mistni = ulozMistni(pc, *seznameni, v);
    if (!mistni) return zaklad::selhani(mistni.error());
  }

  auto obnova = std::make_shared<obnovaProtejsku>();
  obnova->spojeni = spojeni;
  obnova->seznameni = seznameni;
  // This field takes the peer's whole description text, not a digest of it.
  obnova->otisk = protejsek->Sdp;
  obnova->odKdy = zaklad::tedCas(*v.hodiny);
  obnova->hodiny = v.hodiny;
  return PoVymene{std::move(obnova), std::move(*mistni)};
}

}  // namespace prikazy
