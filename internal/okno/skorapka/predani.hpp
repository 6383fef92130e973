// The second-instance hand-off: a later start of the application gives its link (or only a request
// to show the window) to the running one over a Unix socket in $XDG_RUNTIME_DIR, named like the
// instance lock. The block is what the window takes: a kind (1), a length in bytes and the link as
// UTF-16LE without a terminator; the answer is one byte, 1 taken, 0 refused. Only a peer of our own
// uid is heard.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace okno {

inline constexpr std::string_view JmenoInstance = "cz.morvak.vorlanex.aplikace";
inline constexpr std::size_t NejvicBajtuOdkazu = 4097;
inline constexpr zaklad::Trvani LimitPredani = std::chrono::milliseconds(5000);

// $XDG_RUNTIME_DIR/<jmeno>.okno; empty without a runtime folder.
std::string cestaPredani(std::string_view jmeno = JmenoInstance);

// The reason PrijemPredani::otevri fails when a live instance already listens at the path.
struct JinaInstance {};

// The running window's end. Every call on the window thread.
class PrijemPredani {
 public:
  // What came: no link (only "come up"), or the link as UTF-8 (nothing when it was no valid
  // UTF-16: the window still comes up).
  struct Prislo {
    bool sOdkazem = false;
    std::optional<std::string> odkaz;
  };
  using Prislo_ = std::function<void(const Prislo&)>;

  // Listens at `cesta`. Fails when another live instance listens there; a socket left behind by a
  // dead one is replaced.
  static zaklad::Vysledek<std::unique_ptr<PrijemPredani>> otevri(const std::string& cesta);
  ~PrijemPredani();
  PrijemPredani(const PrijemPredani&) = delete;
  PrijemPredani& operator=(const PrijemPredani&) = delete;

  int fd() const { return fd_; }
  // The listening socket is readable: takes the waiting connections. Each then tells through
  // `spojeni(fd, true)` that its descriptor is to be watched, and `spojeni(fd, false)` when done.
  void prijmi(const std::function<void(int, bool)>& spojeni);
  // Connection `fd` is readable: reads what came; `prislo` once the block is whole and allowed.
  void cti(int fd, const Prislo_& prislo, const std::function<void(int, bool)>& spojeni);
  // Connections older than the limit are dropped (a sender that stalls holds nothing for long).
  void zahodStare(zaklad::Okamzik ted, const std::function<void(int, bool)>& spojeni);
  // Every connection is refused and closed (before the listener goes).
  void zavriSpojeni(const std::function<void(int, bool)>& spojeni);

 private:
  PrijemPredani(int fd, std::string cesta) : fd_(fd), cesta_(std::move(cesta)) {}
  void zavri(int fd, bool odpoved, const std::function<void(int, bool)>& spojeni);
  struct Spojeni {
    std::string data;
    zaklad::Okamzik od;
  };
  int fd_;
  std::string cesta_;
  std::map<int, Spojeni> spojeni_;
};

// The later start's end: hands `odkaz` (empty: only "come up") to the instance listening at
// `cesta`; true when it took it. Gives up after `limit`.
bool predejOdkaz(const std::string& cesta, std::string_view odkaz, zaklad::Trvani limit = LimitPredani);

// The link as the block carries it (UTF-16LE); nothing for text that is not valid UTF-8.
std::optional<std::string> naUtf16(std::string_view utf8);
// UTF-16LE bytes (an odd last byte dropped) as UTF-8; nothing for an unpaired surrogate.
std::optional<std::string> zUtf16(std::string_view bajty);

}  // namespace okno
