// Whether this machine can be shown and controlled at all.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pripravenost {

// One missing condition.
struct Chybejici {
  std::string Kod;    // sent to the portal
  std::string Nazev;  // short Czech name
  std::string Proc;   // Czech explanation
  int Panel = 0;      // settings panel that fixes it (0: none)
};

// The missing conditions of this machine, empty when it is ready.
std::vector<Chybejici> Zkontroluj();
// The same for a given input desktop (its name, whether it could be read).
std::vector<Chybejici> zkontrolujPlochu(std::string_view plocha, bool precteno);

// A Wayland desktop: nothing of it can be captured or controlled; Proc tells the customer to sign in
// to an Xorg session. Kod "relace_wayland"; Zkontroluj adds it after the input desktop's own.
Chybejici RelaceWayland();

// "vše v pořádku", or "chybí: " and the names joined with ", ".
std::string Popis(const std::vector<Chybejici>& seznam);
// The non-empty codes, in order (the obstacles sent to the portal).
std::vector<std::string> Kody(const std::vector<Chybejici>& seznam);

// Where the input desktop is read from (the platform's by default; tests put in their own).
void NastavCteniPlochy(std::function<std::pair<std::string, bool>()> cteni);

}  // namespace pripravenost
