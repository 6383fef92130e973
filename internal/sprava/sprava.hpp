// The service's commands for the local application: the handler that runs in the service behind the
// socket of roura, and the client functions the application calls. The application runs as the
// signed-in user and may not touch the service's data folder or the machine key; through these
// commands it asks whether the machine is paired, pairs it, switches permanent access off, hands
// over a downloaded build, keeps the customer's rights choice and reads and changes the machine's
// rights and its technicians at the portal.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "portal/portal.hpp"
#include "roura/roura.hpp"
#include "verze/verze.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/json.hpp"

namespace sprava {

// The largest build the service takes over from the application.
inline constexpr std::size_t StropNoveVerze = 512u << 20;

// The answer to "stav".
struct Stav {
  bool Pridan = false;
  std::string Uid, Nazev, Verze;  // each left out when empty; Verze is the build's text, in the service's local time
  // The build's fields ("sestaveni"): what the application compares. An older service leaves them out.
  std::optional<verze::Hodnoty> Sestaveni;
};
void dekoduj(zaklad::JsonCtenar& r, Stav& z);
void to_json(zaklad::Json& j, const Stav& z);
// The build the service runs: its fields, or the version and commit its text names.
verze::Hodnoty SestaveniSluzby(const Stav& s);

// A build file handed over by the application, opened with the caller's own rights: a regular
// file, reached through no link the caller could have placed, not larger than `Strop`.
class PredanySoubor {
 public:
  PredanySoubor(std::string cesta, int fd, std::uint64_t velikost, std::size_t strop)
      : Cesta(std::move(cesta)), Velikost(velikost), Strop(strop), fd_(fd) {}
  ~PredanySoubor();
  PredanySoubor(PredanySoubor&& o) noexcept;
  PredanySoubor& operator=(PredanySoubor&&) = delete;
  PredanySoubor(const PredanySoubor&) = delete;

  std::string Cesta;  // as the caller named it
  std::uint64_t Velikost = 0;
  std::string Podpis;  // its detached signature ("<Cesta>.podpis", read with the caller's rights); empty when none
  std::size_t Strop = StropNoveVerze;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Opens `cesta` as the process `kdo` would: in a child that takes the caller's user and groups, so
// the kernel decides what the caller may read. Only an absolute path to a regular file of at most
// `strop` bytes; the last part must not be a link, and a link on the way is followed only when
// nobody but root could have put it there.
zaklad::Vysledek<PredanySoubor> otevriJakoVolajici(const roura::Volajici& kdo, const std::string& cesta,
                                                   std::size_t strop = StropNoveVerze);
// Copies the handed-over file to `cil`, a new file (an existing one is an error) for root only, at
// most its `Strop` bytes, and syncs it; a partial target is removed.
zaklad::Vysledek<void> zkopiruj(const PredanySoubor& zdroj, const std::string& cil);

extern const zaklad::Chyba ChybaBezVymeny;

// The command handler of the service. The service builds one, fills in the fields and hooks, and
// gives `Vyrid` to the socket's server. Commands never overlap: each runs under `zamek` from its
// decoding to its last hook, so the hooks must not call back into the handler.
class Obsluha {
 public:
  std::string Slozka;                       // the service data folder ("stroj.json", "pristup.json")
  std::string Portal;                       // the portal address
  std::string Verze;                        // the service's build version text
  std::optional<verze::Hodnoty> Sestaveni;  // the service's build fields

  // After a successful pairing (the machine loop wakes up).
  std::function<void(const portal::Totoznost&)> PriSparovani;
  // After permanent access was switched off (the machine loop leaves its paired state).
  std::function<void()> PriVypnuti;
  // Takes over a new build; its error is the answer.
  std::function<zaklad::Vysledek<void>(const PredanySoubor&)> Aktualizuj;
  // Without Aktualizuj the command answers ChybaBezVymeny ("výměna sestavení není na téhle
  // platformě hotová").
  // After the rights or the choice changed (every session re-checks its rights).
  std::function<void()> PoZmenePrav;

  // The pairing call; when unset, portal::PridejStroj.
  std::function<zaklad::Vysledek<portal::Totoznost>(std::string_view adresa, std::string_view kod)> pridejStroj;
  // The largest build taken over.
  std::size_t stropSouboru = StropNoveVerze;

  // One command from the caller `kdo`: the answer's data (or none), or a refusal whose text goes
  // back to the application unchanged.
  zaklad::Vysledek<std::optional<zaklad::Json>> Vyrid(const roura::Volajici& kdo, const std::string& druh,
                                                      const std::string& data);

 private:
  std::mutex zamek;
};

// ---- the application's side: each call goes to the service's socket, verified ----

zaklad::Vysledek<Stav> NactiStav();
// True only when the service answered and the machine is paired.
bool Pridan();
// Pairs the machine with an invitation code (sent as typed; the service cleans it for the check).
zaklad::Vysledek<Stav> Sparuj(std::string_view kod);
zaklad::Vysledek<void> Vypni();
// Hands a downloaded build over to the service; a relative path is taken from the current folder.
zaklad::Vysledek<void> Aktualizuj(std::string_view soubor);
zaklad::Vysledek<portal::Volba> NactiVolbu();
zaklad::Vysledek<void> UlozVolbu(const portal::Volba& volba);
zaklad::Vysledek<std::vector<portal::Pravo>> NactiPristup();
// The rights as the portal stored them.
zaklad::Vysledek<std::vector<portal::Pravo>> UlozPristup(const portal::Prava& prava);
zaklad::Vysledek<portal::KdoMaPristup> NactiKdoMaPristup();
// `akce` goes to the portal unchanged; `prava` is left out when empty.
zaklad::Vysledek<portal::KdoMaPristup> NastavTechnika(std::int64_t technik, std::string_view akce,
                                                      const portal::Prava& prava);

// The socket the client functions call (roura::JmenoRoury unless changed, e.g. by tests).
void NastavRouru(std::string jmeno);
// What breaks every client call off at once (the application's end); none when empty. Each call
// waits for its answer at most roura::LhutaOdpovedi besides.
void NastavZastaveni(std::stop_token zastaveni);

}  // namespace sprava
