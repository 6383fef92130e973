// The test portal of the portal tests: an HTTPS server on loopback that answers by method and path.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "portal/portal.hpp"
#include "system/system.hpp"
#include "testy/https.hpp"

namespace zkousky {

class Portal {
 public:
  Portal() : server_([this](const testy::Pozadavek& p) { return odpovez(p); }) { testy::duverujTestoveCA(); }

  // The answer to "METHOD /path?query" (without a query: any query); others get 200 "{}".
  void odpoved(const std::string& kde, testy::Odpoved o) {
    std::lock_guard l(m_);
    odpovedi_[kde] = std::move(o);
  }
  void json(const std::string& kde, const std::string& telo, int stav = 200) {
    odpoved(kde, testy::Odpoved::json(telo, stav));
  }

  std::string adresa() const { return server_.adresa(); }
  testy::HttpsServer& server() { return server_; }
  testy::Pozadavek posledni() const { return server_.posledni(); }
  std::size_t pocet() const { return server_.pocet(); }

 private:
  testy::Odpoved odpovez(const testy::Pozadavek& p) {
    std::lock_guard l(m_);
    const std::string bezDotazu = p.cesta.substr(0, p.cesta.find('?'));
    for (const std::string& klic : {p.metoda + " " + p.cesta, p.metoda + " " + bezDotazu}) {
      if (auto it = odpovedi_.find(klic); it != odpovedi_.end()) return it->second;
    }
    return testy::Odpoved::json("{}");
  }

  std::mutex m_;
  std::map<std::string, testy::Odpoved> odpovedi_;
  testy::HttpsServer server_;
};

// The request body as JSON (order of keys does not matter).
inline nlohmann::json telo(const testy::Pozadavek& p) {
  return p.telo.empty() ? nlohmann::json() : nlohmann::json::parse(p.telo);
}

}  // namespace zkousky
