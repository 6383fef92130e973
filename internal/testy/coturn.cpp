/*
 * Runs a turnserver process for the lifetime of one object. The constructor makes a temporary
 * folder, picks free ports, starts the server with its output going to a log there, and waits
 * until it accepts connections. It reports no error itself: a step that fails returns early with
 * port_ still 0, which ok() turns into false. The destructor cleans up whatever had been set up by
 * then.
 */
#include "testy/coturn.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "testy/cekani.hpp"
#include "testy/program.hpp"
#include "zaklad/soubor.hpp"

namespace testy {

namespace {

// Takes the port in host byte order; 0 lets the kernel choose one in bind.
sockaddr_in smycka(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A port free for TCP and UDP at this moment.
std::uint16_t volnyPort() {
  // The kernel picks a free TCP port, getsockname writes it into `a`, and the UDP socket then
  // tries the same number while the TCP one still holds it. If UDP is taken, another port is
  // tried; after 20 attempts the result is 0.
  for (int pokus = 0; pokus < 20; ++pokus) {
    const int t = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = smycka(0);
    socklen_t n = sizeof a;
    ::bind(t, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(t, reinterpret_cast<sockaddr*>(&a), &n);
    const int u = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool volny = ::bind(u, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(u);
    ::close(t);
    if (volny) return ntohs(a.sin_port);
  }
  return 0;
}

// Probes over TCP because a UDP connect succeeds even when nobody listens.
bool posloucha(std::uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = smycka(port);
  const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

}  // namespace

Coturn::Coturn(std::optional<Certifikat> tls) {
  char vzor[] = "/tmp/vorlanex-coturn-XXXXXX";
  // mkdtemp writes the final name into the array. On failure slozka_ stays empty and the
  // destructor removes nothing.
  if (!::mkdtemp(vzor)) return;
  slozka_ = vzor;
  const std::uint16_t port = volnyPort();
  if (port == 0) return;
  // -n keeps a configuration file of the host out of the test. Peers on loopback must be allowed
  // because the tests run there, and the verbose log on stdout is what vypis() reads.
  std::vector<std::string> argumenty = {"turnserver",
                                        "-n",
                                        "--listening-ip",
                                        "127.0.0.1",
                                        "--relay-ip",
                                        "127.0.0.1",
                                        "--listening-port",
                                        std::to_string(port),
                                        "--min-port",
                                        "51000",
                                        "--max-port",
                                        "51999",
                                        "--lt-cred-mech",
                                        "--user",
                                        std::string(Uzivatel) + ":" + Heslo,
                                        "--realm",
                                        "zkouska.test",
                                        "--allow-loopback-peers",
                                        "--no-cli",
                                        "--no-dtls",
                                        "--pidfile",
                                        slozka_ + "/turn.pid",
                                        "--userdb",
                                        slozka_ + "/turndb",
                                        "--log-file",
                                        "stdout",
                                        "-v"};
  std::uint16_t tlsPort = 0;
  if (tls) {
    tlsPort = volnyPort();
    // The first port's sockets are closed by now, so the second search may return the same number.
    if (tlsPort == 0 || tlsPort == port) return;
    auto [certifikat, klic] = zapisCertifikat(*tls, slozka_);
    argumenty.insert(argumenty.end(),
                     {"--tls-listening-port", std::to_string(tlsPort), "--cert", certifikat, "--pkey", klic});
  } else {
    argumenty.push_back("--no-tls");
  }
  const int log = ::open((slozka_ + "/turn.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_ = spustNaPozadi(argumenty, log);
  if (log >= 0) ::close(log);
  if (pid_ <= 0) return;
  // The ports are published only once every listener answers. After a time-out pid_ stays set, so
  // the destructor still stops the process.
  if (pockej([&] { return posloucha(port) && (tlsPort == 0 || posloucha(tlsPort)); }, std::chrono::seconds(10),
             std::chrono::milliseconds(50))) {
    port_ = port;
    tlsPort_ = tlsPort;
  }
}

Coturn::~Coturn() {
  // Waiting reaps the child and makes sure that it no longer writes to the folder removed next.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  if (!slozka_.empty()) {
    // The overload with an error code doesn't throw on a file system error, which would end the
    // program in a destructor.
    std::error_code e;
    std::filesystem::remove_all(slozka_, e);
  }
}

std::string Coturn::vypis() const { return zaklad::prectiSoubor(slozka_ + "/turn.log", 1 << 24).value_or(""); }

std::string Coturn::turn() const { return "turn:127.0.0.1:" + std::to_string(port_) + "?transport=udp"; }
std::string Coturn::stun() const { return "stun:127.0.0.1:" + std::to_string(port_); }

}  // namespace testy
