/*
 * Runs both ends of the hand-off over real sockets in temporary folders: the text conversion, the
 * length limit, a sender under another uid, and instances that hang or have died. Prijemce keeps
 * the receiver on a loop in its own thread, because predejOdkaz blocks the test's thread until the
 * answer arrives. The list of arrivals is shared between the two threads under a mutex.
 */
#include "okno/skorapka/predani.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "okno/skorapka/smycka.hpp"
#include "testy/prostredi.hpp"

namespace okno {
namespace {

TEST(Utf16, PrevodyTamAZpet) {
  // The last text holds characters above U+FFFF, so it needs surrogate pairs in both directions.
  for (std::string_view t : {"", "abc", "žluťoučký kůň", "😀 a 𝄞"}) {
    const auto u = naUtf16(t);
    ASSERT_TRUE(u) << t;
    EXPECT_EQ(zUtf16(*u), std::string(t));
  }
  EXPECT_EQ(naUtf16("\xff"), std::nullopt);
  // The length is given because the bytes contain a zero, at which a plain C string would end.
  EXPECT_EQ(zUtf16(std::string("\x00\xd8", 2)), std::nullopt);  // a lone high surrogate
  // The literal is split so that the letter a is not read as another hex digit of the escape
  // before it.
  EXPECT_EQ(zUtf16(std::string("\x00\xdc"
                               "a\x00",
                               4)),
            std::nullopt);  // a lone low one
  EXPECT_EQ(zUtf16(std::string("a\x00"
                               "b",
                               3)),
            "a");  // an odd last byte is dropped
}

// The running instance's end on a loop of its own thread.
class Prijemce {
 public:
  explicit Prijemce(const std::string& cesta) {
    // The socket is opened on the test's own thread, so it is already listening when the
    // constructor returns and a sender can connect at once. If opening fails no thread is started,
    // which the destructor allows for.
    auto p = PrijemPredani::otevri(cesta);
    EXPECT_TRUE(p) << (p ? "" : p.error().text());
    if (!p) return;
    prijem_ = std::move(*p);
    vlakno_ = std::thread([this] {
      smycka_.pridejFd(prijem_->fd(), [this] { prijem_->prijmi([this](int fd, bool a) { sleduj(fd, a); }); });
      smycka_.bez(
          -1, nullptr, [] {},
          [this] {
            if (konec_) smycka_.skonci();
          },
          [] {});
    });
  }
  ~Prijemce() {
    // The flag is set before the wake-up; the other way round the loop could wake, see it still
    // false and go back to sleep.
    konec_ = true;
    smycka_.probud();
    if (vlakno_.joinable()) vlakno_.join();
  }
  std::vector<PrijemPredani::Prislo> prislo() {
    std::lock_guard l(m_);
    return prislo_;
  }

 private:
  // Receives the receiver's watch requests. The handler it registers for a connection passes this
  // same function on to cti, so the closing of that connection comes back here and ends the watch.
  void sleduj(int fd, bool ano) {
    if (!ano) {
      smycka_.odeberFd(fd);
      return;
    }
    smycka_.pridejFd(fd, [this, fd] {
      prijem_->cti(
          fd,
          [this](const PrijemPredani::Prislo& p) {
            std::lock_guard l(m_);
            prislo_.push_back(p);
          },
          [this](int f, bool a) { sleduj(f, a); });
    });
  }

  std::unique_ptr<PrijemPredani> prijem_;
  Smycka smycka_;
  std::atomic<bool> konec_{false};
  std::thread vlakno_;
  std::mutex m_;
  std::vector<PrijemPredani::Prislo> prislo_;
};

TEST(Predani, OdkazBezOdkazuAMezeDelky) {
  testy::DocasnaSlozka slozka;
  const std::string cesta = slozka / "v.okno";
  Prijemce p(cesta);
  struct Pripad {
    std::string odkaz;
    bool prijato;
  } pripady[] = {
      {"", true},  // only "come up"
      {"https://portal/pozvanka/ab12cd34", true},
      {std::string(2048, 'a'), true},   // 4096 bytes
      {std::string(2049, 'a'), false},  // 4098 bytes: refused
  };
  for (const auto& c : pripady) EXPECT_EQ(predejOdkaz(cesta, c.odkaz), c.prijato) << c.odkaz.size();
  // No waiting is needed: an accepted link is recorded before its answer is sent, so it is in the
  // list when predejOdkaz returns. The refused fourth case leaves no entry.
  const auto v = p.prislo();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_FALSE(v[0].sOdkazem);
  EXPECT_EQ(v[1].odkaz, "https://portal/pozvanka/ab12cd34");
  EXPECT_EQ(v[2].odkaz, std::string(2048, 'a'));
}

TEST(Predani, CiziUzivatelNeniSlysen) {
  ASSERT_EQ(::geteuid(), 0u) << "the test changes to another user";
  testy::DocasnaSlozka slozka;
  const std::string cesta = slozka / "v.okno";
  Prijemce p(cesta);
  // Open the way for the other user, so that only the peer check can refuse it.
  ASSERT_EQ(::chmod(slozka.cesta().c_str(), 0755), 0);
  // Opens the socket file itself, which otri left readable and writable for its owner only.
  ASSERT_EQ(::chmod(cesta.c_str(), 0666), 0);
  const pid_t dite = ::fork();
  ASSERT_GE(dite, 0);
  if (dite == 0) {
    // The group goes first, since the process may no longer change it after giving up root. Exit
    // code 3 marks a failed switch, apart from 1 for a link wrongly taken and 0 for the expected
    // refusal.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::_exit(predejOdkaz(cesta, "https://portal/pozvanka/ab12cd34") ? 1 : 0);
  }
  int stav = 0;
  ASSERT_EQ(::waitpid(dite, &stav, 0), dite);
  ASSERT_TRUE(WIFEXITED(stav));
  EXPECT_EQ(WEXITSTATUS(stav), 0);
  EXPECT_TRUE(p.prislo().empty());
  EXPECT_TRUE(predejOdkaz(cesta, ""));  // our own uid still is
}

TEST(Predani, ZaseknutaInstanceVyprsi) {
  testy::DocasnaSlozka slozka;
  const std::string cesta = slozka / "v.okno";
  // Listens and never answers.
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, cesta.c_str());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(s, 4), 0);
  // Connecting and sending succeed through the kernel's queue although nothing accepts, so it is
  // the wait for the answer that runs into the 200 ms.
  EXPECT_FALSE(predejOdkaz(cesta, "x", std::chrono::milliseconds(200)));
  // It is alive: a second window must not take its place.
  EXPECT_FALSE(PrijemPredani::otevri(cesta));
  ::close(s);
  // Left behind by a dead instance: replaced.
  EXPECT_TRUE(PrijemPredani::otevri(cesta));
  // No socket file exists at this path, so the connection fails at once and no time limit is
  // involved.
  EXPECT_FALSE(predejOdkaz(slozka / "nikdo.okno", ""));
}

}  // namespace
}  // namespace okno
