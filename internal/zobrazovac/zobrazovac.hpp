// The native display object: decoder, renderer, window and input capture of one remote screen.
// The logic-side view (Plocha) holds one of these; the window thread and the picture delivery
// task both work on it.
#pragma once

#include <cstdint>
#include <string_view>

namespace zobrazovac {

struct Zobrazovac;

// An X window id (0 = none): the parent of an embedded display window.
using OknoId = std::uint64_t;

// --- decoder and renderer ---

// A zero-filled object for the view `id`; nullptr when memory runs out.
Zobrazovac* zobrazovacNovy(std::uint64_t id);
// 1 when freed (or nullptr); 0 while the object still has a window (nothing happens then).
int zobrazovacUvolni(Zobrazovac* z);
// Decodes and presents one Annex-B frame (H.264 or HEVC) inside the call; no queue.
void ukazSnimek(Zobrazovac* z, const std::uint8_t* data, std::int32_t delka, int klicovy);
void zobrazovacRoztahni(Zobrazovac* z, int roztahnout);
// Bit 1: an H.264 decoder exists; bit 2: an HEVC decoder exists.
int zobrazovacUmimKodeky();

// --- window ---

// Makes the window (call before pripravOkno) a child of `rodic` at that rectangle.
void zobrazovacDoOkna(Zobrazovac* z, OknoId rodic, int x, int y, int sirka, int vyska);
// Makes the window and its graphics on the calling thread; 0 on success, 1 on failure
// (reported on standard error).
int pripravOkno(Zobrazovac* z, const char* titulek, int sirka, int vyska);
// Runs the window's loop on the calling thread (the one that called pripravOkno) until the
// window is closed, then releases the graphics.
void bezOknem(Zobrazovac* z);
void zobrazovacPosad(Zobrazovac* z, int x, int y, int sirka, int vyska);
void zobrazovacPresad(Zobrazovac* z, OknoId rodic, int x, int y, int sirka, int vyska);
void zobrazovacViditelny(Zobrazovac* z, int viditelny);
void zobrazovacUkazatel(Zobrazovac* z, const char* text);
void zobrazovacZavri(Zobrazovac* z);
void zobrazovacKlavesniceVzdalena(Zobrazovac* z, int vzdalena);
int zobrazovacJeKlavesniceVzdalena(Zobrazovac* z);
// Process-wide: entry 0 close session, 1 neighbour monitor, 2 full screen; `klavesa` is a
// virtual-key code, mode 2 means either arrow key (Left or Right).
void zobrazovacZkratkaOkna(int polozka, int ctrl, int shift, int alt, std::uint32_t klavesa, int rezim);

// The display window's X id, 0 while there is none (tests, embedding callers).
OknoId zobrazovacOkno(Zobrazovac* z);

// --- shared by the renderer and the input mapping ---

struct Obdelnik {
  int x = 0, y = 0, sirka = 0, vyska = 0;
  bool operator==(const Obdelnik&) const = default;
};

// Where a picture of the shown size goes in the client area: fitted with its aspect ratio kept
// (integer arithmetic), or the whole client area when stretched or when a size is unknown.
Obdelnik cilovyObdelnik(int sw, int sh, int cw, int ch, bool roztahnout);

enum class Kodek { zadny = 0, h264 = 1, hevc = 2 };
// The codec of an Annex-B frame, told by its first parameter set.
Kodek rozpoznejKodek(const std::uint8_t* data, std::size_t delka);

// Whether a run of `pocet` consecutive events is logged: the first and every 350th drop,
// the 120th and then every 600th of the other runs.
bool hlasitZahozeni(std::uint32_t pocet);
bool hlasitRadu(std::uint32_t pocet);

// --- calls into the logic (defined with Plocha) ---

// One input event of the view `id` (kind 1 move, 2 button, 4 key with a scan code).
void prijmiVstup(std::uint64_t id, int druh, int x, int y, std::uint32_t kod, int stisk, std::uint32_t modifikatory,
                 int svisle, int vodorovne);
void prijmiKolecko(std::uint64_t id, int x, int y, std::uint32_t modifikatory, double svisle, double vodorovne,
                   int jemne);
// 1 and the fractions on success, 0 otherwise (out-places untouched).
int podilVPlose(double x, double y, double vlevo, double nahore, double sirka, double vyska, int omezit, int* px,
                int* py);
void zapisZeZobrazovace(std::uint64_t id, std::string_view text);
void chceCelouObrazovkuZOkna(std::uint64_t id);
void chceZavritRelaciZOkna(std::uint64_t id);
void chceSousedniMonitorZOkna(std::uint64_t id, int smer);

}  // namespace zobrazovac
