#include <gtest/gtest.h>

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "roura/roura.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"
#include "testy/sbernice.hpp"

namespace {

using zaklad::Json;

// A server on a socket of the test's own, with a handler that knows a few commands.
struct Zkusebni {
  testy::DocasnaSlozka slozka;
  std::string jmeno = slozka / "roura/sluzba";
  std::atomic<int> soubezne{0}, nejvic{0};
  std::unique_ptr<roura::Server> server;

  explicit Zkusebni(roura::MezeServeru meze = {}) {
    ::chmod(slozka.cesta().c_str(), 0755);  // other users must reach the socket to be refused by it
    server = std::make_unique<roura::Server>(
        jmeno,
        [this](const std::string& druh, const std::string& data) -> zaklad::Vysledek<std::optional<Json>> {
          const int ted = ++soubezne;
          int n = nejvic.load();
          while (ted > n && !nejvic.compare_exchange_weak(n, ted)) {}
          struct Konec {
            std::atomic<int>& s;
            ~Konec() { --s; }
          } konec{soubezne};
          if (druh == "ozvena") return std::optional<Json>(Json{{"druh", druh}, {"data", data}});
          if (druh == "nic") return std::optional<Json>();
          if (druh == "pomalu") {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return std::optional<Json>();
          }
          if (druh == "spatne-utf8") return std::optional<Json>(Json("\xff\xfe"));
          return zaklad::selhani("neznámý druh požadavku");
        },
        meze);
  }
};

int pripoj(const std::string& jmeno) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, jmeno.c_str(), sizeof a.sun_path - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

// Sends raw bytes (optionally ending the writing side) and reads everything the server answers.
std::string poslatSurove(const std::string& jmeno, const std::string& co, bool zavritZapis = true) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, jmeno.c_str(), sizeof a.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return "<nepřipojeno>";
  }
  std::size_t hotovo = 0;
  while (hotovo < co.size()) {
    const ssize_t n = ::send(fd, co.data() + hotovo, co.size() - hotovo, MSG_NOSIGNAL);
    if (n <= 0) break;
    hotovo += static_cast<std::size_t>(n);
  }
  if (zavritZapis) ::shutdown(fd, SHUT_WR);
  std::string odpoved;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) odpoved.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return odpoved;
}

}  // namespace

TEST(Roura, TvaryZpravPresSoket) {
  Zkusebni z;
  ASSERT_TRUE(z.server->Spust());
  struct Pripad {
    std::string pozadavek;
    std::string odpoved;
  };
  const Pripad pripady[] = {
      {R"({"verze":1,"druh":"ozvena","data":{"a":[1,2]}})"
       "\n",
       R"({"ok":true,"data":{"druh":"ozvena","data":"{\"a\":[1,2]}"}})"
       "\n"},
      // no final line feed, then the end of writing
      {R"({"verze":1,"druh":"ozvena"})", R"({"ok":true,"data":{"druh":"ozvena","data":""}})"
                                         "\n"},
      // another version is served the same way; keys are matched without case
      {R"({"Verze":7,"DRUH":"ozvena","Data":null})"
       "\n",
       R"({"ok":true,"data":{"druh":"ozvena","data":"null"}})"
       "\n"},
      {"tohle není json\n", R"({"ok":false,"chyba":"nesrozumitelný požadavek"})"
                            "\n"},
      {R"({"verze":"jedna","druh":"ozvena"})"
       "\n",
       R"({"ok":false,"chyba":"nesrozumitelný požadavek"})"
       "\n"},
      {R"({"verze":1,"druh":"nic"})"
       "\n",
       R"({"ok":true})"
       "\n"},
      {R"({"verze":1,"druh":"neco-jineho","data":{"x":1}})"
       "\n",
       R"({"ok":false,"chyba":"neznámý druh požadavku"})"
       "\n"},
      // only the first line counts
      {R"({"verze":1,"druh":"nic"})"
       "\n{\"druh\":\"ozvena\"}\n",
       R"({"ok":true})"
       "\n"},
      // nothing sent: no answer
      {"", ""},
  };
  for (const auto& p : pripady) EXPECT_EQ(poslatSurove(z.jmeno, p.pozadavek), p.odpoved) << p.pozadavek;

  const std::string utf = poslatSurove(z.jmeno, R"({"druh":"spatne-utf8"})"
                                                "\n");
  EXPECT_TRUE(utf.starts_with(R"({"ok":false,"chyba":"odpověď nejde zabalit: )")) << utf;

  // A line over 1 MiB is cut there and does not parse.
  std::string dlouhy = R"({"druh":"ozvena","data":")" + std::string(roura::NejvyseRadek, 'x') + "\"}\n";
  EXPECT_EQ(poslatSurove(z.jmeno, dlouhy), R"({"ok":false,"chyba":"nesrozumitelný požadavek"})"
                                           "\n");
  z.server->Zastav();
}

std::string odmitnuti(std::string_view text) { return R"({"ok":false,"chyba":")" + std::string(text) + "\"}\n"; }

// A caller that never finishes its line is answered and let go after the time limit; callers
// beyond the cap are turned away at once, and served again once places free up.
TEST(Roura, LhutaAStropSpojeni) {
  {
    Zkusebni z({.lhuta = std::chrono::milliseconds(200)});
    ASSERT_TRUE(z.server->Spust());
    EXPECT_EQ(poslatSurove(z.jmeno, R"({"verze":1,"dru)", false), odmitnuti(roura::ChybaPozde));
    EXPECT_EQ(poslatSurove(z.jmeno, "", false), odmitnuti(roura::ChybaPozde));
  }
  Zkusebni z({.lhuta = std::chrono::minutes(10), .nejvyseSpojeni = 2});
  ASSERT_TRUE(z.server->Spust());
  const int a = pripoj(z.jmeno), b = pripoj(z.jmeno);
  ASSERT_EQ(::send(a, "{", 1, MSG_NOSIGNAL), 1);
  const std::string pozadavek = R"({"verze":1,"druh":"nic"})"
                                "\n";
  EXPECT_EQ(poslatSurove(z.jmeno, pozadavek), odmitnuti(roura::ChybaPlno));
  auto r = roura::ZavolejNa(z.jmeno, false, "nic", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), roura::ChybaPlno);
  ::close(a);
  EXPECT_TRUE(testy::pockej([&] {
    return poslatSurove(z.jmeno, pozadavek) == R"({"ok":true})"
                                               "\n";
  }));
  ::close(b);
  z.server->Zastav();
}

// One user holding connections open locks out neither root's commands nor another user's: each
// user has a cap of its own, and root keeps places no user can take.
TEST(Roura, StropNaUzivateleAMistoProRoota) {
  Zkusebni z({.lhuta = std::chrono::minutes(10)});
  ASSERT_TRUE(z.server->Spust());
  std::optional<gid_t> spravci;
  if (group* g = ::getgrnam("sudo")) spravci = g->gr_gid;
  ASSERT_TRUE(spravci) << "skupina sudo chybí";
  // The child becomes `uid` (an administrator, so it is served) before `f` runs; `f`'s byte is the answer.
  auto jako = [&](uid_t uid, const std::function<char()>& f, bool drzet) {
    int r[2];
    EXPECT_EQ(::pipe(r), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      char c = '!';
      if (::setgroups(1, &*spravci) == 0 && ::setresgid(65534, 65534, 65534) == 0 && ::setresuid(uid, uid, uid) == 0)
        c = f();
      (void)!::write(r[1], &c, 1);
      if (drzet) ::pause();
      ::_exit(0);
    }
    ::close(r[1]);
    char c = 0;
    if (::read(r[0], &c, 1) != 1) c = 0;
    ::close(r[0]);
    return std::pair{pid, c};
  };
  // 20 connections that never send; how many of them are turned away as over the cap.
  const std::string plno = odmitnuti(roura::ChybaPlno);
  auto [drzitel, odmitnuto] = jako(
      1000,
      [&] {
        std::vector<int> fds;
        for (int i = 0; i < 20; ++i) fds.push_back(pripoj(z.jmeno));
        std::vector<bool> odmitnute(fds.size());
        int n = 0;
        for (auto konec = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             n < 16 && std::chrono::steady_clock::now() < konec;) {
          for (std::size_t i = 0; i < fds.size(); ++i) {
            pollfd p{fds[i], POLLIN, 0};
            if (odmitnute[i] || ::poll(&p, 1, 0) != 1) continue;
            char buf[512];
            const ssize_t d = ::read(fds[i], buf, sizeof buf);
            odmitnute[i] = true;
            if (d > 0 && std::string(buf, static_cast<std::size_t>(d)) == plno) ++n;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return static_cast<char>(n);
      },
      true);
  EXPECT_EQ(odmitnuto, 16) << "one user keeps at most 4 places";
  // Connected after all of them: root, then another user, are served.
  EXPECT_TRUE(roura::ZavolejNa(z.jmeno, false, "nic", std::nullopt));
  auto [jiny, vysledek] = jako(
      1001, [&] { return roura::ZavolejNa(z.jmeno, false, "nic", std::nullopt) ? 'a' : 'n'; }, false);
  EXPECT_EQ(vysledek, 'a');
  ::waitpid(jiny, nullptr, 0);
  ::kill(drzitel, SIGKILL);
  ::waitpid(drzitel, nullptr, 0);
  z.server->Zastav();
}

TEST(Roura, KlientVolaSluzbu) {
  Zkusebni z;
  ASSERT_TRUE(z.server->Spust());
  Json vysledek;
  auto r =
      roura::ZavolejNa(z.jmeno, false, "ozvena", Json{{"kod", "ab-cd"}}, [&](const Json& j) -> zaklad::Vysledek<void> {
        vysledek = j;
        return zaklad::ok();
      });
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(vysledek["data"], R"({"kod":"ab-cd"})");

  // A refusal carries the service's own words.
  r = roura::ZavolejNa(z.jmeno, false, "jine", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "neznámý druh požadavku");
  const auto* s = zaklad::jako<roura::ChybaSluzby>(r.error());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Text, "neznámý druh požadavku");

  // The handler runs for one request at a time.
  std::vector<std::jthread> klienti;
  for (int i = 0; i < 4; ++i)
    klienti.emplace_back([&] { EXPECT_TRUE(roura::ZavolejNa(z.jmeno, false, "pomalu", std::nullopt)); });
  klienti.clear();
  EXPECT_EQ(z.nejvic.load(), 1);

  // A connection that never sends does not hold up the stop.
  const int ticho = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, z.jmeno.c_str(), sizeof a.sun_path - 1);
  ASSERT_EQ(::connect(ticho, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  z.server->Zastav();
  ::close(ticho);
  r = roura::ZavolejNa(z.jmeno, false, "nic", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "služba Vorlanex neběží");
  EXPECT_TRUE(zaklad::je(r.error(), roura::ChybaNebezi));
}

// A service that took the request and never answers (its handler stuck): the call ends at its
// limit with a Czech error that names the wait, and at once on its stop, however long its limit.
TEST(Roura, MlcenlivaSluzbaLhutaAZastaveni) {
  using namespace std::chrono_literals;
  testy::DocasnaSlozka slozka;
  const std::string jmeno = slozka / "mlci";
  int naslouchani = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0), spojeni = -1;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, jmeno.c_str(), sizeof a.sun_path - 1);
  ASSERT_EQ(::bind(naslouchani, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(naslouchani, 8), 0);
  struct Volani {
    std::atomic<bool> hotovo{false};
    zaklad::Vysledek<void> v;
    std::thread t;
  };
  auto zavolej = [&](Volani& c, std::string druh, roura::VolbyVolani o) {
    c.t = std::thread([&c, &jmeno, druh, o] {
      c.v = roura::ZavolejNa(jmeno, false, druh, std::nullopt, {}, o);
      c.hotovo = true;
    });
  };
  // Whether the call ended by itself; one that did not is cut off with its socket before it is judged.
  auto skonci = [&](Volani& c) {
    const bool samo = testy::pockej([&] { return c.hotovo.load(); }, 10s);
    if (!samo) {
      ::close(std::exchange(naslouchani, -1));
      if (spojeni >= 0) ::close(std::exchange(spojeni, -1));
    }
    c.t.join();
    return samo;
  };

  Volani lhuta;
  zavolej(lhuta, "stav", {.lhuta = 200ms});
  ASSERT_TRUE(skonci(lhuta));
  ASSERT_FALSE(lhuta.v);
  EXPECT_TRUE(zaklad::je(lhuta.v.error(), roura::ChybaBezOdpovedi));
  EXPECT_EQ(lhuta.v.error().text(), "služba Vorlanex neodpověděla do 200ms — zkuste to za chvíli znovu");

  // Stopped once the request is with the service and the call waits for its answer.
  std::stop_source stop;
  Volani zastavene;
  zavolej(zastavene, "kdo-ma-pristup", {.zastaveni = stop.get_token()});
  std::string radek;
  const bool prislo = testy::pockej([&] {
    for (;;) {
      pollfd p{naslouchani, POLLIN, 0};
      if (::poll(&p, 1, 0) != 1) break;
      if (spojeni >= 0) ::close(spojeni);
      spojeni = ::accept4(naslouchani, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      radek.clear();
    }
    char buf[256];
    const ssize_t n = spojeni < 0 ? -1 : ::read(spojeni, buf, sizeof buf);
    if (n > 0) radek.append(buf, static_cast<std::size_t>(n));
    return radek.find("kdo-ma-pristup") != std::string::npos && radek.ends_with("\n");
  });
  EXPECT_TRUE(prislo) << radek;
  stop.request_stop();
  EXPECT_TRUE(skonci(zastavene));
  ASSERT_FALSE(zastavene.v);
  EXPECT_TRUE(zaklad::je(zastavene.v.error(), roura::ChybaPrerusena)) << zastavene.v.error().text();
  EXPECT_EQ(zastavene.v.error().text(), "volání služby se přerušilo, aplikace končí");
  if (spojeni >= 0) ::close(spojeni);
  if (naslouchani >= 0) ::close(naslouchani);
}

TEST(Roura, VystaveniSoketu) {
  Zkusebni z;
  ASSERT_TRUE(z.server->Spust());
  // Another server cannot take a name that is served.
  roura::Server druhy(z.jmeno,
                      [](const std::string&, const std::string&) { return zaklad::Vysledek<std::optional<Json>>(); });
  auto r = druhy.Spust();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "rouru " + z.jmeno + " nejde vystavit: rouru už drží jiný proces");
  z.server->Zastav();

  // A socket file left behind by a dead service: clients hear that the service does not run, and
  // a new server takes the name over.
  const int mrtvy = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, z.jmeno.c_str(), sizeof a.sun_path - 1);
  ASSERT_EQ(::bind(mrtvy, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(mrtvy);
  auto k = roura::ZavolejNa(z.jmeno, false, "nic", std::nullopt);
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error().text(), "služba Vorlanex neběží");
  ASSERT_TRUE(druhy.Spust());
  EXPECT_TRUE(roura::ZavolejNa(z.jmeno, false, "nic", std::nullopt));
  druhy.Zastav();

  // A folder that others may write to is not used.
  testy::DocasnaSlozka jina;
  ::chmod(jina.cesta().c_str(), 0777);
  roura::Server treti(jina / "sluzba",
                      [](const std::string&, const std::string&) { return zaklad::Vysledek<std::optional<Json>>(); });
  r = treti.Spust();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "rouru " + jina / "sluzba" + " nejde vystavit: složka " + jina.cesta() +
                                  " nepatří službě nebo do ní smí zapisovat i jiní");
}

// Callers with other credentials: a child process drops to another user (and groups) and calls.
TEST(Roura, KdoSmiVolat) {
  Zkusebni z;
  testy::ZachytLogu log;
  ASSERT_TRUE(z.server->Spust());
  std::optional<gid_t> spravci;
  if (group* g = ::getgrnam("sudo")) spravci = g->gr_gid;
  ASSERT_TRUE(spravci) << "skupina sudo chybí";

  // 0: answered; 1: cut off without an answer; 2: something else.
  auto zavolejJako = [&](uid_t uid, std::vector<gid_t> skupiny) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgroups(skupiny.size(), skupiny.data()) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
          ::setresuid(uid, uid, uid) != 0) {
        ::_exit(3);
      }
      auto r = roura::ZavolejNa(z.jmeno, false, "nic", std::nullopt);
      if (r) ::_exit(0);
      // Cut off before or after the request went out.
      const auto& t = r.error().text();
      ::_exit(t.starts_with("služba neodpověděla: ") || t.starts_with("požadavek na službu neodešel: ") ? 1 : 2);
    }
    int stav = 0;
    ::waitpid(pid, &stav, 0);
    return WIFEXITED(stav) ? WEXITSTATUS(stav) : -1;
  };
  {
    testy::Promenna bez("VORLANEX_KONZOLE_RELACE", std::nullopt);
    EXPECT_EQ(zavolejJako(65534, {}), 1) << "cizí uživatel";
    EXPECT_EQ(zavolejJako(65534, {*spravci}), 0) << "člen skupiny správců";
  }
  {
    testy::Promenna relace("VORLANEX_KONZOLE_RELACE", "2");
    testy::Promenna uzivatel("VORLANEX_KONZOLE_UZIVATEL", "nobody");
    EXPECT_EQ(zavolejJako(65534, {}), 0) << "uživatel u konzole";
    EXPECT_EQ(zavolejJako(65533, {}), 1) << "jiný uživatel, když u konzole sedí nobody";
  }
  z.server->Zastav();
  bool zapsano = false;
  for (const auto& r : log.radky()) zapsano |= r.find("(uid 65534) službu ovládat nesmí") != std::string::npos;
  EXPECT_TRUE(zapsano);
}

TEST(Overeni, PopisSluzbyRozhoduje) {
  struct Pripad {
    roura::PopisSluzby popis;
    std::string chyba;  // empty: accepted
  };
  const pid_t server = 4242;
  const Pripad pripady[] = {
      {{true, 4242, "", "/opt/vorlanex/vorlanex"}, ""},
      {{true, 4242, "root", "/opt/vorlanex/vorlanex"}, ""},
      {{false, 4242, "", "/opt/vorlanex/vorlanex"}, "služba Vorlanex neběží: rouru /r někdo drží, ale služba neběží"},
      {{true, 0, "", "/opt/vorlanex/vorlanex"}, "služba Vorlanex neběží: rouru /r někdo drží, ale služba neběží"},
      {{true, 4242, "nobody", "/opt/vorlanex/vorlanex"},
       "rouru drží jiný proces než služba Vorlanex: SCM spouští službu cz.morvak.vorlanex pod účtem \"nobody\", ne pod "
       "LocalSystem"},
      {{true, 77, "", "/opt/vorlanex/vorlanex"},
       "rouru drží jiný proces než služba Vorlanex (PID se rozešel): rouru /r drží PID 4242, ale služba běží pod PID 77"},
      {{true, 4242, "", "/usr/bin/python3"},
       "rouru drží jiný proces než služba Vorlanex: služba cz.morvak.vorlanex je nastavená na program "
       "\"/usr/bin/python3\""},
  };
  for (const auto& p : pripady) {
    auto r = roura::overPopisSluzby("/r", server, p.popis);
    if (p.chyba.empty()) {
      EXPECT_TRUE(r) << r.error().text();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), p.chyba);
    }
  }
  auto r = roura::overPopisSluzby("/r", server, {true, 77, "", "/opt/vorlanex/vorlanex"});
  EXPECT_TRUE(zaklad::je(r.error(), roura::ChybaPidSeRozesel));
  EXPECT_TRUE(zaklad::je(r.error(), roura::ChybaJinyProces));
}

// The service restarted between the two questions: one silent retry, then success.
TEST(Overeni, JednoTichéOpakovani) {
  Zkusebni z;
  ASSERT_TRUE(z.server->Spust());
  int dotazu = 0;
  std::vector<pid_t> odpovedi = {::getpid() + 1, ::getpid()};
  roura::nastavPopisSluzby([&]() -> zaklad::Vysledek<roura::PopisSluzby> {
    const pid_t pid = odpovedi[std::min<std::size_t>(static_cast<std::size_t>(dotazu++), odpovedi.size() - 1)];
    return roura::PopisSluzby{true, pid, "", "/opt/vorlanex/vorlanex"};
  });
  EXPECT_TRUE(roura::ZavolejNa(z.jmeno, true, "nic", std::nullopt));
  EXPECT_EQ(dotazu, 2);

  // Two mismatches in a row are reported.
  dotazu = 0;
  odpovedi = {::getpid() + 1};
  auto r = roura::ZavolejNa(z.jmeno, true, "nic", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(dotazu, 2);
  EXPECT_TRUE(zaklad::je(r.error(), roura::ChybaPidSeRozesel)) << r.error().text();
  roura::nastavPopisSluzby({});
}

// systemd's answers over the system bus, from a stand-in systemd on a bus of the test's own.
TEST(Overeni, PopisZeSystemd) {
  testy::SystemovaSbernice bus;
  ASSERT_TRUE(bus.bezi());
  auto r = roura::scmPopisSluzby();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("nepřečetl jsem službu cz.morvak.vorlanex: ")) << r.error().text();

  ASSERT_TRUE(bus.napodob("systemd", "org.freedesktop.systemd1"));
  ASSERT_EQ(bus.python(R"py(
m = bus.get_object('org.freedesktop.systemd1', '/org/freedesktop/systemd1')
mock = dbus.Interface(m, 'org.freedesktop.DBus.Mock')
mock.AddObject('/org/freedesktop/systemd1/unit/chybi', 'org.freedesktop.systemd1.Unit',
               {'LoadState': 'not-found', 'ActiveState': 'inactive'}, [])
mock.AddMethod('org.freedesktop.systemd1.Manager', 'LoadUnit', 's', 'o',
               "ret = self.units.get(str(args[0]), '/org/freedesktop/systemd1/unit/chybi')")
)py"),
            0);
  r = roura::scmPopisSluzby();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "služba Vorlanex neběží: služba cz.morvak.vorlanex není zavedená");

  const std::string pid = std::to_string(::getpid());
  ASSERT_EQ(bus.python(R"py(
m = bus.get_object('org.freedesktop.systemd1', '/org/freedesktop/systemd1')
dbus.Interface(m, 'org.freedesktop.DBus.Mock').AddMockUnit('cz.morvak.vorlanex.service')
u = bus.get_object('org.freedesktop.systemd1', '/org/freedesktop/systemd1/unit/cz_morvak_vorlanex_service')
start = dbus.Array([dbus.Struct(('/opt/vorlanex/vorlanex', dbus.Array(['/opt/vorlanex/vorlanex', 'sluzba'], signature='s'),
                                 False, dbus.UInt64(0), dbus.UInt64(0), dbus.UInt64(0), dbus.UInt64(0),
                                 dbus.UInt32(0), dbus.Int32(0), dbus.Int32(0)))], signature='(sasbttttuii)')
mock = dbus.Interface(u, 'org.freedesktop.DBus.Mock')
mock.AddProperties('org.freedesktop.systemd1.Service', {'MainPID': dbus.UInt32()py" +
                       pid + R"py(), 'User': '', 'ExecStart': start})
mock.UpdateProperties('org.freedesktop.systemd1.Unit', {'ActiveState': 'active'})
)py"),
            0);
  r = roura::scmPopisSluzby();
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(r->Bezi);
  EXPECT_EQ(r->Pid, ::getpid());
  EXPECT_EQ(r->Ucet, "");
  EXPECT_EQ(r->Program, "/opt/vorlanex/vorlanex");

  // The whole verified call against a server in this process, which systemd names as the service.
  Zkusebni z;
  ASSERT_TRUE(z.server->Spust());
  EXPECT_TRUE(roura::ZavolejNa(z.jmeno, true, "nic", std::nullopt));

  ASSERT_EQ(bus.python(R"py(
u = bus.get_object('org.freedesktop.systemd1', '/org/freedesktop/systemd1/unit/cz_morvak_vorlanex_service')
dbus.Interface(u, 'org.freedesktop.DBus.Mock').UpdateProperties('org.freedesktop.systemd1.Unit', {'ActiveState': 'inactive'})
)py"),
            0);
  auto k = roura::ZavolejNa(z.jmeno, true, "nic", std::nullopt);
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error().text(), "služba Vorlanex neběží: rouru " + z.jmeno + " někdo drží, ale služba neběží");
}
