// Test servers on loopback: HTTPS (or plain HTTP) with the test run's own certificate authority,
// handlers that answer what a test wants, and a record of every request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "zaklad/cas.hpp"

namespace testy {

// The server's certificate.
enum class Certifikat {
  Platny,           // for 127.0.0.1, ::1 and localhost, signed by the test authority
  NeznamaAutorita,  // the same names, signed by an authority nobody trusts
  Prosly,           // expired yesterday
  JesteNeplatny,    // valid from tomorrow
  CiziJmeno,        // valid, but for another name only
};

// The test authority's certificate (PEM) in a file that lives as long as the process.
const std::string& souborCA();
// Makes every HTTP client of the process trust the test authority (zaklad::nastavSouborCA).
void duverujTestoveCA();
// The server's certificate and its key written as PEM files into `slozka` (for servers that
// read files); the two paths.
std::pair<std::string, std::string> zapisCertifikat(Certifikat certifikat, const std::string& slozka);

struct Pozadavek {
  std::string metoda;
  std::string cesta;  // with the query, as sent
  std::vector<std::pair<std::string, std::string>> hlavicky;
  std::string telo;
  int spojeni = 0;  // which connection brought it (1, 2, ...), to see connections being reused

  // The first header of that name (any letter case), or empty; ma() tells an absent one from an empty one.
  std::string hlavicka(std::string_view jmeno) const;
  bool ma(std::string_view jmeno) const;
};

struct Odpoved {
  int stav = 200;
  std::string duvod;  // reason phrase; empty = the standard one
  std::vector<std::pair<std::string, std::string>> hlavicky;
  std::string telo;
  zaklad::Trvani zpozdeni{};      // before the status line
  zaklad::Trvani zpozdeniTela{};  // after the headers, before the body
  // The body's first `prvniCast` bytes, then a pause of `zpozdeniZbytku` before the rest (a
  // download that stalls half-way); the length announced is the whole body's.
  std::size_t prvniCast = 0;
  zaklad::Trvani zpozdeniZbytku{};
  bool zavrit = false;  // close the connection instead of answering

  static Odpoved json(std::string telo, int stav = 200);
};

class HttpsServer {
 public:
  using Obsluha = std::function<Odpoved(const Pozadavek&)>;

  // Listens on 127.0.0.1 on a free port; without `tls` it speaks plain HTTP.
  explicit HttpsServer(Obsluha obsluha = {}, Certifikat certifikat = Certifikat::Platny, bool tls = true);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  void nastavObsluhu(Obsluha obsluha);
  // New connections get this certificate from now on (a server whose certificate changes while its clients work).
  void nastavCertifikat(Certifikat certifikat);
  std::uint16_t port() const { return port_; }
  // "https://127.0.0.1:PORT" (or http://).
  std::string adresa() const;

  std::vector<Pozadavek> pozadavky() const;
  std::size_t pocet() const;
  // How many requests came as `co`, "METODA /cesta" ("POST /api/aplikace/relace/10/konec").
  std::size_t pocetNa(std::string_view co) const;
  // The last request; an empty one when none came.
  Pozadavek posledni() const;
  // Waits (really) until at least n requests came, up to `max`.
  [[nodiscard]] bool pockejNa(std::size_t n, zaklad::Trvani max = std::chrono::seconds(5)) const;

  // Stops listening and closes every connection; handlers waiting on a delay are woken.
  void zastav();

 private:
  struct Vnitrek;
  std::shared_ptr<Vnitrek> v_;
  std::uint16_t port_ = 0;
  bool tls_;
};

// Accepts connections and never says a word (a server that does not answer).
class MlcenlivyServer {
 public:
  MlcenlivyServer();
  ~MlcenlivyServer();
  MlcenlivyServer(const MlcenlivyServer&) = delete;
  MlcenlivyServer& operator=(const MlcenlivyServer&) = delete;
  std::uint16_t port() const { return port_; }
  std::string adresa() const;  // "https://127.0.0.1:PORT"

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A loopback port on which nothing listens (connections are refused).
std::uint16_t zavrenyPort();

}  // namespace testy
