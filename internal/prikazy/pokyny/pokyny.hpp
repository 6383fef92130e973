// Instruction lines between the service and a running transmitter (the transmitter's standard
// input): the line builders and parsers, the reader that hands each line to its handler, and the
// line reading and writing both ends share. What the transmitter does with them is its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "zaklad/chyba.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

// Rights the transmitter acts on.
inline constexpr std::string_view PravoSoubory = "smi_soubory";
inline constexpr std::string_view PravoNahravat = "smi_nahravat";
inline constexpr std::string_view PravoUkoncit = "smi_ukoncit";

// The longest line a reader takes, line end included.
inline constexpr std::size_t NejdelsiPokyn = 65'536;

// Reads lines from a descriptor it does not own. A carriage return before the line feed is
// dropped; the last line may lack its line feed.
class ctecRadku {
 public:
  explicit ctecRadku(int fd, std::size_t nejdelsi = NejdelsiPokyn) : fd_(fd), nejdelsi_(nejdelsi) {}
  // The next line; none at the end of input, at a read error, at a line over the limit (the
  // reader then stays at its end) or when `stop` was requested.
  std::optional<std::string> dalsi(std::stop_token stop = {});

 private:
  int fd_;
  std::size_t nejdelsi_;
  std::string buf_;
  bool konec_ = false;
};

// Writes all of `data` (also to a non-blocking descriptor); a closed reader gives an error
// instead of ending the process (SIGPIPE). A stop request ends the wait for room with ErrPreruseno.
zaklad::Vysledek<void> pisVse(int fd, std::string_view data, std::stop_token stop = {});
extern const zaklad::Chyba ErrPreruseno;

// ---- line builders ----
std::string PokynPrava(std::string_view pravo, bool hodnota);
std::string PokynKonce(std::string_view duvod);
std::string PokynKonecPristup();
std::string PokynKolegove(std::int64_t n);

// ---- parsers (the prefix may stand anywhere in the line) ----
// The reason: "pristup", "technik" or "zakaznik" for any other word.
std::optional<std::string> RozeberPokynKonce(std::string_view radek);
// 0 or more.
std::optional<std::int64_t> RozeberPokynKolegove(std::string_view radek);
struct PokynPravaRozebrany {
  std::string Pravo;
  bool Hodnota = false;
};
std::optional<PokynPravaRozebrany> RozeberPokynPrava(std::string_view radek);

// ---- the transmitter's side ----

using NaPravo = std::function<void(const std::string& pravo, bool hodnota)>;
using NaKonec = std::function<void(const std::string& duvod)>;
using NaKolegy = std::function<void(std::int64_t n)>;

// Reads instruction lines from `vstup` until the input ends, a read fails, a line is over
// NejdelsiPokyn or `stop` is requested; each line goes to the first handler whose parser takes it
// (end, colleagues, rights). A missing handler skips its lines.
void ctiPokynyPrav(int vstup, const NaPravo& naPravo, const NaKonec& naKonec, const NaKolegy& naKolegy,
                   std::stop_token stop = {});

}  // namespace prikazy
