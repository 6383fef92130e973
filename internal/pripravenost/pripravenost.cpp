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
  cteniPlochy() = cteni ? std::move(cteni) : &sys::VstupniPlocha;
}

std::vector<Chybejici> zkontrolujPlochu(std::string_view plocha, bool precteno) {
  if (!precteno) {
    return {{"bez_graficke_relace", "Grafická relace", "program běží mimo plochu uživatele a nemá co snímat", 0}};
  }
  if (plocha != "Default") {
    return {{"zamcena_obrazovka", "Odemčená obrazovka", "na zamčené ploše technik neuvidí nic a nic neproklikne", 0}};
  }
  return {};
}

std::vector<Chybejici> Zkontroluj() {
  std::function<std::pair<std::string, bool>()> cteni;
  {
    std::lock_guard l(zamek);
    cteni = cteniPlochy();
  }
  const auto [plocha, precteno] = cteni();
  return zkontrolujPlochu(plocha, precteno);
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
    if (!c.Kod.empty()) r.push_back(c.Kod);
  }
  return r;
}

}  // namespace pripravenost
