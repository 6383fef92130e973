/*
 * Builds errors as shared, immutable nodes linked to their causes, so wrapping adds one node and
 * shares the rest of the chain.
 */
#include "zaklad/chyba.hpp"

namespace zaklad {

Chyba::Chyba(std::string text) : uzel_(std::make_shared<Uzel>(Uzel{std::move(text), nullptr, {}})) {}

Chyba Chyba::zabal(std::string plnyText, const Chyba& pricina) {
  return Chyba(std::make_shared<const Uzel>(Uzel{std::move(plnyText), pricina.uzel_, {}}));
}

std::shared_ptr<const Chyba> Chyba::pricina() const {
  if (!uzel_->pricina) return nullptr;
  return std::make_shared<const Chyba>(Chyba(uzel_->pricina));
}

Chyba obal(std::string_view kontext, const Chyba& pricina) {
  std::string t;
  t.reserve(kontext.size() + 2 + pricina.text().size());
  t.append(kontext).append(": ").append(pricina.text());
  return Chyba::zabal(std::move(t), pricina);
}

bool je(const Chyba& c, const Chyba& hledana) {
  for (const Chyba::Uzel* u = c.uzel_.get(); u; u = u->pricina.get()) {
    // Compares node addresses, so two errors with equal text stay different, while a wrapped one
    // is still found through its wrappers.
    if (u == hledana.uzel_.get()) return true;
  }
  return false;
}

}  // namespace zaklad
