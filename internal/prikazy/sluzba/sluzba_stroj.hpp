// The machine loop of the service: whether this machine is paired for permanent access, and while
// it is, keeping it reachable and waiting in the signalling service's waiting room for technician
// sessions, wake-ups of neighbours and update prompts. Pairing and switching off (pipe commands)
// move it between its states; the service keeps running in both.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "portal/zaznamy.hpp"
#include "prikazy/sluzba/sluzba_relace.hpp"
#include "prikazy/sluzba/sluzba_skupina.hpp"
#include "signalizace/cekarna.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/signal.hpp"

namespace prikazy {

// The service role's parameters.
struct parametrySluzby {
  std::string sluzba;     // the signalling service
  std::string totoznost;  // data-folder override
  std::string stroj;      // machine id override
  std::string klic;       // machine key override
  std::string cesta;      // the transmitter program
  std::string podprikaz;  // role word before the transmitter's arguments
  std::int64_t sirka = 0, kbitu = 0, vterin = 3600;
  zaklad::Trvani cekatNaTechnika = std::chrono::seconds(20);
};

ParametryVysilace parametryVysilace(const parametrySluzby& p);

// What the paired state does beside the waiting room; each is replaceable (tests).
struct ZavislostiStroje {
  using Operace = std::function<zaklad::Vysledek<void>(const std::string& slozka)>;
  Operace drz;   // keep the machine reachable (dostupnost::Drz)
  Operace pust;  // restore what drz changed (dostupnost::Pust)
  // The Ctrl+Alt+Del policy for services (each logs what it does); none: left alone.
  std::function<void(const std::string& slozka)> zajistiSAS;
  Operace vratSAS;
  // The paired state; by default spolecneSparovanemu.
  std::function<void(const portal::Totoznost& totoznost, const zaklad::Signal& sparovano)> sparovany;
  // Called between the steps of entering the paired state ("precteno": the identity was read;
  // "drzeni": just before the machine is held), so tests can put a switch-off there.
  std::function<void(std::string_view krok)> mezi;
};

class sluzbaStroje {
 public:
  sluzbaStroje(parametrySluzby p, std::string slozka, zaklad::Signal konec, ZavislostiStroje z = {});
  sluzbaStroje(const sluzbaStroje&) = delete;
  sluzbaStroje& operator=(const sluzbaStroje&) = delete;

  // The machine loop; returns when the service stops.
  void bez();
  // A pairing finished (wakes a loop that waits for one).
  void probud();
  // Permanent access was switched off: the paired state ends, availability and the policy go back.
  void vypnuto();
  // The paired state: returns when `sparovano` closes.
  void spolecneSparovanemu(const portal::Totoznost& totoznost, const zaklad::Signal& sparovano);

  const parametrySluzby p;
  const std::string slozka;
  const zaklad::Signal konec;

 private:
  // Holds the machine for a paired period; false (nothing held) when the period already ended.
  bool drz(const zaklad::Signal& sparovano);

  ZavislostiStroje z_;
  // Hold and release one at a time: a switch-off's release never runs before a hold it ends.
  std::mutex zamekDrzeni_;
  std::mutex zamek_;
  std::optional<zaklad::Signal> parovani_;
  std::optional<zaklad::Signal> odpojeni_;
};

// A signal that closes as soon as `a` or `b` closes.
zaklad::Signal sloucene(const zaklad::Signal& a, const zaklad::Signal& b);

// Reports the machine's network and availability to the portal (once per paired period).
void ohlasSitStroje(const std::string& sluzba, const std::string& stroj, const std::string& klic);

// The waiting-room loop; returns when `sparovano` closes, after every session it started has ended.
// An instruction that a poll brings back after `sparovano` closed is dropped.
// `vypnuti` closes (before `sparovano`) when permanent access is switched off.
void cekejNaPokyny(const std::string& adresa, const std::string& stroj, const std::string& klic,
                   const zaklad::Signal& sparovano, const ParametryVysilace& vysilac, skupinaRelaci& skupina,
                   zaklad::Trvani cekat = std::chrono::seconds(45), const zaklad::Signal& vypnuti = {});

// Wakes a neighbour: only to the directed broadcast address of this machine's own subnet.
void probudSouseda(const std::string& mac, const std::string& cil);
// Whether `cil` is exactly the all-ones host address of the IPv4 subnet `podsit` ("a.b.c.d/n").
bool vsesmerovaSite(std::string_view podsit, std::string_view cil);

}  // namespace prikazy
