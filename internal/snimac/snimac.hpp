// Screen capture control: the logic's face of the capture-and-encode thread.
// One capture at a time per process.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "snimac/kodovac.hpp"
#include "zaklad/bajty.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace snimac {

// One output of the desktop; index 255 stands for all of them composed.
struct Monitor {
  int Index = 0;
  bool Primarni = false;  // its top-left corner is the desktop origin
  int Sirka = 0;
  int Vyska = 0;
  int X = 0;
  int Y = 0;
  std::string Jmeno;  // at most 127 bytes
};

// Receives every encoded frame (its own copy) and the key-frame flag, on the
// capture thread: it must return quickly.
using ZpetneVolaniSnimku = std::function<void(zaklad::Bajty, bool)>;

// fps ≤ 0: 60; kbitu ≤ 0: 4000; sirka 0 or not smaller than the source: not scaled;
// monitor 255: all outputs composed.
zaklad::Vysledek<void> SpustVysilani(int fps, int kbitu, int sirka, int monitor, ZpetneVolaniSnimku zpetne);
// Safe when nothing runs.
void ZastavVysilani();
// A key frame and the desktop repeater armed; false when no capture runs.
bool PozadejOKlicovySnimek();
// A key frame without the repeater; false when no capture runs.
bool VynutKlicovySnimek();
// The outputs; false when they cannot be counted.
std::pair<std::vector<Monitor>, bool> SeznamMonitoru();
// The end reason; true only when the capture loop ended by itself.
std::pair<std::string, bool> Skoncilo();
// The capture loop's current step and how long it has been in it.
std::pair<std::string, zaklad::Trvani> Faze();

struct CasyStartuSnimani {
  zaklad::Trvani Duplikace{};
  zaklad::Trvani Kodovac{};
  zaklad::Trvani PrvniSnimek{};
  bool Uplne = false;
};
// From the start call to duplication ready, encoder ready and first frame delivered.
CasyStartuSnimani CasyStartu();

// Called on the capture thread when the screen's outputs changed size, place or number. The
// running capture then grabs nothing more (its pictures and encoder fit the old layout) and ends by
// itself after 10 s unless restarted: the handler has it restarted (ZastavVysilani, SpustVysilani,
// never from inside the handler) and tells whoever shows the monitor list. Empty: none.
void PriZmeneObrazovky(std::function<void()> f);

// True restricts the next encoder creations to H.264.
void OmezKodek(bool jenH264);
// The largest encoded frame the next encoder creations may deliver, in bytes (0: no limit).
void OmezVelikostSnimku(std::size_t bajtu);

// Encoder facts of the latest creation (-1 where the encoder gave nothing).
FaktaObrazu ZjistenyObraz();
// (key-frame spacing of the output type, GOP reported by the encoder)
std::pair<int, int> ZjistenyRozestup();
FaktaStroje ZjistenyStroj();
FaktaRegulace DiagnostikaRegulace();

// The phase name for a phase number ("neznámý krok" outside the table).
std::string_view jmenoFaze(int cislo);

}  // namespace snimac
