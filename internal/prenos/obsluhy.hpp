// The handlers of one std::visit over a channel's decoded message, a lambda per kind (a generic
// one takes the rest).
#pragma once

namespace prenos {

template <class... F>
struct Obsluhy : F... {
  using F::operator()...;
};

}  // namespace prenos
