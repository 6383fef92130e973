/*
 * Covers the instruction lines from both ends. The first tests compare the built lines byte by
 * byte and run tables of good and bad lines through each parser. The later ones use real pipes:
 * precti feeds a text to ctiPokynyPrav and returns what the handlers were given, in order, and the
 * last test drives pisVse into a closed pipe and a full one.
 */
#include "prikazy/pokyny/pokyny.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <thread>

using namespace std::chrono_literals;

namespace prikazy {
namespace {

TEST(Pokyny, RadkyPokynu) {
  EXPECT_EQ(PokynPrava("smi_soubory", true), "vorlanex-pravo:smi_soubory:ano\n");
  EXPECT_EQ(PokynPrava("smi_nahravat", false), "vorlanex-pravo:smi_nahravat:ne\n");
  EXPECT_EQ(PokynKonce("zakaznik"), "vorlanex-konec:zakaznik\n");
  EXPECT_EQ(PokynKonecPristup(), "vorlanex-konec:pristup\n");
  EXPECT_EQ(PokynKolegove(12), "vorlanex-kolegove:12\n");
}

TEST(Pokyny, RozborKonce) {
  // A blank reason gives none, while an unknown word counts as the customer; the two must not be
  // mixed up, since only the second ends the session. The last row lacks one letter of the prefix
  // and must not match.
  const std::pair<const char*, std::optional<std::string>> pripady[] = {
      {"vorlanex-konec:pristup", "pristup"},          {"vorlanex-konec:technik", "technik"},
      {"vorlanex-konec:zakaznik", "zakaznik"},        {"vorlanex-konec:", std::nullopt},
      {"vorlanex-konec:   ", std::nullopt},           {"vorlanex-konec: zákazník ", "zakaznik"},
      {"vorlanex-konec:pristup odebran", "zakaznik"},  // only the exact words count
      {"vorlanex-konec:Technik", "zakaznik"},         {"šum vorlanex-konec: technik\t", "technik"},
      {"vorlanex-kone:technik", std::nullopt},
  };
  for (const auto& [radek, cekam] : pripady) EXPECT_EQ(RozeberPokynKonce(radek), cekam) << radek;
}

TEST(Pokyny, RozborKolegu) {
  // The whole trimmed rest must be one number: "2a" and "2 3" start with a valid 2 but leave text
  // behind it. INT64_MAX is the largest value taken, and the twenty nines overflow and give none
  // instead of a clipped number.
  const std::pair<const char*, std::optional<std::int64_t>> pripady[] = {
      {"vorlanex-kolegove:0", 0},
      {"vorlanex-kolegove: 3 ", 3},
      {"x vorlanex-kolegove:300", 300},
      {"vorlanex-kolegove:9223372036854775807", INT64_MAX},
      {"vorlanex-kolegove:-1", std::nullopt},
      {"vorlanex-kolegove:", std::nullopt},
      {"vorlanex-kolegove:2a", std::nullopt},
      {"vorlanex-kolegove:2 3", std::nullopt},
      {"vorlanex-kolegove:0x10", std::nullopt},
      {"vorlanex-kolegove:99999999999999999999", std::nullopt},
  };
  for (const auto& [radek, cekam] : pripady) EXPECT_EQ(RozeberPokynKolegove(radek), cekam) << radek;
}

TEST(Pokyny, RozborPrava) {
  struct Pripad {
    const char* radek;
    bool platny;
    const char* pravo = "";
    bool hodnota = false;
  };
  // The cut is at the first colon, so "smi_soubory:ano:ne" leaves the value "ano:ne", which is
  // refused. Trailing spaces pass because the rest of the line is trimmed before the cut.
  const Pripad pripady[] = {
      {"vorlanex-pravo:smi_soubory:ano", true, "smi_soubory", true},
      {"vorlanex-pravo:smi_nahravat:ne", true, "smi_nahravat", false},
      {"[12:00] vorlanex-pravo:smi_ukoncit:ano", true, "smi_ukoncit", true},
      {"vorlanex-pravo:neznamy:ne  ", true, "neznamy", false},  // carried; the transmitter ignores it
      {"vorlanex-pravo:smi_soubory:Ano", false},
      {"vorlanex-pravo:smi_soubory: ano", false},  // the value is not trimmed after the cut
      {"vorlanex-pravo::ano", false},
      {"vorlanex-pravo:smi_soubory", false},
      {"vorlanex-pravo:smi_soubory:ano:ne", false},
  };
  for (const auto& p : pripady) {
    auto r = RozeberPokynPrava(p.radek);
    ASSERT_EQ(r.has_value(), p.platny) << p.radek;
    // A refused line has no fields to compare.
    if (!r) continue;
    EXPECT_EQ(r->Pravo, p.pravo);
    EXPECT_EQ(r->Hodnota, p.hodnota);
  }
}

// Writes `text` into a pipe, closes it and reads it with the handlers that note what came.
std::vector<std::string> precti(const std::string& text, bool sKolegy = true) {
  int r[2];
  EXPECT_EQ(::pipe(r), 0);
  // The writer needs its own thread: a pipe holds a limited amount, and a long text written before
  // any reading would block for good. Closing the write end is what gives the reader its end of
  // input.
  std::jthread pisar([&] {
    (void)pisVse(r[1], text);
    ::close(r[1]);
  });
  std::vector<std::string> doslo;
  // When sKolegy is false, nullptr becomes an empty function, which ctiPokynyPrav skips.
  NaKolegy naKolegy = [&](std::int64_t n) { doslo.push_back("kolegove " + std::to_string(n)); };
  ctiPokynyPrav(
      r[0], [&](const std::string& p, bool h) { doslo.push_back("pravo " + p + (h ? " ano" : " ne")); },
      [&](const std::string& d) { doslo.push_back("konec " + d); }, sKolegy ? naKolegy : nullptr);
  // The read end stays open until the writer is done, so pisVse does not meet a closed pipe here.
  // When reading stops early, the unread rest must fit into the pipe, or this join would wait for
  // ever.
  pisar.join();
  ::close(r[0]);
  return doslo;
}

TEST(Pokyny, CteniRadku) {
  // The line of plain text and the blank one match no parser and leave no entry, yet reading goes
  // on behind them. The last line has no line feed and must still arrive.
  EXPECT_EQ(precti("vorlanex-kolegove:2\r\n"
                   "nesmysl\n"
                   "\n"
                   "vorlanex-pravo:smi_soubory:ne\r\n"
                   // a line that carries two prefixes is an end first
                   "vorlanex-pravo:smi_soubory:ano vorlanex-konec:technik\n"
                   "vorlanex-konec:pristup"),
            (std::vector<std::string>{"kolegove 2", "pravo smi_soubory ne", "konec technik", "konec pristup"}));
  // Without a colleague handler its lines are skipped.
  EXPECT_EQ(precti("vorlanex-kolegove:2\nvorlanex-pravo:y:ne\n", false), (std::vector<std::string>{"pravo y ne"}));
}

TEST(Pokyny, PrilisDlouhyRadekUkonciCteni) {
  // The line is 29 + 65,536 + 1 = 65,566 bytes. Trimmed, it would be a valid right, so its absence
  // shows the limit at work, and the missing "kolegove 2" shows that reading ended instead of
  // skipping one line.
  const std::string dlouhy = "vorlanex-pravo:smi_soubory:ne" + std::string(NejdelsiPokyn, ' ') + "\n";
  EXPECT_EQ(precti("vorlanex-kolegove:1\n" + dlouhy + "vorlanex-kolegove:2\n"), std::vector<std::string>{"kolegove 1"});
  // 65,536 bytes with the line feed still fit.
  const std::string nejdelsi = "vorlanex-kolegove:5" + std::string(NejdelsiPokyn - 20, ' ') + "\n";
  // The text before the spaces is 19 bytes, and 19 + 65,516 + 1 gives exactly the limit. The size
  // check guards that sum if the prefix ever changes.
  ASSERT_EQ(nejdelsi.size(), NejdelsiPokyn);
  EXPECT_EQ(precti(nejdelsi + "vorlanex-kolegove:6\n"), (std::vector<std::string>{"kolegove 5", "kolegove 6"}));
}

// The control channel as the handlers see it: texts sent to the technician.
TEST(Pokyny, ZapisDoZavreneRouryNeukonciProces) {
  int r[2];
  ASSERT_EQ(::pipe(r), 0);
  ::close(r[0]);
  // With the read end closed the write fails with EPIPE. Getting past this call at all shows that
  // SIGPIPE did not end the process.
  auto w = pisVse(r[1], "vorlanex-kolegove:1\n");
  ASSERT_FALSE(w);
  ::close(r[1]);
  // A stop request ends a write that waits for room in a full pipe.
  ASSERT_EQ(::pipe2(r, O_NONBLOCK), 0);
  std::stop_source stop;
  std::jthread zastav([&] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  // Nobody reads, and 1 MiB is far more than a pipe holds by default, so the write runs out of
  // room and only the stop can end it. The pipe is non-blocking so that the wait happens in
  // pisVse's own loop, where the stop is checked.
  auto plna = pisVse(r[1], std::string(1 << 20, 'x'), stop.get_token());
  ASSERT_FALSE(plna);
  EXPECT_TRUE(zaklad::je(plna.error(), ErrPreruseno));
  ::close(r[0]);
  ::close(r[1]);
}

}  // namespace
}  // namespace prikazy
