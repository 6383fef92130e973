// A signalling service for tests, HTTPS on loopback with the test authority (or plain HTTP): the
// health check "/zdravi", the exchange "/vymena/{relace}/{klic}" (PUT, GET, DELETE), the waiting room
// "/cekam/{stroj}" and the machine events "/udalosti-stroje/{stroj}". It can refuse keys, answer
// slowly or wrongly, run its clock off this machine's, and tells the test what it was asked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testy/https.hpp"
#include "zaklad/cas.hpp"

namespace testy {

class SignalizacniSluzba {
 public:
  // A fault: the matching requests get `odpoved` instead of the service's own answer, or with
  // `odpoved` empty the service's own answer after `zpozdeni`.
  struct Porucha {
    std::string metoda;    // empty: any
    std::string predpona;  // the path begins with it ("/vymena/", "/zdravi", ...)
    std::optional<Odpoved> odpoved;
    zaklad::Trvani zpozdeni{};
    int kolikrat = -1;  // how many requests it takes; -1: all
  };

  // X-Ulozeno and Date come from `hodiny` (its unixNs), moved by posunHodin. Without `tls` it
  // speaks plain HTTP (the clients accept that on loopback).
  explicit SignalizacniSluzba(zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(), bool tls = true);
  ~SignalizacniSluzba();
  SignalizacniSluzba(const SignalizacniSluzba&) = delete;
  SignalizacniSluzba& operator=(const SignalizacniSluzba&) = delete;

  // "https://127.0.0.1:PORT" (or http://)
  std::string adresa() const;
  // Every request as it came (pozadavky(), pocet(), posledni(), pockejNa()).
  const HttpsServer& server() const { return server_; }
  // Requests with this method whose path begins with `predpona`.
  std::vector<Pozadavek> pozadavky(const std::string& metoda, const std::string& predpona) const;

  // Once a key is accepted, requests carrying none of the accepted keys in X-Klic get 401.
  void prijimejKlic(std::string klic);
  // The service's clock runs `posun` ahead of the given one (negative: behind it).
  void posunHodin(zaklad::Trvani posun);
  // Leave out the Date header (all answers) or X-Ulozeno (the exchange's GET).
  void bezDate(bool bez = true);
  void bezUlozeno(bool bez = true);

  void pridejPoruchu(Porucha p);
  void zrusPoruchy();

  // The exchange's store, as if a peer had stored `telo`; `ulozenoMs` overrides the stored time.
  void uloz(const std::string& relace, const std::string& klic, std::string telo,
            std::optional<std::int64_t> ulozenoMs = std::nullopt);
  std::optional<std::string> ulozene(const std::string& relace, const std::string& klic) const;

  // Waiting room and machine events: each poll takes the first queued body (200), or holds the
  // request up to `drzeni` for one to arrive and then answers 204.
  void pridejPokyn(const std::string& stroj, std::string json);
  void pridejUdalosti(const std::string& stroj, std::string json);
  void nastavDrzeni(zaklad::Trvani drzeni);

 private:
  struct Stav;
  std::shared_ptr<Stav> s_;
  HttpsServer server_;
};

}  // namespace testy
