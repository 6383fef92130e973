// A thin HTTP client over libcurl: one easy handle per request, its own time-outs, a cap on the
// body bytes read, certificate checks always on, no redirects unless asked.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace zaklad {

// Why a request got no (whole) answer.
enum class DruhSelhani {
  Jine,                    // anything else
  Jmeno,                   // the host name did not resolve
  Spojeni,                 // refused, unreachable, reset, a failed TLS handshake
  CasVyprsel,              // the time-out ran out
  Certifikat,              // the server's certificate failed verification
  CertifikatMimoPlatnost,  // ... because it is expired or not yet valid by this machine's clock
};

// Typed detail of a transport failure (find it with jako<SelhaniSpojeni>).
struct SelhaniSpojeni {
  DruhSelhani druh = DruhSelhani::Jine;
  // The status and headers had arrived when the failure came (it broke off the body).
  bool poHlavickach = false;
  int stav = 0;  // the answer's status when it had arrived
  int kodCurl = 0;
  long overeniCertifikatu = 0;  // X509_V_* of the failed verification, 0 otherwise
};

struct HttpHlavicka {
  std::string jmeno;
  std::string hodnota;
  // Never sent along a redirect to another origin (Authorization and Cookie always count as secret).
  bool tajna = false;
};

struct HttpOdpoved {
  int stav = 0;
  std::string radekStavu;  // "404 Not Found": the code and the reason phrase
  std::vector<HttpHlavicka> hlavicky;
  std::string telo;
  bool oriznuto = false;      // the body was longer than the cap; the rest was not read
  bool preruseno = false;     // the request's `prijemTela` stopped the body
  std::size_t delkaTela = 0;  // body bytes taken (also those handed to `prijemTela`)
  std::string adresa;         // where the answer came from (differs after a redirect)

  // The first header of that name (any letter case), or empty.
  std::string hlavicka(std::string_view jmeno) const;
};

struct HttpZadost {
  std::string metoda = "GET";
  std::string adresa;
  std::vector<HttpHlavicka> hlavicky;
  // Without a body, POST, PUT and PATCH send an empty one (Content-Length: 0).
  std::optional<std::string> telo;
  // Takes the body piece by piece instead of `HttpOdpoved::telo` (the status and headers are known
  // by then); false stops reading (`preruseno`). The client's body cap still counts what it gets.
  std::function<bool(const HttpOdpoved&, std::string_view)> prijemTela;
};

class HttpPrenos;

// A client: settings plus a transport (connections, TLS sessions, name look-ups) that copies share.
// Safe to use from several threads at once; each request has its own easy handle.
struct HttpKlient {
  Trvani casovyLimit{};   // the whole exchange, body included, redirects included; 0 = none
  Trvani limitSpojeni{};  // connecting (TCP and TLS); 0 = only casovyLimit
  std::size_t stropTela = 1 << 20;
  std::string souborCA;       // trusted roots; empty = the process default (nastavSouborCA), else the system's
  bool presmerovani = false;  // follow up to 10 redirects (http and https only)
  // Breaks the request off when stopped (a transport failure); it need not wait for its time-out.
  std::stop_token zastaveni;
  std::shared_ptr<HttpPrenos> prenos = novyPrenos();

  // A transport of its own: the client shares connections with nobody else.
  static std::shared_ptr<HttpPrenos> novyPrenos();

  // An answer with any status is a success; a transport failure carries a SelhaniSpojeni.
  Vysledek<HttpOdpoved> posli(const HttpZadost& z) const;
};

// The trusted roots of every client that names none (tests trust their own authority this way).
void nastavSouborCA(std::string cesta);

// Parts of an absolute http(s) address.
struct CastiAdresy {
  std::string schema;  // lower case
  std::string host;    // without brackets for IPv6
  std::string port;    // empty when not written
  std::string cesta;
  std::string dotaz;
};
Vysledek<CastiAdresy> rozeberAdresu(std::string_view adresa);

// "localhost", "*.localhost", 127.0.0.0/8 and ::1 (one trailing dot ignored).
bool jeMistniHost(std::string_view host);

// Escapes one path segment ("a b/c" → "a%20b%2Fc") and one query value ("a b&c" → "a+b%26c").
std::string escapujUsek(std::string_view s);
std::string escapujDotaz(std::string_view s);

// "Not Found" for 404; empty for an unknown code.
std::string_view textStavu(int stav);

}  // namespace zaklad
