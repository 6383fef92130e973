// The local line protocol between the application (the signed-in user) and the service (root):
// one JSON request line and one JSON answer line per connection over a Unix socket in a root-owned
// folder under /run. The service serves only callers that may steer it: root, members of the
// administrators' group "sudo" (Debian's group of those who may act as root), and users signed in
// at this machine's own screen (a local logind session on a seat); the kernel tells who connected
// (SO_PEERCRED, SO_PEERGROUPS), and anyone else is cut off without an answer. Before it sends
// anything, the client makes sure that the process holding the socket is the installed service.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zaklad/chyba.hpp"
#include "zaklad/json.hpp"

namespace roura {

// The service's socket.
inline constexpr std::string_view JmenoRoury = "/run/vorlanex/cz.morvak.vorlanex";
// The systemd unit of the service (without ".service").
inline constexpr std::string_view JmenoSluzby = "cz.morvak.vorlanex";
// The most either side reads of the other's line.
inline constexpr std::size_t NejvyseRadek = 1u << 20;
// The group whose members administer the machine.
inline constexpr std::string_view SkupinaSpravcu = "sudo";

// "služba Vorlanex neběží"; "rouru drží jiný proces než služba Vorlanex"; and the latter with
// " (PID se rozešel)" (it wraps the latter). Compare with zaklad::je.
extern const zaklad::Chyba ChybaNebezi;
extern const zaklad::Chyba ChybaJinyProces;
extern const zaklad::Chyba ChybaPidSeRozesel;

// A refusal by the service: its own words, shown to the user unchanged.
struct ChybaSluzby {
  std::string Text;
};

struct Pozadavek {
  int Verze = 0;
  std::string Druh;
  std::string Data;  // the raw JSON of "data"; empty when left out
};

struct Odpoved {
  bool Ok = false;
  std::string Chyba;                 // left out when empty
  std::optional<zaklad::Json> Data;  // left out when none
};

// The command handler: (command, raw JSON data) → a result value or none, or an error whose text
// goes back to the caller.
using Obsluha =
    std::function<zaklad::Vysledek<std::optional<zaklad::Json>>(const std::string& druh, const std::string& data)>;

// Runs the handler for one request; the request's version is not checked.
Odpoved vyrid(const Obsluha& obsluha, int verze, const std::string& druh, const std::string& data);
// Reads a request line; an error when it is not a JSON request.
zaklad::Vysledek<Pozadavek> ctiPozadavek(std::string_view radek);
// The answer as one JSON text (no line feed).
std::string zakodujOdpoved(const Odpoved& o);
// Reads an answer line; an error when it is not a JSON answer.
zaklad::Vysledek<Odpoved> ctiOdpoved(std::string_view radek);

// What the kernel says about a connected caller.
struct Volajici {
  pid_t Pid = 0;
  uid_t Uid = 0;
  gid_t Gid = 0;
  std::vector<gid_t> Skupiny;
};
// Root, a member of SkupinaSpravcu, or a user with a local session on a seat.
bool smiVolat(const Volajici& v);

// A handler that also learns who called, for commands that must act with the caller's own rights.
using ObsluhaVolajiciho = std::function<zaklad::Vysledek<std::optional<zaklad::Json>>(
    const Volajici& kdo, const std::string& druh, const std::string& data)>;

// How long a caller may take and how many may be connected at once. A caller whose request line
// has not come whole within `lhuta` hears ChybaPozde. Open connections are capped per user
// (`naUzivatele`) and for all together (`nejvyseSpojeni`), of which the last `rezervaRoota` are
// root's alone: no user, nor all of them together, can lock root's commands out. A caller beyond a
// cap hears ChybaPlno at once (nothing else is said to it).
struct MezeServeru {
  std::chrono::milliseconds lhuta{10'000};
  std::size_t nejvyseSpojeni = 16;
  std::size_t naUzivatele = 4;
  std::size_t rezervaRoota = 4;
};
inline constexpr std::string_view ChybaPozde = "požadavek nedorazil včas, spojení končí";
inline constexpr std::string_view ChybaPlno = "služba má otevřeno příliš mnoho spojení, zkuste to za chvíli";

class Server {
 public:
  Server(std::string jmeno, Obsluha obsluha, MezeServeru meze = {});
  Server(std::string jmeno, ObsluhaVolajiciho obsluha, MezeServeru meze = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Offers the socket and starts accepting. Fails when another process already serves the name.
  zaklad::Vysledek<void> Spust();
  // Stops accepting and waits for the accept task and the connections (a connection that has its
  // request finishes its answer).
  void Zastav();

 private:
  struct Stav;
  std::shared_ptr<Stav> stav_;
};

// How long a client call waits for its answer: above what the service may take for one request
// (its portal calls, 20 s each), so only a service that went silent meets it.
inline constexpr std::chrono::milliseconds LhutaOdpovedi{30'000};
struct VolbyVolani {
  std::chrono::milliseconds lhuta = LhutaOdpovedi;
  std::stop_token zastaveni;  // breaks the call off at once
};
// "služba Vorlanex neodpověděla včas" (wrapped with the limit) and "volání služby se přerušilo,
// aplikace končí". Compare with zaklad::je.
extern const zaklad::Chyba ChybaBezOdpovedi;
extern const zaklad::Chyba ChybaPrerusena;

// Client. Opens the socket, checks (with `overit`) that the service holds it, sends the request
// and reads the answer within `volby`; `cil` receives the answer's data when there is some.
zaklad::Vysledek<void> ZavolejNa(std::string_view jmeno, bool overit, std::string_view druh,
                                 const std::optional<zaklad::Json>& data,
                                 const std::function<zaklad::Vysledek<void>(const zaklad::Json&)>& cil = {},
                                 const VolbyVolani& volby = {});
// The service's socket, verified.
zaklad::Vysledek<void> Zavolej(std::string_view druh, const std::optional<zaklad::Json>& data,
                               const std::function<zaklad::Vysledek<void>(const zaklad::Json&)>& cil = {});

template <class T>
zaklad::Vysledek<void> Zavolej(std::string_view druh, const std::optional<zaklad::Json>& data, T& cil) {
  return Zavolej(druh, data, [&](const zaklad::Json& j) { return zaklad::dekodujUzel(j, cil); });
}

// ---- opening and checking the server (parts of the client) ----

// A connected socket (closed by the destructor).
class Spojeni {
 public:
  explicit Spojeni(int fd = -1) : fd_(fd) {}
  ~Spojeni();
  Spojeni(Spojeni&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Spojeni& operator=(Spojeni&& o) noexcept;
  int fd() const { return fd_; }

 private:
  int fd_;
};

zaklad::Vysledek<Spojeni> otevri(std::string_view jmeno);
zaklad::Vysledek<Spojeni> otevriOverenou(std::string_view jmeno, bool overit);
zaklad::Vysledek<void> overServerSluzba(const Spojeni& s, std::string_view jmeno);

// What systemd says of the service.
struct PopisSluzby {
  bool Bezi = false;
  pid_t Pid = 0;
  std::string Ucet;     // User= of the unit; empty means root
  std::string Program;  // the executable of ExecStart
};
// Asks systemd over the system bus.
zaklad::Vysledek<PopisSluzby> scmPopisSluzby();
// Replaces the describer (tests); an empty function puts systemd back.
void nastavPopisSluzby(std::function<zaklad::Vysledek<PopisSluzby>()> popis);
zaklad::Vysledek<void> overPopisSluzby(std::string_view jmeno, pid_t server, const PopisSluzby& p);
// The account the service must run under: root.
bool jeUcetSystemu(std::string_view ucet);

}  // namespace roura
