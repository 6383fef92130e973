/*
 * Fetches a build and its detached signature, and tries out the program that was fetched. Stahni
 * streams the build to disk while hashing it, compares the sum with the portal's, then fetches the
 * signature; if a later step fails, the build just written is removed, so success means both files
 * are there. The signature is not verified here. The trial functions run the program with a time
 * limit and read its version, and the last helpers tell which read errors are worth waiting out.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <openssl/evp.h>

#include "aktualizace/aktualizace.hpp"
#include "aktualizace/vnitrni.hpp"
#include "zaklad/http.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace aktualizace {

namespace {

// The signature is small; anything larger is not ours.
constexpr std::size_t StropPodpisu = 64u << 10;

// The portal may send the checksum in capitals while hex writes small letters. The cast matters
// because tolower is undefined for negative char values.
std::string mala(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Attaches the HTTP status as a detail, so callers can tell a failed transfer from an answer
// refused for its content. Status 0 stands for failures that are not an HTTP status: the
// connection or the local file.
zaklad::Chyba chybaStazeni(int stav, std::string text, const zaklad::Chyba* pricina = nullptr) {
  return pricina ? zaklad::Chyba::sDetailem(std::move(text), ChybaStazeni{stav}, *pricina)
                 : zaklad::Chyba::sDetailem(std::move(text), ChybaStazeni{stav});
}

// The signature's address: the build's with the suffix added to its path (before a query).
std::string adresaPodpisu(const std::string& adresa) {
  // The search starts behind "://" when there is one. For a path ending in "app?x=1" the suffix
  // lands between "app" and "?x=1", so the query still reaches the server unchanged.
  const auto konecCesty =
      adresa.find_first_of("?#", adresa.find("://") == std::string::npos ? 0 : adresa.find("://") + 3);
  if (konecCesty == std::string::npos) return adresa + std::string(PriponaPodpisu);
  return adresa.substr(0, konecCesty) + std::string(PriponaPodpisu) + adresa.substr(konecCesty);
}

// Closes the descriptor on early returns. It does not remove the file; that is left to smaz, and
// whoever closes by hand must set fd to -1 first.
struct Cil {
  int fd = -1;
  ~Cil() {
    if (fd >= 0) ::close(fd);
  }
};

// One GET streamed into `cesta` (mode 0600, created only for a 200 answer that is no web page),
// hashed on the way. The number of bytes and the SHA-256; the file is removed on failure.
struct Stazeno {
  std::size_t bajtu = 0;
  std::string soucet;
};
zaklad::Vysledek<Stazeno> stahniDo(const std::string& adresa, const std::string& cesta,
                                   const std::map<std::string, std::string>& hlavicky, std::size_t strop,
                                   zaklad::Trvani limit, std::stop_token stop) {
  zaklad::HttpZadost z;
  z.adresa = adresa;
  // The address comes from the portal and the answer's type from the download server: neither goes
  // into a message (and so a log line) as it came.
  const std::string a = zaklad::bezRidicich(adresa);
  // Parsed up front only to reject a malformed address with a clear message, before any connection
  // or file exists.
  if (auto casti = zaklad::rozeberAdresu(adresa); !casti) {
    return zaklad::selhani(zaklad::obalf(casti.error(), "stahování {}: {}", a, casti.error().text()));
  }
  for (const auto& [jmeno, hodnota] : hlavicky) z.hlavicky.push_back({jmeno, hodnota, true});

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr);
  Cil cil;
  std::optional<zaklad::Chyba> chybaSouboru;
  bool odmitnuto = false;
  // Called at the first acceptable piece of the body, not before the request, so a refused answer
  // leaves a file already standing at cesta untouched. The mode given to open applies to new files
  // only; fchmod sets it on an existing one too.
  auto zaloz = [&]() -> bool {
    cil.fd = ::open(cesta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (cil.fd < 0) {
      chybaSouboru = zaklad::obalf(zaklad::chybaCisla(errno), "stahování: {} nejde založit: {}", cesta,
                                   zaklad::chybaCisla(errno).text());
      return false;
    }
    ::fchmod(cil.fd, 0600);
    return true;
  };
  auto vhodne = [](const zaklad::HttpOdpoved& o) {
    return o.stav == 200 && !o.hlavicka("Content-Type").starts_with("text/");
  };
  z.prijemTela = [&](const zaklad::HttpOdpoved& o, std::string_view kus) {
    // No descriptor yet means this is the first piece, the moment to judge status and type.
    // Returning false stops the transfer.
    if (cil.fd < 0) {
      if (!vhodne(o)) {
        odmitnuto = true;  // the body is not read
        return false;
      }
      if (!zaloz()) return false;
    }
    EVP_DigestUpdate(sha.get(), kus.data(), kus.size());
    // write may take less than it was given, so the loop continues from hotovo. Of 1000 bytes with
    // 600 taken, the next call offers the remaining 400.
    for (std::size_t hotovo = 0; hotovo < kus.size();) {
      const ssize_t n = ::write(cil.fd, kus.data() + hotovo, kus.size() - hotovo);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        chybaSouboru = zaklad::chybaSystemu(fmt::format("zápis {}", cesta), errno);
        return false;
      }
      hotovo += static_cast<std::size_t>(n);
    }
    return true;
  };
  // Exchanging fd for -1 before closing keeps the destructor of Cil from closing the same number
  // again, which might belong to another file by then.
  auto smaz = [&] {
    if (cil.fd >= 0) ::close(std::exchange(cil.fd, -1));
    ::unlink(cesta.c_str());
  };

  zaklad::HttpKlient k;
  k.casovyLimit = limit;
  k.stropTela = strop;
  k.zastaveni = std::move(stop);
  auto o = k.posli(z);
  if (!o) {
    // Only a file this call opened is removed. If the request failed before that, whatever stood
    // at cesta is not ours to delete.
    const bool zalozeno = cil.fd >= 0;
    if (zalozeno) smaz();
    // A local error, such as a full disk, is preferred to the client's report, because it names
    // the real reason for stopping the transfer.
    const zaklad::Chyba& c = chybaSouboru ? *chybaSouboru : o.error();
    return zaklad::selhani(chybaStazeni(0, fmt::format("stahování {}: {}", a, c.text()), &c));
  }
  const std::string typ = zaklad::bezRidicich(o->hlavicka("Content-Type"));
  // The status comes before the type: an error answer is often a web page as well, and its status
  // says more than the hint about signing in.
  if (o->stav != 200) {
    return zaklad::selhani(
        chybaStazeni(o->stav, fmt::format("stahování {}: server odpověděl {} ({})", a, o->radekStavu, typ)));
  }
  // Judged again here because an answer without a body may never have reached prijemTela, leaving
  // odmitnuto false.
  if (odmitnuto || !vhodne(*o)) {
    return zaklad::selhani(
        fmt::format("stahování {}: přišla stránka ({}), ne program — tahle adresa nejspíš chce přihlášení", a, typ));
  }
  if (chybaSouboru) {
    if (cil.fd >= 0) {
      smaz();
      return zaklad::selhani(chybaStazeni(0, fmt::format("stahování {}: {}", a, chybaSouboru->text()), &*chybaSouboru));
    }
    return zaklad::selhani(*chybaSouboru);
  }
  // With no piece delivered the file was never created. It is made now, so success leaves a file
  // even when it holds 0 bytes.
  if (cil.fd < 0 && !zaloz()) return zaklad::selhani(*chybaSouboru);  // an empty body
  // Errors of delayed writes can surface only here or at the close below, so both are checked
  // before the download counts as complete.
  if (::fsync(cil.fd) != 0) {
    const auto c = zaklad::chybaSystemu(fmt::format("zápis {}", cesta), errno);
    smaz();
    return zaklad::selhani(chybaStazeni(0, fmt::format("stahování {}: {}", a, c.text()), &c));
  }
  if (::close(std::exchange(cil.fd, -1)) != 0) {
    const auto c = zaklad::chybaCisla(errno);
    ::unlink(cesta.c_str());
    return zaklad::selhani(zaklad::obalf(c, "stahování: {} nejde dopsat: {}", cesta, c.text()));
  }
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_DigestFinal_ex(sha.get(), d, &n);
  return Stazeno{o->delkaTela, hex(d, n)};
}

}  // namespace

// The high half of each byte goes first: 0x3f gives "3" and "f". The 32 bytes of a SHA-256 become
// 64 characters.
std::string hex(const unsigned char* d, unsigned n) {
  static constexpr char cislice[] = "0123456789abcdef";
  std::string s;
  for (unsigned i = 0; i < n; ++i) {
    s += cislice[d[i] >> 4];
    s += cislice[d[i] & 15];
  }
  return s;
}

std::string cestaPodpisu(const std::string& cesta) { return cesta + std::string(PriponaPodpisu); }

// Results are ignored, so it may be called when one or both files are already gone.
void SmazSestaveni(const std::string& cesta) {
  ::unlink(cesta.c_str());
  ::unlink(cestaPodpisu(cesta).c_str());
}

zaklad::Vysledek<void> Stahni(const std::string& adresa, const std::string& soucet, const std::string& cesta,
                              const std::map<std::string, std::string>& hlavicky, const NastaveniStazeni& n) {
  const std::string a = zaklad::bezRidicich(adresa);  // the portal's text, as the checksum is
  // Refused before the disk or the network is touched, since without a sum nothing could be
  // compared.
  if (soucet.empty()) return zaklad::selhani(fmt::format("stahování {}: portál neposlal kontrolní součet", a));
  const std::string slozka = std::filesystem::path(cesta).parent_path();
  std::error_code e;
  // create_directories also returns false when the folder already exists, so only a set error code
  // means failure.
  if (!slozka.empty() && !std::filesystem::create_directories(slozka, e) && e) {
    const auto c = zaklad::chybaSystemu(slozka, e.value());
    return zaklad::selhani(zaklad::obalf(c, "stahování: složka {} nejde založit: {}", slozka, c.text()));
  }
  ::unlink(cestaPodpisu(cesta).c_str());  // a signature of an earlier build never goes with this one
  auto s = stahniDo(adresa, cesta, hlavicky, n.strop, n.casovyLimit, n.zastaveni);
  if (!s) return zaklad::selhani(s.error());
  // Reaching the limit already counts as too large: the largest build accepted has strop minus 1
  // bytes.
  if (s->bajtu >= n.strop) {
    ::unlink(cesta.c_str());
    return zaklad::selhani(fmt::format("stahování {}: soubor je větší než {} B, tohle není náš program", a, n.strop));
  }
  // The sum was computed from the received pieces during the transfer, so the file is not read
  // again.
  if (s->soucet != mala(soucet)) {
    ::unlink(cesta.c_str());
    return zaklad::selhani(
        fmt::format("stahování {}: součet nesedí — čekal {}, dostal {}", a, zaklad::bezRidicich(soucet), s->soucet));
  }
  const std::string podpis = adresaPodpisu(adresa);
  auto p = stahniDo(podpis, cestaPodpisu(cesta), hlavicky, StropPodpisu, n.casovyLimit, n.zastaveni);
  // Either failure takes the finished build away too, so no build is left without its signature.
  // With a limit of 65536 bytes, a signature of 65535 still passes.
  if (!p || p->bajtu >= StropPodpisu) {
    ::unlink(cesta.c_str());
    if (!p) return zaklad::selhani(p.error());
    ::unlink(cestaPodpisu(cesta).c_str());
    return zaklad::selhani(
        fmt::format("stahování {}: podpis je větší než {} B", zaklad::bezRidicich(podpis), StropPodpisu));
  }
  return zaklad::ok();
}

// Needs an executable file, while a download is left with mode 0600, so the caller must set the
// mode first. The run counts only if it ends in time, without failure, and prints something.
zaklad::Vysledek<std::string> Vyzkousej(const std::string& cesta, zaklad::Trvani limit) {
  auto b = spustSLimitem({cesta, "verze"}, limit);
  if (b && b->vyprselo) {
    return zaklad::selhani(fmt::format("zkouška {}: program se do {} neozval — tohle nevypadá na naše sestavení", cesta,
                                       zaklad::trvani(limit)));
  }
  const std::string vystup = b ? std::string(zaklad::orizniMezery(b->vystup)) : std::string();
  std::optional<zaklad::Chyba> selhalo = b ? selhaniBehu(*b) : std::optional(b.error());
  if (selhalo) {
    // Keeps the message short: of 250 bytes of output the first 200 are quoted, followed by an
    // ellipsis.
    std::string napsal = vystup.size() > 200 ? vystup.substr(0, 200) + "…" : vystup;
    if (napsal.empty()) napsal = "nic";
    return zaklad::selhani(zaklad::obalf(*selhalo, "zkouška {}: {} (napsal: {})", cesta, selhalo->text(), napsal));
  }
  if (vystup.empty()) return zaklad::selhani(fmt::format("zkouška {}: program se spustil, ale verzi neřekl", cesta));
  return vystup;
}

// Unlike Vyzkousej it asks for the machine-readable form and parses it, so output in another shape
// is an error even when the program ended well.
zaklad::Vysledek<verze::Hodnoty> ZjistiSestaveni(const std::string& cesta, zaklad::Trvani limit) {
  auto b = spustSLimitem({cesta, "verze", "-json"}, limit);
  if (!b) return zaklad::selhani(zaklad::obalf(b.error(), "zkouška {}: {}", cesta, b.error().text()));
  if (b->vyprselo) {
    return zaklad::selhani(fmt::format("zkouška {}: program se do {} neozval — tohle nevypadá na naše sestavení", cesta,
                                       zaklad::trvani(limit)));
  }
  if (auto c = selhaniBehu(*b)) return zaklad::selhani(zaklad::obalf(*c, "zkouška {}: {}", cesta, c->text()));
  auto h = verze::ZeStrojovych(zaklad::orizniMezery(b->vystup));
  if (!h) return zaklad::selhani(zaklad::obalf(h.error(), "zkouška {}: {}", cesta, h.error().text()));
  return h;
}

// Guards against going back: a build that Novejsi does not rank above the running one is refused.
// The values are returned so the caller need not run the program again.
zaklad::Vysledek<verze::Hodnoty> NovejsiNezBezici(const std::string& cesta, const std::string& popis) {
  auto pole = ZjistiSestaveni(cesta);
  if (!pole) return pole;
  if (!verze::Novejsi(*pole, verze::Vestavene())) {
    return zaklad::selhani(fmt::format("sestavení {} není novější než běžící {}", zaklad::uvozovky(popis),
                                       zaklad::uvozovky(verze::Popis())));
  }
  return pole;
}

bool JePrechodneCteni(const zaklad::Chyba& c) {
  // The number may lie several wrappings deep, so each link is examined. The first link is a copy
  // of c, which lets the loop hold every link by the same kind of shared pointer.
  for (std::shared_ptr<const zaklad::Chyba> u = std::make_shared<zaklad::Chyba>(c); u; u = u->pricina()) {
    if (const auto* e = zaklad::jako<zaklad::CisloChyby>(*u)) {
      // These numbers describe a state that can pass by itself, such as a file in use or still
      // open for writing. A missing file or a wrong signature would be no different after a pause.
      if (e->cislo == EBUSY || e->cislo == ETXTBSY || e->cislo == EAGAIN) return true;
    }
  }
  return false;
}

// The pauses grow from short to long and add up to 4.9 seconds of waiting, besides the reading
// itself.
std::vector<zaklad::Trvani> pauzyCteni() {
  using namespace std::chrono_literals;
  return {200ms, 400ms, 800ms, 1500ms, 2s};
}

}  // namespace aktualizace
