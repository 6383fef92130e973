// The pure rules of the click dispatcher: which input it refuses, and what a row or monitor id
// stands for. The dispatcher itself (its callbacks and native focus) is the shell's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "okno/stav/stav.hpp"

namespace okno {

// Where the end button of the customer's frame window stands in the table below; no screen.
inline constexpr int KonecRamce = -1;

// Places where a remote technician's injected input could answer for the customer: the request,
// the invitation question, rights, customer settings, extra rights, who has access, the recording
// question and the frame's end button.
inline constexpr std::array<int, 8> OdmitajiVlozeny{
    obrazovka::Zadost,      obrazovka::OtazkaPozvani, obrazovka::Pristup,        obrazovka::NastaveniZakaznika,
    obrazovka::ZadostNavic, obrazovka::KdoMaPristup,  obrazovka::DotazNahravani, KonecRamce};

// Whether an event is dropped: `kde` is the screen shown (or KonecRamce), `vlozeny` whether its
// source device is the XTEST one. A refused press or key changes nothing; a refused release
// only lets the pointer go.
bool odmitnoutVstup(int kde, bool vlozeny);

// A machine-row or session-row button: what it asks for and of which machine.
struct AkceStroje {
  enum Druh { Ukoncit, Otevrit, Sledovat, ZKarty } druh;
  std::int32_t stroj;
};
// The action of a row id (165..2764); none for other ids and for rows with no machine (id 0),
// which a row beyond the filled rows has.
std::optional<AkceStroje> akceStroje(const StavKresleni& s, int id);

// The monitor a monitor button asks for: its index, or 255 for "Vše"; none for other ids.
std::optional<int> monitorZId(int id, int pocetMonitoru);
inline constexpr int VsechnyMonitory = 255;

}  // namespace okno
