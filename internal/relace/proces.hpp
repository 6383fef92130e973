// A child process started on behalf of the service: an explicit argument vector and environment,
// optionally under another user, with its own process group, killed when the service dies, and
// waited for and killed through a pidfd (race-free against pid reuse).
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zaklad/chyba.hpp"

namespace relace {

// What a standard stream of the child is connected to.
enum class Proud {
  Nic,     // /dev/null
  Roura,   // a pipe whose other end the parent gets
  Zdedit,  // the parent's own descriptor of that number
};

struct NastaveniProudu {
  Proud Vstup = Proud::Nic;
  Proud Vystup = Proud::Nic;
  Proud Chyby = Proud::Nic;
  // Standard error goes into the same pipe as standard output (Vystup must be Roura).
  bool ChybyDoVystupu = false;
};

// The user a child runs as: the group list is fixed before the start.
struct Identita {
  uid_t Uid = 0;
  gid_t Gid = 0;
  std::vector<gid_t> Skupiny;
  std::string Jmeno, Domov, Shell;
};

// The account `jmeno` with its groups from the account database.
zaklad::Vysledek<Identita> identitaUzivatele(std::string_view jmeno);
zaklad::Vysledek<Identita> identitaUzivatele(uid_t uid);

// What to start.
struct Spusteni {
  std::string Cesta;                   // absolute path of the program
  std::vector<std::string> Argumenty;  // after the program's own name
  std::vector<std::string> Prostredi;  // the child's whole environment, "JMENO=hodnota"
  std::string Slozka;                  // working folder; empty: "/"
  NastaveniProudu Proudy;
  std::optional<Identita> Uzivatel;  // none: as this process runs
};

// A started child. Pockej and Zabij may run on different tasks: the wait itself runs outside the
// lock, so Zabij can end a child that another task waits for.
class Proces {
 public:
  ~Proces();
  Proces(const Proces&) = delete;
  Proces& operator=(const Proces&) = delete;

  pid_t pid() const { return pid_; }
  // The parent's ends of the pipes (-1 when that stream is not a pipe); they stay owned here.
  int vstup() const { return vstup_; }
  int vystup() const { return vystup_; }
  int chyby() const { return chyby_; }
  // Closes the writing end of the child's input (the child then reads the end of its input).
  void zavriVstup();

  // Waits for the end: the exit code. A child ended by Zabij gives 1; one ended by another
  // signal gives an error naming the signal.
  zaklad::Vysledek<int> Pockej();
  // Asks the child to end: SIGTERM to it alone, carrying `hodnota` as the signal's value (what a
  // sigqueue carries), so that it can end in its own way and say why. Nothing once collected.
  void PozadejKonec(int hodnota);
  // Kills the child and its process group; does nothing once Pockej has collected it.
  void Zabij();

 private:
  friend zaklad::Vysledek<std::unique_ptr<Proces>> spust(const Spusteni& s);
  Proces() = default;

  std::mutex zamek_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool zavreno_ = false;
  bool zabit_ = false;
  int vstup_ = -1, vystup_ = -1, chyby_ = -1;
};

// The pipe for the child's input could not be made (its outputs could): the caller may start the
// child without it. Compare with zaklad::je.
extern const zaklad::Chyba ErrRouraVstupu;

// Starts the child; a failure in the child before its program runs (user switch, working folder,
// the program itself) comes back as the error.
zaklad::Vysledek<std::unique_ptr<Proces>> spust(const Spusteni& s);

// Sets `jmeno` in an environment list: an existing entry is replaced (the first one; later
// duplicates are removed), otherwise the entry is appended.
void nastavPromennou(std::vector<std::string>& prostredi, std::string_view jmeno, std::string_view hodnota);
// Removes every entry of `jmeno`.
void odeberPromennou(std::vector<std::string>& prostredi, std::string_view jmeno);
// This process's own environment as a list.
std::vector<std::string> vlastniProstredi();

}  // namespace relace
