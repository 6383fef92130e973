/*
 * Keeps one replaceable hook behind a mutex and calls a copy of it outside the lock; Drz always
 * returns a callable release.
 */
#include "bdeni/bdeni.hpp"

#include <mutex>

namespace bdeni {

namespace {

std::mutex mHaku;

Drzak& hak() {
  static Drzak h = drzLinux;
  return h;
}

}  // namespace

void NastavDrzak(Drzak d) {
  std::lock_guard l(mHaku);
  hak() = std::move(d);
}

Drzak drzak() {
  std::lock_guard l(mHaku);
  return hak();
}

Uvolneni Drz(std::string_view duvod) {
  Drzak d = drzak();
  if (!d) return [] {};
  Uvolneni u = d(duvod);
  if (!u) return [] {};
  return u;
}

}  // namespace bdeni
