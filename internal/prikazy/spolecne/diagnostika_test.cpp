/*
 * Checks the diagnostic reports against exact expected text. Candidate tests build small session
 * descriptions by hand and compare the summary, the list and the interface table made from the
 * same text; a further test repeats this with descriptions from a real peer connection and from a
 * Python peer. The stall tests drive the watcher with invented times instead of a running clock,
 * then capture a whole report through a log callback while a helper thread is known to be asleep.
 * Column widths and row order are part of what is compared, so a layout change has to be made here
 * too.
 */
#include "prikazy/spolecne/diagnostika.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <regex>
#include <thread>

#include "prikazy/spolecne/pomoc_test.hpp"
#include "testy/cekani.hpp"
#include "testy/xvfb.hpp"
#include "zaklad/json.hpp"
#include "zaklad/text.hpp"

namespace {

using namespace std::chrono_literals;
using prikazy::kandidat;

using Radky = std::vector<std::string>;

// Puts the given lines after a fixed header with one application section and ends each with CRLF;
// an empty list gives a description with no candidates.
std::string sdp(std::initializer_list<const char*> radky) {
  std::string s =
      "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n";
  for (const char* r : radky) s += std::string(r) + "\r\n";
  return s;
}

// The summary counts distinct candidates in the fixed order host, srflx, prflx, relay, while the
// list keeps the order and the repeats of the input: the doubled host line gives "host×1" but two
// list lines. In the last case candidates 6, 7 and 8 lack the type, the port and the word "typ" in
// turn, and each is left out of both results without disturbing its neighbours. The protocol is
// printed in the case it came in.
TEST(Kandidati, SouhrnAVypis) {
  struct Pripad {
    const char* nazev;
    std::string popis;
    std::string souhrn;
    Radky vypis;
  } pripady[] = {
      {"žádné", sdp({"a=ice-ufrag:x"}), "žádné adresy", {"žádné adresy"}},
      {"dvakrát tentýž host a relay",
       sdp({"a=candidate:1 1 udp 2130706431 192.168.1.20 50000 typ host",
            "a=candidate:1 1 udp 2130706431 192.168.1.20 50000 typ host",
            "a=candidate:3 1 udp 16777215 198.51.100.7 60000 typ relay raddr 203.0.113.5 rport 50002"}),
       "host×1, relay×1",
       {"host   192.168.1.20:50000  (udp)", "host   192.168.1.20:50000  (udp)", "relay  198.51.100.7:60000  (udp)"}},
      {"pořadí druhů a vadné řádky",
       sdp({"a=candidate:4 1 UDP 16777215 198.51.100.7 60000 typ relay raddr 0.0.0.0 rport 0",
            "a=candidate:2 1 UDP 1677721855 203.0.113.5 50002 typ srflx raddr 192.168.1.20 rport 50000",
            "a=candidate:5 1 UDP 1845501695 203.0.113.9 50003 typ prflx",
            "a=candidate:6 1 UDP 2130706431 10.0.0.1 50004 typ", "a=candidate:7 1 UDP 2130706431 10.0.0.1 typ host",
            "a=candidate:8 1 UDP 2130706431 10.0.0.2 50005 druh host",
            "a=candidate:9 1 TCP 2130706431 10.0.0.3 9 typ host tcptype active"}),
       "host×1, srflx×1, prflx×1, relay×1",
       {"relay  198.51.100.7:60000  (UDP)", "srflx  203.0.113.5:50002  (UDP)", "prflx  203.0.113.9:50003  (UDP)",
        "host   10.0.0.3:9  (TCP)"}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazev);
    EXPECT_EQ(prikazy::shrniKandidaty(p.popis), p.souhrn);
    EXPECT_EQ(prikazy::vypisKandidaty(p.popis), p.vypis);
  }
}

TEST(Kandidati, Tabulka) {
  const std::map<std::string, std::string> rozhrani = {
      {"192.168.1.20", "eth0"}, {"10.8.0.2", "wlan0"}, {"fe80::1", "eth0"}};
  struct Pripad {
    const char* nazev;
    std::string popis;
    Radky tabulka;
  } pripady[] = {
      {"bez kandidátů", sdp({}), {"žádné adresy"}},
      {"host a jeho srflx v jedné skupině",
       sdp({"a=candidate:1 1 udp 2130706431 192.168.1.20 50000 typ host",
            "a=candidate:2 1 udp 1694498815 203.0.113.5 50000 typ srflx raddr 192.168.1.20 rport 50000",
            "a=candidate:2 1 udp 1694498815 203.0.113.5 50000 typ srflx raddr 192.168.1.20 rport 50000"}),
       {"eth0                   192.168.1.20                            host×1, srflx×1 → 203.0.113.5",
        "veřejných adres 1: 203.0.113.5 (1×)"}},
      {"jedna veřejná adresa ze dvou rozhraní",
       sdp({"a=candidate:2 1 udp 1694498815 203.0.113.5 50000 typ srflx raddr 192.168.1.20 rport 50000",
            "a=candidate:3 1 udp 1694498815 203.0.113.5 50001 typ srflx raddr 10.8.0.2 rport 50001"}),
       {"wlan0                  10.8.0.2                                srflx×1 → 203.0.113.5",
        "eth0                   192.168.1.20                            srflx×1 → 203.0.113.5",
        "veřejných adres 1: 203.0.113.5 (2×)"}},
      {"relay bez raddr a prflx",
       sdp({"a=candidate:4 1 udp 16777215 198.51.100.7 60000 typ relay",
            "a=candidate:5 1 udp 1845501695 fe80::1 50003 typ prflx",
            "a=candidate:6 1 udp 16777215 198.51.100.8 60001 typ relay raddr 192.168.1.20 rport 5"}),
       {"eth0                   192.168.1.20                            relay×1",
        "neznámé rozhraní       198.51.100.7                            relay×1",
        "eth0                   fe80::1                                 ",
        "veřejných adres 2: 198.51.100.7 (1×), 198.51.100.8 (1×)"}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazev);
    EXPECT_EQ(prikazy::rozborKandidatu(p.popis, rozhrani), p.tabulka);
  }
  // The parser keeps the input order and leaves the related address empty when the line has no
  // raddr; the table relies on that to choose the row.
  EXPECT_EQ(prikazy::rozeberKandidaty(pripady[3].popis),
            (std::vector<kandidat>{
                {"relay", "198.51.100.7", ""}, {"prflx", "fe80::1", ""}, {"relay", "198.51.100.8", "192.168.1.20"}}));
}

// Relies on the Linux name of the loopback interface.
TEST(Kandidati, RozhraniStroje) {
  const auto jmena = prikazy::jmenaRozhrani();
  ASSERT_TRUE(jmena.contains("127.0.0.1"));
  EXPECT_EQ(jmena.at("127.0.0.1"), "lo");
}

// Our own offer on loopback (IPv4 and IPv6) and aiortc's answer to it.
TEST(Kandidati, SkutecnePopisy) {
  // A data channel has to exist before the offer is made: without a channel or media the offer
  // would have no section to gather candidates for.
  prikazy::test::Strana nase(prikazy::test::bezServeru({"127.0.0.1", "::1"}));
  (void)nase.pc->createDataChannel("ovladani");
  auto nabidka = prikazy::test::mistniPopis(nase, nase.pc->createOffer());
  ASSERT_TRUE(nabidka);
  EXPECT_EQ(prikazy::shrniKandidaty(nabidka->Sdp), "host×2");
  const auto vypis = prikazy::vypisKandidaty(nabidka->Sdp);
  ASSERT_EQ(vypis.size(), 2u);
  // Our side writes the protocol in capitals and the Python peer in small letters, so the two
  // patterns differ on purpose.
  const std::regex radek(R"(host   (127\.0\.0\.1|::1):\d+  \(UDP\))");
  for (const auto& r : vypis) EXPECT_TRUE(std::regex_match(r, radek)) << r;
  const Radky tabulka = prikazy::rozborKandidatu(nabidka->Sdp);
  EXPECT_EQ(tabulka, (Radky{fmt::format("{} {} host×1", zaklad::vlevo("lo", 22), zaklad::vlevo("127.0.0.1", 39)),
                            fmt::format("{} {} host×1", zaklad::vlevo("lo", 22), zaklad::vlevo("::1", 39))}));

  const char* display = std::getenv("DISPLAY");
  // The peer gets the offer as one line of JSON on its input; the first line of its output is
  // decoded as the answer.
  const std::string vstup = zaklad::zakodujJson(*nabidka) + "\n";
  std::string vystup;
  ASSERT_EQ(
      testy::spustNaDispleji(display ? display : "", {"/usr/bin/python3", AIORTC_PEER, "answer"}, &vystup, &vstup), 0);
  signalizace::Popis odpoved;
  ASSERT_TRUE(zaklad::dekodujJson(vystup.substr(0, vystup.find('\n')), odpoved)) << vystup;
  ASSERT_EQ(odpoved.Typ, "answer");
  EXPECT_EQ(prikazy::shrniKandidaty(odpoved.Sdp), "host×1");
  const auto jejich = prikazy::vypisKandidaty(odpoved.Sdp);
  ASSERT_EQ(jejich.size(), 1u);
  EXPECT_TRUE(std::regex_match(jejich[0], std::regex(R"(host   127\.0\.0\.1:\d+  \(udp\))"))) << jejich[0];
  // The answer's single candidate has the same address as our first row, so its table must equal
  // that row.
  EXPECT_EQ(prikazy::rozborKandidatu(odpoved.Sdp), Radky{tabulka[0]});
}

// Ticks once a second against the 3 s threshold. The last frame of the first run comes at about
// 5.5 s: tick 8 is 2.5 s later and stays silent, tick 9 is 3.5 s later and reports, and ticks 10
// to 12 add nothing. New frames arm the watcher again; after the last one near 12.4 s, tick 15 is
// too early and tick 16 reports.
TEST(Zaseknuti, JednouNaKazdeZastaveni) {
  const zaklad::Okamzik t0{};
  auto t = [&](double s) { return t0 + std::chrono::duration_cast<zaklad::Trvani>(std::chrono::duration<double>(s)); };
  prikazy::hlidacZaseknuti h;
  // The capture hands over frames until 5.5 s, again from 12.2 s to 12.4 s.
  std::vector<double> hlaseni;
  for (int tik = 1; tik <= 20; ++tik) {
    double posledni = -1;
    for (double s = 0.1; s <= tik; s += 0.1)
      if (s <= 5.5 || (s >= 12.2 && s <= 12.4)) posledni = s;
    if (posledni >= 0) {
      // A frame is handed over only when its time has changed, so ticks during a stall bring the
      // watcher no news.
      zaklad::Okamzik kdy = t(posledni);
      if (kdy != h.posledni) h.Snimek(kdy);
    }
    if (h.Vypsat(t(tik))) hlaseni.push_back(tik);
  }
  EXPECT_EQ(hlaseni, (std::vector<double>{9, 16}));

  // With no frame at all the first call, at 1 s, starts the clock. Exactly 3 s is enough, so the
  // report comes at 4 s and is not repeated up to 10 s.
  prikazy::hlidacZaseknuti nikdy;
  std::vector<int> prvni;
  for (int tik = 1; tik <= 10; ++tik)
    if (nikdy.Vypsat(t(tik))) prvni.push_back(tik);
  EXPECT_EQ(prvni, std::vector<int>{4}) << "3 až 4 s po startu hlídače";
}

TEST(Zaseknuti, Vypis) {
  std::mutex m;
  std::condition_variable cv;
  bool konec = false;
  // Atomic because the polling below reads it before taking the mutex.
  std::atomic<pid_t> id = 0;
  std::thread cekajici([&] {
    pthread_setname_np(pthread_self(), "cekajici-vl");
    std::unique_lock l(m);
    id = ::gettid();
    cv.wait(l, [&] { return konec; });
  });
  // Named and asleep in its wait (the lock is let go only inside it).
  EXPECT_TRUE(testy::pockej([&] {
    if (id == 0) return false;
    std::lock_guard l(m);
    return testy::spiVJadru(id);
  }));
  zaklad::Log log;
  Radky radky;
  log.nastavCil([&](std::string_view r) { radky.emplace_back(r); });
  // Values chosen to show the rounding: 3.456789 s prints as 3.457s, 2.5004 s as 2.5s, and 50000
  // bytes as 48 kB, since 50000 / 1024 = 48.8 is cut down, not rounded.
  prikazy::vypisZaseknuti(log, 3456789us, "Encode", 2500400us, true, 17, 50000);
  prikazy::vypisZaseknuti(log, 4s, "", 0s, false, 0, 0);
  {
    // The flag changes under the mutex, so the waiter can't check it and then miss the
    // notification before it sleeps.
    std::lock_guard l(m);
    konec = true;
  }
  cv.notify_all();
  cekajici.join();

  // Each report makes five log entries: heading, capture step, queue, size of the stacks, and the
  // stacks as one entry. The second report therefore starts at index 5.
  ASSERT_EQ(radky.size(), 10u);
  EXPECT_EQ(radky[0], "✗ obraz stojí 3.457s — rozbor zaseknutí\n");
  EXPECT_EQ(radky[1], "  snímací smyčka: Encode (2.5s v tomhle kroku)\n");
  EXPECT_EQ(radky[2], "  fronta k odeslání: čeká snímek, zahozeno celkem 17, v kanálu 48 kB\n");
  std::smatch velikost;
  ASSERT_TRUE(std::regex_match(radky[3], velikost, std::regex("  zásobníky všech vláken \\((\\d+) B\\):\n")))
      << radky[3];
  const std::string& vypis = radky[4];
  EXPECT_EQ(std::to_string(vypis.size()), velikost[1]);
  // The waiting thread's own stack, with readable names where the symbols are exported.
  const std::size_t jeho = vypis.find("(cekajici-vl):\n");
  ASSERT_NE(jeho, std::string::npos) << vypis;
  // A thread's section runs from its name to the next blank line, so the search below can't match
  // a frame of another thread.
  const std::string usek = vypis.substr(jeho, vypis.find("\n\n", jeho) - jeho);
  EXPECT_NE(usek.find("(pthread_cond_wait+"), std::string::npos) << usek;
  EXPECT_EQ(vypis.find("zásobník se nepodařilo získat"), std::string::npos) << vypis;
  EXPECT_EQ(radky[6], "  snímací smyčka: krok neznámý (platforma značky nehlásí)\n");
  EXPECT_EQ(radky[7], "  fronta k odeslání: prázdná, zahozeno celkem 0, v kanálu 0 kB\n");

  // The limit counts bytes, and a text cut this short must still begin with the first thread's
  // heading.
  const std::string kratky = prikazy::zasobnikyVlaken(100);
  EXPECT_LE(kratky.size(), 100u);
  EXPECT_TRUE(kratky.starts_with("vlákno ")) << kratky;
}

}  // namespace
