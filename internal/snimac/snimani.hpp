// The one capture-and-encode thread of the process: it duplicates one output (or
// all of them composed), converts every changed picture, feeds the encoder and
// hands each finished frame to prijmiSnimek. One capture at a time per process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "snimac/obrazovka.hpp"
#include "zaklad/bajty.hpp"
#include "zaklad/chyba.hpp"

namespace snimac {

inline constexpr int MonitorSlozeny = 255;

// Starts the thread and returns once it runs or failed (the error carries the text).
zaklad::Vysledek<void> spustVysilani(int fps, int kbitu, int sirka, int monitor);
// Stops the thread, waiting up to 5 s; a thread that does not end in time is kept
// and a new start is refused until it has ended.
void zastavVysilani();
void vynutKlicovy();
// Asks for a re-encoding of the last desktop; false when there is none.
bool zopakujPosledniPlochu();

struct FazeSnimani {
  int cislo = 0;
  std::int64_t msVeFazi = 0;  // 0 before the first stamp
};
FazeSnimani vysilaniFaze();
// The end reason when the loop ended by itself.
std::optional<std::string> vysilaniSkoncilo();

// Milliseconds from the start call to each moment; -1 where it has not come yet.
struct CasyStartuMs {
  double duplikace = -1;
  double kodovac = -1;
  double prvniSnimek = -1;
};
CasyStartuMs casyStartu();

// The outputs of the desktop; -1 when they cannot be had.
int pocetVystupu();
struct PopisVystupu {
  int X = 0, Y = 0, Sirka = 0, Vyska = 0;
  std::string Jmeno;
};
std::optional<PopisVystupu> popisVystupu(int index);

// The desktop source the next capture uses (the X11 one unless replaced).
void nastavZdroj(TovarnaZdroje tovarna);

// Called on the capture thread for every finished frame (the logic's entry).
void prijmiSnimek(zaklad::Pohled data, bool klicovy);
// Called on the capture thread once the outputs no longer match the capture's layout.
void prijmiZmenuObrazovky();

}  // namespace snimac
