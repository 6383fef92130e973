/*
 * Packs and unpacks the messages that the technician's side and the machine exchange: video,
 * sound, pulses, input events and small control messages. Control messages begin with a two-letter
 * tag, followed by fixed fields or text with its length in front. Video, pulses and input events
 * carry no tag, so the caller must already know what it holds. Zapisovac writes the fields and
 * Ctenar reads them back in the same order, so both functions of a pair must change together. No
 * state is kept between calls.
 */
#include "prenos/zpravy.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "prenos/tagy.hpp"
#include "zaklad/text.hpp"
#include "zaklad/utf8.hpp"

namespace prenos {

using zaklad::Ctenar;
using zaklad::Zapisovac;

namespace {

using tagy::maTag;
using tagy::sTagem;
using tagy::Tag;

// The value is written as given. Ranges are enforced on the receiving side, by bajtPod or by the
// message's own parser.
Bajty bajtovaZprava(const Tag& t, std::uint8_t hodnota) {
  Bajty b = sTagem(t, 3);
  b.push_back(hodnota);
  return b;
}

// The one byte of a three-byte message.
std::optional<std::uint8_t> bajtZpravy(Pohled z, const Tag& t) {
  // The exact length is checked first, so z[2] exists and a message with extra bytes is refused.
  if (z.size() != 3 || !maTag(z, t)) return std::nullopt;
  return z[2];
}

// The limit is exclusive: with mez 3 the values 0 to 2 pass and 3 is refused.
std::optional<std::uint8_t> bajtPod(Pohled z, const Tag& t, std::uint8_t mez) {
  auto v = bajtZpravy(z, t);
  if (!v || *v >= mez) return std::nullopt;
  return v;
}

// Tag, length field (u16 or u32) and that many bytes of text.
Bajty zpravaSTextem(const Tag& t, bool delka32, std::string_view text) {
  const std::size_t pole = delka32 ? 4 : 2;
  Bajty b = sTagem(t, 2 + pole + text.size());
  Zapisovac w(b);
  if (delka32) {
    w.u32(static_cast<std::uint32_t>(text.size()));
  } else {
    // The cast would silently shorten a larger length, so callers must bound the text beforehand:
    // names and notices are cut, and the clipboard is refused when too long.
    w.u16(static_cast<std::uint16_t>(text.size()));
  }
  w.text(text);
  return b;
}

// The result is a view into the message, so the callers that keep the text copy it into a string.
std::optional<std::string_view> textZeZpravy(Pohled z, const Tag& t, bool delka32, std::size_t nejmene,
                                             std::size_t nejvice) {
  const std::size_t pole = delka32 ? 4 : 2;
  if (z.size() < 2 + pole || !maTag(z, t)) return std::nullopt;
  Ctenar c(z.subspan(2));
  const std::size_t n = delka32 ? c.u32() : c.u16();
  // The declared length must match the remaining bytes exactly, so both a truncated message and
  // one with a tail are refused.
  if (n < nejmene || n > nejvice || c.zbyva() != n) return std::nullopt;
  return zaklad::jakoText(c.zbytek());
}

// The stamp comes from the peer: subtract without signed overflow.
zaklad::Trvani odStampu(std::uint64_t odeslano, std::int64_t ted) {
  // The difference wraps in unsigned arithmetic and is then read as signed. A stamp of 1000 at
  // time 900 gives -100, so a peer whose clock runs ahead yields a negative delay.
  return zaklad::Trvani(static_cast<std::int64_t>(static_cast<std::uint64_t>(ted) - odeslano));
}

}  // namespace

// ---- records ----

std::pair<int, int> Udalost::NaBodyVeVyrezu(int vlevo, int nahore, int sirka, int vyska) const {
  // 0 to 65535 spans the whole cutout: X = 32768 in a width of 1920 gives 960. Multiplying as
  // double avoids the int overflow that wide cutouts would cause.
  return {vlevo + static_cast<int>(static_cast<double>(sirka) * X / 65535.0),
          nahore + static_cast<int>(static_cast<double>(vyska) * Y / 65535.0)};
}

std::uint16_t ZPodilu(double podil) {
  if (!(podil > 0)) return 0;  // also NaN
  // Both ends are handled before the cast, because converting a double outside the target's range
  // is undefined. Inside, the result is cut down: 0.5 gives 32767.
  if (podil >= 1) return 65535;
  return static_cast<std::uint16_t>(podil * 65535.0);
}

std::optional<char32_t> ZnakZUdalosti(const Udalost& u) {
  // For a character event this field holds the code point instead of modifier keys. Zero,
  // surrogates and values above 0x10FFFF are not characters and are refused.
  const std::uint32_t z = u.Modifikatory;
  if (u.Druh != UdalostZnak || z == 0 || z > 0x10FFFF || (z >= 0xD800 && z <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(z);
}

// ---- video ----

zaklad::Trvani Hlavicka::Zpozdeni(std::int64_t tedUnixNs) const { return odStampu(Odeslano, tedUnixNs); }

Bajty Zabal(std::uint32_t poradi, std::uint64_t odeslanoUnixNs, bool klicovy, Pohled data) {
  Bajty b;
  b.reserve(DelkaHlavicky + data.size());
  // The header is 4 + 8 + 1 + 4 = 17 bytes, and Rozbal reads the fields in this same order.
  Zapisovac(b)
      .u32(poradi)
      .u64(odeslanoUnixNs)
      .u8(klicovy ? 1 : 0)
      .u32(static_cast<std::uint32_t>(data.size()))
      .bajty(data);
  return b;
}

zaklad::Vysledek<Snimek> Rozbal(Pohled zprava) {
  if (zprava.size() < DelkaHlavicky) {
    return zaklad::selhani(zaklad::chybaf("zpráva je kratší než hlavička ({} B)", zprava.size()));
  }
  Ctenar c(zprava);
  Hlavicka h;
  h.Poradi = c.u32();
  h.Odeslano = c.u64();
  h.Klicovy = c.u8() == 1;
  h.Delka = c.u32();
  const std::size_t prislo = c.zbyva();
  if (h.Delka != prislo) {
    // The parsed header travels with the error as its detail, so the caller can still tell which
    // frame was damaged.
    return zaklad::selhani(
        zaklad::Chyba::sDetailem(fmt::format("délka nesedí: hlavička říká {} B, přišlo {} B", h.Delka, prislo), h));
  }
  return Snimek{h, c.zbytek()};
}

// ---- sound ----

Bajty ZabalDavkuZvuku(std::uint32_t poradi, Pohled vzorky) {
  Bajty b = sTagem("ZD", 6 + vzorky.size());
  Zapisovac(b).u32(poradi).bajty(vzorky);
  return b;
}

DavkaZvuku RozbalDavkuZvuku(Pohled zprava) {
  // Anything without the tag, or with no samples behind the number, comes back whole and marked
  // false, so this function never reports an error.
  if (zprava.size() > 6 && maTag(zprava, "ZD")) {
    Ctenar c(zprava.subspan(2));
    const std::uint32_t poradi = c.u32();
    return {true, poradi, c.zbytek()};
  }
  return {false, 0, zprava};
}

// ---- pulses ----

Bajty ZabalPulz(std::int64_t odeslanoUnixNs) {
  Bajty b;
  b.reserve(8);
  Zapisovac(b).u64(static_cast<std::uint64_t>(odeslanoUnixNs));
  return b;
}

std::optional<zaklad::Trvani> RozbalPulz(Pohled zprava, std::int64_t tedUnixNs) {
  // A pulse has no tag, so its length of 8 bytes is the only thing checked.
  if (zprava.size() != 8) return std::nullopt;
  return odStampu(Ctenar(zprava).u64(), tedUnixNs);
}

// ---- technician to machine ----

Bajty ZabalOhlaseni() {
  Bajty b = sTagem("SR", 4);
  Zapisovac(b).u16(VerzeOvladani);
  return b;
}

std::optional<std::uint16_t> RozbalOhlaseni(Pohled zprava) {
  if (zprava.size() != 4 || !maTag(zprava, "SR")) return std::nullopt;
  return Ctenar(zprava.subspan(2)).u16();
}

std::optional<Bajty> ZabalTechnika(std::string_view jmeno) {
  // The limit is in bytes, and the cut falls on a character boundary so that no character is
  // split.
  jmeno = zaklad::orizniNaHraniciZnaku(jmeno, NejdelsiTechnik);
  // A name of nothing but continuation bytes cuts to nothing.
  if (jmeno.empty()) return std::nullopt;
  return zpravaSTextem("ST", false, jmeno);
}

std::optional<std::string> RozbalTechnika(Pohled zprava) {
  auto t = textZeZpravy(zprava, "ST", false, 1, NejdelsiTechnik);
  if (!t) return std::nullopt;
  return std::string(*t);
}

Bajty ZabalUmimKodeky(std::uint8_t kodeky) { return bajtovaZprava("SK", kodeky); }
std::optional<std::uint8_t> RozbalUmimKodeky(Pohled zprava) {
  auto v = bajtZpravy(zprava, "SK");
  // At least one of the two low bits must be set. Higher bits do not matter and are returned
  // unchanged, so 5 passes as 5 and 4 is refused.
  if (!v || (*v & 3) == 0) return std::nullopt;
  return v;
}

Bajty ZabalKvalitu(std::uint8_t volba) { return bajtovaZprava("SQ", volba); }
std::optional<std::uint8_t> RozbalKvalitu(Pohled zprava) { return bajtPod(zprava, "SQ", 3); }

Bajty ZabalPraniZvuku(std::uint8_t prani) { return bajtovaZprava("SZ", prani); }
std::optional<std::uint8_t> RozbalPraniZvuku(Pohled zprava) { return bajtPod(zprava, "SZ", 3); }

Bajty ZabalVyberMonitoru(std::uint8_t index) { return bajtovaZprava("SV", index); }
// Any index from 0 to 255 is accepted here, so the caller has to compare it with its own list of
// monitors.
std::optional<std::uint8_t> RozbalVyberMonitoru(Pohled zprava) { return bajtZpravy(zprava, "SV"); }

Bajty ZabalTelemetrii(const Telemetrie& t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.Odezva).count();
  Bajty b = sTagem("SL", 7);
  Zapisovac(b)
      .u16(static_cast<std::uint16_t>(std::clamp<std::int64_t>(ms, 0, 65535)))
      .u16(t.ZtrataPromile)
      .u8(t.Snimku);
  return b;
}

std::optional<Telemetrie> RozbalTelemetrii(Pohled zprava) {
  if (zprava.size() != 7 || !maTag(zprava, "SL")) return std::nullopt;
  Ctenar c(zprava.subspan(2));
  Telemetrie t;
  t.Odezva = std::chrono::milliseconds(c.u16());
  t.ZtrataPromile = c.u16();
  t.Snimku = c.u8();
  return t;
}

Bajty ZabalZadostOKlicovy(std::uint32_t prvniChybejici) {
  Bajty b = sTagem("KS", 6);
  Zapisovac(b).u32(prvniChybejici);
  return b;
}

std::optional<std::uint32_t> RozbalZadostOKlicovy(Pohled zprava) {
  if (zprava.size() != 6 || !maTag(zprava, "KS")) return std::nullopt;
  return Ctenar(zprava.subspan(2)).u32();
}

Bajty ZabalKonecRelace() { return bajtovaZprava("SU", 1); }
// An invalid message gives an empty optional, which never equals 1, so the result is simply false.
// Values 2 and 3 under the same tag are the answers read by RozbalKonecOdpoved.
bool RozbalKonecRelace(Pohled zprava) { return bajtZpravy(zprava, "SU") == std::uint8_t{1}; }

Bajty ZabalNahravani(bool zacit) { return bajtovaZprava("NZ", zacit ? 1 : 0); }
std::optional<bool> RozbalNahravani(Pohled zprava) {
  auto v = bajtPod(zprava, "NZ", 2);
  if (!v) return std::nullopt;
  return *v == 1;
}

std::optional<Bajty> ZabalSchranku(std::string_view text) {
  // Text that is too long is refused and not cut, so the other side never receives part of a
  // clipboard.
  if (text.empty() || text.size() > NejdelsiSchranka) return std::nullopt;
  return zpravaSTextem("SC", true, text);
}

std::optional<std::string> RozbalSchranku(Pohled zprava) {
  // A length of 0 is accepted here, although ZabalSchranku does not produce one.
  auto t = textZeZpravy(zprava, "SC", true, 0, NejdelsiSchranka);
  if (!t) return std::nullopt;
  return std::string(*t);
}

std::string_view JmenoRezimuPrenosu(std::uint8_t rezim) {
  switch (rezim) {
    case RezimRychlost: return "nejvyšší rychlost";
    case RezimPlnyObraz: return "plný obraz";
    default: return "vyvážený";
  }
}

Bajty ZabalPraniPrenosu(std::uint8_t rezim, bool obraz) {
  Bajty b = sTagem("SO", 5);
  Zapisovac(b).u8(rezim).u8(obraz ? 1 : 0).u8(0);
  return b;
}

std::optional<PraniPrenosu> RozbalPraniPrenosu(Pohled zprava) {
  if (zprava.size() != 5 || !maTag(zprava, "SO")) return std::nullopt;
  // An unknown mode falls back to 0 instead of invalidating the message. The last byte is written
  // as 0 and not read.
  return PraniPrenosu{static_cast<std::uint8_t>(zprava[2] < 3 ? zprava[2] : 0), zprava[3] != 0};
}

Bajty ZabalUdalost(const Udalost& u) {
  Bajty b;
  b.reserve(DelkaUdalosti);
  // The fields add up to 1 + 2 + 2 + 2 + 1 + 4 + 2 + 2 = 16 bytes. With no tag, RozbalUdalost can
  // recognise the message by its length alone.
  Zapisovac(b)
      .u8(u.Druh)
      .u16(u.X)
      .u16(u.Y)
      .u16(u.Kod)
      .u8(u.Stisk ? 1 : 0)
      .u32(u.Modifikatory)
      .i16(u.Svisle)
      .i16(u.Vodorovne);
  return b;
}

zaklad::Vysledek<Udalost> RozbalUdalost(Pohled zprava) {
  if (zprava.size() != DelkaUdalosti) {
    return zaklad::selhani(zaklad::chybaf("událost má {} B místo {}", zprava.size(), DelkaUdalosti));
  }
  Ctenar c(zprava);
  Udalost u;
  u.Druh = c.u8();
  u.X = c.u16();
  u.Y = c.u16();
  u.Kod = c.u16();
  u.Stisk = c.u8() == 1;
  u.Modifikatory = c.u32();
  u.Svisle = c.i16();
  u.Vodorovne = c.i16();
  return u;
}

// ---- machine to technician ----

Bajty ZabalKolegy(std::int64_t pocet) {
  // The count travels in one byte, so 300 is sent as 255 and a negative count as 0.
  return bajtovaZprava("SN", static_cast<std::uint8_t>(std::clamp<std::int64_t>(pocet, 0, 255)));
}
std::optional<std::uint8_t> RozbalKolegy(Pohled zprava) { return bajtZpravy(zprava, "SN"); }

Bajty ZabalKonecOdpoved(bool prijato) { return bajtovaZprava("SU", prijato ? 2 : 3); }
std::optional<bool> RozbalKonecOdpoved(Pohled zprava) {
  auto v = bajtZpravy(zprava, "SU");
  // A value of 1 is the request to end the session and not an answer, so it must not be read as a
  // refusal.
  if (!v || (*v != 2 && *v != 3)) return std::nullopt;
  return *v == 2;
}

Bajty ZabalOdpovedNahravani(std::uint8_t kod) { return bajtovaZprava("NS", kod); }
std::optional<std::uint8_t> RozbalOdpovedNahravani(Pohled zprava) { return bajtPod(zprava, "NS", 7); }

Bajty ZabalHlasku(std::string_view text) {
  if (text.size() > NejdelsiHlaska) text = zaklad::orizniPlatne(text, NejdelsiHlaska);
  return zpravaSTextem("SH", false, text);
}

std::optional<std::string> RozbalHlasku(Pohled zprava) {
  auto t = textZeZpravy(zprava, "SH", false, 0, NejdelsiHlaska);
  // Text that is not valid UTF-8 rejects the whole message. Surrounding whitespace is removed only
  // after that check.
  if (!t || !zaklad::platneUtf8(*t)) return std::nullopt;
  return std::string(zaklad::orizniMezery(*t));
}

Bajty ZabalSeznamMonitoru(std::span<const Monitor> monitory) {
  // The count is a single byte, so monitors beyond the first 255 are left out.
  monitory = monitory.first(std::min<std::size_t>(monitory.size(), 255));
  std::size_t delka = 3;
  for (const Monitor& m : monitory) {
    // Each record has 11 fixed bytes, name length included. The name must be cut here exactly as
    // in the writing loop below, or the computed size would not match what is written.
    delka += 11 + zaklad::orizniNaHraniciZnaku(m.Jmeno, NejdelsiJmenoMonitoru).size();
  }
  Bajty b = sTagem("SM", delka);
  Zapisovac w(b);
  w.u8(static_cast<std::uint8_t>(monitory.size()));
  for (const Monitor& m : monitory) {
    const std::string_view jmeno = zaklad::orizniNaHraniciZnaku(m.Jmeno, NejdelsiJmenoMonitoru);
    w.u8(m.Index)
        .u8(m.Primarni ? 1 : 0)
        .u16(m.Sirka)
        .u16(m.Vyska)
        .i16(m.X)
        .i16(m.Y)
        .u8(static_cast<std::uint8_t>(jmeno.size()))
        .text(jmeno);
  }
  return b;
}

std::optional<std::vector<Monitor>> RozbalSeznamMonitoru(Pohled zprava) {
  if (zprava.size() < 3 || !maTag(zprava, "SM")) return std::nullopt;
  Ctenar c(zprava.subspan(2));
  const std::uint8_t pocet = c.u8();
  std::vector<Monitor> monitory;
  // The count comes from the peer but is one byte, so this reserves room for 255 records at most.
  monitory.reserve(pocet);
  for (int i = 0; i < pocet; ++i) {
    if (c.zbyva() < 11) return std::nullopt;
    Monitor m;
    m.Index = c.u8();
    m.Primarni = c.u8() == 1;
    m.Sirka = c.u16();
    m.Vyska = c.u16();
    m.X = c.i16();
    m.Y = c.i16();
    // The name's length is read first and then that many bytes. If fewer remain, the reader stops
    // being ok and the whole list is refused, including the records already read.
    const Pohled jmeno = c.bajty(c.u8());
    if (!c.ok()) return std::nullopt;
    m.Jmeno = std::string(zaklad::jakoText(jmeno));
    monitory.push_back(std::move(m));
  }
  // Leftover bytes mean that the count and the records disagree. A count of 0 with nothing after
  // it is valid and gives an empty list, not a failure.
  if (c.zbyva() != 0) return std::nullopt;
  return monitory;
}

Bajty ZabalStavKvality(const StavKvality& s) {
  Bajty b = sTagem("SP", 12);
  Zapisovac(b).u8(s.Rung).u8(s.Strop).u16(s.Sirka).u16(s.Vyska).u16(s.Kbitu).u8(s.Fps).u8(s.Duvod);
  return b;
}

std::optional<StavKvality> RozbalStavKvality(Pohled zprava) {
  if (zprava.size() != 12 || !maTag(zprava, "SP")) return std::nullopt;
  Ctenar c(zprava.subspan(2));
  StavKvality s;
  s.Rung = c.u8();
  s.Strop = c.u8();
  s.Sirka = c.u16();
  s.Vyska = c.u16();
  s.Kbitu = c.u16();
  s.Fps = c.u8();
  s.Duvod = c.u8();
  // Rungs go from 0 to 7 and reasons from 0 to 8. The remaining fields are taken as they come.
  if (s.Rung >= 8 || s.Strop >= 8 || s.Duvod >= 9) return std::nullopt;
  return s;
}

std::string_view PopisKodeku(std::uint8_t kodeky) {
  // Masking first means that unknown bits do not change the description.
  switch (kodeky & (KodekH264 | KodekHevc)) {
    case KodekH264 | KodekHevc: return "H.264 i HEVC";
    case KodekHevc: return "jen HEVC";
    case KodekH264: return "jen H.264";
    default: return "nic";
  }
}

}  // namespace prenos
