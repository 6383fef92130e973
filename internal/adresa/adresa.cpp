#include "adresa/adresa.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <curl/curl.h>

#include "zaklad/http.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace adresa {

namespace {

struct CastiUrl {
  std::string schema;
  std::string host;
};

zaklad::Vysledek<CastiUrl> rozeber(const std::string& adresa) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u) return zaklad::selhani("málo paměti");
  if (const CURLUcode k = curl_url_set(u.get(), CURLUPART_URL, adresa.c_str(), CURLU_NON_SUPPORT_SCHEME);
      k != CURLUE_OK) {
    return zaklad::selhani(curl_url_strerror(k));
  }
  auto cast = [&](CURLUPart p) {
    char* t = nullptr;
    std::string r;
    if (curl_url_get(u.get(), p, &t, 0) == CURLUE_OK && t) r = t;
    curl_free(t);
    return r;
  };
  return CastiUrl{zaklad::mala(cast(CURLUPART_SCHEME)), cast(CURLUPART_HOST)};
}

}  // namespace

zaklad::Vysledek<std::string> Zabezpec(std::string_view vstup) {
  if (zaklad::orizniMezery(vstup).empty()) return std::string(vstup);
  std::string adresa(vstup);
  if (adresa.find("://") == std::string::npos) adresa = "https://" + adresa;
  auto casti = rozeber(adresa);
  if (!casti) {
    return zaklad::selhani(zaklad::obalf(casti.error(), "adresa {} se nedá přečíst: {}", zaklad::uvozovky(adresa),
                                         casti.error().text()));
  }
  if (casti->schema == "https") return adresa;
  if (casti->schema == "http") {
    const char* nezabezpecene = std::getenv(std::string(PromennaNezabezpecene).c_str());
    if (JeMistni(casti->host) || (nezabezpecene && *nezabezpecene)) return adresa;
    return zaklad::selhani(zaklad::chybaf(
        "adresa {} je nezabezpečená (http://) — po téhle lince chodí tokeny; použij https://, nebo na vývoj nastav {}=1",
        zaklad::uvozovky(adresa), PromennaNezabezpecene));
  }
  return zaklad::selhani(zaklad::chybaf("adresa {} má schéma {}; podporuje se https:// (a http:// na localhost)",
                                        zaklad::uvozovky(adresa), zaklad::uvozovky(casti->schema)));
}

bool JeMistni(std::string_view host) { return zaklad::jeMistniHost(host); }

std::string MusiBytZabezpecena(std::string_view adresa, std::string_view popisek) {
  auto r = Zabezpec(adresa);
  if (!r) {
    zaklad::chyby()("✗ {}: {}", popisek, r.error().text());
    std::exit(2);
  }
  return *r;
}

}  // namespace adresa
