/*
 * Checks the packers and unpackers of the channel's messages against each other, against
 * hand-written bytes and against malformed input. Small helpers build byte strings, and most tests
 * are tables of labelled rows run by one loop, so the label names the row that failed. Packed
 * records are first read back by the unpacker of their own kind, then again through RozbalSoubory,
 * which picks the kind by the tag. The remaining tests cover the edges: what a reader tolerates,
 * where long texts are cut, how names that are not UTF-8 travel, and how long listings are split.
 */
#include "prenos/zpravy_soubory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>

#include "zaklad/utf8.hpp"
#include "prenos/zkousky_test.hpp"
#include "prenos/zkousky_kusu_test.hpp"

namespace prenos {
namespace {

using namespace std::literals;
using zaklad::Bajty;
using zaklad::Pohled;

// Takes a string_view so that a literal with the sv suffix keeps its zero bytes; a plain literal
// is measured up to its first NUL, so "FA\x00x" without sv would give just "FA".
Bajty b(std::string_view s) { return Bajty(s.begin(), s.end()); }
using zkousky::b;
// The left operand is taken by value and returned, so a chain such as tag + id + zeros keeps
// extending one buffer and leaves its operands unchanged.
Bajty operator+(Bajty a, const Bajty& c) {
  a.insert(a.end(), c.begin(), c.end());
  return a;
}
// The parentheses matter: they ask for n zero bytes, while braces would be read as a list of
// elements.
Bajty nuly(std::size_t n) { return Bajty(n, 0); }

// Sixteen different bytes, 0xA0 to 0xAF, so an id that is shifted, reversed or partly copied does
// not compare equal.
IdPrenosu id() {
  IdPrenosu i{};
  for (std::size_t k = 0; k < i.size(); ++k) i[k] = static_cast<std::uint8_t>(0xA0 + k);
  return i;
}
Bajty idBajty() {
  const IdPrenosu i = id();
  return Bajty(i.begin(), i.end());
}

// Decoding the packed message gives back the record.
template <class T, class R>
std::function<bool()> zpet(Bajty zprava, R rozbal, T cekane) {
  // Everything is captured by copy, because the check runs after the temporaries that built the
  // row are gone. The unpacker's view therefore points into the closure's own copy of the message.
  return [=] {
    // An empty optional counts as a failure, so a refused message and a wrong record both give
    // false.
    auto v = rozbal(Pohled(zprava));
    return v && *v == cekane;
  };
}

// Round trip of each kind: pack, unpack, compare. Some expected values differ from the packed ones
// on purpose, because the message does not carry everything: "FS" loses the modification times and
// a successful "FA" loses its text.
TEST(ZpravySouboru, KazdaZpravaSeRozbaliNaTotez) {
  const std::string divne = "caf\xe9 \xff\xfe.txt";  // a name in Latin-1, not UTF-8
  // The times are non-zero for two entries, one of them negative. "FS" must bring them back as 0
  // and "FT" unchanged, which tells the two entry layouts apart.
  const std::vector<Polozka> polozky{
      {"Dokumenty", true, 0, 0}, {"zpráva.pdf", false, 1234567, 1'700'000'000}, {divne, false, 5, -1}};
  // The size 1 << 40 does not fit in 32 bits and the time is negative, so a field narrowed or read
  // as unsigned on the way would show. The offset is a multiple of BlokObnovy, as resumable
  // prefixes are.
  Manifest m{id(),       SmerKeStroji,   true,       1ull << 40,        -5, AlgoritmusSha256,
             BlokObnovy, 3 * BlokObnovy, "film.mkv", "/home/jana/Videa"};
  Dokonceni d{id(), true, 99, {}};
  d.Otisk.fill(0x5A);
  OverPredponu o{id(), 2 * BlokObnovy, {}};
  o.Otisk.fill(0x11);
  // The second entry has an all-zero id and a name outside UTF-8. Its name must travel escaped,
  // since one invalid name on the wire spoils the whole list.
  const std::vector<Nedokonceny> nedokoncene{{id(), SmerKeStroji, "záloha.tar", 10 * BlokObnovy, 4 * BlokObnovy, 77},
                                             {IdPrenosu{}, SmerKTechnikovi, divne, 1, 0, 0}};
  // Contains 0 and 255, so data treated as text or ended at a zero byte would come back different.
  const Bajty data = b({1, 2, 3, 0, 255});

  // The "FD" and "FC" rows capture `data` by reference, so the table must be run while this
  // function's locals live. Flags in the "FL" row are 1 for hidden entries plus 2 for parts, hence
  // the expected 3.
  const std::vector<std::pair<const char*, std::function<bool()>>> pripady = {
      {"FN", zpet(ZabalSchopnostiZadost(), RozbalSchopnostiZadost, Schopnosti{2, 3})},
      {"FM", zpet(ZabalSchopnostiOdpoved({7, 0xFFFFFFFF}), RozbalSchopnostiOdpoved, Schopnosti{7, 0xFFFFFFFF})},
      {"FL", zpet(ZabalVypisZadost({bajtSkrytych(true), "..", "/home/jana"}), RozbalVypisZadost,
                  VypisZadost{3, "..", "/home/jana"})},
      {"FL divný", zpet(ZabalVypisZadost({2, divne, "/tmp/" + divne}), RozbalVypisZadost,
                        VypisZadost{2, divne, "/tmp/" + divne})},
      {"FP", zpet(ZabalMisto({2, MistoKoren}), RozbalMisto, ZadostMista{2, MistoKoren})},
      {"FS", zpet(ZabalVypisOdpoved("/tmp", polozky, false), RozbalVypisOdpoved,
                  Vypis{false, false, "/tmp", {{"Dokumenty", true, 0, 0}, {"zpráva.pdf", false, 1234567, 0},
                                               {divne, false, 5, 0}}})},
      {"FT", zpet(ZabalVypisPoCastech("/tmp", polozky, true).at(0), RozbalVypisCast,
                  Vypis{true, false, "/tmp", polozky})},
      {"FE", zpet(ZabalVypisChybu(divne, "přístup odepřen"), RozbalVypisChybu, VypisChyba{divne, "přístup odepřen"})},
      {"FV", zpet(ZabalVolnoZadost("/home/jana"), RozbalVolnoZadost, std::string("/home/jana"))},
      {"FW", zpet(ZabalVolnoOdpoved(1ull << 35, "/"), RozbalVolnoOdpoved, Volno{1ull << 35, "/"})},
      {"FZ", zpet(ZabalSmaz(divne, "/tmp"), RozbalSmaz, SouborVeSlozce{divne, "/tmp"})},
      {"FG", zpet(ZabalStahni("a.txt", ""), RozbalStahni, SouborVeSlozce{"a.txt", ""})},
      {"FR", zpet(ZabalPrejmenuj({divne, "nové.txt", "/tmp"}), RozbalPrejmenuj,
                  Prejmenovani{divne, "nové.txt", "/tmp"})},
      {"FA ok", zpet(ZabalVysledek(true, "nic"), RozbalVysledek, VysledekOperace{true, ""})},
      {"FA chyba", zpet(ZabalVysledek(false, "soubor neexistuje"), RozbalVysledek,
                        VysledekOperace{false, "soubor neexistuje"})},
      {"FU", zpet(ZabalUloz(42, "x.bin", "/cíl"), RozbalUloz, Ulozeni{42, "", "x.bin", "/cíl"})},
      {"FO", zpet(ZabalUlozDo({42, "fotky", divne, "/cíl"}), RozbalUlozDo, Ulozeni{42, "fotky", divne, "/cíl"})},
      {"FH", zpet(ZabalZacatek(1ull << 33, "velký.iso"), RozbalZacatek, Zacatek{1ull << 33, "velký.iso"})},
      {"FB", zpet(ZabalZahajeni(m), RozbalZahajeni, m)},
      {"FI", zpet(ZabalDokonceni(d), RozbalDokonceni, d)},
      {"FQ", zpet(ZabalOverPredponu(o), RozbalOverPredponu, o)},
      {"FJ", zpet(ZabalOdpovedPredpony({id(), PredponaNavaz, BlokObnovy}), RozbalOdpovedPredpony,
                  OdpovedPredpony{id(), PredponaNavaz, BlokObnovy})},
      {"F2", zpet(ZabalNedokonceneSeznam(nedokoncene), RozbalNedokonceneSeznam, nedokoncene)},
      {"F2 prázdný", zpet(ZabalNedokonceneSeznam({}), RozbalNedokonceneSeznam, std::vector<Nedokonceny>{})},
      {"FX", zpet(ZabalSelhani("zákazník přenos souborů vypnul"), RozbalSelhani,
                  std::string("zákazník přenos souborů vypnul"))},
      {"FY", zpet(ZabalRizeni(RizeniPozastavit), RozbalRizeni, RizeniPozastavit)},
      {"FK", [] { return JeKonec(ZabalKonec()); }},
      {"F1", [] { return JeNedokonceneZadost(ZabalNedokonceneZadost()); }},
      {"FD", [&] {
         // The message needs a name of its own: RozbalKus returns a view into it, which would
         // dangle if a temporary were passed.
         const Bajty zprava = ZabalKus(data);
         auto k = RozbalKus(zprava);
         return k && Bajty(k->begin(), k->end()) == data;
       }},
      {"FC", [&] {
         // Kept in a local for the same reason, as k->Data points into it. The offset 1 << 34
         // needs more than four bytes.
         const Bajty zprava = ZabalKusV2(id(), 1ull << 34, data);
         auto k = RozbalKusV2(zprava);
         return k && k->Id == id() && k->Offset == 1ull << 34 && Bajty(k->Data.begin(), k->Data.end()) == data;
       }},
  };
  for (const auto& [jmeno, sedi] : pripady) EXPECT_TRUE(sedi()) << jmeno;
}

// Pins the wire layout byte by byte. A round trip alone would still pass if packer and unpacker
// shared the same mistake, such as a swapped field or the wrong byte order.
TEST(ZpravySouboru, BajtyPodleRozlozeni) {
  // One byte of version, then the mask in four bytes, most significant first.
  EXPECT_EQ(ZabalSchopnostiZadost(), b({'F', 'N', 2, 0, 0, 0, 3}));
  EXPECT_EQ(ZabalMisto({bajtSkrytych(false), MistoStazene}), b({'F', 'P', 2, 2}));
  // The literal is split because a hex escape takes every hex digit after it: "\x02ab" would be
  // read as one escape, not as the count 2 followed by "ab".
  EXPECT_EQ(ZabalSmaz("ab", "/t"), b("FZ\x02"
                                     "ab/t"));
  EXPECT_EQ(ZabalPrejmenuj({"a", "bc", "/"}), b("FR\x01"
                                                "a\x02"
                                                "bc/"));
  // The result byte of a failure is 0, so the literal needs sv to get past it.
  EXPECT_EQ(ZabalVysledek(false, "x"), b("FA\x00x"sv));
  // 0x0102 lands as 1, 2 at the end of the eight size bytes, which fixes the big-endian order. The
  // path has no count because it is the rest of the message.
  EXPECT_EQ(ZabalVolnoOdpoved(0x0102, "/d"), b({'F', 'W', 0, 0, 0, 0, 0, 0, 1, 2, '/', 'd'}));
  // The sub-folder and the name each follow a one-byte count; the target folder takes what is
  // left.
  EXPECT_EQ(ZabalUlozDo({0x10, "p", "j", "/"}), b({'F', 'O', 0, 0, 0, 0, 0, 0, 0, 0x10, 1, 'p', 1, 'j', '/'}));
  // Here the path needs its two-byte count, since the error text after it is the part that runs to
  // the end.
  EXPECT_EQ(ZabalVypisChybu("/a", "e"), b({'F', 'E', 0, 2, '/', 'a', 'e'}));
  // An empty listing in parts: 7 bytes and the path, count 0, no more parts.
  EXPECT_EQ(ZabalVypisPoCastech("/p", {}, false), std::vector<Bajty>{b({'F', 'T', 0, 0, 2, '/', 'p', 0, 0})});
  // After the tag come the flags (1 for a cut listing), an empty path, the count 1 and the entry:
  // folder byte, eight bytes of size, eight of time, name count, name. The time -2 is two's
  // complement, seven 0xFF and 0xFE. An entry thus takes 18 bytes plus its name.
  EXPECT_EQ(ZabalVypisPoCastech("", std::vector<Polozka>{{"a", true, 0, -2}}, true).at(0),
            b({'F', 'T', 1, 0, 0, 0, 1, 1}) + nuly(8) + b({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 1, 'a'}));
  // The entry's time 9 appears nowhere in the expected bytes: an "FS" entry is the folder byte,
  // the size and the counted name, 10 bytes plus the name.
  EXPECT_EQ(ZabalVypisOdpoved("/", std::vector<Polozka>{{"b", false, 3, 9}}, false),
            b({'F', 'S', 0, 0, 1, '/', 0, 1, 0}) + nuly(7) + b({3, 1, 'b'}));

  Manifest m{id(), SmerKTechnikovi, false, 0x0A, -1, AlgoritmusSha256, BlokObnovy, 0x0B, "n", "/c"};
  // Order after the id: direction, resume flag, size, time (-1 gives eight 0xFF), algorithm, block
  // 0x00100000 in four bytes, offset, counted name, and the folder as the rest.
  EXPECT_EQ(ZabalZahajeni(m), b("FB") + idBajty() + b({0, 0}) + nuly(7) + b({0x0A}) + Bajty(8, 0xFF) +
                                  b({1, 0x00, 0x10, 0x00, 0x00}) + nuly(7) + b({0x0B, 1, 'n', '/', 'c'}));
  // The fixed part is 2 + 16 + 1 + 1 + 8 + 8 + 1 + 4 + 8 + 1 = 50 bytes, counting the name's count
  // byte. The name "n" adds 1 and the folder "/c" adds 2.
  EXPECT_EQ(ZabalZahajeni(m).size(), 50u + 1 + 2);
  EXPECT_EQ(ZabalOdpovedPredpony({id(), PredponaJina, 0}), b("FJ") + idBajty() + b({2}) + nuly(8));
  Nedokonceny n{id(), SmerKeStroji, "j", 1, 2, 3};
  // {&n, 1} makes a span over the single record. Each entry takes 42 bytes plus its name: id 16,
  // direction 1, three eight-byte numbers and the name count.
  EXPECT_EQ(ZabalNedokonceneSeznam({&n, 1}),
            b({'F', '2', 0, 1}) + idBajty() + b({1}) + nuly(7) + b({1}) + nuly(7) + b({2}) + nuly(7) + b({3, 1, 'j'}));
}

// Every row must be refused by the unpacker named beside it. Rows that aim at a limit are built so
// that the bytes are otherwise sufficient, which leaves that limit as the reason for refusal.
TEST(ZpravySouboru, CteniOdmitaCoNeniPresneTaZprava) {
  // With an empty name and folder the message is just its 50 fixed bytes, so dropping one byte
  // gives the longest message that is still too short.
  const Bajty manifest = ZabalZahajeni({id(), SmerKeStroji, false, 1, 1, AlgoritmusSha256, BlokObnovy, 0, "", ""});
  ASSERT_EQ(manifest.size(), 50u);
  Bajty smer2 = manifest, algoritmus0 = manifest;
  // Index 18 is the direction, right after the two-byte tag and the 16-byte id; index 36 below is
  // the algorithm, after two flag bytes and two eight-byte numbers.
  smer2[18] = 2;
  algoritmus0[36] = 0;
  Bajty ftNavic = ZabalVypisPoCastech("/", std::vector<Polozka>{{"a", false, 0, 0}}, false).at(0) + b({0});
  // 0x03E9 is 1,001, one over PolozekVeZprave. Ten zero bytes are a whole entry with an empty
  // name, so the bytes do match the count.
  const Bajty fsTisicJedna = b({'F', 'S', 0, 0, 0, 0x03, 0xE9}) + nuly(1001 * 10);
  // 201 complete entries of 42 bytes, one more than NejviceNedokoncenych.
  const Bajty f2DvestJedna = b({'F', '2', 0, 201}) + nuly(201 * 42);
  // The 41 zero bytes are an entry up to its name count; the name is then the single byte 0xC3,
  // which starts a two-byte character and lacks the second.
  const Bajty f2SpatneJmeno = b({'F', '2', 0, 1}) + nuly(41) + b({1, 0xC3});

  using R = std::function<bool(Pohled)>;
  // Reduces unpackers with different result types to accepted or refused. JeKonec and
  // JeNedokonceneZadost already return bool and go into the table as they are.
  auto je = [](auto f) -> R { return [f](Pohled p) { return static_cast<bool>(f(p)); }; };
  // Several lengths sit one byte from the right one: "FI" is exactly 59 bytes, tried with 58 and
  // 60, and "FQ" is 58, tried with 59. Two "FS" entries need at least 20 bytes and get 19. Rows
  // such as "FG jako FZ" hand over a well-formed message of another tag.
  const std::vector<std::tuple<const char*, Bajty, R>> pripady = {
      {"FN 8 bajtů", b({'F', 'N', 2, 0, 0, 0, 3, 0}), je(RozbalSchopnostiZadost)},
      {"FN 6 bajtů", b({'F', 'N', 2, 0, 0, 0}), je(RozbalSchopnostiZadost)},
      {"FM jako FN", ZabalSchopnostiZadost(), je(RozbalSchopnostiOdpoved)},
      {"FL 3 bajty", b("FL\x02"), je(RozbalVypisZadost)},
      {"FL krok za koncem",
       b("FL\x02\x05"
         "ab"),
       je(RozbalVypisZadost)},
      {"FL krok ne UTF-8", b("FL\x02\x01\xff/"), je(RozbalVypisZadost)},
      {"FL cesta ne UTF-8", b("FL\x02\x00/\xc3"sv), je(RozbalVypisZadost)},
      {"FP místo 6", b({'F', 'P', 2, 6}), je(RozbalMisto)},
      {"FP 5 bajtů", b({'F', 'P', 2, 1, 0}), je(RozbalMisto)},
      {"FS 4 bajty", b({'F', 'S', 0, 0}), je(RozbalVypisOdpoved)},
      {"FS bez počtu", b({'F', 'S', 0, 0, 0}), je(RozbalVypisOdpoved)},
      {"FS 1001 položek", fsTisicJedna, je(RozbalVypisOdpoved)},
      {"FS počet za koncem", b({'F', 'S', 0, 0, 0, 0, 2}) + nuly(19), je(RozbalVypisOdpoved)},
      {"FT bajt navíc", ftNavic, je(RozbalVypisCast)},
      {"FT cesta ne UTF-8", b({'F', 'T', 0, 0, 1, 0xFF, 0, 0}), je(RozbalVypisCast)},
      {"FT jako FS", ZabalVypisOdpoved("/", {}, false), je(RozbalVypisCast)},
      {"FE chyba ne UTF-8", b({'F', 'E', 0, 0, 0xC3}), je(RozbalVypisChybu)},
      {"FE cesta za koncem", b({'F', 'E', 0, 9, '/'}), je(RozbalVypisChybu)},
      {"FV 1 bajt", b("F"), je(RozbalVolnoZadost)},
      {"FV ne UTF-8", b("FV\xed\xa0\x80"), je(RozbalVolnoZadost)},  // a surrogate
      {"FW 9 bajtů", b({'F', 'W', 0, 0, 0, 0, 0, 0, 0}), je(RozbalVolnoOdpoved)},
      {"FZ 2 bajty", b("FZ"), je(RozbalSmaz)},
      {"FG jako FZ", ZabalSmaz("a", "/"), je(RozbalStahni)},
      {"FR druhý počet za koncem",
       b("FR\x01"
         "a\x05"),
       je(RozbalPrejmenuj)},
      {"FA 2 bajty", b("FA"), je(RozbalVysledek)},
      {"FA text ne UTF-8", b("FA\x00\xff"sv), je(RozbalVysledek)},
      {"FU 10 bajtů", b({'F', 'U', 0, 0, 0, 0, 0, 0, 0, 0}), je(RozbalUloz)},
      {"FO druhý počet za koncem", b({'F', 'O', 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}), je(RozbalUlozDo)},
      {"FH jméno ne UTF-8", b({'F', 'H', 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x80}), je(RozbalZacatek)},
      {"FD 1 bajt", b("F"), je(RozbalKus)},
      {"FK 3 bajty", b("FK\x00"sv), JeKonec},
      {"FB 49 bajtů", Bajty(manifest.begin(), manifest.end() - 1), je(RozbalZahajeni)},
      {"FB směr 2", smer2, je(RozbalZahajeni)},
      {"FB algoritmus 0", algoritmus0, je(RozbalZahajeni)},
      {"FC 25 bajtů", b("FC") + nuly(23), je(RozbalKusV2)},
      {"FI 58 bajtů", b("FI") + nuly(56), je(RozbalDokonceni)},
      {"FI 60 bajtů", b("FI") + nuly(58), je(RozbalDokonceni)},
      {"FQ 59 bajtů", b("FQ") + nuly(57), je(RozbalOverPredponu)},
      {"FJ kód 0", ZabalOdpovedPredpony({id(), 0, 0}), je(RozbalOdpovedPredpony)},
      {"FJ kód 5", ZabalOdpovedPredpony({id(), 5, 0}), je(RozbalOdpovedPredpony)},
      {"F1 3 bajty", b("F1\x00"sv), JeNedokonceneZadost},
      {"F2 201 položek", f2DvestJedna, je(RozbalNedokonceneSeznam)},
      {"F2 jméno ne UTF-8", f2SpatneJmeno, je(RozbalNedokonceneSeznam)},
      {"F2 3 bajty", b({'F', '2', 0}), je(RozbalNedokonceneSeznam)},
      {"FY kód 3", b({'F', 'Y', 3}), je(RozbalRizeni)},
      {"FY 4 bajty", b({'F', 'Y', 1, 0}), je(RozbalRizeni)},
      {"FX ne UTF-8", b("FX\xc3"), je(RozbalSelhani)},
      {"FX jen F", b("F"), je(RozbalSelhani)},
  };
  for (const auto& [jmeno, zprava, prijme] : pripady) EXPECT_FALSE(prijme(zprava)) << jmeno;
}

// The same kind with the same fields; chunks compare their bytes.
bool stejne(const ZpravaSouboru& a, const ZpravaSouboru& c) {
  // Must come first: std::get below throws when the other variant holds a different kind.
  if (a.index() != c.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(c);
        // The chunk kinds hold views and define no operator==, so their bytes are compared, not
        // where they point. The branch has to be `if constexpr`, or x == y would be compiled for
        // them too.
        if constexpr (std::is_same_v<T, Kus>) return std::ranges::equal(x.Data, y.Data);
        else if constexpr (std::is_same_v<T, KusV2>) {
          return x.Id == y.Id && x.Offset == y.Offset && std::ranges::equal(x.Data, y.Data);
        } else {
          return x == y;
        }
      },
      a);
}

// RozbalSoubory must give the kind its tag names, with the same fields, and turn anything refused
// into NeznamaZpravaSouboru carrying the tag that was received.
TEST(ZpravySouboru, JedenRozbalovacPodleTagu) {
  const Bajty data = b({1, 2, 3});
  // The time is 0 so that one list is the right expectation for both "FS", which does not carry
  // it, and "FT", which does.
  const std::vector<Polozka> polozky{{"a", false, 1, 0}};
  const Manifest m{id(), SmerKeStroji, false, 5, 7, AlgoritmusSha256, BlokObnovy, 0, "a.bin", "/tmp"};
  const Dokonceni d{id(), false, 5, {}};
  const OverPredponu o{id(), BlokObnovy, {}};
  const std::vector<Nedokonceny> nedokoncene{{id(), SmerKeStroji, "b.tar", 2 * BlokObnovy, BlokObnovy, 9}};
  // For rows that are also tried cut short, `popis` must be exactly the tag, because it doubles as
  // the tag expected from the refused message.
  struct Pripad {
    const char* popis;
    Bajty zprava;
    ZpravaSouboru cekam;
    bool useknutaOdmitnuta = true;  // cut to its tag and a byte (or one byte less), no such message
  };
  // The expected Kus and KusV2 are views into `data`, which must outlive the table. Rows marked
  // false include those where a tag and one byte can still be a message, such as "FV/" or an "FA"
  // failure without text; short forms of "FH" and "FC" are in the second table.
  const std::vector<Pripad> pripady = {
      {"FN", ZabalSchopnostiZadost(), ZadostSchopnosti{{2, 3}}},
      {"FM", ZabalSchopnostiOdpoved({2, 1}), OdpovedSchopnosti{{2, 1}}},
      {"FL", ZabalVypisZadost({2, "..", "/home"}), VypisZadost{2, "..", "/home"}},
      {"FP", ZabalMisto({2, MistoDomov}), ZadostMista{2, MistoDomov}},
      {"FS", ZabalVypisOdpoved("/tmp", polozky, true), CelyVypis{{true, false, "/tmp", polozky}}},
      {"FT", ZabalVypisPoCastech("/tmp", polozky, false).at(0), CastVypisu{{false, false, "/tmp", polozky}}},
      {"FE", ZabalVypisChybu("/x", "nejde"), VypisChyba{"/x", "nejde"}},
      {"FV", ZabalVolnoZadost("/home"), ZadostVolna{"/home"}, false},
      {"FW", ZabalVolnoOdpoved(10, "/"), Volno{10, "/"}},
      {"FZ", ZabalSmaz("a", "/tmp"), Smazani{{"a", "/tmp"}}},
      {"FG", ZabalStahni("a", "/tmp"), Stazeni{{"a", "/tmp"}}},
      {"FR", ZabalPrejmenuj({"a", "b", "/tmp"}), Prejmenovani{"a", "b", "/tmp"}},
      {"FA", ZabalVysledek(false, "ne"), VysledekOperace{false, "ne"}, false},
      {"FU", ZabalUloz(4, "a", "/tmp"), UlozeniSem{{4, "", "a", "/tmp"}}},
      {"FO", ZabalUlozDo({4, "sub", "a", "/tmp"}), UlozeniDo{{4, "sub", "a", "/tmp"}}},
      {"FH", ZabalZacatek(4, "a"), Zacatek{4, "a"}, false},
      {"FD", ZabalKus(data), Kus{data}, false},
      {"FK", ZabalKonec(), Konec{}},
      {"FB", ZabalZahajeni(m), m},
      {"FC", ZabalKusV2(id(), 16, data), KusV2{id(), 16, data}, false},
      {"FI", ZabalDokonceni(d), d},
      {"FQ", ZabalOverPredponu(o), o},
      {"FJ", ZabalOdpovedPredpony({id(), PredponaJina, 0}), OdpovedPredpony{id(), PredponaJina, 0}},
      {"F1", ZabalNedokonceneZadost(), ZadostNedokoncenych{}},
      {"F2", ZabalNedokonceneSeznam(nedokoncene), SeznamNedokoncenych{nedokoncene}},
      {"FY", ZabalRizeni(RizeniPozastavit), Rizeni{RizeniPozastavit}},
      {"FX", ZabalSelhani("vypnuto"), Selhani{"vypnuto"}, false},
  };
  // A refused message is no message, but keeps the tag it came with.
  auto nic = [](std::string tag) { return ZpravaSouboru{NeznamaZpravaSouboru{std::move(tag)}}; };
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.popis);
    EXPECT_TRUE(stejne(RozbalSoubory(p.zprava), p.cekam));
    if (p.useknutaOdmitnuta) {
      // At most three bytes stay, and at least one is removed. "FP" with 4 bytes keeps 3, "FY"
      // with 3 keeps its bare tag, and "FK" and "F1", being only a tag, keep a single letter.
      const Pohled useknuta = Pohled(p.zprava).first(std::min<std::size_t>(p.zprava.size() - 1, 3));
      // One letter is no whole tag, so the expected tag is then empty.
      EXPECT_TRUE(stejne(RozbalSoubory(useknuta), nic(useknuta.size() >= 2 ? p.popis : "")));
    }
  }
  // The tails of any length still have a fixed start; a tag of no kind, of the other channel, or
  // no whole tag at all is no message.
  struct Odmitnuta {
    const char* popis;
    Bajty zprava;
    std::string tag;
  };
  // The lengths stop one byte before the fixed start is complete: "FH" has 7 of its 8 size bytes
  // and "FC" 7 of its 8 offset bytes. "FF" and "SR" name no kind here, yet their letters are still
  // reported.
  const std::vector<Odmitnuta> odmitnute = {
      {"FA bez výsledku", b("FA"), "FA"},
      {"FH bez velikosti", b({'F', 'H', 0, 0, 0, 0, 0, 0, 0}), "FH"},
      {"FD bez tagu", b({'F'}), ""},
      {"FC bez offsetu", b("FC") + idBajty() + nuly(7), "FC"},
      {"FX ne UTF-8", b("FX\xc3"), "FX"},
      {"FY kód 3", b({'F', 'Y', 3}), "FY"},
      {"neznámý tag", b({'F', 'F', 0}), "FF"},
      {"tag ovládání", b({'S', 'R', 0, 1}), "SR"},
      {"jeden bajt", b({'F'}), ""},
      {"prázdná", {}, ""},
  };
  for (const auto& [popis, zprava, tag] : odmitnute) EXPECT_TRUE(stejne(RozbalSoubory(zprava), nic(tag))) << popis;
  // Which of the tags are a transfer's, as the technician's side tells a spoilt one apart.
  for (const char* t : {"FG", "FU", "FO", "FH", "FD", "FK", "FB", "FC", "FI", "FQ", "FJ", "F1", "F2", "FX", "FY"})
    EXPECT_TRUE(JeTagPrenosu(t)) << t;
  // "FZ", "FR" and "FA" are file operations, not transfers, although "FG", whose fields equal
  // those of "FZ", is one. Unknown tags and an empty one must give false as well.
  for (const char* t : {"FN", "FM", "FL", "FP", "FS", "FT", "FE", "FV", "FW", "FZ", "FR", "FA", "FF", "SR", ""})
    EXPECT_FALSE(JeTagPrenosu(t)) << t;
}

// The lenient side of the readers: the shortest messages they take and the odd values they let
// through. Tightening any of these would refuse messages that are accepted now.
TEST(ZpravySouboru, HraniceCoSePrijmou) {
  // The smallest of each: a chunk without data is still a chunk.
  EXPECT_TRUE(RozbalKusV2(b("FC") + nuly(24)));
  // The sender makes no empty chunk, but the reader accepts one and returns a view of length 0,
  // which differs from a refusal.
  EXPECT_EQ(RozbalKus(b("FD"))->size(), 0u);
  EXPECT_EQ(RozbalVolnoOdpoved(b("FW") + nuly(8)), (Volno{0, ""}));
  // A result byte other than 1 is read as a failure rather than refused, and the error text may be
  // missing.
  EXPECT_EQ(RozbalVysledek(b("FA\x02"))->Uspech, false);
  Bajty obnova2 = ZabalZahajeni({id(), SmerKeStroji, true, 0, 0, AlgoritmusSha256, BlokObnovy, 0, "a", "/"});
  // Index 19 is the resume flag. Unlike the direction just before it, where 2 is refused, an
  // unexpected value here simply reads as false.
  obnova2[19] = 2;
  EXPECT_EQ(RozbalZahajeni(obnova2)->Obnova, false);
  // Any folder flag other than 1 is a file; "FT" does not judge entry names, "FS" not even the path.
  const auto ft = RozbalVypisCast(b({'F', 'T', 2, 0, 0, 0, 1, 7}) + nuly(16) + b({1, 0xFF}));
  // Stops the test before the lines below dereference an empty optional.
  ASSERT_TRUE(ft);
  EXPECT_FALSE(ft->Polozky.at(0).Adresar);
  EXPECT_EQ(ft->Polozky.at(0).Jmeno, "\xff");
  // The flags byte of this message is 2, the bit that says more parts follow; bit 0 marks a cut
  // listing.
  EXPECT_TRUE(ft->Dalsi);
  // The same path byte 0xFF makes an "FT" message refused.
  EXPECT_TRUE(RozbalVypisOdpoved(b({'F', 'S', 0, 0, 1, 0xFF, 0, 0})));
  // Another version and unknown mask bits come through unchanged. This mask has every bit but bit
  // 0, the one for resuming.
  EXPECT_EQ(RozbalSchopnostiOdpoved(b({'F', 'M', 1, 0xFF, 0xFF, 0xFF, 0xFE})), (Schopnosti{1, 0xFFFFFFFE}));
  // A request asks for parts whether or not hidden entries are wanted; the hidden flag alone,
  // below, does not.
  EXPECT_TRUE(ChceCasti(bajtSkrytych(false)));
  EXPECT_FALSE(ChceCasti(VypisSkryte));
}

// Limits count bytes, not characters, and a character that would cross the limit is dropped whole,
// so the text may end up one byte shorter than allowed.
TEST(ZpravySouboru, DlouheTextySeRezouNaHraniciZnaku) {
  const std::string ascii(300, 'a');
  // The 254 letters and the two bytes of "ž" make 256, so the cut falls at 254, not at 255 in the
  // middle of the character.
  const std::string pres = std::string(254, 'a') + "ž" + "zbytek";  // "ž" takes bytes 255 and 256
  EXPECT_EQ(RozbalStahni(ZabalStahni(ascii, "/"))->Jmeno, ascii.substr(0, 255));
  EXPECT_EQ(RozbalStahni(ZabalStahni(pres, "/"))->Jmeno, pres.substr(0, 254));
  EXPECT_EQ(RozbalZacatek(ZabalZacatek(1, pres))->Jmeno, pres.substr(0, 254));
  // Paths after a count go to 65,535 bytes; paths as the rest are never cut.
  const std::string cesta = "/" + std::string(70'000, 'c');
  // The path has 70,001 bytes and a two-byte count can say at most 65,535.
  EXPECT_EQ(RozbalVypisCast(ZabalVypisPoCastech(cesta, {}, false).at(0))->Cesta.size(), 65'535u);
  // Here the path is the rest of the message and has no count to limit it.
  EXPECT_EQ(RozbalVolnoZadost(ZabalVolnoZadost(cesta)), cesta);
  // The over-long name is cut in this message, but the folder, being its tail, must come back
  // whole.
  EXPECT_EQ(RozbalZahajeni(ZabalZahajeni({.Jmeno = ascii, .Cesta = cesta}))->Cesta, cesta);
  // Error texts: 200 bytes; a character across the limit goes whole, invalid bytes become U+FFFD.
  EXPECT_EQ(ZabalSelhani(std::string(199, 'e') + "ž"), b("FX" + std::string(199, 'e')));
  EXPECT_EQ(RozbalVysledek(ZabalVysledek(false, std::string(300, 'e')))->Chyba.size(), 200u);
  // An error text is not escaped like a name: the byte 0xFF is replaced for good and cannot be
  // recovered by the reader.
  EXPECT_EQ(RozbalSelhani(ZabalSelhani("chyba \xff")), "chyba \xEF\xBF\xBD");
  EXPECT_EQ(RozbalVypisChybu(ZabalVypisChybu("", std::string(300, 'e')))->Chyba.size(), 200u);
}

// Names outside UTF-8 must survive the wire unchanged while the wire text itself stays valid
// UTF-8, and a name too long for its field must come out unusable rather than look like another
// file's name.
TEST(ZpravySouboru, JmenaMimoUtf8PutujiVratne) {
  const std::string platne = "Příliš žluťoučký kůň.txt";
  // A valid name needs no escapes, so its wire form is the same bytes.
  EXPECT_EQ(JmenoNaDrat(platne), platne);
  // Every byte outside a valid character becomes NUL and the character of the same value.
  EXPECT_EQ(JmenoNaDrat("a\xe9"
                        "b\xe2\x82"),
            "a\0\xC3\xA9"
            "b\0\xC3\xA2\0\xC2\x82"sv);
  for (const std::string& jmeno : {"caf\xe9.txt"s, "\xff\xfe\xfd"s, "ok \xc3\xa9 a \xc3"s, "\xed\xa0\x80"s}) {
    // The text checked below starts after the tag and so includes the name's count byte. These
    // wire names are at most 11 bytes long, so the count is itself a valid ASCII character.
    const Bajty zprava = ZabalSmaz(jmeno, "/tmp/" + jmeno);
    // The wire form is accepted by readers that demand UTF-8.
    EXPECT_TRUE(zaklad::platneUtf8(zaklad::jakoText(Pohled(zprava).subspan(2)))) << jmeno;
    EXPECT_EQ(RozbalSmaz(zprava), (SouborVeSlozce{jmeno, "/tmp/" + jmeno}));
  }
  // A name whose wire form passes 255 bytes: cut between whole escapes (never a bare NUL left),
  // marked as one no request can use; one that fits goes whole.
  for (const std::string& jmeno : {std::string(85, '\xe9'), std::string(86, '\xe9'), "a" + std::string(100, '\xe9'),
                                   "ab" + std::string(100, '\xe9'), std::string(250, 'x') + "\xe9\xe9"}) {
    // Each invalid byte takes three on the wire: 85 of them fill the 255 exactly and fit, 86 need
    // 258. The others come to 301, 302 and 256 bytes.
    SCOPED_TRACE(jmeno.size());
    const Bajty zprava = ZabalStahni(jmeno, "/");
    const auto v = RozbalStahni(zprava);
    ASSERT_TRUE(v);
    // Tag and count make 3 bytes, the name at most 255, and the folder "/" 1.
    EXPECT_LE(zprava.size(), 3 + NejdelsiJmeno + 1);
    if (JmenoNaDrat(jmeno).size() <= NejdelsiJmeno) {
      EXPECT_EQ(v->Jmeno, jmeno);
      continue;
    }
    // The slash in the mark is what no name on disk can hold, so the cut name cannot match a real
    // file.
    ASSERT_TRUE(v->Jmeno.ends_with(NepouzitelneJmeno)) << v->Jmeno;
    // What precedes the mark is back in its on-disk form, so it can be compared with the original
    // name directly.
    const std::string predpona = v->Jmeno.substr(0, v->Jmeno.size() - NepouzitelneJmeno.size());
    EXPECT_TRUE(jmeno.starts_with(predpona));
    // The mark takes 4 of the 255 bytes and leaves 251, room for 83 escapes (249 bytes), so 80 is
    // a slightly loose bound. In the last name the 250 plain letters fit in full.
    EXPECT_GE(predpona.size(), jmeno.size() > 250 ? 250u : 80u);
    // A NUL here would be the first half of an escape that was cut in two.
    EXPECT_EQ(v->Jmeno.find('\0'), std::string::npos);
    // A listing must cut the name exactly as a request does.
    EXPECT_EQ(RozbalVypisCast(ZabalVypisPoCastech("/", std::vector<Polozka>{{jmeno, false, 1, 0}}, false).at(0))
                  ->Polozky.at(0)
                  .Jmeno,
              v->Jmeno);
  }
  // A NUL that is not followed by such a character stays as it came.
  EXPECT_EQ(JmenoZDratu("a\0b\0"sv), "a\0b\0"sv);
  // The text ends inside the character after the NUL. The pair is incomplete, so both bytes must
  // stay and nothing past the end may be read.
  EXPECT_EQ(JmenoZDratu("\0\xC3"sv), "\0\xC3"sv);
}

// "FS" is a single message and drops what exceeds 1,000 entries, while "FT" spreads the same
// listing over several messages and loses nothing.
TEST(ZpravySouboru, VypisySeDeliPoTisici) {
  std::vector<Polozka> polozky(1'500, Polozka{"soubor", false, 1, 2});
  const auto jedna = RozbalVypisOdpoved(ZabalVypisOdpoved("/v", polozky, false));
  ASSERT_TRUE(jedna);
  EXPECT_EQ(jedna->Polozky.size(), 1'000u);
  // The caller passed false; the packer sets the flag itself because it left out 500 entries.
  EXPECT_TRUE(jedna->Oriznuto);

  // One entry over the cap is the smallest listing that needs a second part.
  polozky.resize(1'001);
  const auto casti = ZabalVypisPoCastech("/v", polozky, false);
  ASSERT_EQ(casti.size(), 2u);
  EXPECT_EQ(RozbalVypisCast(casti[0])->Polozky.size(), 1'000u);
  EXPECT_TRUE(RozbalVypisCast(casti[0])->Dalsi);
  EXPECT_EQ(RozbalVypisCast(casti[1])->Polozky.size(), 1u);
  EXPECT_FALSE(RozbalVypisCast(casti[1])->Dalsi);
  // Being split is not being cut: the flag repeats what the caller said about the folder, while
  // Dalsi alone tells that parts follow.
  EXPECT_FALSE(RozbalVypisCast(casti[1])->Oriznuto);
}

// Here the byte limit, not the entry cap, decides where parts end. The last check claims 0x03E8 =
// 1,000 entries, which need at least 18 bytes each, and supplies 17,999 bytes in place of 18,000.
TEST(ZpravySouboru, VypisNaMeziSNejdelsimiJmeny) {
  // The capped listing with names of 255 bytes: every part fits in the largest message a peer
  // takes (1,000 such entries would not), every one cut, only the last final, nothing lost.
  const std::vector<Polozka> polozky(NejvicePolozekVypisu, Polozka{std::string(255, 'n'), false, 1, 1});
  const auto casti = ZabalVypisPoCastech("/velka", polozky, true);
  // An entry takes 18 + 255 = 273 bytes, so a part holds at most 960 of them and 200,000 entries
  // need 209 parts. Exactly 200 would mean that parts were filled by count alone.
  ASSERT_GT(casti.size(), 200u);
  std::size_t celkem = 0;
  for (std::size_t i = 0; i < casti.size(); ++i) {
    ASSERT_LE(casti[i].size(), NejdelsiCastVypisu);
    const auto v = RozbalVypisCast(casti[i]);
    // An assertion, since the lines below read the part; the index tells which one was refused.
    ASSERT_TRUE(v) << i;
    EXPECT_TRUE(v->Oriznuto);
    EXPECT_EQ(v->Dalsi, i + 1 < casti.size());
    // Summed over the parts, to show that no entry is lost or sent twice at a boundary.
    celkem += v->Polozky.size();
  }
  EXPECT_EQ(celkem, NejvicePolozekVypisu);
  // A path at its limit still leaves room for entries; a single entry always goes.
  const auto dlouha = ZabalVypisPoCastech(std::string(65'535, 'c'), polozky, false);
  // The path and the 7 bytes around it take 65,542 of the 262,144 bytes, leaving room for 720
  // entries of 273 bytes.
  EXPECT_LE(dlouha.at(0).size(), NejdelsiCastVypisu);
  // A part without entries would make no progress through the list.
  EXPECT_FALSE(RozbalVypisCast(dlouha.at(0))->Polozky.empty());
  // A count above what the bytes can hold is refused before anything is kept.
  EXPECT_FALSE(RozbalVypisCast(b({'F', 'T', 0, 0, 0, 0x03, 0xE8}) + nuly(17'999)));
}

}  // namespace
}  // namespace prenos
