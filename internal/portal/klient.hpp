// The portal client's request core and its two typed errors.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "portal/zaznamy.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/http.hpp"
#include "zaklad/json.hpp"

namespace portal {

// The platform word of the portal's API: it picks the builds the portal offers this machine.
inline constexpr std::string_view Platforma = "linux";

// Bounds of the answers read: bytes, and elements of each list or map in an answer (a megabyte of
// empty records would otherwise take gigabytes once decoded).
inline constexpr std::size_t StropOdpovedi = 1 << 20;
inline constexpr std::size_t StropPrvku = 10'000;

// The portal answered with an HTTP error status (a typed detail of zaklad::Chyba; find it with
// zaklad::jako<portal::Chyba>).
struct Chyba {
  int Stav = 0;
  std::string Hlaska;  // the portal's "error", or "portál odpověděl %d"
  bool Parovat = false;
  std::string DuvodKod;
  std::string Telo;  // the whole answer body as read

  const std::string& Error() const { return Hlaska; }
  bool ChceParovani() const { return Parovat; }
  bool JeNeprihlaseny() const { return Stav == 401; }
  bool JePoruchaServeru() const { return Stav >= 500 || Stav == 429; }
  bool JeStaraAplikace() const { return Stav == 426 && DuvodKod == "stara_aplikace"; }
  // The download address named under "soubor" in the body, or empty.
  std::string Soubor() const;
};

enum class DruhVypadku : int {
  Jiny = 0,
  Jmeno = 1,       // the host name does not resolve
  Sit = 2,         // refused, unreachable, reset
  Cas = 3,         // out of time
  Certifikat = 4,  // the certificate failed verification
  Platnost = 5,    // the certificate is outside its validity by this machine's clock
};

// The portal was unreachable (a typed detail of zaklad::Chyba).
struct ChybaSpojeni {
  DruhVypadku Druh = DruhVypadku::Jiny;
  std::string Hlaska;
  const std::string& Error() const { return Hlaska; }
};

// The portal lacks pieces of a recording (a typed detail of zaklad::Chyba): "portálu chybí %d kousků záznamu".
struct ChybiKousky {
  std::vector<std::int64_t> Poradi;
};

// The Czech text of a kind of connection failure.
std::string_view hlaskaVypadku(DruhVypadku d);

// A Chyba built from an error answer.
zaklad::Chyba chybaZOdpovedi(int stav, std::string telo);
// A transport failure turned into a ChybaSpojeni (logs "⚠ spojení s portálem selhalo: %v" unless
// `zastaveno`: the caller broke the request off itself).
zaklad::Chyba chybaSpojeni(const zaklad::Chyba& selhani, bool zastaveno = false);

// A refusal that a retry cannot change: a Chyba with 401, 403, 404, 409, 413 or 422, also wrapped.
bool JeKonecnaChyba(const zaklad::Chyba& c);
// A connection failure, also wrapped.
bool JeVypadekSite(const zaklad::Chyba& c);
// A connection failure because the portal's certificate failed verification (untrusted, or outside
// its validity), also wrapped: someone answered, but not provably the portal.
bool JeChybaCertifikatu(const zaklad::Chyba& c);

// Whether credentials may be sent to this address: https, or http to this computer.
zaklad::Vysledek<void> overAdresu(std::string_view adresa);

// Reads a tolerant integer: a JSON integer, a text holding one, null or an empty text (0).
zaklad::Vysledek<std::int64_t> ctiCislo(const zaklad::Json& j);
// A record field holding a tolerant integer.
void poleCislo(zaklad::JsonCtenar& r, std::string_view klic, std::int64_t& cil);

// The portal client. One Klient serves several threads at once; nothing changes it after it is built.
struct Klient {
  std::string Adresa;  // without trailing "/"
  std::string Token;   // the technician's login token; empty for machine and customer calls
  // The HTTP client of every request; without one each request gets a fresh client with 20 s.
  std::optional<zaklad::HttpKlient> Http;

  // The request core: `telo` is sent as compact JSON; a success is decoded into `odpoved` when given.
  template <class T>
  zaklad::Vysledek<void> zeptejSe(std::string_view metoda, std::string_view cesta,
                                  const std::optional<zaklad::Json>& telo, T* odpoved) const {
    return zeptejSeS(http(), metoda, cesta, telo, odpoved);
  }
  zaklad::Vysledek<void> zeptejSe(std::string_view metoda, std::string_view cesta,
                                  const std::optional<zaklad::Json>& telo = std::nullopt) const {
    return zeptejSe<zaklad::Json>(metoda, cesta, telo, nullptr);
  }

  // The same on another HTTP client (another time-out), with this Klient's address and token.
  template <class T>
  zaklad::Vysledek<void> zeptejSeS(const zaklad::HttpKlient& h, std::string_view metoda, std::string_view cesta,
                                   const std::optional<zaklad::Json>& telo, T* odpoved) const {
    auto r = surovyDotaz(h, metoda, cesta, telo);
    if (!r) return zaklad::selhani(r.error());
    if (!odpoved) return zaklad::ok();
    if (auto d = zaklad::dekodujJson(*r, *odpoved, StropPrvku); !d)
      return zaklad::selhani(neprecteno(metoda, cesta, d.error()));
    return zaklad::ok();
  }

  // Technician calls (with the token).
  zaklad::Vysledek<Ucet> Ja() const;
  zaklad::Vysledek<portal::Prehled> Prehled() const;
  zaklad::Vysledek<std::vector<MinulaRelace>> Relace() const;
  zaklad::Vysledek<StrankaRelaci> StrankaHistorie(bool vsichniTechnici, std::int64_t strana, std::int64_t naStrance,
                                                  std::string_view kdy, std::string_view konec,
                                                  std::string_view zakaznik, std::string_view technik,
                                                  std::string_view hledat) const;
  zaklad::Vysledek<Pozvanka> VyrobPozvanku() const;
  zaklad::Vysledek<std::vector<Stroj>> Stroje() const;
  zaklad::Vysledek<portal::Relace> ZahajRelaci(std::int64_t stroj, bool sledovani) const;
  zaklad::Vysledek<void> Aktualizuj(std::int64_t stroj) const;
  // The name of the neighbour that will send the wake-up.
  zaklad::Vysledek<std::string> Probud(std::int64_t stroj) const;
  zaklad::Vysledek<void> UlozPoznamku(std::int64_t stroj, std::string_view poznamka) const;
  zaklad::Vysledek<void> NastavAutomatickeNahravani(std::int64_t stroj, bool zapnout) const;
  // The mode the portal now applies.
  zaklad::Vysledek<std::string> NastavNahravaniVsude(bool zapnout, std::string_view rezim) const;
  zaklad::Vysledek<std::string> NastavSouboryVsude(bool zapnout, std::string_view rezim) const;
  zaklad::Vysledek<bool> NastavAktualizovatSamo(bool zapnout) const;
  zaklad::Vysledek<void> RelaceBezi(std::int64_t relace) const;
  // The portal's wording of the end.
  zaklad::Vysledek<std::string> UkonciRelaci(std::int64_t relace, std::string_view poznamka,
                                             std::string_view duvodKod) const;
  zaklad::Vysledek<void> ZapisPrenos(std::int64_t relace, const PrenosSouboru& prenos) const;

  // The technician joins a one-time help by the customer's number; `priCekani` runs once when the
  // portal first says it waits for the customer. `preruseni` ends the wait after the call under way,
  // whose answer (a session the portal made meanwhile) still comes back.
  zaklad::Vysledek<portal::Relace> PripojNaKod(std::string_view kod, const std::function<void()>& priCekani,
                                               zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(),
                                               std::stop_token preruseni = {}) const;

  // Recording upload.
  zaklad::Vysledek<NovyZaznam> ZalozZaznam(std::int64_t relace, std::string_view souhlas, std::string_view kodek,
                                           bool zvuk) const;
  zaklad::Vysledek<void> PosliKusZaznamu(std::int64_t zaznam, std::int64_t kus, std::string_view bajty) const;
  zaklad::Vysledek<void> UkonciZaznam(std::int64_t zaznam, std::int64_t kusu, zaklad::Trvani delka) const;

  // The HTTP client requests go through (Http, or a fresh one with 20 s).
  zaklad::HttpKlient http() const;
  // A copy of `http()` with another time-out (sharing its connections).
  zaklad::HttpKlient httpSLimitem(zaklad::Trvani limit) const;

 private:
  // The failure of an answer that did not decode, logged with the request it answered.
  static zaklad::Chyba neprecteno(std::string_view metoda, std::string_view cesta, const zaklad::Chyba& d);
  // The exchange up to the answer's body (status below 400) or the typed error.
  zaklad::Vysledek<std::string> surovyDotaz(const zaklad::HttpKlient& h, std::string_view metoda,
                                            std::string_view cesta, const std::optional<zaklad::Json>& telo) const;
};

// A Klient for `adresa` (trailing "/" removed) with `token` and a new HTTP client of 20 s.
Klient Novy(std::string_view adresa, std::string token);
// A throw-away Klient without token for one machine or customer call, with its own time-out.
Klient jednorazovy(std::string_view adresa, zaklad::Trvani limit = std::chrono::seconds(20));
// The same, its calls ending early, as a failure, when `stop` is requested.
Klient jednorazovy(std::string_view adresa, std::stop_token stop, zaklad::Trvani limit = std::chrono::seconds(20));

// `adresa` without trailing "/".
std::string bezLomitka(std::string_view adresa);

}  // namespace portal
