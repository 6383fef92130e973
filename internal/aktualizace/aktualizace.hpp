// The three checks every new build passes before it may replace a running program: the download
// (size cap, no web pages, SHA-256 against the portal's checksum, its detached signature beside it),
// the signature against the release certificate, and a test run of its `verze` role.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "zaklad/cas.hpp"
#include "verze/verze.hpp"
#include "zaklad/chyba.hpp"

namespace aktualizace {

// A failed download. `Stav` is the HTTP status, 0 when no answer came (transport, broken body).
struct ChybaStazeni {
  int Stav = 0;
};

// The largest body refused: a build has fewer bytes than this.
inline constexpr std::size_t StropStazeni = 209'715'200;
inline constexpr zaklad::Trvani LimitStazeni = std::chrono::minutes(10);
inline constexpr zaklad::Trvani LimitZkousky = std::chrono::seconds(10);

// The detached signature of a build lies beside it, under its name with this suffix (the download
// fetches it from the build's address with the suffix added to its path).
inline constexpr std::string_view PriponaPodpisu = ".podpis";
std::string cestaPodpisu(const std::string& cesta);

struct NastaveniStazeni {
  std::size_t strop = StropStazeni;
  zaklad::Trvani casovyLimit = LimitStazeni;
  // Breaks the download off (the application's end).
  std::stop_token zastaveni;
};

// Downloads the build at `adresa` to `cesta` and its signature to cestaPodpisu(cesta); the build's
// SHA-256 must equal `soucet` (hexadecimal, any letter case). On any failure neither file is left.
zaklad::Vysledek<void> Stahni(const std::string& adresa, const std::string& soucet, const std::string& cesta,
                              const std::map<std::string, std::string>& hlavicky, const NastaveniStazeni& n = {});

// Removes a build and its signature (a missing one is no error).
void SmazSestaveni(const std::string& cesta);

// Runs the program with the one argument "verze" for at most `limit`; its version text, trimmed.
zaklad::Vysledek<std::string> Vyzkousej(const std::string& cesta, zaklad::Trvani limit = LimitZkousky);

// The build's fields from its `verze -json` under the same limit: what an update compares.
zaklad::Vysledek<verze::Hodnoty> ZjistiSestaveni(const std::string& cesta, zaklad::Trvani limit = LimitZkousky);
// The fields of the build at `cesta` (its version text `popis`, for the refusal) when it is later
// than the running one: a higher version, or the same version built later. No update goes back.
zaklad::Vysledek<verze::Hodnoty> NovejsiNezBezici(const std::string& cesta, const std::string& popis);

// Who must have signed a build, and the certificates whose key checks the signature.
struct Vydani {
  std::string certifikat;  // the installed PEM file
  std::string vydavatel;   // the certificate subject's name, compared byte for byte
  std::string pem;         // the certificate this build carries; empty: none
};
// The build's values, unless a test replaced them.
Vydani vydani();
void NastavVydani(Vydani v);

// A build whose signature passed: "podepsáno " + the signer's name, and the SHA-256 (hex) of the
// very bytes that were checked.
struct Overeno {
  std::string popis;
  std::string soucet;
};
// Checks the build's detached signature and the signer's name against the release certificate:
// the one this build carries, or the installed file when nobody but root (or this process's user)
// can write it and it is the later of the two (by its start of validity); either alone when the
// other is missing. Retried while a read meets a file held by another process.
zaklad::Vysledek<Overeno> OverPodpis(const std::string& cesta);

// A read that failed because another process holds the file (busy, running as text, locked).
bool JePrechodneCteni(const zaklad::Chyba& c);

// The pauses between attempts of a read that met a transient failure: at most 4.9 s in all.
std::vector<zaklad::Trvani> pauzyCteni();

// Runs `pokus`; while it fails with a transient read error and pauses remain, sleeps the next one
// (`spi`) and runs it again. The last result.
template <class T>
zaklad::Vysledek<T> OpakujPriCteni(const std::function<zaklad::Vysledek<T>()>& pokus,
                                   const std::vector<zaklad::Trvani>& pauzy,
                                   const std::function<void(zaklad::Trvani)>& spi) {
  auto r = pokus();
  for (const auto pauza : pauzy) {
    if (r || !JePrechodneCteni(r.error())) break;
    spi(pauza);
    r = pokus();
  }
  return r;
}

}  // namespace aktualizace
