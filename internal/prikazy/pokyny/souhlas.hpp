// The recording question's lines and exit codes, fixed for the whole program: between a one-off
// transmitter and its parent application (question and withdrawal on the transmitter's standard
// output, the answer on its standard input), and the exit code by which the question process
// "dotaz-nahravani" answers a service session's transmitter. Beside them the one-off transmitter's
// line for each finished file transfer, which the application counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace prikazy {

// Exit codes of the question process.
inline constexpr int DotazPovoleno = 20;  // allowed this time (also when "always" could not be stored)
inline constexpr int DotazOdmitnuto = 21;
inline constexpr int DotazPovolenoVzdy = 22;  // allowed always, stored
inline constexpr int DotazBezOdpovedi = 1;    // no window, no answer in time, or withdrawn
inline constexpr int DotazSpatnePrepinace = 2;

inline constexpr std::string_view ZnackaDotazuNahravani = "vorlanex-dotaz-nahravani:";
inline constexpr std::string_view ZnackaZruseniDotazuNahravani = "vorlanex-zrus-dotaz-nahravani:";
inline constexpr std::string_view ZnackaOdpovediNahravani = "vorlanex-odpoved-nahravani:";
inline constexpr std::string_view ZnackaPrenosuHotovo = "vorlanex-prenos-hotov";

// The lines, line feeds included. The question's and the withdrawal's leading line feed starts the
// marker on a line of its own after output that was cut mid-line; CR and LF in the name become
// spaces, so the name cannot end the line.
std::string RadekDotazuNahravani(std::uint64_t id, std::string_view technik);
std::string RadekZruseniDotazuNahravani(std::uint64_t id);
std::string OdpovedNaDotazNahravani(std::uint64_t id, bool ano);

// The application's side, for one whole output line of the transmitter: the trimmed line must begin
// with the marker (the writer's leading line feed puts it there) and hold no other line break; a
// marker inside other output is not a question.
struct DotazNahravaniRozebrany {
  std::uint64_t Id = 0;
  std::string Technik;  // trimmed; the colon before it must be there
};
std::optional<DotazNahravaniRozebrany> RozeberDotazNahravani(std::string_view radek);
std::optional<std::uint64_t> RozeberZruseniDotazuNahravani(std::string_view radek);

// A file transfer of the session finished whole, either way: the line (its leading line feed as
// above), and whether one whole output line of the transmitter is it (the trimmed line is exactly
// the marker; the transmitter's log lines about files are only for people).
std::string RadekPrenosuHotovo();
bool JeRadekPrenosuHotovo(std::string_view radek);

// The transmitter's side: the trimmed line must begin with the marker and carry exactly "ano" or
// "ne".
struct OdpovedNahravaniRozebrana {
  std::uint64_t Id = 0;
  bool Ano = false;
};
std::optional<OdpovedNahravaniRozebrana> RozeberOdpovedNahravani(std::string_view radek);

}  // namespace prikazy
