/*
 * Decides whether a downloaded build may be installed: it picks a release certificate, checks the
 * detached signature beside the file and then the signer's name, and returns the SHA-256 of the
 * bytes it verified. OverPodpis copies the shared release settings under a mutex and hands that
 * copy to each attempt, which works without the lock. File contents go through one chunked reader,
 * also behind the plain file sum that the exchange step later compares with the verified one.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "aktualizace/aktualizace.hpp"
#include "aktualizace/vnitrni.hpp"
#include "aktualizace/vydani.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace aktualizace {

namespace {

std::mutex zamekVydani;
// Returns a reference to shared state, so the caller must hold zamekVydani for as long as it uses
// it.
Vydani& nastaveneVydani() {
  static Vydani v{VORLANEX_VYDANI_CERTIFIKAT, VORLANEX_VYDANI_VYDAVATEL, pemVydani};
  return v;
}

// Keeps the cause attached instead of only quoting its text, so a walk along pricina(), as in
// JePrechodneCteni, can still reach the system error number.
zaklad::Chyba neplatny(const zaklad::Chyba& pricina) {
  return zaklad::obalf(pricina, "stažené sestavení není platně podepsané: {}", pricina.text());
}

// The subject's simple name: its common name, else its organisation.
std::string jmenoPodepsaneho(X509* c) {
  const X509_NAME* n = X509_get_subject_name(c);
  for (int nid : {NID_commonName, NID_organizationName}) {
    // Starting from -1 finds the first entry of that kind. A missing entry or one that does not
    // convert moves on to the organisation.
    const int i = X509_NAME_get_index_by_NID(n, nid, -1);
    if (i < 0) continue;
    unsigned char* utf8 = nullptr;
    const int d = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(n, i)));
    if (d < 0) continue;
    // Built from the returned length, not up to a zero byte, so a name with a zero byte inside is
    // compared whole and cannot pass for its own beginning. OpenSSL allocated the buffer, hence
    // OPENSSL_free.
    std::string s(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(d));
    OPENSSL_free(utf8);
    return s;
  }
  return {};
}

using Certifikat = std::unique_ptr<X509, decltype(&X509_free)>;

// The certificate this build carries; none when it carries none.
Certifikat vestavenyCertifikat(const std::string& pem) {
  // Unreadable PEM text also ends as a null certificate. certifikatVydani looks at v.pem itself to
  // tell that from a build with no certificate.
  if (pem.empty()) return {nullptr, &X509_free};
  // The BIO reads pem in place without copying it, so pem must outlive the parsing. The X509 that
  // comes out is independent of it.
  std::unique_ptr<BIO, decltype(&BIO_free)> b(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  return {b ? PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free};
}

// Root's or ours, and writable by nobody else: what another user could not have put there.
bool jenNasNeboRoot(const struct stat& st) {
  // With the right owner, mode 0644 passes and 0664 fails on the group's write bit. A root-owned
  // folder with mode 1777 fails too, since the sticky bit is not considered.
  return (st.st_uid == 0 || st.st_uid == ::geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The installed certificate file, trusted only when neither it nor its folder can be written by
// another user (who would then choose the key every update is checked with).
zaklad::Vysledek<Certifikat> usazenyCertifikat(const std::string& cesta) {
  const int fd = ::open(cesta.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return zaklad::selhani(zaklad::chybaSystemu(fmt::format("certifikát vydání {}", cesta), errno));
  // From here f owns fd and closes it on each return. Only when fdopen fails is the descriptor
  // still ours to close.
  std::unique_ptr<FILE, decltype(&std::fclose)> f(::fdopen(fd, "r"), &std::fclose);
  if (!f) {
    ::close(fd);
    return zaklad::selhani(zaklad::chybaSystemu(fmt::format("certifikát vydání {}", cesta), errno));
  }
  struct stat soubor {
  }, slozka{};
  const std::string nad = std::filesystem::path(cesta).parent_path().string();
  // fstat asks about the open descriptor, so the file judged is the one read below even if the
  // name is replaced meanwhile. A bare file name has no parent part, and "." stands in for its
  // folder.
  if (::fstat(fd, &soubor) != 0 || !S_ISREG(soubor.st_mode) || !jenNasNeboRoot(soubor) ||
      ::stat(nad.empty() ? "." : nad.c_str(), &slozka) != 0 || !jenNasNeboRoot(slozka)) {
    return zaklad::selhani(zaklad::chybaf("certifikát vydání {} může přepsat i jiný uživatel, neplatí", cesta));
  }
  Certifikat c(PEM_read_X509(f.get(), nullptr, nullptr, nullptr), &X509_free);
  if (!c) return zaklad::selhani(zaklad::chybaf("certifikát vydání {} nejde přečíst", cesta));
  return c;
}

// The certificate that checks updates. Both trusted: the later one, so a new release key reaches
// an older program through the installation, and a newer program through itself.
zaklad::Vysledek<Certifikat> certifikatVydani(const Vydani& v) {
  Certifikat vlastni = vestavenyCertifikat(v.pem);
  // A failure here is not final: with a usable built-in certificate the installed one is passed
  // over and its error dropped.
  auto usazeny = usazenyCertifikat(v.certifikat);
  if (!usazeny) {
    if (vlastni) return vlastni;
    // Said in every update's log: a build made without the release certificate is no release.
    if (v.pem.empty()) {
      return zaklad::selhani(
          zaklad::obalf(usazeny.error(), "sestavení nenese certifikát vydání a {}", usazeny.error().text()));
    }
    return zaklad::selhani(usazeny.error());
  }
  // Compares the starts of validity. Installed from March and built-in from June gives -1, so the
  // built-in one is used; the other way round gives 1 and the installed one is used. A tie, or a
  // time OpenSSL cannot compare (-2), also stays with the built-in one.
  if (vlastni && ASN1_TIME_compare(X509_get0_notBefore(usazeny->get()), X509_get0_notBefore(vlastni.get())) <= 0) {
    return vlastni;
  }
  return usazeny;
}

// One complete attempt with fresh digest contexts, so a repeat after a failed read starts from the
// first byte again.
zaklad::Vysledek<Overeno> overPodpisJednou(const std::string& cesta, const Vydani& v) {
  auto cert = certifikatVydani(v);
  if (!cert) return zaklad::selhani(neplatny(cert.error()));
  auto podpis = zaklad::prectiSoubor(cestaPodpisu(cesta), 64u << 10);
  if (!podpis) return zaklad::selhani(neplatny(podpis.error()));

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free),
      sha(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  bool dobre = EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, X509_get0_pubkey(cert->get())) == 1 &&
               EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) == 1;
  // The bytes checked are the bytes summed: whoever installs the build later compares the sum.
  auto precteno = ctiPoKusech(cesta, [&](const char* d, std::size_t n) {
    // Once false, dobre stays false and later pieces skip both digests. The file is still read to
    // its end, so a read error is reported before a signature mismatch.
    dobre = dobre && EVP_DigestVerifyUpdate(ctx.get(), d, n) == 1 && EVP_DigestUpdate(sha.get(), d, n) == 1;
  });
  if (!precteno) return zaklad::selhani(neplatny(precteno.error()));
  // OpenSSL returns 0 for a wrong signature and may return a negative value for other errors, so
  // only exactly 1 counts as success.
  dobre = dobre &&
          EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(podpis->data()), podpis->size()) == 1;
  if (!dobre) return zaklad::selhani(neplatny(zaklad::Chyba("podpis nesedí s certifikátem vydání")));

  // The signature shows only that the certificate's key was used. The name check ties that
  // certificate to the expected publisher, and the match must be exact.
  const std::string jmeno = jmenoPodepsaneho(cert->get());
  if (jmeno != v.vydavatel) {
    return zaklad::selhani(fmt::format("stažené sestavení podepsal {}, ne {} — tohle není naše vydání",
                                       zaklad::uvozovky(jmeno), zaklad::uvozovky(v.vydavatel)));
  }
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_DigestFinal_ex(sha.get(), d, &n);
  return Overeno{fmt::format("podepsáno {}", jmeno), hex(d, n)};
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

zaklad::Vysledek<Overeno> OverPodpis(const std::string& cesta) {
  // Copied once, so repeats use the same settings even if NastavVydani runs in between, and the
  // mutex is not held during the pauses.
  const Vydani v = vydani();
  return OpakujPriCteni<Overeno>([&] { return overPodpisJednou(cesta, v); }, pauzyCteni(),
                                 [](zaklad::Trvani d) { std::this_thread::sleep_for(d); });
}

// Hands over pieces of at most 65536 bytes, in file order. With full reads a file of 150000 bytes
// arrives as 65536, 65536 and 18928. An empty file succeeds without a call to kus. After an error
// kus may already have seen part of the file, so the caller must discard what it gathered.
zaklad::Vysledek<void> ctiPoKusech(const std::string& cesta, const std::function<void(const char*, std::size_t)>& kus) {
  const int fd = ::open(cesta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return zaklad::selhani(zaklad::chybaSystemu(cesta, errno));
  std::vector<char> buf(64u << 10);
  int chyba = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    // Saved at once, because the close below may overwrite errno.
    if (n < 0) chyba = errno;
    if (n <= 0) break;
    kus(buf.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (chyba != 0) return zaklad::selhani(zaklad::chybaSystemu(fmt::format("čtení {}", cesta), chyba));
  return zaklad::ok();
}

zaklad::Vysledek<std::string> SoucetSouboru(const std::string& cesta) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr);
  auto r = ctiPoKusech(cesta, [&](const char* d, std::size_t n) { EVP_DigestUpdate(sha.get(), d, n); });
  if (!r) return zaklad::selhani(r.error());
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_DigestFinal_ex(sha.get(), d, &n);
  return hex(d, n);
}

}  // namespace aktualizace
