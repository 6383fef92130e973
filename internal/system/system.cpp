/*
 * Turns a machine id into a hashed fingerprint, derives a device type from the chassis and power
 * facts, and routes device-type and state queries through replaceable hooks. Both hooks start out
 * as the platform's own functions and share one mutex. A query copies its hook under that mutex
 * and calls the copy after releasing it.
 */
#include "system/system.hpp"

#include <mutex>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "zaklad/text.hpp"

namespace sys {

namespace {

// 27 ASCII bytes; the same in every build, so a machine keeps its fingerprint.
constexpr std::string_view znackaOtisku = "vorlanex-otisk-zarizeni-v1:";
static_assert(znackaOtisku.size() == 27);

std::mutex zamekHacku;
// Gives out a reference to shared state, so callers hold zamekHacku for as long as they use it.
std::function<std::string()>& hacekTypu() {
  static std::function<std::string()> h = &typZarizeni;
  return h;
}
std::function<Stav()>& hacekStavu() {
  static std::function<Stav()> h = &zjistiStav;
  return h;
}

}  // namespace

std::string otiskZIdentity(std::string_view identita) {
  // Normalised before hashing, so "ABC\n" and "abc" give the same fingerprint.
  const std::string id = zaklad::mala(zaklad::orizniMezery(identita));
  if (id.empty()) return "";
  const std::string data = std::string(znackaOtisku) + id;
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), d, &n, EVP_sha256(), nullptr) != 1) return "";
  std::string r;
  for (unsigned int i = 0; i < n; ++i) r += fmt::format("{:02x}", d[i]);
  return r;
}

std::string TypZarizeni() {
  std::function<std::string()> h;
  {
    std::lock_guard l(zamekHacku);
    // Copied so that the hook runs unlocked: a slow hook blocks nobody, and one that calls
    // NastavHacekTypu does not deadlock.
    h = hacekTypu();
  }
  return h ? h() : "";
}

std::optional<Stav> ZjistiStav() {
  std::function<Stav()> h;
  {
    std::lock_guard l(zamekHacku);
    h = hacekStavu();
  }
  if (!h) return std::nullopt;
  return h();
}

void NastavHacekTypu(std::function<std::string()> hacek) {
  std::lock_guard l(zamekHacku);
  hacekTypu() = std::move(hacek);
}

void NastavHacekStavu(std::function<Stav()> hacek) {
  std::lock_guard l(zamekHacku);
  hacekStavu() = std::move(hacek);
}

std::uint8_t typSkrine(zaklad::Pohled surova) {
  if (surova.size() <= 8) return 0;
  // The length is little-endian: bytes 34 12 00 00 (hex) mean 0x1234, or 4660.
  const std::size_t delka = static_cast<std::size_t>(surova[4]) | static_cast<std::size_t>(surova[5]) << 8 |
                            static_cast<std::size_t>(surova[6]) << 16 | static_cast<std::size_t>(surova[7]) << 24;
  zaklad::Pohled tabulka = surova.subspan(8);
  // A length of zero, or one not below the bytes present, is ignored and everything after the
  // header is scanned.
  if (delka != 0 && delka < tabulka.size()) tabulka = tabulka.first(delka);
  std::size_t i = 0;
  // i never exceeds the table size here, because the check at the loop's end breaks first;
  // otherwise the unsigned subtraction would wrap.
  while (tabulka.size() - i >= 4) {
    const std::uint8_t typ = tabulka[i];
    const std::uint8_t delkaStruktury = tabulka[i + 1];
    if (delkaStruktury < 4 || i + delkaStruktury > tabulka.size() || typ == 127) break;
    // The top bit is a separate flag beside the type, so 0x8A gives 10.
    if (typ == 3 && delkaStruktury > 5) return tabulka[i + 5] & 0x7F;
    // The strings follow the formatted part and end with two zero bytes.
    std::size_t j = i + delkaStruktury;
    while (j + 1 < tabulka.size() && !(tabulka[j] == 0 && tabulka[j + 1] == 0)) ++j;
    // With i = 0, a 4-byte structure and no strings, j stays 4 and the next structure starts at 6.
    // Without a terminator i lands past the end and the scan stops.
    i = j + 2;
    if (i > tabulka.size()) break;
  }
  return 0;
}

std::string typZarizeniZ(std::uint8_t skrin, bool serverovaEdice, const std::optional<systemPowerStatus>& napajeni) {
  switch (skrin) {
    case 8:
    case 9:
    case 10:
    case 14:
    case 30:
    case 31:
    case 32: return "notebook";
    default: break;
  }
  // Tested after the portable types and before the desktop ones: a laptop with a server edition
  // stays "notebook", while chassis 3 with one becomes "server".
  if (skrin == 23 || serverovaEdice) return "server";
  switch (skrin) {
    case 3:
    case 4:
    case 6:
    case 7:
    case 15: return "pocitac";
    default: break;
  }
  const bool baterie = napajeni && napajeni->PriznakBaterie != 128 && napajeni->PriznakBaterie != 255;
  return baterie ? "notebook" : "jine";
}

}  // namespace sys
