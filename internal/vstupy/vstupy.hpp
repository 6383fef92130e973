// Input injection on the customer's machine and the questions about its input:
// the input desktop, idle time, screen size, cursor, key state.
//
// Every injected batch goes through one injection thread (started with the module, in every
// process) that owns all calls into the platform's injection; producers only post batches.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace vstupy {

// Record kinds.
inline constexpr std::uint32_t TypMys = 0;
inline constexpr std::uint32_t TypKlavesnice = 1;

// Mouse record flags.
inline constexpr std::uint32_t MysPohyb = 0x0001;
inline constexpr std::uint32_t MysLevaDolu = 0x0002;
inline constexpr std::uint32_t MysLevaNahoru = 0x0004;
inline constexpr std::uint32_t MysPravaDolu = 0x0008;
inline constexpr std::uint32_t MysPravaNahoru = 0x0010;
inline constexpr std::uint32_t MysStredniDolu = 0x0020;
inline constexpr std::uint32_t MysStredniNahoru = 0x0040;
inline constexpr std::uint32_t MysKolecko = 0x0800;
inline constexpr std::uint32_t MysVodorovneKolecko = 0x1000;
inline constexpr std::uint32_t MysVirtualniPlocha = 0x4000;
inline constexpr std::uint32_t MysAbsolutne = 0x8000;

// Keyboard record flags.
inline constexpr std::uint32_t KlavRozsirena = 0x1;
inline constexpr std::uint32_t KlavNahoru = 0x2;
inline constexpr std::uint32_t KlavUnicode = 0x4;
inline constexpr std::uint32_t KlavScancode = 0x8;

// One wheel step.
inline constexpr std::int32_t KrokKolecka = 120;

// One input record: a mouse record (dx, dy, data, priznaky) or a keyboard record
// (scan, priznaky); the platform layer turns a batch of them into real input.
struct Vstup {
  std::uint32_t typ = TypMys;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::int32_t data = 0;  // wheel amount (multiples of KrokKolecka)
  std::uint32_t priznaky = 0;
  std::uint16_t scan = 0;  // low byte of the scan code, or a UTF-16 unit with KlavUnicode

  bool operator==(const Vstup&) const = default;
};

// Records injected together, in order. Never empty.
using Davka = std::vector<Vstup>;

// A rectangle of the virtual desktop in pixels.
struct Obdelnik {
  int x = 0;
  int y = 0;
  int sirka = 0;
  int vyska = 0;
};

// ---- injection (never waits; a full queue drops the batch) ----

// One absolute move to (x, y), pixels of the virtual desktop.
void MysNa(double x, double y);
// Button 1 right, 2 middle, anything else left: a move to (x, y) and the button change.
void Tlacitko(int tlacitko, bool stisk, double x, double y);
// Up to two wheel records (vertical, then horizontal); nothing when both are 0.
void Kolecko(std::int16_t svisle, std::int16_t vodorovne);
// One key by USB HID usage; Ctrl+Alt+Delete goes to PoslatSAS instead. False when nothing was queued
// (an unknown usage or a full queue); for Ctrl+Alt+Delete the outcome (or the hook's answer).
bool Klavesa(std::uint16_t hid, bool stisk, std::uint32_t modifikatory);
// One character as Unicode records (all downs, then all ups).
void Znak(char32_t znak);
// Posts a batch built by the caller (the keep-awake nudge). False when it did not fit.
bool Zarad(Davka davka);

// Ctrl+Alt+Delete as the secure attention sequence: (sent, failure text).
std::pair<bool, std::string> PoslatSAS();
// The outcome hook: gets (sent, failure text) of a Ctrl+Alt+Delete and answers Klavesa's result.
using HlaseniSAS = std::function<bool(bool poslano, const std::string& text)>;
void NastavHlaseniSAS(HlaseniSAS hook);

// ---- questions ----

// Name of the input desktop ("Default" when the user's desktop takes input), or nothing.
std::pair<std::string, bool> VstupniPlocha();
// True when the input desktop is not "Default" or cannot be read.
bool ZabezpecenyVstup();
// Time since the last user input; 0 when unknown.
zaklad::Trvani Necinnost();
// Size of the primary screen; (0, 0) when unknown.
std::pair<int, int> RozmeryObrazovky();
// Cursor position on the virtual desktop; (0, 0) when unknown.
std::pair<double, double> KdeJeMys();
// Physical state of a key given by its Windows virtual-key code (0xA0..0xA5, 0x5B, 0x5C).
bool KlavesaDrzena(std::uint8_t vk);
// Whether a toggle key (0x14 Caps Lock, 0x90 Num Lock, 0x91 Scroll Lock) is on.
bool PrepinacZapnuty(std::uint8_t vk);

// ---- record building (pure) ----

// Normalised 0..65535 absolute position on the virtual desktop.
std::pair<std::int32_t, std::int32_t> absolutniPohyb(double x, double y, Obdelnik plocha);
Vstup zaznamKlavesy(std::uint32_t scancode, bool stisk);
Davka davkaKolecka(std::int16_t svisle, std::int16_t vodorovne);
// Nothing for control characters, private-use function keys, surrogates and invalid code points.
std::optional<Davka> davkaZnaku(char32_t znak);

// ---- platform layer ----

// Operations the platform installs at start. A missing one means this platform lacks it.
struct Platforma {
  // Called on the injection thread only: inject one batch.
  std::function<void(const Davka&)> vloz;
  // Called on the injection thread after a quiet while and when it ends: undo temporary changes.
  std::function<void()> klid;
  std::function<std::optional<Obdelnik>()> virtualniPlocha;
  std::function<std::optional<std::pair<int, int>>()> primarniObrazovka;
  std::function<std::optional<std::pair<double, double>>()> kdeJeMys;
  std::function<std::optional<zaklad::Trvani>()> necinnost;
  std::function<std::optional<std::string>()> vstupniPlocha;
  std::function<std::pair<bool, std::string>()> poslatSAS;
  std::function<bool(std::uint8_t)> klavesaDrzena;
  std::function<bool(std::uint8_t)> prepinacZapnuty;
};

// The installed operations (a copy).
Platforma platforma();
// Replaces the installed operations (tests; a platform layer at start).
void NastavPlatformu(Platforma p);

// The failure text of Ctrl+Alt+Delete where the platform has no such thing.
inline constexpr std::string_view TextBezSAS = "Ctrl+Alt+Del tu poslat nejde — tento systém nic takového nemá";

}  // namespace vstupy
