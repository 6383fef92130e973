// The service's watch over one technician session's rights: whenever it is woken it asks the
// portal, and turns what changed into instruction lines for the running transmitter, which a
// writer feeds into the transmitter's standard input.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "zaklad/chyba.hpp"
#include "zaklad/fronta.hpp"
#include "zaklad/log.hpp"
#include "zaklad/signal.hpp"

namespace prikazy {

// What the portal says of a session now.
struct pravaVRelaci {
  bool povoleno = false;  // the technician may still be in this session
  std::string duvod;      // why not
  std::map<std::string, bool> prava;
};

class hlidkaPrav {
 public:
  // At most this many ordinary lines wait for the writer; end and revoke lines always get in.
  static constexpr std::size_t KapacitaPokynu = 8;

  // `plati`: the rights the transmitter starts with.
  hlidkaPrav(std::string adresa, std::string stroj, std::string klic, std::string relace,
             std::map<std::string, bool> plati, zaklad::Log& log = zaklad::chyby());
  hlidkaPrav(const hlidkaPrav&) = delete;
  hlidkaPrav& operator=(const hlidkaPrav&) = delete;

  // How the rights are learnt; by default zeptejSePortalu.
  std::function<zaklad::Vysledek<pravaVRelaci>()> zjisti;

  // The portal's answer narrowed to the rights the transmitter knows (a missing one is false;
  // all false when the session is no longer allowed).
  zaklad::Vysledek<pravaVRelaci> zeptejSePortalu();
  // One check: an access loss or a portal certificate that fails ends the session, changed rights
  // are sent on, and an outage keeps the rights in force.
  void overPrava();
  // A check after every wake-up until `stop` closes.
  void hlidej(const zaklad::Signal& stop);
  // Wakes the watch without waiting; wake-ups coalesce.
  void zazvon();
  // Queues one line without waiting. An ordinary line finding 8 waiting is dropped and counted;
  // an end line or a taken right always gets in, in order, so a technician who lost a right or
  // access never keeps it because the transmitter was slow to read.
  void posli(std::string radek);
  // Writes the queued lines into `fd` (taken over, closed on every way out) until `stop` closes.
  // `ukonciDite` hears of every end line written (given the line and true), so the child's end can
  // be seen to; and of a line that cannot be written (false), after which the writer ends: the child
  // must then be ended another way, otherwise it would go on with rights it no longer has. Without an
  // input (`fd` below 0) ordinary lines wait for the next session, and an end line or a taken right
  // is such a line.
  using UkonceniDitete = std::function<void(std::string_view radek, bool doruceno)>;
  void zapisuj(int fd, const zaklad::Signal& stop, UkonceniDitete ukonciDite);
  // The access loss, handled once: the transmitter loses files and recording and is ended.
  void ukonciKvuliPristupu(std::string_view duvod);
  // Why access was lost; empty when it was not.
  std::string duvodKonce() const;

  std::uint64_t zahozeno() const { return zahozeno_.load(); }

 private:
  void zarad(std::string radek, bool nalehavy);

  const std::string adresa_, stroj_, klic_, relace_;
  zaklad::Log& log_;
  zaklad::Fronta<bool> probuz_{1};
  std::atomic<bool> ukoncena_{false};
  mutable std::mutex zamekProc_;
  std::string proc_;
  std::mutex zamek_;
  std::map<std::string, bool> plati_;

  // The lines waiting for the writer, in order; `bezne_` counts the ordinary ones.
  std::mutex zamekPokynu_;
  std::condition_variable_any pribyl_;
  struct cekajici {
    std::string radek;
    bool nalehavy = false;
  };
  std::deque<cekajici> pokyny_;
  std::size_t bezne_ = 0;
  bool zapisovacSkoncil_ = false;
  std::atomic<std::uint64_t> zahozeno_{0};
};

}  // namespace prikazy
