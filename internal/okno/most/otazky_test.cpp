/*
 * Exercises the questions the bridge puts to the window and the callbacks the window sends back.
 * Questions that block run on a std::async task, while the test thread waits for the recorded
 * message and then answers it as the window would. Recording and tab handlers run on another task,
 * so their effects are polled with testy::pockej instead of being read straight after the call.
 * Handlers capture locals of the test by reference, so those still registered at the end are
 * cleared before it returns.
 */
#include "okno/most/otazky.hpp"

#include <gtest/gtest.h>

#include <future>

#include "okno/most/okno_test.hpp"
#include "okno/most/zokna.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace {

using namespace okno;
using okno::zkouska::SOknem;

// Asks the in-panel question on another task and waits until the window shows it.
std::future<std::pair<int, bool>> zeptejSeVedle(zkouska::ZaznamOkna& okno) {
  // The count is taken before the task starts, so the wait is for this question's own message and
  // not for one recorded earlier in the same test.
  const std::size_t predtim = okno.jen<zpravy::OtazkaPanelu>().size();
  auto f = std::async(std::launch::async, [] { return zeptejSeSNeptat("Otázka", "text", "Ano", "Ne", true, "Zpět"); });
  EXPECT_TRUE(okno.pockejNa<zpravy::OtazkaPanelu>(predtim + 1));
  return f;
}

TEST(OtazkaPanelu, OdpovedANeptatJenSPrvniVolbou) {
  SOknem s;
  chceOdpovedNaOtazkuZOkna(2, 0);  // left over from before the question: discarded
  auto a = zeptejSeVedle(*s.okno);
  chceOdpovedNaOtazkuZOkna(0, 1);
  EXPECT_EQ(a.get(), std::make_pair(0, true));

  auto b = zeptejSeVedle(*s.okno);
  // The flag is 1 here too, yet the result is false: "do not ask again" is kept only together with
  // choice 0.
  chceOdpovedNaOtazkuZOkna(1, 1);
  chceOdpovedNaOtazkuZOkna(0, 0);  // a second answer to the same question
  EXPECT_EQ(b.get(), std::make_pair(1, false));

  auto c = zeptejSeVedle(*s.okno);  // the second answer above does not answer this one
  chceOdpovedNaOtazkuZOkna(2, 0);
  EXPECT_EQ(c.get(), std::make_pair(2, false));

  const auto o = s.okno->jen<zpravy::OtazkaPanelu>().at(0);
  EXPECT_EQ(o.druha, "Ne");
  EXPECT_TRUE(o.nabidnoutNeptat);
}

TEST(OtazkaPanelu, ZavrenaBezOdpovedi) {
  SOknem s;
  auto a = zeptejSeVedle(*s.okno);
  // Clearing the flag must be enough to end the blocked call; the result equals that of choice 2
  // without the flag.
  s.okno->otazkaOtevrenaOkno = false;
  EXPECT_EQ(a.get(), std::make_pair(2, false));
}

TEST(Nahravani, OdpovedBeziJednouNaVlastniUloze) {
  SOknem s;
  std::atomic<int> volani{0}, volba{-1};
  std::promise<std::thread::id> vlakno;
  ASSERT_TRUE(ZeptejNaNahravani("Eva", true, [&](int v) {
    // Only the first call may set the promise, because a second set_value would throw. The counter
    // also shows at the end whether the handler ran again.
    if (volani++ == 0) vlakno.set_value(std::this_thread::get_id());
    volba = v;
  }));
  EXPECT_TRUE(s.okno->jen<zpravy::DotazNaNahravani>().at(0).nabidnoutVzdy);
  nahravaniRozhodnutoZOkna(2);
  nahravaniRozhodnutoZOkna(0);
  EXPECT_NE(vlakno.get_future().get(), std::this_thread::get_id());
  ASSERT_TRUE(testy::pockej([&] { return volba == 2; }));
  // Anything after the first answer finds nothing to run: one more question shows it.
  ASSERT_TRUE(ZeptejNaNahravani("Eva", false, [&](int v) { volba = 10 + v; }));
  // The second handler stores 10 + v, so answer 1 gives 11, a value the first handler could not
  // have produced.
  nahravaniRozhodnutoZOkna(1);
  ASSERT_TRUE(testy::pockej([&] { return volba == 11; }));
  EXPECT_EQ(volani, 1);
}

TEST(Nahravani, NezobrazenaNeboZrusenaNicNecha) {
  SOknem s;
  std::atomic<int> volani{0};
  // A refused message must leave no handler behind; otherwise the answer sent after prijima is
  // restored would raise the counter.
  s.okno->prijima = false;
  EXPECT_FALSE(ZeptejNaNahravani("Eva", false, [&](int) { ++volani; }));
  s.okno->prijima = true;
  nahravaniRozhodnutoZOkna(1);

  ASSERT_TRUE(ZeptejNaNahravani("Eva", false, [&](int) { ++volani; }));
  ZrusDotazNaNahravani();
  EXPECT_EQ(s.okno->jen<zpravy::ZrusDotazNaNahravani>().size(), 1u);
  nahravaniRozhodnutoZOkna(1);

  // Both answers found nothing pending; a handler registered now shows the task runs at all.
  PriNahravani([&] { volani += 100; });
  // The wait accepts 100 or more and the check after it wants exactly 100, so a stray recording
  // handler shows up as 101 instead of as a timeout.
  chceNahravatZOkna();
  ASSERT_TRUE(testy::pockej([&] { return volani >= 100; }));
  EXPECT_EQ(volani, 100);
  PriNahravani(nullptr);
}

TEST(Zalozky, ZavreniBezObsluhyAPresun) {
  std::mutex m;
  std::vector<std::string> z;
  // Handlers append from another task while the test reads, so both sides lock; zaznam returns a
  // copy made under the lock.
  const auto pridej = [&](std::string s) {
    std::lock_guard l(m);
    z.push_back(std::move(s));
  };
  const auto zaznam = [&] {
    std::lock_guard l(m);
    return z;
  };
  Obsluha o;
  o.ChceZavritSoubory = [&] { pridej("soubory"); };
  o.ChceUkoncitRelaci = [&] { pridej("relace"); };
  Nastav(o);
  PriZavreniZalozky(nullptr);
  // With no close handler set, the second argument chooses the fallback: 1 runs ChceZavritSoubory,
  // 0 runs ChceUkoncitRelaci. Waiting after each call keeps the order of the list certain.
  zavritZalozkuZOkna(2, 1);
  ASSERT_TRUE(testy::pockej([&] { return zaznam().size() == 1; }));
  zavritZalozkuZOkna(2, 0);
  ASSERT_TRUE(testy::pockej([&] { return zaznam().size() == 2; }));
  PriZavreniZalozky([&](int i) { pridej("zavrit " + std::to_string(i)); });
  PriPresunuZalozky([&](int a, int b) { pridej("presun " + std::to_string(a) + std::to_string(b)); });
  // A registered handler takes over even though the second argument is 1, so "zavrit 3" is added
  // and not another "soubory".
  zavritZalozkuZOkna(3, 1);
  ASSERT_TRUE(testy::pockej([&] { return zaznam().size() == 3; }));
  zalozkaPresunutaZOkna(0, 4);
  ASSERT_TRUE(testy::pockej([&] { return zaznam().size() == 4; }));
  EXPECT_EQ(zaznam(), (std::vector<std::string>{"soubory", "relace", "zavrit 3", "presun 04"}));
  PriZavreniZalozky(nullptr);
  PriPresunuZalozky(nullptr);
  Nastav({});
}

TEST(Pozvani, ZneniPakOtazkaAOdpoved) {
  SOknem s;
  auto a = std::async(std::launch::async, [] { return ZeptejSeNaPozvani("Eva", "poznámka", "věta"); });
  ASSERT_TRUE(s.okno->pockejNa<zpravy::Pozvani>());
  auto z = s.okno->zpravy();
  // The consent wording has to reach the window before the question that relies on it, hence
  // exactly two messages in this order.
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(std::get<zpravy::ZneniSouhlasu>(z[0]).nadpis, "Povolit trvalý přístup?");
  auto p = std::get<zpravy::Pozvani>(z[1]);
  EXPECT_EQ(p.technik, "Eva");
  // A second invitation question waits until the first is answered.
  auto b = std::async(std::launch::async, [] { return ZeptejSeNaPozvani("Petr", "", ""); });
  p.odpoved->odpovez(2);
  EXPECT_EQ(a.get(), 2);
  ASSERT_TRUE(s.okno->pockejNa<zpravy::Pozvani>(2));
  const auto druha = s.okno->jen<zpravy::Pozvani>().at(1);
  EXPECT_EQ(druha.technik, "Petr");
  druha.odpoved->odpovez(1);
  EXPECT_EQ(b.get(), 1);
}

TEST(Pozvani, OknoZpravuZahodiNeboNeodpovi) {
  SOknem s;
  s.okno->prijima = false;
  EXPECT_EQ(ZeptejSeNaPozvani("Eva", "", ""), 0);  // nobody holds the answer: no waiting

  s.okno->prijima = true;
  zaklad::FalesneHodiny hodiny;
  auto a = std::async(std::launch::async, [&] { return ZeptejSeNaPozvani("Eva", "", "", hodiny); });
  // The clock is moved only once the task sleeps on it, so the step surely counts towards its
  // wait.
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  hodiny.posun(std::chrono::minutes(29));
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  // A zero wait just polls: after 29 minutes the question is still open, and the 30th minute ends
  // it with 0.
  EXPECT_EQ(a.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  hodiny.posun(std::chrono::minutes(1));
  EXPECT_EQ(a.get(), 0);
}

}  // namespace
