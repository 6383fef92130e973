// The watch over a broken connection: a disconnected connection gets a grace period to come
// back by itself; when it does not, or when it fails outright, the role's end callback runs once
// (it tries a restore and says whether that worked). And how a peer is recognised again: by the
// DTLS certificate fingerprint of its session description.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "zaklad/cas.hpp"
#include "zaklad/casovac.hpp"

namespace prenos {

class HlidacRozpadu : public std::enable_shared_from_this<HlidacRozpadu> {
 public:
  // Gets the reason; true when the connection was restored (the next break is watched again).
  using Konec = std::function<bool(const std::string& duvod)>;

  // The connection is up: stops a running grace period.
  void Spojeno();
  // The connection is disconnected: starts the grace period unless the connection was never up,
  // the watcher has ended (or is restoring) or a grace period already runs. Whether it started.
  bool Vypadlo();
  // The connection failed (or the picture stopped): ends at once with the reason. The end
  // callback runs on a thread of its own, so the caller (the stack's event thread, whose
  // events a restore waits for) is never held up.
  void Selhalo(const std::string& duvod);
  // For good, on every way out of the session.
  void Zavri();

  ~HlidacRozpadu();

 private:
  friend std::shared_ptr<HlidacRozpadu> NovyHlidacRozpadu(zaklad::Trvani, Konec, zaklad::Hodiny&);
  HlidacRozpadu(zaklad::Trvani po, Konec konec, zaklad::Hodiny& hodiny)
      : po_(po), konec_(std::move(konec)), hodiny_(&hodiny) {}

  // Ends the watch: `odpocet` only when that grace period is still the running one (the timer's
  // own thread then runs the callback), else on a new thread. The reason is a copy: the timer
  // that passes it is let go here, before the callback runs.
  void dokonci(std::string duvod, std::optional<std::uint64_t> odpocet);
  // The end callback, and watching again when it restored the connection.
  void ukonci(const std::string& duvod);
  // Under mu_; the caller lets the timer go after releasing mu_ (its action may be waiting for mu_).
  std::unique_ptr<zaklad::Casovac> zastavOdpocet();

  const zaklad::Trvani po_;
  const Konec konec_;
  zaklad::Hodiny* const hodiny_;

  std::mutex mu_;
  bool bylSpojen_ = false;
  bool skoncil_ = false;
  bool zavren_ = false;
  std::unique_ptr<zaklad::Casovac> casovac_;
  std::uint64_t odpocet_ = 0;  // which grace period is the running one
};

// `po`: the grace period (35 s in both roles).
std::shared_ptr<HlidacRozpadu> NovyHlidacRozpadu(zaklad::Trvani po, HlidacRozpadu::Konec konec,
                                                 zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

// The value of the first line of a session description that begins with `predpona` (as
// "a=fingerprint:") and has a value; lines and value trimmed of white space.
std::optional<std::string_view> AtributPopisu(std::string_view popis, std::string_view predpona);
// The DTLS fingerprint of a session description ("sha-256 ab:cd:…", lower case), if it has one.
std::optional<std::string> OtiskProtejsku(std::string_view popis);
// Both descriptions have a fingerprint and it is the same.
bool TenSamyProtejsek(std::string_view a, std::string_view b);

}  // namespace prenos
