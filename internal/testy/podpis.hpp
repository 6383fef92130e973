// A release signer of the test's own: a key and a certificate naming the signer, and detached
// signatures of build files as the update check expects them beside the file.
#pragma once

#include <memory>
#include <string>

namespace testy {

class Vydavatel {
 public:
  // A fresh P-256 key and a self-signed certificate whose common name is `jmeno`, valid from
  // `platnyOd` seconds from now, written as PEM to `certifikat`.
  Vydavatel(const std::string& jmeno, const std::string& certifikat, long platnyOd = -3600);
  ~Vydavatel();
  Vydavatel(const Vydavatel&) = delete;
  Vydavatel& operator=(const Vydavatel&) = delete;

  const std::string& certifikat() const { return certifikat_; }
  // Signs the file `cesta` (SHA-256) into `cesta` + ".podpis".
  void podepis(const std::string& cesta) const;

 private:
  struct Klic;
  std::unique_ptr<Klic> klic_;
  std::string certifikat_;
};

}  // namespace testy
