/*
 * Checks the wire format of the messages two peers exchange: video frames, sound batches, pulses,
 * tagged control messages and input events. The tests mostly pack a value with a Zabal function
 * and read it back with the matching Rozbal function, while handwritten byte strings pin down the
 * layout and feed the readers input no packer would produce. Many tests are tables whose rows
 * carry a label, a message and an expectation, with one loop running the check, so a new case is
 * usually just a new row. The last part goes through RozbalOvladani, which picks the reader from
 * the tag and the direction and falls back to an input event by length. The tests share only the
 * small helpers defined here and depend on no order.
 */
#include "prenos/zpravy.hpp"
#include "prenos/zpravy_ovladani.hpp"

#include <cmath>
#include <functional>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "prenos/zkousky_test.hpp"

namespace prenos {
namespace {

using namespace std::chrono_literals;

using zkousky::b;
// The first argument is taken by value and grown in place, so a caller's vector stays as it was.
// It glues a handwritten header to a body too long to spell out.
Bajty spoj(Bajty a, const Bajty& c) {
  a.insert(a.end(), c.begin(), c.end());
  return a;
}
// The count is of repetitions, not bytes: "č" takes two bytes in UTF-8, so 200 repetitions give
// 400 bytes. The tests on cuts depend on that difference.
std::string opakuj(std::string_view s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// ---- round trips ----

struct Obousmerne {
  // One row of the round-trip table: a message already packed and the check that unpacks it.
  const char* jmeno;
  Bajty zprava;
  // Most checks that compare against a local of the test capture it by reference, so a row must
  // not outlive the test that built it.
  std::function<bool(Pohled)> sedi;
};

// Messages are packed while the table is built, before any check runs. The packers that can
// refuse, such as ZabalTechnika and ZabalSchranku, are dereferenced directly, so their rows need
// text that is not empty and fits the limit.
TEST(Zpravy, KazdyBalicSeRozbaliNaTotez) {
  // Six bytes, which is the length the "obraz" row expects to find in the unpacked header.
  const Bajty data = b({0, 0, 0, 1, 0x65, 0x88});
  // 65535 is the top of a 16-bit coordinate, and -3 shows that the sign survives the trip through
  // unsigned bytes.
  const Udalost u{UdalostKlavesa, 1, 65535, 0x4C, true, ModCtrl | ModAlt, -3, 7};
  // The second monitor lies left of and above the first, so its offsets are negative, and its
  // empty name must not upset the parsing of the record.
  const std::vector<Monitor> monitory{{0, true, 1920, 1080, 0, 0, "Hlavní č. 1"},
                                      {1, false, 1280, 1024, -1280, -200, ""}};
  const StavKvality sp{3, 1, 1600, 900, 3000, 24, 8};
  const Telemetrie tel{1234ms, 17, 29};
  const std::string schranka = "řádek 1\nřádek 2";
  // A fixed time in nanoseconds instead of the clock keeps the result exact: a pulse stamped
  // 35'000'000 earlier must read as 35 ms.
  const std::int64_t ted = 1'700'000'000'000'000'000;

  const std::vector<Obousmerne> pripady = {
      {"obraz", Zabal(7, 123456789, true, data),
       [&](Pohled p) {
         // The four-iterator form of std::equal also compares lengths, so a payload cut short or
         // padded fails here too.
         auto s = Rozbal(p);
         return s && s->Hlavicka == Hlavicka{7, 123456789, true, 6} &&
                std::equal(s->Data.begin(), s->Data.end(), data.begin(), data.end());
       }},
      {"ZD", ZabalDavkuZvuku(42, data),
       [&](Pohled p) {
         // Cislovana has to be checked as well, because an unnumbered batch is also a valid result
         // and would hold the header bytes as samples.
         auto d = RozbalDavkuZvuku(p);
         return d.Cislovana && d.Poradi == 42 && std::equal(d.Vzorky.begin(), d.Vzorky.end(), data.begin(), data.end());
       }},
      {"puls", ZabalPulz(ted - 35'000'000), [&](Pohled p) { return RozbalPulz(p, ted) == zaklad::Trvani(35ms); }},
      {"SR", ZabalOhlaseni(), [](Pohled p) { return RozbalOhlaseni(p) == std::uint16_t{3}; }},
      {"ST", *ZabalTechnika("Jana Nováková"), [](Pohled p) { return RozbalTechnika(p) == "Jana Nováková"; }},
      {"SK", ZabalUmimKodeky(KodekH264 | KodekHevc), [](Pohled p) { return RozbalUmimKodeky(p) == std::uint8_t{3}; }},
      {"SQ", ZabalKvalitu(2), [](Pohled p) { return RozbalKvalitu(p) == std::uint8_t{2}; }},
      {"SZ", ZabalPraniZvuku(2), [](Pohled p) { return RozbalPraniZvuku(p) == std::uint8_t{2}; }},
      {"SV", ZabalVyberMonitoru(VsechnyMonitory), [](Pohled p) { return RozbalVyberMonitoru(p) == std::uint8_t{255}; }},
      {"SL", ZabalTelemetrii(tel), [&](Pohled p) { return RozbalTelemetrii(p) == tel; }},
      {"KS", ZabalZadostOKlicovy(0xDEADBEEF), [](Pohled p) { return RozbalZadostOKlicovy(p) == 0xDEADBEEFu; }},
      {"SU konec", ZabalKonecRelace(), [](Pohled p) { return RozbalKonecRelace(p); }},
      {"NZ", ZabalNahravani(true), [](Pohled p) { return RozbalNahravani(p) == true; }},
      {"SC", *ZabalSchranku(schranka), [&](Pohled p) { return RozbalSchranku(p) == schranka; }},
      {"událost", ZabalUdalost(u), [&](Pohled p) { return RozbalUdalost(p) == u; }},
      {"SN", ZabalKolegy(4), [](Pohled p) { return RozbalKolegy(p) == std::uint8_t{4}; }},
      {"SU odpověď", ZabalKonecOdpoved(false), [](Pohled p) { return RozbalKonecOdpoved(p) == false; }},
      {"NS", ZabalOdpovedNahravani(NahravaniNikdoPrihlasen),
       [](Pohled p) { return RozbalOdpovedNahravani(p) == std::uint8_t{6}; }},
      {"SH", ZabalHlasku("Zákazník odešel."), [](Pohled p) { return RozbalHlasku(p) == "Zákazník odešel."; }},
      {"SM", ZabalSeznamMonitoru(monitory), [&](Pohled p) { return RozbalSeznamMonitoru(p) == monitory; }},
      {"SP", ZabalStavKvality(sp), [&](Pohled p) { return RozbalStavKvality(p) == sp; }},
  };
  // EXPECT lets the loop go on after a failure, so one run reports all the broken kinds by label.
  for (const auto& c : pripady) EXPECT_TRUE(c.sedi(c.zprava)) << c.jmeno;
}

// The layout itself, byte by byte: a round trip cannot see a swapped field.
TEST(Zpravy, RozlozeniNaDrate) {
  // Nearly all the bytes differ, so a swapped field or a reversed byte order changes the result.
  // Numbers go out with the high byte first: 0x0102 becomes 1, 2, and -2 becomes 0xFF, 0xFE in
  // two's complement.
  const Udalost u{UdalostKolecko, 0x0102, 0x0304, 0x0506, true, 0x0708090A, -2, 0x0B0C};
  EXPECT_EQ(ZabalUdalost(u), b({3, 1, 2, 3, 4, 5, 6, 1, 7, 8, 9, 10, 0xFF, 0xFE, 11, 12}));

  // Fixes the offsets other tests poke at: number in bytes 0 to 3, time stamp in 4 to 11,
  // key-frame flag in 12, payload length in 13 to 16, payload from 17.
  EXPECT_EQ(Zabal(0x01020304, 0x1112131415161718, true, b({0xAA})),
            b({1, 2, 3, 4, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 1, 0, 0, 0, 1, 0xAA}));
  // A sound batch has no length field; the samples simply run to the end of the message.
  EXPECT_EQ(ZabalDavkuZvuku(0x01020304, b({9, 8})), b({'Z', 'D', 1, 2, 3, 4, 9, 8}));
  EXPECT_EQ(ZabalOhlaseni(), b({'S', 'R', 0, 3}));
  EXPECT_EQ(*ZabalTechnika("Jo"), b({'S', 'T', 0, 2, 'J', 'o'}));
  // Clipboard text has a four-byte length, while the technician's name on the line above has a
  // two-byte one.
  EXPECT_EQ(*ZabalSchranku("x"), b({'S', 'C', 0, 0, 0, 1, 'x'}));
  EXPECT_EQ(ZabalTelemetrii({0x0102ms, 0x0304, 5}), b({'S', 'L', 1, 2, 3, 4, 5}));
  EXPECT_EQ(ZabalStavKvality({1, 2, 0x0304, 0x0506, 0x0708, 9, 3}), b({'S', 'P', 1, 2, 3, 4, 5, 6, 7, 8, 9, 3}));
  // After the tag and the count, a record is index, primary flag, width, height, x, y, name length
  // and name. The x of -1 goes out as 0xFF, 0xFF, and the single name-length byte is why names are
  // limited to 255 bytes.
  const Monitor m{2, true, 0x0102, 0x0304, -1, 0x0506, "ab"};
  EXPECT_EQ(ZabalSeznamMonitoru(std::span(&m, 1)), b({'S', 'M', 1, 2, 1, 1, 2, 3, 4, 0xFF, 0xFF, 5, 6, 2, 'a', 'b'}));
  // The tag "SU" is shared: 1 asks for the end of the session, while 2 and 3 answer yes and no.
  // The readers tell them apart by the third byte.
  EXPECT_EQ(ZabalKonecRelace(), b({'S', 'U', 1}));
  EXPECT_EQ(ZabalKonecOdpoved(true), b({'S', 'U', 2}));
  EXPECT_EQ(ZabalPulz(0x0102030405060708), b({1, 2, 3, 4, 5, 6, 7, 8}));
}

// ---- video ----

TEST(Zpravy, VideoHranice) {
  // 17 bytes with length 0: a frame with an empty payload.
  const Bajty prazdny = Zabal(1, 2, false, {});
  // ASSERT stops the test here, since the steps below take this size for granted.
  ASSERT_EQ(prazdny.size(), 17u);
  auto s = Rozbal(prazdny);
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_TRUE(s->Data.empty());

  // Dropping one byte leaves 16, which is less than a header, so the length field cannot even be
  // read.
  Bajty kratka = prazdny;
  kratka.pop_back();
  auto k = Rozbal(kratka);
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error().text(), "zpráva je kratší než hlavička (16 B)");
  EXPECT_EQ(Rozbal({}).error().text(), "zpráva je kratší než hlavička (0 B)");

  // Only 1 marks a key frame.
  Bajty dvojka = Zabal(1, 2, true, b({7}));
  // Byte 12 is the key-frame flag. A value of 2 does not make the message invalid; it just reads
  // as an ordinary frame.
  dvojka[12] = 2;
  EXPECT_FALSE(Rozbal(dvojka)->Hlavicka.Klicovy);

  // The payload is a view into the message.
  const Bajty zprava = Zabal(9, 10, true, b({1, 2, 3}));
  // Because the result points into the message, the message must live at least as long as the
  // result, which is why it is a named variable here.
  auto v = Rozbal(zprava);
  EXPECT_EQ(v->Data.data(), zprava.data() + 17);
}

// A wrong length is still an error, but one that carries the parsed header, so a caller can learn
// which frame was damaged.
TEST(Zpravy, VideoSeSpatnouDelkouVratiHlavicku) {
  Bajty zprava = Zabal(77, 88, true, b({1, 2, 3}));
  // Byte 16 is the lowest byte of the length field, so this changes the claim from 3 to 5 and
  // leaves the payload alone.
  zprava[16] = 5;  // claims 5 bytes, 3 came
  auto s = Rozbal(zprava);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "délka nesedí: hlavička říká 5 B, přišlo 3 B");
  // The header travels inside the error under its own type. A null pointer would mean the error
  // holds no header, so the test must stop before reading through it.
  const Hlavicka* h = zaklad::jako<Hlavicka>(s.error());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(*h, (Hlavicka{77, 88, true, 5}));

  // Adds three zero bytes while the header still claims 5. Surplus data is refused just like
  // missing data, not silently ignored.
  zprava.resize(zprava.size() + 3);  // now 6 came
  EXPECT_EQ(Rozbal(zprava).error().text(), "délka nesedí: hlavička říká 5 B, přišlo 6 B");
}

TEST(Zpravy, ZpozdeniAPulzy) {
  const std::int64_t ted = 1'700'000'000'000'000'000;
  // The delay is the receiver's time minus the stamp, both in nanoseconds: 40'000'000 earlier
  // gives 40 ms.
  EXPECT_EQ((Hlavicka{0, static_cast<std::uint64_t>(ted - 40'000'000), false, 0}.Zpozdeni(ted)), 40ms);
  // A peer whose clock runs ahead gives a negative delay.
  EXPECT_EQ((Hlavicka{0, static_cast<std::uint64_t>(ted + 5'000'000), false, 0}.Zpozdeni(ted)), -5ms);
  // Any stamp a peer sends is a defined value, not an overflow.
  (void)Hlavicka{0, std::numeric_limits<std::uint64_t>::max(), false, 0}.Zpozdeni(
      std::numeric_limits<std::int64_t>::min());

  EXPECT_EQ(RozbalPulz(ZabalPulz(ted - 1'000'000), ted), 1ms);
  // A pulse has no tag, so its exact length of 8 bytes is the only thing to check; 7 and 9 are
  // both refused.
  EXPECT_FALSE(RozbalPulz(b({1, 2, 3, 4, 5, 6, 7}), ted));
  EXPECT_FALSE(RozbalPulz(b({1, 2, 3, 4, 5, 6, 7, 8, 9}), ted));
}

// ---- sound ----

TEST(Zpravy, DavkaZvuku) {
  // The "ZD" header takes six bytes and counts as a header only when at least one sample byte
  // follows. Six bytes alone are therefore six bytes of raw sound, while a seventh makes it batch
  // 256 (0, 0, 1, 0) with one byte of samples.
  struct Pripad {
    const char* jmeno;
    Bajty zprava;
    bool cislovana;
    std::uint32_t poradi;
    // Counts bytes of sound data, not decoded samples.
    std::size_t vzorku;
  };
  const std::vector<Pripad> pripady = {
      {"ZD a čtyři bajty jsou holé vzorky", b({'Z', 'D', 0, 0, 0, 1}), false, 0, 6},
      {"první vzorek za hlavičkou", b({'Z', 'D', 0, 0, 1, 0, 7}), true, 256, 1},
      {"jiný začátek", b({'Z', 'X', 0, 0, 0, 1, 7, 7}), false, 0, 8},
      {"prázdná", {}, false, 0, 0},
  };
  for (const auto& c : pripady) {
    // This reader returns a plain value and has no way to refuse; whatever lacks a full header is
    // treated as unnumbered sound.
    const DavkaZvuku d = RozbalDavkuZvuku(c.zprava);
    EXPECT_EQ(d.Cislovana, c.cislovana) << c.jmeno;
    EXPECT_EQ(d.Poradi, c.poradi) << c.jmeno;
    EXPECT_EQ(d.Vzorky.size(), c.vzorku) << c.jmeno;
    // An empty vector has no storage whose address would be worth comparing.
    if (!c.zprava.empty()) {
      // Equal end pointers prove that the samples are a view into the message and reach its last
      // byte, whether or not a header was skipped.
      EXPECT_EQ(d.Vzorky.data() + d.Vzorky.size(), c.zprava.data() + c.zprava.size()) << c.jmeno;
    }
  }
}

// ---- refusals ----

struct Odmitnuti {
  // One row for a single reader. Despite the name, rows may also expect acceptance, which marks
  // the exact edge of what is allowed.
  const char* jmeno;
  Bajty zprava;
  std::function<bool(Pohled)> prijme;
  bool ocekavam;
};

// Gives readers with different result types one signature. What counts is whether a value came
// back, not what it is: "SU" 3 unpacks to a present false, so it yields true here.
template <class F>
std::function<bool(Pohled)> platne(F f) {
  // The cast is needed because optional-like results convert to bool only explicitly.
  return [f](Pohled p) { return static_cast<bool>(f(p)); };
}

// Rows come in near pairs around a limit, for example a name of 128 bytes accepted and 129
// refused. "SR" with version 2 is accepted because the reader reports the version without judging
// it.
TEST(Zpravy, CoDekoderyOdmitaji) {
  const auto sr = platne(RozbalOhlaseni);
  const auto st = platne(RozbalTechnika);
  const auto sk = platne(RozbalUmimKodeky);
  const auto sq = platne(RozbalKvalitu);
  const auto sz = platne(RozbalPraniZvuku);
  const auto sv = platne(RozbalVyberMonitoru);
  const auto sl = platne(RozbalTelemetrii);
  const auto ks = platne(RozbalZadostOKlicovy);
  const auto su = platne(RozbalKonecRelace);
  const auto suOdp = platne(RozbalKonecOdpoved);
  const auto nz = platne(RozbalNahravani);
  const auto sc = platne(RozbalSchranku);
  const auto sn = platne(RozbalKolegy);
  const auto ns = platne(RozbalOdpovedNahravani);
  const auto sh = platne(RozbalHlasku);
  const auto sm = platne(RozbalSeznamMonitoru);
  const auto sp = platne(RozbalStavKvality);
  // The event reader goes by length alone. A "ST" message with a 12-byte name is 4 + 12 = 16 bytes
  // and passes as an event, so a dispatcher must look at the tag first.
  const auto ud = platne(RozbalUdalost);

  const Bajty jmeno128(128, 'a');
  // One byte over the cap. Its row writes the length by hand as 0, 4, 0, 1, that is 262145, which
  // matches this body only while NejdelsiSchranka is 262144; a new cap means changing that row
  // too, or it would be refused for the wrong reason.
  const Bajty dlouhaSchranka(NejdelsiSchranka + 1, 'x');
  // A valid list that two rows then lengthen and shorten by one byte, showing that the message
  // must end exactly where the last name ends.
  const Bajty monitor = ZabalSeznamMonitoru(std::vector<Monitor>{{1, false, 800, 600, 0, 0, "LG"}});

  // Handwritten lengths have the high byte first: 1, 0x91 is 256 + 145 = 401 and 1, 0x90 is 400.
  // In "SP" the first two values may reach 7 and the last one 8. For "SK" at least one of the two
  // lowest bits must be set, so 4 is refused.
  const std::vector<Odmitnuti> pripady = {
      {"SR 3 B", b({'S', 'R', 0}), sr, false},
      {"SR 5 B", b({'S', 'R', 0, 3, 0}), sr, false},
      {"SR jiná verze se přečte", b({'S', 'R', 0, 2}), sr, true},
      {"SR cizí značka", b({'S', 'X', 0, 3}), sr, false},
      {"ST nulová délka", b({'S', 'T', 0, 0}), st, false},
      {"ST 128 B", spoj(b({'S', 'T', 0, 128}), jmeno128), st, true},
      {"ST 129 B", spoj(b({'S', 'T', 0, 129}), spoj(jmeno128, b({'a'}))), st, false},
      {"ST delší než pole", b({'S', 'T', 0, 1, 'a', 'b'}), st, false},
      {"ST kratší než pole", b({'S', 'T', 0, 3, 'a', 'b'}), st, false},
      {"ST bez kontroly UTF-8", b({'S', 'T', 0, 1, 0xFF}), st, true},
      {"SK žádný kodek", b({'S', 'K', 0}), sk, false},
      {"SK jen vyšší bity", b({'S', 'K', 4}), sk, false},
      {"SK HEVC", b({'S', 'K', 2}), sk, true},
      {"SK 4 B", b({'S', 'K', 1, 0}), sk, false},
      {"SQ 3", b({'S', 'Q', 3}), sq, false},
      {"SZ 3", b({'S', 'Z', 3}), sz, false},
      {"SV 2 B", b({'S', 'V'}), sv, false},
      {"SL 6 B", b({'S', 'L', 0, 1, 0, 2}), sl, false},
      {"SL 8 B", b({'S', 'L', 0, 1, 0, 2, 3, 4}), sl, false},
      {"KS 5 B", b({'K', 'S', 0, 0, 1}), ks, false},
      {"KS nula", b({'K', 'S', 0, 0, 0, 0}), ks, true},
      {"SU 0 není konec", b({'S', 'U', 0}), su, false},
      {"SU 2 není konec", b({'S', 'U', 2}), su, false},
      {"SU 1 není odpověď", b({'S', 'U', 1}), suOdp, false},
      {"SU 3 je odpověď", b({'S', 'U', 3}), suOdp, true},
      {"SU 4 není odpověď", b({'S', 'U', 4}), suOdp, false},
      {"NZ 2", b({'N', 'Z', 2}), nz, false},
      {"SC 5 B", b({'S', 'C', 0, 0, 0}), sc, false},
      {"SC delší než pole", b({'S', 'C', 0, 0, 0, 1, 'a', 'b'}), sc, false},
      {"SC nad stropem", spoj(b({'S', 'C', 0, 4, 0, 1}), dlouhaSchranka), sc, false},
      {"SC délka přes 4 GiB nepřeteče", b({'S', 'C', 0xFF, 0xFF, 0xFF, 0xFF}), sc, false},
      {"SN 255", b({'S', 'N', 255}), sn, true},
      {"SN 4 B", b({'S', 'N', 1, 1}), sn, false},
      {"NS 7", b({'N', 'S', 7}), ns, false},
      {"NS 6", b({'N', 'S', 6}), ns, true},
      {"SH neplatné UTF-8", b({'S', 'H', 0, 2, 0xC3, 0x28}), sh, false},
      {"SH useknutý znak", b({'S', 'H', 0, 1, 0xC4}), sh, false},
      {"SH 401 B", spoj(b({'S', 'H', 1, 0x91}), Bajty(401, 'a')), sh, false},
      {"SH 400 B", spoj(b({'S', 'H', 1, 0x90}), Bajty(400, 'a')), sh, true},
      {"SH prázdná", b({'S', 'H', 0, 0}), sh, true},
      {"SM s bajtem navíc", spoj(monitor, b({0})), sm, false},
      {"SM bez posledního bajtu jména", Bajty(monitor.begin(), monitor.end() - 1), sm, false},
      {"SM krátký záznam", b({'S', 'M', 1, 0, 1, 0, 1, 0, 1, 0, 0, 0}), sm, false},
      {"SM 2 B", b({'S', 'M'}), sm, false},
      {"SP Duvod 9", b({'S', 'P', 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}), sp, false},
      {"SP Rung 8", b({'S', 'P', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}), sp, false},
      {"SP Strop 8", b({'S', 'P', 0, 8, 0, 0, 0, 0, 0, 0, 0, 0}), sp, false},
      {"SP Duvod 8", b({'S', 'P', 7, 7, 0, 0, 0, 0, 0, 0, 0, 8}), sp, true},
      {"SP 13 B", b({'S', 'P', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), sp, false},
      {"událost 15 B", Bajty(15, 1), ud, false},
      {"událost 17 B", Bajty(17, 1), ud, false},
      {"ST s 12 B jménem je také 16 B", spoj(b({'S', 'T', 0, 12}), Bajty(12, 'a')), ud, true},
  };
  for (const auto& c : pripady) EXPECT_EQ(c.prijme(c.zprava), c.ocekavam) << c.jmeno;
}

TEST(Zpravy, UdalostChybaRikaDelku) {
  EXPECT_EQ(RozbalUdalost(Bajty(15, 0)).error().text(), "událost má 15 B místo 16");
  EXPECT_EQ(RozbalUdalost(Bajty(17, 0)).error().text(), "událost má 17 B místo 16");
}

TEST(Zpravy, SeznamMonitoru) {
  // Zero monitors in exactly 3 bytes: valid and empty.
  auto prazdny = RozbalSeznamMonitoru(b({'S', 'M', 0}));
  // Checked with ASSERT, since dereferencing a refused result on the next line would be undefined.
  ASSERT_TRUE(prazdny);
  EXPECT_TRUE(prazdny->empty());

  // Only 1 marks the primary monitor; names are not checked for UTF-8.
  auto m = RozbalSeznamMonitoru(b({'S', 'M', 1, 4, 2, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0xFF}));
  ASSERT_TRUE(m);
  // The flag byte in the message is 2. As with key frames, a value other than 1 reads as false
  // without spoiling the record.
  EXPECT_FALSE(m->at(0).Primarni);
  EXPECT_EQ(m->at(0).Jmeno, "\xFF");

  // At most 255 monitors; names cut to 255 bytes at a character boundary.
  std::vector<Monitor> mnoho(300);
  mnoho[0].Jmeno = fmt::format("a{}", opakuj("č", 200));  // 401 bytes, a character starts at every odd index
  const Bajty zprava = ZabalSeznamMonitoru(mnoho);
  // The count is clamped to its one byte; plain truncation would turn 300 into 44 and the records
  // would no longer match it.
  EXPECT_EQ(zprava[2], 255);
  auto zpet = RozbalSeznamMonitoru(zprava);
  ASSERT_TRUE(zpet);
  ASSERT_EQ(zpet->size(), 255u);
  // Index 255 is odd, so a character starts there and the cut needs no step back: 1 + 127 * 2 =
  // 255 bytes remain.
  EXPECT_EQ(zpet->at(0).Jmeno, fmt::format("a{}", opakuj("č", 127)));
}

// ---- packers' cuts and clamps ----

TEST(Zpravy, HlaskaSeUsekneNaHraniciZnaku) {
  struct Pripad {
    const char* jmeno;
    std::string text;
    std::string ocekavam;
  };
  // The limit is 400 bytes and the cut moves back to the start of a character. With 399 letters
  // and "č", index 400 is the second byte of "č", so 399 bytes stay. With 398 letters and a
  // four-byte character, index 400 falls on its third byte, so 398 stay.
  const std::vector<Pripad> pripady = {
      {"401. bajt začíná znak", opakuj("a", 400) + "b", opakuj("a", 400)},
      {"401. bajt je uvnitř znaku", opakuj("a", 399) + "č", opakuj("a", 399)},
      {"400 B zůstane", opakuj("a", 398) + "č", opakuj("a", 398) + "č"},
      {"čtyřbajtový znak přes hranici", opakuj("a", 398) + "\xF0\x9F\x98\x80", opakuj("a", 398)},
  };
  for (const auto& c : pripady) {
    const Bajty z = ZabalHlasku(c.text);
    // The 4 is the two-byte tag and the two-byte length. Checking the size of the message shows
    // that the packer made the cut, not the reader.
    EXPECT_EQ(z.size(), 4 + c.ocekavam.size()) << c.jmeno;
    EXPECT_EQ(RozbalHlasku(z), c.ocekavam) << c.jmeno;
  }
  // Leading and trailing white space is removed by the reader.
  EXPECT_EQ(RozbalHlasku(ZabalHlasku(" \t Pozor!\n\u00A0")), "Pozor!");
}

TEST(Zpravy, JmenoTechnika) {
  // A name can end up empty, and the reader refuses an empty name, so the packer returns nothing
  // instead of a message that would be thrown away.
  EXPECT_FALSE(ZabalTechnika(""));
  // A name of nothing but continuation bytes has no boundary to cut at.
  EXPECT_FALSE(ZabalTechnika(std::string(200, '\x80')));
  struct Pripad {
    std::string jmeno;
    std::string ocekavam;
  };
  // The limit is 128 bytes. In "a" plus "č" characters start at odd indexes, so the cut falls back
  // to 127 = 1 + 63 * 2. In pure "č" they start at even ones, and 64 * 2 = 128 fits exactly.
  const std::vector<Pripad> pripady = {
      {opakuj("a", 129), opakuj("a", 128)},
      {fmt::format("a{}", opakuj("č", 100)), fmt::format("a{}", opakuj("č", 63))},  // index 128 is inside a character
      {opakuj("č", 100), opakuj("č", 64)},
  };
  for (const auto& c : pripady) EXPECT_EQ(RozbalTechnika(*ZabalTechnika(c.jmeno)), c.ocekavam);
}

// Unlike names and notices, clipboard text over the limit is not cut but refused whole. The limit
// itself is still allowed.
TEST(Zpravy, SchrankaMaStrop) {
  EXPECT_FALSE(ZabalSchranku(""));
  EXPECT_FALSE(ZabalSchranku(std::string(NejdelsiSchranka + 1, 'x')));
  const std::string nejvic(NejdelsiSchranka, 'x');
  EXPECT_EQ(RozbalSchranku(*ZabalSchranku(nejvic)), nejvic);
}

TEST(Zpravy, OmezeniCisel) {
  // Values outside one byte go to the nearest end; wrapping would show 300 colleagues as 44 and -1
  // as 255.
  EXPECT_EQ(ZabalKolegy(300), b({'S', 'N', 255}));
  EXPECT_EQ(ZabalKolegy(-1), b({'S', 'N', 0}));
  // The delay is sent as 16 bits of milliseconds: 70 s is 70000 ms and saturates at 65535, a
  // negative delay becomes 0, and 1999 us is cut down to 1 ms.
  EXPECT_EQ(ZabalTelemetrii({70s, 0, 0}), b({'S', 'L', 0xFF, 0xFF, 0, 0, 0}));
  EXPECT_EQ(ZabalTelemetrii({-5ms, 0, 0}), b({'S', 'L', 0, 0, 0, 0, 0}));
  EXPECT_EQ(ZabalTelemetrii({1999us, 0, 0}), b({'S', 'L', 0, 1, 0, 0, 0}));
}

// ---- event helpers ----

TEST(Zpravy, ZPodilu) {
  // The share is clamped to 0 to 1, multiplied by 65535 and truncated: 0.5 gives 32767.5 and so
  // 32767, while 0.999999 gives about 65534.93 and so 65534. NaN needs its own care, because it
  // fails ordinary range comparisons and converting it to an integer is undefined.
  const std::vector<std::pair<double, std::uint16_t>> pripady = {
      {1.0, 65535}, {1.5, 65535}, {-0.1, 0}, {0.0, 0}, {0.5, 32767}, {0.999999, 65534}, {std::nan(""), 0},
  };
  for (const auto& [podil, ocekavam] : pripady) EXPECT_EQ(ZPodilu(podil), ocekavam) << podil;
}

TEST(Zpravy, ZnakZUdalosti) {
  // Valid means a Unicode scalar value other than zero. The rows sit on the edges: the surrogates
  // 0xD800 to 0xDFFF are out, 0xE000 is in, and 0x10FFFF is the last one accepted.
  const std::vector<std::pair<std::uint32_t, bool>> pripady = {
      {0xD800, false}, {0xDFFF, false}, {0, false},       {0x110000, false},
      {0x41, true},    {0xE000, true},  {0x10FFFF, true}, {0xFFFFFFFF, false},
  };
  for (const auto& [bod, platny] : pripady) {
    Udalost u{UdalostZnak};
    // A character event carries its code point in the modifiers field, at full 32-bit width.
    u.Modifikatory = bod;
    EXPECT_EQ(ZnakZUdalosti(u).has_value(), platny) << std::hex << bod;
    if (platny) { EXPECT_EQ(*ZnakZUdalosti(u), static_cast<char32_t>(bod)); }
  }
  // The same number in a key event is a set of modifiers, so the event type must be checked before
  // the field is read as a character.
  Udalost klavesa{UdalostKlavesa};
  klavesa.Modifikatory = 0x41;
  EXPECT_FALSE(ZnakZUdalosti(klavesa));
}

TEST(Zpravy, NaBodyVeVyrezu) {
  Udalost u;
  u.X = 0;
  u.Y = 65535;
  // A full share of 65535 lands on top plus height, 50 + 1080 = 1130, and not on the last row,
  // 1129.
  EXPECT_EQ(u.NaBodyVeVyrezu(100, 50, 1920, 1080), std::make_pair(100, 50 + 1080));
  u.X = 32767;
  u.Y = 16384;
  // The share is scaled and truncated before the offset is added: 32767 * 1920 / 65535 is about
  // 959.98, so 959, and the result is -961. Truncating the finished sum of about -960.02 would
  // give -960 on a monitor left of the origin.
  EXPECT_EQ(u.NaBodyVeVyrezu(-1920, 0, 1920, 1080), std::make_pair(-1920 + 959, 270));
}

TEST(Zpravy, PopisKodeku) {
  EXPECT_EQ(PopisKodeku(3), "H.264 i HEVC");
  EXPECT_EQ(PopisKodeku(2), "jen HEVC");
  EXPECT_EQ(PopisKodeku(1), "jen H.264");
  EXPECT_EQ(PopisKodeku(0), "nic");
  // 0xFD has the lowest bit set and the next one clear; the higher bits do not affect the text.
  EXPECT_EQ(PopisKodeku(0xFD), "jen H.264");
}

TEST(Zpravy, PraniPrenosu) {
  // The message is five bytes long: tag, mode, flag and a final byte sent as zero.
  EXPECT_EQ(ZabalPraniPrenosu(1, false), b({'S', 'O', 1, 0, 0}));
  EXPECT_EQ(RozbalPraniPrenosu(ZabalPraniPrenosu(2, true)), (PraniPrenosu{2, true}));
  // This reader is lenient about values but strict about length and tag. The unknown mode 7
  // becomes 0, and 9 counts as true, unlike the key-frame flag, where only 1 does.
  EXPECT_EQ(RozbalPraniPrenosu(b({'S', 'O', 7, 9, 0})), (PraniPrenosu{0, true}));
  EXPECT_FALSE(RozbalPraniPrenosu(b({'S', 'O', 1, 1})));
  EXPECT_FALSE(RozbalPraniPrenosu(b({'S', 'O', 1, 1, 0, 0})));
  EXPECT_FALSE(RozbalPraniPrenosu(b({'S', 'Q', 1, 1, 0})));
  EXPECT_EQ(JmenoRezimuPrenosu(RezimVyvazeny), "vyvážený");
  EXPECT_EQ(JmenoRezimuPrenosu(RezimRychlost), "nejvyšší rychlost");
  EXPECT_EQ(JmenoRezimuPrenosu(RezimPlnyObraz), "plný obraz");
  // An unknown mode gets the same name as the balanced one, in line with the reader's fallback.
  EXPECT_EQ(JmenoRezimuPrenosu(3), "vyvážený");
}

// ---- the control channel decoded by its tag ----

// What an earlier dispatcher that tried each unpacker in turn did with a message no tagged kind
// took: an input event when it has an event's length.
ZpravaOvladani jakoUdalost(const Bajty& z) { return *RozbalUdalost(z); }

// One row for the dispatcher. The direction belongs to the input, because the same bytes can mean
// something else, or nothing, when sent the other way.
struct Pripad {
  const char* popis;
  Smer smer;
  Bajty zprava;
  ZpravaOvladani cekam;
};

TEST(ZpravyOvladani, KazdyTagSvuj) {
  const Udalost u{UdalostKlavesa, 1, 65535, 0x4C, true, ModCtrl, -3, 7};
  const Telemetrie tel{1234ms, 17, 29};
  const StavKvality sp{3, 1, 1600, 900, 3000, 24, 8};
  const std::vector<Monitor> monitory{{0, true, 1920, 1080, 0, 0, "Hlavní"}, {1, false, 1280, 1024, -1280, 0, ""}};
  const auto K = Smer::KeStroji;
  const auto T = Smer::KTechnikovi;
  // "SC" appears in both directions and gives the same type. "SU" gives a request towards the
  // machine and an answer towards the technician.
  const std::vector<Pripad> pripady = {
      {"SR", K, ZabalOhlaseni(), Ohlaseni{VerzeOvladani}},
      {"ST", K, *ZabalTechnika("Jana"), JmenoTechnika{"Jana"}},
      {"SC ke stroji", K, *ZabalSchranku("řádek"), Schranka{"řádek"}},
      {"SQ", K, ZabalKvalitu(2), VolbaKvality{2}},
      {"SL", K, ZabalTelemetrii(tel), tel},
      {"SO", K, ZabalPraniPrenosu(RezimRychlost, false), PraniPrenosu{RezimRychlost, false}},
      {"SK", K, ZabalUmimKodeky(KodekHevc), UmimKodeky{KodekHevc}},
      {"SZ", K, ZabalPraniZvuku(2), PraniZvuku{2}},
      {"NZ", K, ZabalNahravani(true), Nahravani{true}},
      {"SV", K, ZabalVyberMonitoru(VsechnyMonitory), VyberMonitoru{VsechnyMonitory}},
      {"SU žádost", K, ZabalKonecRelace(), KonecRelace{}},
      {"KS", K, ZabalZadostOKlicovy(77), ZadostOKlicovy{77}},
      {"událost", K, ZabalUdalost(u), u},
      {"NS", T, ZabalOdpovedNahravani(NahravaniSePta), OdpovedNahravani{NahravaniSePta}},
      {"SU přijato", T, ZabalKonecOdpoved(true), KonecOdpoved{true}},
      {"SU odmítnuto", T, ZabalKonecOdpoved(false), KonecOdpoved{false}},
      {"SN", T, ZabalKolegy(4), Kolegove{4}},
      {"SH", T, ZabalHlasku("  hotovo \n"), Hlaska{"hotovo"}},
      {"SM", T, ZabalSeznamMonitoru(monitory), SeznamMonitoru{monitory}},
      {"SP", T, ZabalStavKvality(sp), sp},
      {"SC k technikovi", T, *ZabalSchranku("řádek"), Schranka{"řádek"}},
  };
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.popis);
    const ZpravaOvladani z = RozbalOvladani(p.zprava, p.smer);
    // Comparing the index separately makes a failure print which alternatives were chosen; the
    // equality check below would report only false.
    EXPECT_EQ(z.index(), p.cekam.index());
    EXPECT_TRUE(z == p.cekam);
  }
}

// Every unpacker's refusal stays a refusal; towards the machine, a refused message of an input
// event's length is an input event, whatever its tag.
TEST(ZpravyOvladani, ChybneZpravy) {
  const auto K = Smer::KeStroji;
  const auto T = Smer::KTechnikovi;
  // The expected result when neither a tagged reader nor the event fallback takes the message.
  const NeznamaZprava nic;
  // 16 bytes each: "ST" with a name length over the limit, "SC" with a wrong length field, and the
  // machine's own "SH" (valid in its direction).
  const Bajty dlouhyTechnik = b({'S', 'T', 0, 200, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'});
  // The header is 6 bytes and 10 bytes of text follow, yet the length field claims 11. The total
  // is still 16, which is what triggers the fallback.
  const Bajty spatnaSchranka = b({'S', 'C', 0, 0, 0, 11, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'});
  const Bajty hlaska16 = ZabalHlasku("dvanáct zn.");
  // The text has 11 characters but 12 bytes, because "á" takes two, and 4 more for the header make
  // 16. If the text were edited to another length, its row would no longer test the fallback, so
  // the test stops here.
  ASSERT_EQ(hlaska16.size(), DelkaUdalosti);
  const Bajty udalost = ZabalUdalost({UdalostPohyb, 10, 20});
  Bajty neplatneUtf8 = ZabalHlasku("ab");
  // The byte 0xFF cannot occur in UTF-8. The length field stays correct, so only the check of the
  // text can refuse this message.
  neplatneUtf8.back() = 0xFF;
  Bajty useknutySeznam = ZabalSeznamMonitoru(std::vector<Monitor>{{0, true, 800, 600, 0, 0, "A"}});
  // Removes the only byte of the name "A", while the record still claims a name of length 1.
  useknutySeznam.pop_back();

  // The same 16-byte "ST" and "SC" messages appear in both directions: towards the machine they
  // become events, towards the technician they are unknown. Rows such as ZabalKvalitu(3) rely on
  // the packer writing an out-of-range value unchanged, so that the refusal comes from the reader.
  const std::vector<Pripad> pripady = {
      {"prázdná", K, {}, nic},
      {"jeden bajt", K, b({'S'}), nic},
      {"neznámý tag", K, b({'X', 'Y', 1}), nic},
      {"SR dlouhé", K, b({'S', 'R', 0, 3, 0}), nic},
      {"ST prázdné jméno", K, b({'S', 'T', 0, 0}), nic},
      {"ST 16 B přes strop", K, dlouhyTechnik, jakoUdalost(dlouhyTechnik)},
      {"SC 16 B se špatnou délkou", K, spatnaSchranka, jakoUdalost(spatnaSchranka)},
      {"SC krátké", K, b({'S', 'C', 0, 0, 0, 5, 'a'}), nic},
      {"SQ mimo rozsah", K, ZabalKvalitu(3), nic},
      {"SL krátké", K, b({'S', 'L', 0, 1, 0, 2}), nic},
      {"SO krátké", K, b({'S', 'O', 0, 1}), nic},
      {"SK bez kodeku", K, ZabalUmimKodeky(4), nic},
      {"SZ mimo rozsah", K, ZabalPraniZvuku(3), nic},
      {"NZ mimo rozsah", K, b({'N', 'Z', 2}), nic},
      {"SV dlouhé", K, b({'S', 'V', 1, 0}), nic},
      {"SU odpověď ke stroji", K, ZabalKonecOdpoved(true), nic},
      {"KS krátké", K, b({'K', 'S', 0, 0, 1}), nic},
      {"událost 15 B", K, Bajty(udalost.begin(), udalost.end() - 1), nic},
      {"SN ke stroji", K, ZabalKolegy(2), nic},
      {"SH 16 B ke stroji", K, hlaska16, jakoUdalost(hlaska16)},
      {"NS mimo rozsah", T, ZabalOdpovedNahravani(7), nic},
      {"SU žádost k technikovi", T, ZabalKonecRelace(), nic},
      {"SU 4", T, b({'S', 'U', 4}), nic},
      {"SN dlouhé", T, b({'S', 'N', 1, 1}), nic},
      {"SH neplatné UTF-8", T, neplatneUtf8, nic},
      {"SM useknutý", T, useknutySeznam, nic},
      {"SP stupeň 8", T, ZabalStavKvality({8, 1, 1600, 900, 3000, 24, 0}), nic},
      {"SC se špatnou délkou k technikovi", T, spatnaSchranka, nic},
      {"SQ k technikovi", T, ZabalKvalitu(1), nic},
      {"událost k technikovi", T, udalost, nic},
      {"ST 16 B k technikovi", T, dlouhyTechnik, nic},
  };
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.popis);
    const ZpravaOvladani z = RozbalOvladani(p.zprava, p.smer);
    EXPECT_EQ(z.index(), p.cekam.index());
    EXPECT_TRUE(z == p.cekam);
  }
}

}  // namespace
}  // namespace prenos
