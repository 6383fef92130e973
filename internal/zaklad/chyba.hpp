// Errors as values: an immutable chain of texts with optional typed details.
#pragma once

#include <any>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace zaklad {

class Chyba {
 public:
  // A new error with its own text and no cause.
  explicit Chyba(std::string text);

  // A fixed error value (an end reason, a sentinel): compare with je().
  static Chyba pevna(std::string text) { return Chyba(std::move(text)); }

  // Text already formatted by the caller, keeping `pricina` as the cause ("%w").
  static Chyba zabal(std::string plnyText, const Chyba& pricina);

  // A typed detail the callers branch on (HTTP status, failure kind, ...).
  template <class T>
  static Chyba sDetailem(std::string text, T detail) {
    Chyba c(std::move(text));
    c.uzel_ = std::make_shared<Uzel>(Uzel{c.uzel_->text, nullptr, std::any(std::move(detail))});
    return c;
  }
  template <class T>
  static Chyba sDetailem(std::string text, T detail, const Chyba& pricina) {
    Chyba c(std::move(text));
    c.uzel_ = std::make_shared<Uzel>(Uzel{c.uzel_->text, pricina.uzel_, std::any(std::move(detail))});
    return c;
  }

  const std::string& text() const { return uzel_->text; }
  // The wrapped cause, or nullptr.
  std::shared_ptr<const Chyba> pricina() const;

  // Same error value (identity, not text).
  bool operator==(const Chyba& jina) const { return uzel_ == jina.uzel_; }

 private:
  struct Uzel {
    std::string text;
    std::shared_ptr<const Uzel> pricina;
    std::any detail;
  };
  explicit Chyba(std::shared_ptr<const Uzel> u) : uzel_(std::move(u)) {}

  std::shared_ptr<const Uzel> uzel_;

  friend bool je(const Chyba&, const Chyba&);
  template <class T>
  friend const T* jako(const Chyba&);
};

// "kontext: " + the cause's text, keeping the cause.
Chyba obal(std::string_view kontext, const Chyba& pricina);

// Formatted like fmt::format, with the cause kept: obalf("a {} b: {}", x, pricina.text()) ...
template <class... A>
Chyba obalf(const Chyba& pricina, fmt::format_string<A...> f, A&&... a) {
  return Chyba::zabal(fmt::format(f, std::forward<A>(a)...), pricina);
}

template <class... A>
Chyba chybaf(fmt::format_string<A...> f, A&&... a) {
  return Chyba(fmt::format(f, std::forward<A>(a)...));
}

// Whether `hledana` (by identity) is anywhere in the chain of `c`.
bool je(const Chyba& c, const Chyba& hledana);

// The first typed detail of type T in the chain, or nullptr.
template <class T>
const T* jako(const Chyba& c) {
  for (const Chyba::Uzel* u = c.uzel_.get(); u; u = u->pricina.get()) {
    if (const T* d = std::any_cast<T>(&u->detail)) return d;
  }
  return nullptr;
}

template <class T>
using Vysledek = std::expected<T, Chyba>;

inline std::unexpected<Chyba> selhani(Chyba c) { return std::unexpected<Chyba>(std::move(c)); }
inline std::unexpected<Chyba> selhani(std::string text) { return std::unexpected<Chyba>(Chyba(std::move(text))); }

// Vysledek<void> success value.
inline Vysledek<void> ok() { return {}; }

}  // namespace zaklad

template <>
struct fmt::formatter<zaklad::Chyba> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const zaklad::Chyba& c, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(c.text(), ctx);
  }
};
