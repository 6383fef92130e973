/*
 * Builds and reads the binary messages of the file channel, each starting with a two-byte tag. A
 * packer brings names and texts into wire form first, because their lengths go into the buffer
 * size and the counts, and then writes the fields in a fixed order. The matching unpacker reads
 * the same order through Cteni, which remembers a failure, and kdyz gives out the value only when
 * the whole message was used up. RozbalSoubory sits on top: it picks the unpacker by the tag and
 * wraps the result in a variant. Nothing is shared between calls.
 */
#include "prenos/zpravy_soubory.hpp"

#include <algorithm>

#include "prenos/tagy.hpp"
#include "zaklad/utf8.hpp"

namespace prenos {

using zaklad::Bajty;
using zaklad::Ctenar;
using zaklad::Pohled;
using zaklad::Zapisovac;

namespace {

using tagy::maTag;
using tagy::sTagem;
using tagy::Tag;

// Tag, u8 folder flag, u64 size and a name's count: the least of a short entry; the full one
// adds an i64 time. The fixed part of an unfinished transfer: id, direction, three numbers, count.
constexpr std::size_t KratkaPolozka = 10;
// The flag, size, time and name count take 1 + 8 + 8 + 1 bytes. The unpacker multiplies this by
// the announced count to see whether that many entries can be there.
constexpr std::size_t PlnaPolozka = 18;
// With the 16-byte id this makes 16 + 1 + 24 + 1 = 42 bytes before the name.
constexpr std::size_t PevnyNedokonceny = DelkaIdPrenosu + 1 + 3 * 8 + 1;

// A name or path in its wire form, cut to `mez` bytes (whole characters; the wire form is
// valid UTF-8, so a cut before a non-continuation byte is a cut between characters). A name that
// is no UTF-8 on disk and does not fit whole is cut between its escapes too, and gets the mark of
// one that cannot be used (NepouzitelneJmeno).
std::string naDrat(std::string_view jmeno, std::size_t mez) {
  std::string v = JmenoNaDrat(jmeno);
  // Valid UTF-8 is just shortened when too long, and a wire form that fits passes whole. What goes
  // on below is an escaped name that is too long.
  if (v.size() <= mez || zaklad::platneUtf8(jmeno)) {
    v.resize(zaklad::orizniNaHraniciZnaku(v, mez).size());
    return v;
  }
  // Room for the mark is taken off first so that the result stays within `mez`. The subtraction is
  // unsigned, so `mez` must not be smaller than the mark.
  std::size_t k = zaklad::orizniNaHraniciZnaku(v, mez - NepouzitelneJmeno.size()).size();
  if (k > 0 && v[k - 1] == '\0') --k;  // never a NUL without the character it stands before
  v.resize(k);
  v += NepouzitelneJmeno;
  return v;
}

// An error text for showing: invalid bytes become U+FFFD, then the cut to 200 bytes.
std::string textNaDrat(std::string_view text) {
  std::string v;
  if (zaklad::platneUtf8(text)) {
    v = text;
  } else {
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t od = i;
      // An invalid place grows to the three bytes of U+FFFD, which is why the cut to the limit
      // comes after the replacement and not before it.
      if (zaklad::dalsiZnak(text, i) < 0) zaklad::pridejZnak(v, 0xFFFD);
      else v.append(text.substr(od, i - od));
    }
  }
  v.resize(zaklad::orizniNaHraniciZnaku(v, NejdelsiSelhani).size());
  return v;
}

// A wire text after a one- or two-byte count.
void sDelkou8(Zapisovac& w, std::string_view s) { w.u8(static_cast<std::uint8_t>(s.size())).text(s); }
// The cast keeps the low 16 bits, so the text has to be cut beforehand: 65,536 bytes would be
// announced as 0. The one-byte variant has the same rule with 256. Callers keep it by passing
// texts through naDrat.
void sDelkou16(Zapisovac& w, std::string_view s) { w.u16(static_cast<std::uint16_t>(s.size())).text(s); }

// Reads one message's fields after its tag. A read past the end or a text that is not valid
// UTF-8 where one is demanded spoils the whole read; texts come back in their form on disk.
class Cteni {
 public:
  // `presne`: the message has exactly `nejmene` bytes.
  Cteni(Pohled z, const Tag& t, std::size_t nejmene, bool presne = false)
      : ok_((presne ? z.size() == nejmene : z.size() >= nejmene) && maTag(z, t)), c_(ok_ ? z.subspan(2) : Pohled{}) {}

  // The number readers give no sign of failure themselves. Unpackers may read field after field
  // and ask ok() or cele() once, before the values are used.
  std::uint8_t u8() { return c_.u8(); }
  std::uint16_t u16() { return c_.u16(); }
  std::uint32_t u32() { return c_.u32(); }
  std::uint64_t u64() { return c_.u64(); }
  // The packers cast a signed time to u64 and this casts it back, so negative values survive:
  // eight 0xFF bytes read as -1.
  std::int64_t i64() { return static_cast<std::int64_t>(c_.u64()); }
  template <std::size_t N>
  std::array<std::uint8_t, N> pole() {
    std::array<std::uint8_t, N> a{};
    // The copy goes by the length of the view, not by N, so a view shorter than N would leave the
    // rest of the array zero.
    const Pohled p = c_.bajty(N);
    std::copy(p.begin(), p.end(), a.begin());
    return a;
  }
  // Gives a view into the message without copying, so the message must outlive it.
  Pohled bajty(std::size_t n) { return c_.bajty(n); }
  std::size_t zbyva() const { return c_.zbyva(); }

  // With `utf8` false an invalid name does not spoil the read; the listings use this for their
  // entries.
  std::string jmeno8(bool utf8 = true) { return jmeno(c_.u8(), utf8); }
  std::string jmeno16(bool utf8 = true) { return jmeno(c_.u16(), utf8); }
  // Takes as many bytes as remain, so it has to be the last read of a message.
  std::string zbytek() { return jmeno(c_.zbyva(), true); }
  // An error text: checked, carried as it is.
  std::string text() {
    const std::string_view t = zaklad::jakoText(c_.zbytek());
    if (!zaklad::platneUtf8(t)) ok_ = false;
    return std::string(t);
  }

  // Two sources of failure meet here: ok_ holds a wrong length, a wrong tag or invalid text, while
  // the reader itself knows about a read past the end.
  bool ok() const { return ok_ && c_.ok(); }
  // Everything read and nothing left over.
  bool cele() const { return ok() && c_.zbyva() == 0; }

 private:
  std::string jmeno(std::size_t n, bool utf8) {
    const std::string_view t = zaklad::jakoText(c_.bajty(n));
    // The check is made on the wire form, before the escapes are undone. The name on disk may
    // rightly be invalid UTF-8, so checking the result would refuse exactly the names that the
    // escapes exist for.
    if (utf8 && !zaklad::platneUtf8(t)) ok_ = false;
    return JmenoZDratu(t);
  }

  // Must stay declared before c_: members are initialised in this order, and c_ is set up from ok_
  // so that a refused message is read as an empty one.
  bool ok_;
  Ctenar c_;
};

// The value comes by reference and is moved out only on success. T has to be deduced as a plain
// type, so callers pass a temporary or use std::move.
template <class T>
std::optional<T> kdyz(const Cteni& c, T&& hodnota) {
  if (!c.cele()) return std::nullopt;
  return std::forward<T>(hodnota);
}

// Seven bytes: the tag, a one-byte version and a four-byte mask.
Bajty schopnosti(const Tag& t, Schopnosti s) {
  Bajty b = sTagem(t, 7);
  Zapisovac(b).u8(s.Verze).u32(s.Maska);
  return b;
}

// The length must be exactly 7, so a longer form of this message would be refused rather than read
// in part.
std::optional<Schopnosti> rozbalSchopnosti(Pohled z, const Tag& t) {
  Cteni c(z, t, 7, true);
  Schopnosti s;
  s.Verze = c.u8();
  s.Maska = c.u32();
  return kdyz(c, std::move(s));
}

// A name after a one-byte count and a folder as the rest ("FZ", "FG").
Bajty dvaTexty(const Tag& t, std::string_view jmeno, std::string_view slozka) {
  // The name is cut because its length has to fit the one-byte count. The folder goes in whole,
  // since it ends with the message and needs no count.
  const std::string j = naDrat(jmeno, NejdelsiJmeno);
  const std::string s = JmenoNaDrat(slozka);
  Bajty b = sTagem(t, 3 + j.size() + s.size());
  Zapisovac w(b);
  sDelkou8(w, j);
  w.text(s);
  return b;
}

// The least length is the tag and the count. A three-byte message with a count of 0 therefore
// passes and gives an empty name and an empty folder.
std::optional<SouborVeSlozce> zDvouTextu(Pohled z, const Tag& t) {
  Cteni c(z, t, 3);
  SouborVeSlozce v;
  v.Jmeno = c.jmeno8();
  v.Slozka = c.zbytek();
  return kdyz(c, std::move(v));
}

// The order of fields has to match the loop in rozbalVypis. The name is converted here, so callers
// hand over entries as they are on disk.
void zapisPolozku(Zapisovac& w, const Polozka& p, bool plna) {
  w.u8(p.Adresar ? 1 : 0).u64(p.Velikost);
  if (plna) w.u64(static_cast<std::uint64_t>(p.Zmeneno));
  sDelkou8(w, naDrat(p.Jmeno, NejdelsiJmeno));
}

// `cesta` must come in wire form and already cut, unlike the names in `polozky`. The caller also
// limits the number of entries, because the count is narrowed to 16 bits without a check.
Bajty zabalCast(const Tag& t, std::uint8_t priznaky, std::string_view cesta, std::span<const Polozka> polozky,
                bool plna) {
  // Seven fixed bytes: the tag, the flags, the path's two-byte count and the two-byte number of
  // entries.
  std::size_t delka = 7 + cesta.size();
  for (const Polozka& p : polozky) delka += (plna ? PlnaPolozka : KratkaPolozka) + p.Jmeno.size();
  Bajty b = sTagem(t, delka);
  Zapisovac w(b);
  w.u8(priznaky);
  sDelkou16(w, cesta);
  w.u16(static_cast<std::uint16_t>(polozky.size()));
  for (const Polozka& p : polozky) zapisPolozku(w, p, plna);
  return b;
}

// "FS" and "FT": the count is checked against the bytes present before anything is kept.
std::optional<Vypis> rozbalVypis(Pohled z, const Tag& t, bool plna) {
  // Five bytes cover the part up to the path's count. A message that ends before the number of
  // entries is caught by c.ok() below.
  Cteni c(z, t, 5);
  const std::uint8_t priznaky = c.u8();
  Vypis v;
  v.Cesta = c.jmeno16(plna);
  const std::size_t pocet = c.u16();
  const std::size_t nejmene = plna ? PlnaPolozka : KratkaPolozka;
  // An announced count of 3 full entries needs at least 54 remaining bytes. Without this test a
  // tiny message could make the reserve below ask for far more memory than its content justifies.
  if (!c.ok() || pocet > PolozekVeZprave || pocet * nejmene > c.zbyva()) return std::nullopt;
  // The full form treats the byte as bits, the short one as a plain value: 3 means cut and more to
  // come in the full form, but not cut in the short one.
  v.Oriznuto = plna ? (priznaky & 1) != 0 : priznaky == 1;
  v.Dalsi = plna && (priznaky & 2) != 0;
  v.Polozky.reserve(pocet);
  // The loop ends at the first failed read; the entries gathered so far are then dropped by kdyz.
  for (std::size_t i = 0; i < pocet && c.ok(); ++i) {
    Polozka& p = v.Polozky.emplace_back();
    p.Adresar = c.u8() == 1;
    p.Velikost = c.u64();
    if (plna) p.Zmeneno = c.i64();
    // One entry with an invalid name does not make the whole listing unreadable.
    p.Jmeno = c.jmeno8(false);
  }
  return kdyz(c, std::move(v));
}

}  // namespace

// ---- Names ----

std::string JmenoNaDrat(std::string_view s) {
  // Valid names travel unchanged, so the escapes below appear just in names that are no UTF-8.
  if (zaklad::platneUtf8(s)) return std::string(s);
  std::string v;
  v.reserve(s.size() + s.size() / 2);
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t od = i;
    if (zaklad::dalsiZnak(s, i) < 0) {
      // The byte is sent as NUL and the character of the same number: 0xE9 becomes 00 C3 A9. File
      // names cannot contain NUL, so it can serve as the mark, and the result is valid UTF-8.
      v.push_back('\0');
      zaklad::pridejZnak(v, static_cast<std::uint8_t>(s[od]));
    } else {
      v.append(s.substr(od, i - od));
    }
  }
  return v;
}

std::string JmenoZDratu(std::string_view s) {
  // An escape starts with NUL, so a name without one needs no decoding.
  if (s.find('\0') == std::string_view::npos) return std::string(s);
  std::string v;
  v.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    // NUL, then the two-byte form of U+0080..U+00FF: lead 0xC2 or 0xC3 and a continuation byte.
    if (b(i) == 0 && i + 2 < s.size() && (b(i + 1) == 0xC2 || b(i + 1) == 0xC3) && (b(i + 2) & 0xC0) == 0x80) {
      // Puts the byte together from both halves: for C3 A9 it is (3 << 6) | 0x29 = 0xE9.
      v.push_back(static_cast<char>(((b(i + 1) & 0x03) << 6) | (b(i + 2) & 0x3F)));
      // With the loop's own step this passes over the three bytes of the escape.
      i += 2;
    } else {
      // A NUL that does not begin a complete escape is also kept as it is, not refused.
      v.push_back(s[i]);
    }
  }
  return v;
}

// ---- Capabilities ----

Bajty ZabalSchopnostiZadost(Schopnosti s) { return schopnosti(tagSouboru::ZadostSchopnosti, s); }
// Request and answer have the same layout; the tag alone tells them apart.
Bajty ZabalSchopnostiOdpoved(Schopnosti s) { return schopnosti(tagSouboru::OdpovedSchopnosti, s); }
std::optional<Schopnosti> RozbalSchopnostiZadost(Pohled z) { return rozbalSchopnosti(z, tagSouboru::ZadostSchopnosti); }
std::optional<Schopnosti> RozbalSchopnostiOdpoved(Pohled z) {
  return rozbalSchopnosti(z, tagSouboru::OdpovedSchopnosti);
}

// ---- Listing requests ----

std::uint8_t bajtSkrytych(bool skryte) { return VypisPoCastech | (skryte ? VypisSkryte : 0); }
// bajtSkrytych sets this bit whether hidden entries are wanted or not, so requests built with it
// ask for the listing in parts.
bool ChceCasti(std::uint8_t priznaky) { return (priznaky & VypisPoCastech) != 0; }

Bajty ZabalVypisZadost(const VypisZadost& z) {
  // Just the step is cut, as it follows a one-byte count; the base path is the rest of the message
  // and goes in whole.
  const std::string krok = naDrat(z.Krok, NejdelsiJmeno);
  const std::string zaklad = JmenoNaDrat(z.Zaklad);
  Bajty b = sTagem(tagSouboru::VypisZadost, 4 + krok.size() + zaklad.size());
  Zapisovac w(b);
  w.u8(z.Priznaky);
  sDelkou8(w, krok);
  w.text(zaklad);
  return b;
}

std::optional<VypisZadost> RozbalVypisZadost(Pohled z) {
  Cteni c(z, tagSouboru::VypisZadost, 4);
  VypisZadost v;
  v.Priznaky = c.u8();
  v.Krok = c.jmeno8();
  v.Zaklad = c.zbytek();
  return kdyz(c, std::move(v));
}

Bajty ZabalMisto(const ZadostMista& z) {
  Bajty b = sTagem(tagSouboru::ZadostMista, 4);
  Zapisovac(b).u8(z.Priznaky).u8(z.Misto);
  return b;
}

std::optional<ZadostMista> RozbalMisto(Pohled z) {
  // The length is tested first, which keeps the indexes within the message. A place number of
  // PocetMist or more is refused, while the flags are passed on unchecked.
  if (z.size() != 4 || !maTag(z, tagSouboru::ZadostMista) || z[3] >= PocetMist) return std::nullopt;
  return ZadostMista{z[2], z[3]};
}

// ---- Listings ----

Bajty ZabalVypisOdpoved(std::string_view cesta, std::span<const Polozka> polozky, bool oriznuto) {
  // Entries beyond the limit of one message are left out, so the listing is then marked as cut
  // even if the caller did not say so.
  const bool vic = polozky.size() > PolozekVeZprave;
  return zabalCast(tagSouboru::CelyVypis, (oriznuto || vic) ? 1 : 0, naDrat(cesta, NejdelsiCesta),
                   polozky.first(std::min(polozky.size(), PolozekVeZprave)), false);
}

std::optional<Vypis> RozbalVypisOdpoved(Pohled z) { return rozbalVypis(z, tagSouboru::CelyVypis, false); }

std::vector<Bajty> ZabalVypisPoCastech(std::string_view cesta, std::span<const Polozka> polozky, bool oriznuto) {
  const std::string c = naDrat(cesta, NejdelsiCesta);
  std::vector<Bajty> casti;
  // Only an estimate: the limit on bytes may split the listing into more parts than the limit on
  // entries does.
  casti.reserve(polozky.size() / PolozekVeZprave + 1);
  std::size_t od = 0;
  // The body runs at least once, so an empty folder still yields one part with no entries.
  do {
    // At most PolozekVeZprave entries and NejdelsiCastVypisu bytes, yet at least one entry.
    std::size_t n = 0;
    // Counts the bytes with the same name conversion that zapisPolozku uses. With a path of 20
    // bytes it starts at 27, and an entry with a 12-byte name adds 30, giving 57.
    for (std::size_t delka = 7 + c.size(); od + n < polozky.size() && n < PolozekVeZprave; ++n) {
      delka += PlnaPolozka + naDrat(polozky[od + n].Jmeno, NejdelsiJmeno).size();
      // The entry that would go over the limit is left for the next part. The test of n lets a
      // first entry through whatever its size; otherwise n could stay 0 and the outer loop would
      // not move on.
      if (delka > NejdelsiCastVypisu && n > 0) break;
    }
    // Five entries split into 3 and 2 give flag 2 on the first part and not on the second. The cut
    // bit, by contrast, is repeated in each part.
    const bool dalsi = od + n < polozky.size();
    const std::uint8_t priznaky = (oriznuto ? 1 : 0) | (dalsi ? 2 : 0);
    casti.push_back(zabalCast(tagSouboru::CastVypisu, priznaky, c, polozky.subspan(od, n), true));
    od += n;
  } while (od < polozky.size());
  return casti;
}

std::optional<Vypis> RozbalVypisCast(Pohled z) { return rozbalVypis(z, tagSouboru::CastVypisu, true); }

// The path is cut to fit its two-byte count, and the text is cleaned and cut by textNaDrat, so an
// error in any encoding can be passed in.
Bajty ZabalVypisChybu(std::string_view cesta, std::string_view chyba) {
  const std::string c = naDrat(cesta, NejdelsiCesta);
  const std::string t = textNaDrat(chyba);
  Bajty b = sTagem(tagSouboru::VypisChyba, 4 + c.size() + t.size());
  Zapisovac w(b);
  sDelkou16(w, c);
  w.text(t);
  return b;
}

std::optional<VypisChyba> RozbalVypisChybu(Pohled z) {
  Cteni c(z, tagSouboru::VypisChyba, 4);
  VypisChyba v;
  v.Cesta = c.jmeno16();
  // The text takes the rest without undoing escapes, unlike the path before it.
  v.Chyba = c.text();
  return kdyz(c, std::move(v));
}

// ---- Free space ----

Bajty ZabalVolnoZadost(std::string_view cesta) {
  // The path is the whole body, so it has no count and is not cut.
  const std::string c = JmenoNaDrat(cesta);
  Bajty b = sTagem(tagSouboru::ZadostVolna, 2 + c.size());
  Zapisovac(b).text(c);
  return b;
}

// A message of just the tag is accepted and gives an empty path.
std::optional<std::string> RozbalVolnoZadost(Pohled z) {
  Cteni c(z, tagSouboru::ZadostVolna, 2);
  std::string cesta = c.zbytek();
  return kdyz(c, std::move(cesta));
}

Bajty ZabalVolnoOdpoved(std::uint64_t bajtu, std::string_view cesta) {
  const std::string c = JmenoNaDrat(cesta);
  // Ten bytes stand before the path: the tag and the 64-bit number.
  Bajty b = sTagem(tagSouboru::Volno, 10 + c.size());
  Zapisovac(b).u64(bajtu).text(c);
  return b;
}

std::optional<Volno> RozbalVolnoOdpoved(Pohled z) {
  Cteni c(z, tagSouboru::Volno, 10);
  Volno v;
  v.Bajtu = c.u64();
  v.Cesta = c.zbytek();
  return kdyz(c, std::move(v));
}

// ---- Delete, download, rename ----

Bajty ZabalSmaz(std::string_view jmeno, std::string_view slozka) {
  return dvaTexty(tagSouboru::Smazani, jmeno, slozka);
}
// Same layout as a deletion, so the tag is the one thing that separates the two.
Bajty ZabalStahni(std::string_view jmeno, std::string_view slozka) {
  return dvaTexty(tagSouboru::Stazeni, jmeno, slozka);
}
std::optional<SouborVeSlozce> RozbalSmaz(Pohled z) { return zDvouTextu(z, tagSouboru::Smazani); }
std::optional<SouborVeSlozce> RozbalStahni(Pohled z) { return zDvouTextu(z, tagSouboru::Stazeni); }

// Both names carry a count and the folder is the rest: "a", "b" and "c" give the tag, 1, a, 1, b,
// c, which is 7 bytes.
Bajty ZabalPrejmenuj(const Prejmenovani& p) {
  const std::string stare = naDrat(p.Stare, NejdelsiJmeno);
  const std::string nove = naDrat(p.Nove, NejdelsiJmeno);
  const std::string slozka = JmenoNaDrat(p.Slozka);
  Bajty b = sTagem(tagSouboru::Prejmenovani, 4 + stare.size() + nove.size() + slozka.size());
  Zapisovac w(b);
  sDelkou8(w, stare);
  sDelkou8(w, nove);
  w.text(slozka);
  return b;
}

std::optional<Prejmenovani> RozbalPrejmenuj(Pohled z) {
  Cteni c(z, tagSouboru::Prejmenovani, 4);
  Prejmenovani p;
  // The old name comes before the new one on the wire; swapping these reads would reverse the
  // renaming without any error.
  p.Stare = c.jmeno8();
  p.Nove = c.jmeno8();
  p.Slozka = c.zbytek();
  return kdyz(c, std::move(p));
}

Bajty ZabalVysledek(bool uspech, std::string_view chyba) {
  // The error text is dropped on success, so callers may pass one in either case.
  const std::string t = uspech ? std::string() : textNaDrat(chyba);
  Bajty b = sTagem(tagSouboru::VysledekOperace, 3 + t.size());
  Zapisovac(b).u8(uspech ? 1 : 0).text(t);
  return b;
}

std::optional<VysledekOperace> RozbalVysledek(Pohled z) {
  Cteni c(z, tagSouboru::VysledekOperace, 3);
  VysledekOperace v;
  // Values other than 1 count as failure. The text is read in both cases, as leftover bytes would
  // make kdyz refuse the message.
  v.Uspech = c.u8() == 1;
  v.Chyba = c.text();
  return kdyz(c, std::move(v));
}

// ---- Uploads ----

Bajty ZabalUloz(std::uint64_t velikost, std::string_view jmeno, std::string_view slozka) {
  // This form has no place for a subfolder; ZabalUlozDo is the one that carries it.
  const std::string j = naDrat(jmeno, NejdelsiJmeno);
  const std::string s = JmenoNaDrat(slozka);
  Bajty b = sTagem(tagSouboru::UlozeniSem, 11 + j.size() + s.size());
  Zapisovac w(b);
  w.u64(velikost);
  sDelkou8(w, j);
  w.text(s);
  return b;
}

// Podslozka is left at its default, so both upload forms come out as the same type.
std::optional<Ulozeni> RozbalUloz(Pohled z) {
  Cteni c(z, tagSouboru::UlozeniSem, 11);
  Ulozeni u;
  u.Velikost = c.u64();
  u.Jmeno = c.jmeno8();
  u.Slozka = c.zbytek();
  return kdyz(c, std::move(u));
}

// One count more than in ZabalUloz, hence 12 fixed bytes. The subfolder precedes the name, and
// each is cut separately.
Bajty ZabalUlozDo(const Ulozeni& u) {
  const std::string pod = naDrat(u.Podslozka, NejdelsiJmeno);
  const std::string j = naDrat(u.Jmeno, NejdelsiJmeno);
  const std::string s = JmenoNaDrat(u.Slozka);
  Bajty b = sTagem(tagSouboru::UlozeniDo, 12 + pod.size() + j.size() + s.size());
  Zapisovac w(b);
  w.u64(u.Velikost);
  sDelkou8(w, pod);
  sDelkou8(w, j);
  w.text(s);
  return b;
}

std::optional<Ulozeni> RozbalUlozDo(Pohled z) {
  Cteni c(z, tagSouboru::UlozeniDo, 12);
  Ulozeni u;
  u.Velikost = c.u64();
  u.Podslozka = c.jmeno8();
  u.Jmeno = c.jmeno8();
  u.Slozka = c.zbytek();
  return kdyz(c, std::move(u));
}

// ---- Version 1 ----

Bajty ZabalZacatek(std::uint64_t velikost, std::string_view jmeno) {
  // The name is the rest of the message and needs no count, yet it is cut to the same limit as
  // elsewhere.
  const std::string j = naDrat(jmeno, NejdelsiJmeno);
  Bajty b = sTagem(tagSouboru::Zacatek, 10 + j.size());
  Zapisovac(b).u64(velikost).text(j);
  return b;
}

std::optional<Zacatek> RozbalZacatek(Pohled z) {
  Cteni c(z, tagSouboru::Zacatek, 10);
  Zacatek v;
  v.Velikost = c.u64();
  v.Jmeno = c.zbytek();
  return kdyz(c, std::move(v));
}

// Writes the header into the caller's buffer, so the data can already lie behind it. The two
// letters must agree with tagSouboru::Kus, which RozbalKus checks.
void ZapisHlavickuKusu(std::span<std::uint8_t, HlavickaKusu> kam) {
  kam[0] = 'F';
  kam[1] = 'D';
}

// Returns a view into the message, valid as long as the message is. A piece without data gives an
// empty view, which is not a refusal.
std::optional<Pohled> RozbalKus(Pohled z) {
  if (!maTag(z, tagSouboru::Kus)) return std::nullopt;
  return z.subspan(2);
}

Bajty ZabalKonec() { return sTagem(tagSouboru::Konec, 2); }
// The exact length is required: extra bytes after the tag make it a different, unrecognised
// message.
bool JeKonec(Pohled z) { return z.size() == 2 && maTag(z, tagSouboru::Konec); }

// ---- Version 2 ----

Bajty ZabalZahajeni(const Manifest& m) {
  const std::string j = naDrat(m.Jmeno, NejdelsiJmeno);
  const std::string c = JmenoNaDrat(m.Cesta);
  // Fixed part: tag 2, id 16, direction 1, resume flag 1, size 8, time 8, algorithm 1, block 4,
  // offset 8 and name count 1, together 50.
  Bajty b = sTagem(tagSouboru::Manifest, 50 + j.size() + c.size());
  Zapisovac w(b);
  w.bajty(m.Id).u8(m.Smer).u8(m.Obnova ? 1 : 0).u64(m.Velikost).u64(static_cast<std::uint64_t>(m.Zmeneno));
  w.u8(m.Algoritmus).u32(m.Blok).u64(m.Offset);
  sDelkou8(w, j);
  w.text(c);
  return b;
}

std::optional<Manifest> RozbalZahajeni(Pohled z) {
  Cteni c(z, tagSouboru::Manifest, 50);
  Manifest m;
  m.Id = c.pole<DelkaIdPrenosu>();
  m.Smer = c.u8();
  m.Obnova = c.u8() == 1;
  m.Velikost = c.u64();
  m.Zmeneno = c.i64();
  m.Algoritmus = c.u8();
  m.Blok = c.u32();
  m.Offset = c.u64();
  m.Jmeno = c.jmeno8();
  m.Cesta = c.zbytek();
  // An unknown direction or another algorithm refuses the manifest here, so later code need not
  // handle them. Block, offset and size are not compared with each other.
  if (m.Smer > SmerKeStroji || m.Algoritmus != AlgoritmusSha256) return std::nullopt;
  return kdyz(c, std::move(m));
}

// The layout is the tag, the 16-byte id and the offset, 26 bytes in all, and RozbalKusV2 reads it
// back.
void ZapisHlavickuKusuV2(std::span<std::uint8_t, HlavickaKusuV2> kam, const IdPrenosu& id, std::uint64_t offset) {
  kam[0] = 'F';
  kam[1] = 'C';
  std::copy(id.begin(), id.end(), kam.begin() + 2);
  // The highest byte goes first: for an offset of 0x0102 the last two bytes are 01 and 02.
  for (std::size_t i = 0; i < 8; ++i) kam[2 + DelkaIdPrenosu + i] = static_cast<std::uint8_t>(offset >> (8 * (7 - i)));
}

std::optional<KusV2> RozbalKusV2(Pohled z) {
  Cteni c(z, tagSouboru::KusV2, 26);
  KusV2 k;
  k.Id = c.pole<DelkaIdPrenosu>();
  k.Offset = c.u64();
  // The data is what remains after the header and may be empty. It points into the message, which
  // has to be kept until the data has been used.
  k.Data = c.bajty(c.zbyva());
  return kdyz(c, std::move(k));
}

Bajty ZabalDokonceni(const Dokonceni& d) {
  // 59 bytes: the tag, the id 16, the flag 1, the number of bytes sent 8 and the SHA-256 digest
  // 32.
  Bajty b = sTagem(tagSouboru::Dokonceni, 59);
  Zapisovac(b).bajty(d.Id).u8(d.ZdrojSeZmenil ? 1 : 0).u64(d.Odeslano).bajty(d.Otisk);
  return b;
}

std::optional<Dokonceni> RozbalDokonceni(Pohled z) {
  // All fields have a fixed size, so the length must match exactly.
  Cteni c(z, tagSouboru::Dokonceni, 59, true);
  Dokonceni d;
  d.Id = c.pole<DelkaIdPrenosu>();
  d.ZdrojSeZmenil = c.u8() == 1;
  d.Odeslano = c.u64();
  d.Otisk = c.pole<DelkaSha256>();
  return kdyz(c, std::move(d));
}

// ---- Resuming ----

Bajty ZabalOverPredponu(const OverPredponu& o) {
  // The tag, the id, the offset and the digest give 2 + 16 + 8 + 32 = 58 bytes.
  Bajty b = sTagem(tagSouboru::OverPredponu, 58);
  Zapisovac(b).bajty(o.Id).u64(o.Offset).bajty(o.Otisk);
  return b;
}

std::optional<OverPredponu> RozbalOverPredponu(Pohled z) {
  Cteni c(z, tagSouboru::OverPredponu, 58, true);
  OverPredponu o;
  o.Id = c.pole<DelkaIdPrenosu>();
  o.Offset = c.u64();
  o.Otisk = c.pole<DelkaSha256>();
  return kdyz(c, std::move(o));
}

// The code is written as given; its range is checked on the reading side.
Bajty ZabalOdpovedPredpony(const OdpovedPredpony& o) {
  Bajty b = sTagem(tagSouboru::OdpovedPredpony, 27);
  Zapisovac(b).bajty(o.Id).u8(o.Kod).u64(o.Offset);
  return b;
}

std::optional<OdpovedPredpony> RozbalOdpovedPredpony(Pohled z) {
  Cteni c(z, tagSouboru::OdpovedPredpony, 27, true);
  OdpovedPredpony o;
  o.Id = c.pole<DelkaIdPrenosu>();
  o.Kod = c.u8();
  o.Offset = c.u64();
  // Relies on the valid codes forming one unbroken range from PredponaNavaz to PredponaNelze; a
  // code added outside it would be refused.
  if (o.Kod < PredponaNavaz || o.Kod > PredponaNelze) return std::nullopt;
  return kdyz(c, std::move(o));
}

// ---- Unfinished transfers ----

Bajty ZabalNedokonceneZadost() { return sTagem(tagSouboru::ZadostNedokoncenych, 2); }
bool JeNedokonceneZadost(Pohled z) { return z.size() == 2 && maTag(z, tagSouboru::ZadostNedokoncenych); }

Bajty ZabalNedokonceneSeznam(std::span<const Nedokonceny> seznam) {
  // Items past the limit are left out without a sign to the receiver. It is done first so that the
  // length, the count and the loop work with the same list.
  seznam = seznam.first(std::min(seznam.size(), NejviceNedokoncenych));
  std::size_t delka = 4;
  for (const Nedokonceny& n : seznam) delka += PevnyNedokonceny + n.Jmeno.size();
  Bajty b = sTagem(tagSouboru::SeznamNedokoncenych, delka);
  Zapisovac w(b);
  w.u16(static_cast<std::uint16_t>(seznam.size()));
  for (const Nedokonceny& n : seznam) {
    w.bajty(n.Id).u8(n.Smer).u64(n.Velikost).u64(n.Doslo).u64(static_cast<std::uint64_t>(n.Pohyb));
    sDelkou8(w, naDrat(n.Jmeno, NejdelsiJmeno));
  }
  return b;
}

std::optional<std::vector<Nedokonceny>> RozbalNedokonceneSeznam(Pohled z) {
  Cteni c(z, tagSouboru::SeznamNedokoncenych, 4);
  const std::size_t pocet = c.u16();
  // A count above the limit is refused here, not shortened as when packing. Otherwise the bytes
  // have to suffice: 3 items need at least 126.
  if (!c.ok() || pocet > NejviceNedokoncenych || pocet * PevnyNedokonceny > c.zbyva()) return std::nullopt;
  std::vector<Nedokonceny> seznam;
  seznam.reserve(pocet);
  for (std::size_t i = 0; i < pocet && c.ok(); ++i) {
    Nedokonceny& n = seznam.emplace_back();
    n.Id = c.pole<DelkaIdPrenosu>();
    n.Smer = c.u8();
    n.Velikost = c.u64();
    n.Doslo = c.u64();
    n.Pohyb = c.i64();
    // Unlike in a listing of files, a name with invalid UTF-8 on the wire refuses the whole list.
    n.Jmeno = c.jmeno8();
  }
  return kdyz(c, std::move(seznam));
}

// ---- Problems and stopping ----

Bajty ZabalRizeni(std::uint8_t kod) { return {'F', 'Y', kod}; }

std::optional<std::uint8_t> RozbalRizeni(Pohled z) {
  // The length test comes first, which makes z[2] valid to read. Just the two known codes pass,
  // though ZabalRizeni writes whatever it is given.
  if (z.size() != 3 || !maTag(z, tagSouboru::Rizeni) || (z[2] != RizeniZrusit && z[2] != RizeniPozastavit)) {
    return std::nullopt;
  }
  return z[2];
}

Bajty ZabalSelhani(std::string_view text) {
  // Limits the length on the sending side; RozbalSelhani takes a text of any length as long as it
  // is valid UTF-8.
  const std::string t = textNaDrat(text);
  Bajty b = sTagem(tagSouboru::Selhani, 2 + t.size());
  Zapisovac(b).text(t);
  return b;
}

std::optional<std::string> RozbalSelhani(Pohled z) {
  Cteni c(z, tagSouboru::Selhani, 2);
  std::string text = c.text();
  return kdyz(c, std::move(text));
}

// ---- One decoder for the whole channel ----

namespace {

// Being constexpr, it turns the tag constants into case labels: "FD" is 0x4644. Two kinds with the
// same tag would then fail to compile as duplicate cases.
constexpr std::uint16_t kodTagu(const char (&t)[3]) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(t[0]) << 8 | static_cast<std::uint8_t>(t[1]));
}

// What the unpacker read, as the kind T; a refusal is no message.
template <class T, class V>
ZpravaSouboru souborova(std::optional<V> v) {
  // T is either the type that the unpacker returned or a wrapper around it. The wrapper keeps
  // kinds apart that share a type: a Vypis becomes CelyVypis or CastVypisu according to its tag.
  if (!v) return NeznamaZpravaSouboru{};
  return T{std::move(*v)};
}

// For kinds that consist of the tag alone, whose check answers with a bool.
template <class T>
ZpravaSouboru bezObsahu(bool platna) {
  if (!platna) return NeznamaZpravaSouboru{};
  return T{};
}

// Each kind through its own unpacker.
ZpravaSouboru podleTagu(Pohled z) {
  // Shorter messages have no tag to read, and the indexing below needs both bytes.
  if (z.size() < 2) return NeznamaZpravaSouboru{};
  // The bytes are joined high byte first, as in kodTagu; the two must stay in step or no case
  // would match.
  switch (static_cast<std::uint16_t>(z[0] << 8 | z[1])) {
    case kodTagu(tagSouboru::ZadostSchopnosti): return souborova<ZadostSchopnosti>(RozbalSchopnostiZadost(z));
    case kodTagu(tagSouboru::OdpovedSchopnosti): return souborova<OdpovedSchopnosti>(RozbalSchopnostiOdpoved(z));
    case kodTagu(tagSouboru::VypisZadost): return souborova<VypisZadost>(RozbalVypisZadost(z));
    case kodTagu(tagSouboru::ZadostMista): return souborova<ZadostMista>(RozbalMisto(z));
    case kodTagu(tagSouboru::CelyVypis): return souborova<CelyVypis>(RozbalVypisOdpoved(z));
    case kodTagu(tagSouboru::CastVypisu): return souborova<CastVypisu>(RozbalVypisCast(z));
    case kodTagu(tagSouboru::VypisChyba): return souborova<VypisChyba>(RozbalVypisChybu(z));
    case kodTagu(tagSouboru::ZadostVolna): return souborova<ZadostVolna>(RozbalVolnoZadost(z));
    case kodTagu(tagSouboru::Volno): return souborova<Volno>(RozbalVolnoOdpoved(z));
    case kodTagu(tagSouboru::Smazani): return souborova<Smazani>(RozbalSmaz(z));
    case kodTagu(tagSouboru::Stazeni): return souborova<Stazeni>(RozbalStahni(z));
    case kodTagu(tagSouboru::Prejmenovani): return souborova<Prejmenovani>(RozbalPrejmenuj(z));
    case kodTagu(tagSouboru::VysledekOperace): return souborova<VysledekOperace>(RozbalVysledek(z));
    case kodTagu(tagSouboru::UlozeniSem): return souborova<UlozeniSem>(RozbalUloz(z));
    case kodTagu(tagSouboru::UlozeniDo): return souborova<UlozeniDo>(RozbalUlozDo(z));
    case kodTagu(tagSouboru::Zacatek): return souborova<Zacatek>(RozbalZacatek(z));
    case kodTagu(tagSouboru::Kus): return souborova<Kus>(RozbalKus(z));
    case kodTagu(tagSouboru::Konec): return bezObsahu<Konec>(JeKonec(z));
    case kodTagu(tagSouboru::Manifest): return souborova<Manifest>(RozbalZahajeni(z));
    case kodTagu(tagSouboru::KusV2): return souborova<KusV2>(RozbalKusV2(z));
    case kodTagu(tagSouboru::Dokonceni): return souborova<Dokonceni>(RozbalDokonceni(z));
    case kodTagu(tagSouboru::OverPredponu): return souborova<OverPredponu>(RozbalOverPredponu(z));
    case kodTagu(tagSouboru::OdpovedPredpony): return souborova<OdpovedPredpony>(RozbalOdpovedPredpony(z));
    case kodTagu(tagSouboru::ZadostNedokoncenych): return bezObsahu<ZadostNedokoncenych>(JeNedokonceneZadost(z));
    case kodTagu(tagSouboru::SeznamNedokoncenych): return souborova<SeznamNedokoncenych>(RozbalNedokonceneSeznam(z));
    case kodTagu(tagSouboru::Rizeni): return souborova<Rizeni>(RozbalRizeni(z));
    case kodTagu(tagSouboru::Selhani): return souborova<Selhani>(RozbalSelhani(z));
    default: return NeznamaZpravaSouboru{};
  }
}

}  // namespace

bool JeTagPrenosu(std::string_view tag) {
  // The list tagSouboru::Prenosu alone decides, so a new transfer tag has to be added there as
  // well as to the switch in podleTagu.
  return std::ranges::find(tagSouboru::Prenosu, tag) != tagSouboru::Prenosu.end();
}

ZpravaSouboru RozbalSoubory(Pohled z) {
  ZpravaSouboru zprava = podleTagu(z);
  // A known tag whose content was refused ends here too, so a filled Tag does not mean that the
  // tag is unknown. For a message under two bytes Tag keeps its default.
  if (auto* n = std::get_if<NeznamaZpravaSouboru>(&zprava); n && z.size() >= 2) {
    // The raw bytes are copied with an explicit length, so they may include NUL or unprintable
    // values.
    n->Tag.assign(reinterpret_cast<const char*>(z.data()), 2);
  }
  return zprava;
}

}  // namespace prenos
