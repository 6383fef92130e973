#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "aktualizace/aktualizace.hpp"
#include "aktualizace/vydani.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace aktualizace {

namespace {

std::mutex zamekVydani;
Vydani& nastaveneVydani() {
  static Vydani v{VORLANEX_VYDANI_CERTIFIKAT, VORLANEX_VYDANI_VYDAVATEL, pemVydani};
  return v;
}

zaklad::Chyba neplatny(const zaklad::Chyba& pricina) {
  return zaklad::obalf(pricina, "stažené sestavení není platně podepsané: {}", pricina.text());
}

// The subject's simple name: its common name, else its organisation.
std::string jmenoPodepsaneho(X509* c) {
  const X509_NAME* n = X509_get_subject_name(c);
  for (int nid : {NID_commonName, NID_organizationName}) {
    const int i = X509_NAME_get_index_by_NID(n, nid, -1);
    if (i < 0) continue;
    unsigned char* utf8 = nullptr;
    const int d = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(n, i)));
    if (d < 0) continue;
    std::string s(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(d));
    OPENSSL_free(utf8);
    return s;
  }
  return {};
}

zaklad::Vysledek<std::string> overPodpisJednou(const std::string& cesta, const Vydani& v) {
  std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(v.certifikat.c_str(), "re"), &std::fclose);
  if (!f) return zaklad::selhani(neplatny(zaklad::chybaSystemu(fmt::format("certifikát vydání {}", v.certifikat), errno)));
  std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_X509(f.get(), nullptr, nullptr, nullptr), &X509_free);
  if (!cert) return zaklad::selhani(neplatny(zaklad::chybaf("certifikát vydání {} nejde přečíst", v.certifikat)));
  auto podpis = zaklad::prectiSoubor(cestaPodpisu(cesta), 64u << 10);
  if (!podpis) return zaklad::selhani(neplatny(podpis.error()));

  const int fd = ::open(cesta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return zaklad::selhani(neplatny(zaklad::chybaSystemu(cesta, errno)));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  bool dobre = EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, X509_get0_pubkey(cert.get())) == 1;
  std::vector<char> buf(64u << 10);
  int chybaCteni = 0;
  while (dobre) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      chybaCteni = errno;
      break;
    }
    if (n == 0) break;
    dobre = EVP_DigestVerifyUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n)) == 1;
  }
  ::close(fd);
  if (chybaCteni != 0) return zaklad::selhani(neplatny(zaklad::chybaSystemu(fmt::format("čtení {}", cesta), chybaCteni)));
  dobre = dobre && EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(podpis->data()),
                                         podpis->size()) == 1;
  if (!dobre) return zaklad::selhani(neplatny(zaklad::Chyba("podpis nesedí s certifikátem vydání")));

  const std::string jmeno = jmenoPodepsaneho(cert.get());
  if (jmeno != v.vydavatel) {
    return zaklad::selhani(fmt::format("stažené sestavení podepsal {}, ne {} — tohle není naše vydání",
                                       zaklad::uvozovky(jmeno), zaklad::uvozovky(v.vydavatel)));
  }
  return fmt::format("podepsáno {}", jmeno);
}

}  // namespace

Vydani vydani() {
  std::lock_guard l(zamekVydani);
  return nastaveneVydani();
}

void NastavVydani(Vydani v) {
  std::lock_guard l(zamekVydani);
  nastaveneVydani() = std::move(v);
}

zaklad::Vysledek<std::string> OverPodpis(const std::string& cesta) {
  const Vydani v = vydani();
  return OpakujPriCteni<std::string>([&] { return overPodpisJednou(cesta, v); }, pauzyCteni(),
                                     [](zaklad::Trvani d) { std::this_thread::sleep_for(d); });
}

}  // namespace aktualizace
