/*
 * Creates a throwaway signing identity and signs files with it. The constructor makes the key and
 * writes the matching self-signed certificate to disk; the key stays in memory only, so signatures
 * that certificate verifies can come only from this object.
 */
#include "testy/podpis.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace testy {

struct Vydavatel::Klic {
  EVP_PKEY* k = nullptr;
  ~Klic() { EVP_PKEY_free(k); }
};

Vydavatel::Vydavatel(const std::string& jmeno, const std::string& certifikat, long platnyOd)
    : klic_(std::make_unique<Klic>()), certifikat_(certifikat) {
  klic_->k = EVP_EC_gen("P-256");
  if (!klic_->k) throw std::runtime_error("EVP_EC_gen");
  X509* c = X509_new();
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), 7);
  X509_gmtime_adj(X509_getm_notBefore(c), platnyOd);
  X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
  X509_set_pubkey(c, klic_->k);
  X509_NAME* n = X509_get_subject_name(c);
  // UTF-8 is declared so that names with accented letters are stored correctly.
  X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(jmeno.c_str()), -1, -1, 0);
  // Subject and issuer are the same name, which makes the certificate self-issued.
  X509_set_issuer_name(c, n);
  X509_sign(c, klic_->k, EVP_sha256());
  FILE* f = std::fopen(certifikat.c_str(), "w");
  if (!f) throw std::runtime_error("certifikát nejde zapsat: " + certifikat);
  PEM_write_X509(f, c);
  std::fclose(f);
  X509_free(c);
}

Vydavatel::~Vydavatel() = default;

void Vydavatel::podepis(const std::string& cesta) const {
  std::ifstream in(cesta, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t delka = 0;
  EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, klic_->k);
  // With no output buffer this call only reports the largest possible signature size.
  EVP_DigestSign(ctx, nullptr, &delka, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  std::vector<unsigned char> podpis(delka);
  // ECDSA signatures vary in length: the buffer may hold 72 bytes and the result take 70. `delka`
  // is updated to the real size, and only that many bytes are written.
  EVP_DigestSign(ctx, podpis.data(), &delka, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  EVP_MD_CTX_free(ctx);
  std::ofstream(cesta + ".podpis", std::ios::binary)
      .write(reinterpret_cast<const char*>(podpis.data()), static_cast<std::streamsize>(delka));
}

}  // namespace testy
