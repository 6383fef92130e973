// The handlers of one std::visit over a channel's decoded message, a lambda per kind (a generic
// one takes the rest).
#pragma once

namespace prenos {

template <class... F>
struct Obsluhy : F... {
  using F::operator()...;
};
// Spelled out: clang 16 (the fuzz build) deduces no aggregate's arguments by itself.
template <class... F>
Obsluhy(F...) -> Obsluhy<F...>;

}  // namespace prenos
