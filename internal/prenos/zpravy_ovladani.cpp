/*
 * Turns one message of the control channel into a variant value. RozbalOvladani takes the two-byte
 * tag, and the direction picks the table that maps it to an unpacker; a failed unpacking becomes
 * NeznamaZprava. Messages towards the machine get a second try as an input event, those towards
 * the technician do not. No state is kept between calls.
 */
#include "prenos/zpravy_ovladani.hpp"

namespace prenos {

namespace {

// Packs two characters high byte first, as tagZpravy does with the message, so a tag can be a case
// label: "SR" is 0x5352.
constexpr std::uint16_t tag(const char (&t)[3]) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(t[0]) << 8 | static_cast<std::uint8_t>(t[1]));
}

// The first two bytes; none for a shorter message.
std::optional<std::uint16_t> tagZpravy(Pohled z) {
  if (z.size() < 2) return std::nullopt;
  return static_cast<std::uint16_t>(z[0] << 8 | z[1]);
}

// What the unpacker read, as the kind T; a refusal is no message of this side.
template <class T, class V>
ZpravaOvladani jako(std::optional<V> v) {
  if (!v) return NeznamaZprava{};
  return T{std::move(*v)};
}

ZpravaOvladani odTechnika(Pohled z, std::uint16_t t) {
  switch (t) {
    case tag("SR"): return jako<Ohlaseni>(RozbalOhlaseni(z));
    case tag("ST"): return jako<JmenoTechnika>(RozbalTechnika(z));
    case tag("SC"): return jako<Schranka>(RozbalSchranku(z));
    case tag("SQ"): return jako<VolbaKvality>(RozbalKvalitu(z));
    case tag("SL"): return jako<Telemetrie>(RozbalTelemetrii(z));
    case tag("SO"): return jako<PraniPrenosu>(RozbalPraniPrenosu(z));
    case tag("SK"): return jako<UmimKodeky>(RozbalUmimKodeky(z));
    case tag("SZ"): return jako<PraniZvuku>(RozbalPraniZvuku(z));
    case tag("NZ"): return jako<Nahravani>(RozbalNahravani(z));
    case tag("SV"): return jako<VyberMonitoru>(RozbalVyberMonitoru(z));
    case tag("SU"):
      // This unpacker answers with a bool and there is no content to carry, so jako does not fit.
      if (RozbalKonecRelace(z)) return KonecRelace{};
      return NeznamaZprava{};
    case tag("KS"): return jako<ZadostOKlicovy>(RozbalZadostOKlicovy(z));
    default: return NeznamaZprava{};
  }
}

ZpravaOvladani odStroje(Pohled z, std::uint16_t t) {
  switch (t) {
    case tag("NS"): return jako<OdpovedNahravani>(RozbalOdpovedNahravani(z));
    case tag("SU"): return jako<KonecOdpoved>(RozbalKonecOdpoved(z));
    case tag("SN"): return jako<Kolegove>(RozbalKolegy(z));
    case tag("SH"): return jako<Hlaska>(RozbalHlasku(z));
    case tag("SM"): return jako<SeznamMonitoru>(RozbalSeznamMonitoru(z));
    case tag("SP"): return jako<StavKvality>(RozbalStavKvality(z));
    case tag("SC"): return jako<Schranka>(RozbalSchranku(z));
    default: return NeznamaZprava{};
  }
}

}  // namespace

ZpravaOvladani RozbalOvladani(Pohled zprava, Smer smer) {
  const auto t = tagZpravy(zprava);
  if (smer == Smer::KTechnikovi) return t ? odStroje(zprava, *t) : NeznamaZprava{};
  ZpravaOvladani z = t ? odTechnika(zprava, *t) : NeznamaZprava{};
  // A message that starts like a tag but failed its unpacker also gets here, since an event's
  // first bytes may happen to match one.
  if (std::holds_alternative<NeznamaZprava>(z)) {
    if (auto u = RozbalUdalost(zprava)) return *u;
  }
  return z;
}

}  // namespace prenos
