// The machine-wide connection cost from NetworkManager's Metered property, in the cost flags the
// regulation reads.
#include <systemd/sd-bus.h>

#include <cstdint>

#include "prikazy/vysilac/vysilac_regulace.hpp"

namespace prikazy {

namespace {

// NetworkManager's NMMetered values.
constexpr std::uint32_t MerenoNevi = 0;
constexpr std::uint32_t MerenoAno = 1;
constexpr std::uint32_t MerenoNe = 2;
constexpr std::uint32_t MerenoAsiAno = 3;
constexpr std::uint32_t MerenoAsiNe = 4;

constexpr std::uint64_t LimitVolani = 2'000'000;  // µs

}  // namespace

std::pair<std::uint32_t, bool> nakladSpojeni() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return {0, false};
  sd_bus_set_method_call_timeout(bus, LimitVolani);
  sd_bus_error e = SD_BUS_ERROR_NULL;
  std::uint32_t mereno = MerenoNevi;
  const int r = sd_bus_get_property_trivial(bus, "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
                                            "org.freedesktop.NetworkManager", "Metered", &e, 'u', &mereno);
  sd_bus_error_free(&e);
  sd_bus_flush_close_unref(bus);
  if (r < 0) return {0, false};
  switch (mereno) {
    case MerenoAno:
    case MerenoAsiAno: return {NakladPromenny, true};
    case MerenoNe:
    case MerenoAsiNe: return {NakladBezOmezeni, true};
    default: return {0, true};  // NetworkManager does not know either
  }
}

}  // namespace prikazy
