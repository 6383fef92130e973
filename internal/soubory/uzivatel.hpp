// File operations with another user's rights. The machine's transmitter runs as root for the
// console user; what it does on the disk for the technician must be what that user may do.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <type_traits>
#include <utility>
#include <vector>

#include "zaklad/chyba.hpp"

namespace soubory {

struct Uzivatel {
  std::string jmeno;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> skupiny;  // supplementary groups
  std::string domov;           // home folder
};

// The user of that name from the user database, with the groups.
zaklad::Vysledek<Uzivatel> NajdiUzivatele(const std::string& jmeno);
// The console user (sys::PrihlasenyUzivatel); ErrNikdoPrihlaseny when there is none or the query
// fails.
zaklad::Vysledek<Uzivatel> UzivatelKonzole();

// Runs `prace` on a thread of its own whose file-system identity (fsuid, fsgid, supplementary groups)
// is the user's, and waits for it. Only that thread changes: the credentials are set with the raw
// system calls, which act on the calling thread alone, and end with it. The thread keeps root's
// effective uid for everything but file access (the kernel drops the file capabilities with the
// fsuid), so `prace` must do nothing but file work. An error when the identity cannot be taken;
// then `prace` does not run.
zaklad::Vysledek<void> JakoUzivatel(const Uzivatel& u, const std::function<void()>& prace);

// The same with a result.
template <class F>
auto JakoUzivateli(const Uzivatel& u, F&& f) -> zaklad::Vysledek<std::invoke_result_t<F>> {
  std::optional<std::invoke_result_t<F>> vysledek;
  auto beh = JakoUzivatel(u, [&] { vysledek.emplace(f()); });
  if (!beh) return zaklad::selhani(beh.error());
  return std::move(*vysledek);
}

}  // namespace soubory
