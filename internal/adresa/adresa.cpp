/*
 * Decides whether an address may be used and finds the deployment's values. An address gets a
 * default scheme, goes through libcurl's URL parser and is then judged by scheme and host; what
 * comes back is the text as written, not one rebuilt from the parsed parts. A deployment lookup
 * reads the file anew on each call and weighs it against the environment, so an edited file counts
 * from the next call. The file's path is the only changeable state shared between calls, and a
 * mutex guards it.
 */
#include "adresa/adresa.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "zaklad/http.hpp"
#include "zaklad/log.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

#ifndef VORLANEX_ADRESA_SEZNAMENI
#define VORLANEX_ADRESA_SEZNAMENI ""
#endif

namespace adresa {

namespace {

struct CastiUrl {
  std::string schema;
  std::string host;
};

zaklad::Vysledek<CastiUrl> rozeber(const std::string& adresa) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u) return zaklad::selhani("málo paměti");
  // The flag lets libcurl parse schemes it does not support, so that Zabezpec can refuse them by
  // name instead of reporting an unreadable address.
  if (const CURLUcode k = curl_url_set(u.get(), CURLUPART_URL, adresa.c_str(), CURLU_NON_SUPPORT_SCHEME);
      k != CURLUE_OK) {
    return zaklad::selhani(curl_url_strerror(k));
  }
  auto cast = [&](CURLUPart p) {
    char* t = nullptr;
    std::string r;
    // The text belongs to libcurl, so it is copied before curl_free. A part the address lacks
    // becomes an empty string, not an error.
    if (curl_url_get(u.get(), p, &t, 0) == CURLUE_OK && t) r = t;
    curl_free(t);
    return r;
  };
  // Lower case lets Zabezpec compare the scheme directly, however it was typed.
  return CastiUrl{zaklad::mala(cast(CURLUPART_SCHEME)), cast(CURLUPART_HOST)};
}

std::mutex zamekNasazeni;
// Hands out a reference to the shared path, so callers hold zamekNasazeni for as long as they use
// it.
std::string& souborNasazeni() {
  static std::string s(SouborNasazeni);
  return s;
}

// The value of `jmeno` in an environment file as systemd reads it: NAME=value lines, "#" and ";"
// comments, one pair of quotes around the value taken off; the last assignment wins.
std::string hodnotaZeSouboru(std::string_view obsah, std::string_view jmeno) {
  std::string hodnota;
  while (!obsah.empty()) {
    const auto lf = obsah.find('\n');
    std::string_view radek = zaklad::orizniMezery(obsah.substr(0, lf));
    // The last line may have no newline. npos + 1 would wrap to 0, nothing would be removed and
    // the loop would never end.
    obsah.remove_prefix(lf == std::string_view::npos ? obsah.size() : lf + 1);
    if (radek.empty() || radek.front() == '#' || radek.front() == ';') continue;
    const auto rovno = radek.find('=');
    if (rovno == std::string_view::npos || zaklad::orizniMezery(radek.substr(0, rovno)) != jmeno) continue;
    std::string_view v = zaklad::orizniMezery(radek.substr(rovno + 1));
    // The length check keeps a lone quote, which is front and back at once, from passing for a
    // pair.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    // Overwrites without asking, so a later empty assignment also clears an earlier value.
    hodnota = std::string(v);
  }
  return hodnota;
}

}  // namespace

std::string VychoziSluzba() { return VORLANEX_ADRESA_SEZNAMENI; }

Hodnota HodnotaNasazeniSeZdrojem(std::string_view promenna) {
  std::string cesta;
  {
    // Copies the path and lets go of the lock before the disk is touched, so a slow read does not
    // hold up NastavSouborNasazeni.
    std::lock_guard l(zamekNasazeni);
    cesta = souborNasazeni();
  }
  auto obsah = zaklad::prectiSoubor(cesta, 64u << 10);
  // A file the administrator wrote and we cannot use would otherwise leave the build's values in
  // force without a word.
  const auto* cislo = obsah ? nullptr : zaklad::jako<zaklad::CisloChyby>(obsah.error());
  std::string chyba;
  // A file that does not exist is the ordinary case and stays silent; any other failure, even one
  // without a system error number, is reported.
  if (!obsah && !(cislo && cislo->cislo == ENOENT)) {
    chyba = obsah.error().text();
    zaklad::loguj("⚠ {} se nepoužije: {}", cesta, chyba);
  }
  // An unreadable file counts as one without the variable, so the environment can still supply the
  // value.
  std::string zeSouboru = obsah ? hodnotaZeSouboru(*obsah, promenna) : std::string();
  // Under the unit the environment carries the file's line too (EnvironmentFile= wins over
  // Environment=): the same value is named by the file.
  if (const char* p = std::getenv(std::string(promenna).c_str()); p && *p && p != zeSouboru)
    return {p, fmt::format("{} z prostředí", promenna), std::move(chyba)};
  // No value from either place: text and source stay empty, but the reason the file failed still
  // reaches the caller.
  if (zeSouboru.empty()) return {.chybaSouboru = std::move(chyba)};
  return {std::move(zeSouboru), fmt::format("{} v {}", promenna, cesta), {}};
}

void NastavSouborNasazeni(std::string cesta) {
  std::lock_guard l(zamekNasazeni);
  souborNasazeni() = cesta.empty() ? std::string(SouborNasazeni) : std::move(cesta);
}

std::string PortalSluzby(std::string_view sluzba) {
  while (!sluzba.empty() && sluzba.back() == '/') sluzba.remove_suffix(1);
  constexpr std::string_view konec = "/seznameni";
  if (sluzba.size() > 9 && sluzba.ends_with(konec)) sluzba.remove_suffix(konec.size());
  return std::string(sluzba);
}

zaklad::Vysledek<std::string> Zabezpec(std::string_view vstup) {
  // Blank input is a success and comes back untouched, so a caller must tell "no address" from a
  // usable one itself.
  if (zaklad::orizniMezery(vstup).empty()) return std::string(vstup);
  std::string adresa(vstup);
  // Must come before parsing: in "host:8443" the part before the colon could otherwise be read as
  // a scheme. It also means that a bare "localhost:8080" becomes https.
  if (adresa.find("://") == std::string::npos) adresa = "https://" + adresa;
  auto casti = rozeber(adresa);
  if (!casti) {
    // Keeps the parser's error as the cause beneath the sentence with the address.
    return zaklad::selhani(
        zaklad::obalf(casti.error(), "adresa {} se nedá přečíst: {}", zaklad::uvozovky(adresa), casti.error().text()));
  }
  if (casti->schema == "https") return adresa;
  if (casti->schema == "http") {
    if (JeMistni(casti->host)) return adresa;
    return zaklad::selhani(zaklad::chybaf(
        "adresa {} je nezabezpečená (http://) — po téhle lince chodí tokeny; použij https:// (http:// jen na "
        "tento počítač)",
        zaklad::uvozovky(adresa)));
  }
  return zaklad::selhani(zaklad::chybaf("adresa {} má schéma {}; podporuje se https:// (a http:// na localhost)",
                                        zaklad::uvozovky(adresa), zaklad::uvozovky(casti->schema)));
}

bool JeMistni(std::string_view host) { return zaklad::jeMistniHost(host); }

// Does not return when the address is refused but ends the whole process, so it suits start-up,
// before there is work to lose.
std::string MusiBytZabezpecena(std::string_view adresa, std::string_view popisek) {
  auto r = Zabezpec(adresa);
  if (!r) {
    zaklad::chyby()("✗ {}: {}", popisek, r.error().text());
    std::exit(2);
  }
  return *r;
}

}  // namespace adresa
