/*
 * Turns readings of the desktop session into a list of missing conditions, then flattens that list
 * into a Czech sentence or portal codes. Zkontroluj runs the stored desktop reader, hands its
 * result to zkontrolujPlochu and may append the Wayland entry. The reader is the shared state
 * here, guarded by zamek.
 */
#include "pripravenost/pripravenost.hpp"

#include <mutex>

#include "system/system.hpp"

namespace pripravenost {

namespace {
std::mutex zamek;
std::function<std::pair<std::string, bool>()>& cteniPlochy() {
  static std::function<std::pair<std::string, bool>()> c = &sys::VstupniPlocha;
  return c;
}
}  // namespace

void NastavCteniPlochy(std::function<std::pair<std::string, bool>()> cteni) {
  std::lock_guard l(zamek);
  // An empty function restores the default, so Zkontroluj always has something to call.
  cteniPlochy() = cteni ? std::move(cteni) : &sys::VstupniPlocha;
}

std::vector<Chybejici> zkontrolujPlochu(std::string_view plocha, bool precteno) {
  // Tested before the name, which means nothing after a failed read: "Default" with false still
  // gives bez_graficke_relace.
  if (!precteno) {
    return {{"bez_graficke_relace", "Grafická relace", "program běží mimo plochu uživatele a nemá co snímat", 0}};
  }
  if (plocha != "Default") {
    return {{"zamcena_obrazovka", "Odemčená obrazovka", "na zamčené ploše technik neuvidí nic a nic neproklikne", 0}};
  }
  return {};
}

Chybejici RelaceWayland() {
  return {"relace_wayland", "Relace Xorg",
          "v relaci Wayland technik uvidí jen černou obrazovku a nic neproklikne — odhlaste se, na "
          "přihlašovací obrazovce klepněte na své jméno, ozubeným kolečkem vpravo dole vyberte „GNOME na Xorg“ "
          "a přihlaste se znovu",
          0};
}

std::vector<Chybejici> Zkontroluj() {
  std::function<std::pair<std::string, bool>()> cteni;
  {
    // The reader is copied under the lock and run after its release, so a slow one blocks nobody
    // and one that calls NastavCteniPlochy cannot deadlock.
    std::lock_guard l(zamek);
    cteni = cteniPlochy();
  }
  const auto [plocha, precteno] = cteni();
  auto r = zkontrolujPlochu(plocha, precteno);
  // Capture and input go through X: a Wayland desktop shows them nothing but its own X clients.
  if (precteno && sys::RelaceWayland()) r.push_back(RelaceWayland());
  return r;
}

std::string Popis(const std::vector<Chybejici>& seznam) {
  if (seznam.empty()) return "vše v pořádku";
  std::string r = "chybí: ";
  for (std::size_t i = 0; i < seznam.size(); ++i) {
    if (i > 0) r += ", ";
    r += seznam[i].Nazev;
  }
  return r;
}

std::vector<std::string> Kody(const std::vector<Chybejici>& seznam) {
  std::vector<std::string> r;
  for (const auto& c : seznam) {
    // An entry without a code is skipped here, though Popis still names it.
    if (!c.Kod.empty()) r.push_back(c.Kod);
  }
  return r;
}

}  // namespace pripravenost
