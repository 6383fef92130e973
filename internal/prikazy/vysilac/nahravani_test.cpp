#include "prikazy/vysilac/nahravani.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "prenos/zpravy.hpp"
#include "prikazy/vysilac/vysilac_pomoc_test.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

using namespace std::chrono_literals;

namespace prikazy {
namespace {

using zkousky::pockej;
using zkousky::Zapisy;

// What the handler sent the technician: "NS" codes and "SH" texts in order.
class TechnikNahravani {
 public:
  PosliOvladani posli() {
    return [this](zaklad::Pohled z) -> zaklad::Vysledek<void> {
      std::lock_guard l(m_);
      if (auto k = prenos::RozbalOdpovedNahravani(z)) {
        zpravy_.push_back("NS" + std::to_string(*k));
      } else if (auto h = prenos::RozbalHlasku(z)) {
        zpravy_.push_back("SH " + *h);
      } else {
        zpravy_.push_back("?");
      }
      return {};
    };
  }
  std::vector<std::string> zpravy() {
    std::lock_guard l(m_);
    return zpravy_;
  }

 private:
  std::mutex m_;
  std::vector<std::string> zpravy_;
};

// The parent application's ends of the transmitter's standard input and output.
struct Aplikace {
  int vstup[2]{-1, -1};   // transmitter reads [0], the application writes [1]
  int vystup[2]{-1, -1};  // transmitter writes [1], the application reads [0]
  std::string precteno;

  Aplikace() {
    EXPECT_EQ(::pipe2(vstup, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(vystup, O_CLOEXEC), 0);
  }
  ~Aplikace() {
    for (int fd : {vstup[0], vstup[1], vystup[0], vystup[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  void odpovez(std::string_view radek) {
    ASSERT_EQ(::write(vstup[1], radek.data(), radek.size()), (ssize_t)radek.size());
  }
  void zavriVstup() {
    ::close(vstup[1]);
    vstup[1] = -1;
  }
  // Everything the transmitter wrote so far (waits a moment for it).
  std::string vystupTransmiteru(zaklad::Trvani max = 200ms) {
    pollfd p{vystup[0], POLLIN, 0};
    while (::poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(max).count())) > 0) {
      char b[4096];
      const ssize_t n = ::read(vystup[0], b, sizeof b);
      if (n <= 0) break;
      precteno.append(b, static_cast<std::size_t>(n));
    }
    return precteno;
  }
};

struct Obsluha {
  Zapisy zapisy;
  zaklad::FalesneHodiny hodiny;
  zaklad::Signal zavreno;
  std::atomic<bool> panel{true};
  std::atomic<int> pohledu{0};  // looks at the overlay
  std::atomic<int> znacka{-1};  // last state of the recording mark; -1 never set
  std::shared_ptr<obsluhaNahravani> o;
  TechnikNahravani technik;

  Obsluha(bool bezPtani, bool viditelna, ZeptejNaNahravani zeptej = {}) {
    obsluhaNahravani::Zavislosti z;
    z.umi = [this] {
      ++pohledu;
      return panel.load();
    };
    z.nahrava = [this](bool b) { znacka = b ? 1 : 0; };
    z.zeptej = std::move(zeptej);
    z.hodiny = &hodiny;
    z.log = &zapisy.log;
    o = std::make_shared<obsluhaNahravani>(bezPtani, viditelna, zavreno, std::move(z));
    o->nastavTechnika("Servis\r\nNovák");
  }
  void nz(std::uint8_t h) { o->prijmi(h, technik.posli()); }
};

using Kody = std::vector<std::string>;

TEST(Nahravani, PravoAViditelnost) {
  struct Pripad {
    bool bezPtani, viditelna;
    Kody kody;
    int znacka;
    const char* radek;
  };
  const Pripad pripady[] = {
      {true, true, {"NS1"}, 1, "nahrávání: povoleno právem zákazníka"},
      {true, false, {"NS1"}, -1, "nahrávání: povoleno právem, bez upozornění (panel je vypnutý)"},
      {false, false, {"NS4"}, -1, "nahrávání: odmítnuto — bez panelu se zákazníka nejde zeptat a právo chybí"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.radek);
    Obsluha o(p.bezPtani, p.viditelna);
    o.nz(1);
    EXPECT_EQ(o.technik.zpravy(), p.kody);
    EXPECT_EQ(o.znacka.load(), p.znacka);
    EXPECT_TRUE(o.zapisy.obsahuje(p.radek));
    // Already running: 1 again; a stop switches the mark off and sends nothing.
    if (p.kody[0] == "NS1") {
      o.nz(1);
      o.nz(0);
      EXPECT_EQ(o.technik.zpravy(), (Kody{"NS1", "NS1"}));
      EXPECT_EQ(o.znacka.load(), 0);
      EXPECT_TRUE(o.zapisy.obsahuje("nahrávání: technik nahrávání zastavil"));
    }
  }
}

// Runs a request that waits for the overlay while the fake clock moves in 50 ms steps.
Kody sPanelem(Obsluha& o, std::function<bool(zaklad::Trvani)> pripraven, zaklad::Trvani* trvalo) {
  const auto start = o.hodiny.ted();
  o.panel = false;
  std::atomic<bool> hotovo{false};
  std::jthread t([&] {
    o.nz(1);
    hotovo = true;
  });
  // One step per look: the handler looked, went to sleep, and only then the clock moves.
  int videno = 0;
  while (!hotovo) {
    if (o.pohledu > videno && zaklad::pockejNaSpici(o.hodiny, 1, 50ms)) {
      videno = o.pohledu;
      o.panel = pripraven(o.hodiny.ted() + 50ms - start);
      o.hodiny.posun(50ms);
    }
  }
  *trvalo = o.hodiny.ted() - start;
  return o.technik.zpravy();
}

TEST(Nahravani, CekaNaPanelNejvys3s) {
  zaklad::Trvani trvalo{};
  {
    Obsluha o(true, true);
    EXPECT_EQ(sPanelem(
                  o, [](zaklad::Trvani t) { return t >= 2900ms; }, &trvalo),
              Kody{"NS1"});
    EXPECT_EQ(trvalo, 2900ms);
    EXPECT_EQ(o.znacka.load(), 1);
  }
  {
    Obsluha o(true, true);
    EXPECT_EQ(sPanelem(
                  o, [](zaklad::Trvani) { return false; }, &trvalo),
              Kody{"NS4"});
    EXPECT_EQ(trvalo, 3s);
    EXPECT_EQ(o.znacka.load(), -1);
    EXPECT_TRUE(o.zapisy.obsahuje("nahrávání: odmítnuto — zákazníkovi nejde ukázat, že se nahrává"));
  }
}

TEST(Nahravani, DotazPresAplikaciSouhlasAOdebraniPrava) {
  Aplikace a;
  Obsluha o(false, true, dotazPresAplikaci(a.vstup[0], a.vystup[1]));
  o.nz(1);
  o.nz(1);  // asked already: 3 again, no second question
  EXPECT_EQ(o.technik.zpravy(), (Kody{"NS3", "NS3"}));
  EXPECT_EQ(a.vystupTransmiteru(), "\nvorlanex-dotaz-nahravani:1:Servis  Novák\n");
  EXPECT_TRUE(o.zapisy.obsahuje("nahrávání: ptám se zákazníka v aplikaci"));

  a.odpovez("vorlanex-odpoved-nahravani:1:ANO\n");  // capitals: not an answer
  a.odpovez("vorlanex-odpoved-nahravani:2:ano\n");  // nobody asked 2
  a.odpovez("vorlanex-odpoved-nahravani:x1:ano\n");
  a.odpovez("   vorlanex-odpoved-nahravani:1:ano  \r\n");
  ASSERT_TRUE(pockej([&] { return o.technik.zpravy().size() == 3; }));
  EXPECT_EQ(o.technik.zpravy().back(), "NS2");
  EXPECT_EQ(o.znacka.load(), 1);
  o.nz(1);
  EXPECT_EQ(o.technik.zpravy().back(), "NS1");

  // Given back: nothing sent; taken away while recording: 0 and the text.
  o.o->zmenPravo(true, o.technik.posli());
  EXPECT_EQ(o.technik.zpravy().size(), 4u);
  o.o->zmenPravo(false, o.technik.posli());
  EXPECT_EQ(o.technik.zpravy(), (Kody{"NS3", "NS3", "NS2", "NS1", "NS0", "SH zákazník odebral právo nahrávat"}));
  EXPECT_EQ(o.znacka.load(), 0);
  EXPECT_TRUE(o.zapisy.obsahuje("nahrávání: zákazník právo nahrávat vrátil"));
  EXPECT_TRUE(o.zapisy.obsahuje("nahrávání: zákazník právo nahrávat odebral"));
}

TEST(Nahravani, ZakaznikOdmitne) {
  Aplikace a;
  Obsluha o(false, true, dotazPresAplikaci(a.vstup[0], a.vystup[1]));
  o.nz(1);
  a.odpovez("vorlanex-odpoved-nahravani:1:ne\n");
  ASSERT_TRUE(pockej([&] { return o.technik.zpravy().size() == 2; }));
  EXPECT_EQ(o.technik.zpravy(), (Kody{"NS3", "NS0"}));
  EXPECT_EQ(o.znacka.load(), -1);
  EXPECT_TRUE(o.zapisy.obsahuje("nahrávání: zákazník nepovolil"));
}

TEST(Nahravani, StazenyDotazSePozdniOdpovediNeprijme) {
  struct Pripad {
    const char* jak;
    std::function<void(Obsluha&)> stahni;
    Kody kody;
  };
  const Pripad pripady[] = {
      {"technik zastavil", [](Obsluha& o) { o.nz(0); }, {"NS3"}},
      {"zákazník odebral právo", [](Obsluha& o) { o.o->zmenPravo(false, o.technik.posli()); }, {"NS3"}},
      {"relace skončila", [](Obsluha& o) { o.zavreno.zavri(); }, {"NS3"}},
      {"60 s bez odpovědi",
       [](Obsluha& o) {
         ASSERT_TRUE(zaklad::pockejNaSpici(o.hodiny, 1));
         o.hodiny.posun(60s);
       },
       {"NS3", "NS5"}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jak);
    Aplikace a;
    const ZeptejNaNahravani zeptej = dotazPresAplikaci(a.vstup[0], a.vystup[1]);
    Obsluha o(false, true, zeptej);
    // A second session's question on the same application: its answer, read after the late one,
    // says the late one was read.
    Obsluha svedek(false, true, zeptej);
    o.nz(1);
    p.stahni(o);
    ASSERT_TRUE(pockej([&] { return a.vystupTransmiteru(50ms).ends_with("\nvorlanex-zrus-dotaz-nahravani:1\n"); }));
    svedek.nz(1);
    ASSERT_TRUE(
        pockej([&] { return a.vystupTransmiteru(50ms).find("vorlanex-dotaz-nahravani:2:") != std::string::npos; }));
    a.odpovez("vorlanex-odpoved-nahravani:1:ano\nvorlanex-odpoved-nahravani:2:ne\n");
    ASSERT_TRUE(pockej([&] { return svedek.technik.zpravy() == Kody{"NS3", "NS0"}; }));
    EXPECT_EQ(o.technik.zpravy(), p.kody);
    EXPECT_EQ(o.znacka.load(), -1);
  }
}

TEST(Nahravani, AplikaceOdesla) {
  Aplikace a;
  Obsluha o(false, true, dotazPresAplikaci(a.vstup[0], a.vystup[1]));
  o.nz(1);
  a.zavriVstup();
  ASSERT_TRUE(pockej([&] { return o.technik.zpravy().size() == 2; }));
  EXPECT_EQ(o.technik.zpravy().back(), "NS5");
  EXPECT_TRUE(o.zapisy.obsahuje("nahrávání: aplikace se ztratila dřív, než zákazník odpověděl"));
  // Nobody listens any more: the next question cannot be asked.
  o.nz(1);
  EXPECT_EQ(o.technik.zpravy().back(), "NS4");
  EXPECT_TRUE(
      o.zapisy.obsahuje("nahrávání: odmítnuto — zákazníka se nejde zeptat: aplikace zákazníka vysílači nenaslouchá"));
}

// Withdrawing a question of the service way ends its process; the technician hears nothing more.
TEST(Nahravani, StazenyDotazUkonciProces) {
  zkousky::ProgramDotazu program(-1);
  Zapisy zapisy;
  Obsluha o(false, true,
            [&](std::string_view technik) { return dotazSpustenimProgramu(program.cesta, technik, zapisy.log); });
  o.nz(1);
  std::string pid;
  ASSERT_TRUE(pockej([&] { return !(pid = program.zapsal("pid")).empty() && !program.zapsal().empty(); }));
  o.nz(0);
  EXPECT_TRUE(pockej([&] { return ::kill(std::stoi(pid), 0) != 0; }));
  // The handler's end joins its tasks: whatever the withdrawn question's wait had to say is said.
  o.o.reset();
  EXPECT_EQ(o.technik.zpravy(), Kody{"NS3"});
}

// A transmitter that is not root starts the question as its own user. The test program runs this
// test again as a helper under nobody: a forked copy of a process with tasks would inherit locks
// and a process starter whose threads it lacks.
TEST(Nahravani, BezRootaSeProgramSpustiPrimo) {
  if (std::getenv("VORLANEX_TEST_BEZ_ROOTA")) {
    Zapisy zapisy;
    auto d = dotazSpustenimProgramu(std::getenv("VORLANEX_TEST_BEZ_ROOTA"), "Eva", zapisy.log);
    const bool ano = d && d->Odpoved->prijmi(std::chrono::seconds(20)) == std::optional<bool>(true);
    ::_exit(ano && zapisy.obsahuje("nahrávání: zákazník zvolil „Povolit vždy“") ? 0 : 1);
  }
  zkousky::ProgramDotazu program(22, "root");
  testy::Promenna pomocnik("VORLANEX_TEST_BEZ_ROOTA", program.cesta);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
    ::execl("/proc/self/exe", "prikazy_vysilac_test", "--gtest_filter=Nahravani.BezRootaSeProgramSpustiPrimo",
            static_cast<char*>(nullptr));
    ::_exit(4);
  }
  int stav = 0;
  ASSERT_EQ(::waitpid(pid, &stav, 0), pid);
  ASSERT_TRUE(WIFEXITED(stav));
  EXPECT_EQ(WEXITSTATUS(stav), 0);
  EXPECT_EQ(program.zapsal(), "nobody\n<dotaz-nahravani><-vzdy><-technik><Eva>");
}

TEST(Nahravani, NeodeslanaOdpovedSeJenZapise) {
  Obsluha o(true, false);
  o.o->prijmi(1, [](zaklad::Pohled) -> zaklad::Vysledek<void> { return zaklad::selhani("kanál je zavřený"); });
  EXPECT_TRUE(o.zapisy.obsahuje("⚠ nahrávání: odpověď technikovi neodešla: kanál je zavřený"));
  // The state change stands.
  o.nz(1);
  EXPECT_EQ(o.technik.zpravy(), Kody{"NS1"});
}

}  // namespace
}  // namespace prikazy
