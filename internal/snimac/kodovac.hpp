// The video encoder of the capture thread: BGRA pictures in, an H.264 or HEVC
// Annex-B stream out (libavcodec; VA-API where a device answers, else x265/x264).
//
// Everything here runs on the capture thread except kodovacJenH264, kodovacStropSnimku and
// the readers of the encoder facts, which the logic may call at any time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zaklad/bajty.hpp"
#include "zaklad/chyba.hpp"

namespace snimac {

// A BGRA (or BGRX) picture in memory, rows `radek` bytes apart.
struct ObrazBgra {
  const std::uint8_t* data = nullptr;
  int radek = 0;
  int sirka = 0;
  int vyska = 0;
};

// The rows of a picture that changed since the source's previous one: by default all, else a few
// bands [od, po) in ascending order. Damage apart on one screen (a clock below, a window above) stays
// in bands of its own instead of their whole span.
struct ZmeneneRadky {
  static constexpr int NejvicPasu = 4;
  struct Pas {
    int od = 0, po = 0;
  };
  std::array<Pas, NejvicPasu> pasy{};
  int pocet = -1;  // -1: all rows

  static ZmeneneRadky zadne() {
    ZmeneneRadky z;
    z.pocet = 0;
    return z;
  }
  bool vse() const { return pocet < 0; }
  // Adds rows [od, po): bands that overlap or touch merge; a fifth joins the two nearest.
  void pridej(int od, int po);
  // Whether any of the rows od … po (both included) changed.
  bool zasahuje(int od, int po) const;
};

inline constexpr int RozestupKlicovych = 600;
inline constexpr int VelikostKruhu = 8;

// One encoder, owned by the capture thread. Freeing it drains and releases it.
class Kodovac;
struct UvolneniKodovace {
  void operator()(Kodovac* k) const;
};
using KodovacPtr = std::unique_ptr<Kodovac, UvolneniKodovace>;

// The encoded size for a picture dimension and a wanted one: the wanted value when
// 1 ≤ wanted < picture, else the picture's; even; a multiple of 32 from 32 up.
int rozmerKodovani(int obraz, int chtena);

// Failure texts are "%s (0x%08lX)" (text, failure code).
zaklad::Vysledek<KodovacPtr> vytvorKodovac(int sirkaObrazu, int vyskaObrazu, int chtenaSirka, int chtenaVyska, int fps,
                                           int kbitu);
// Drains the encoder (end of stream) and releases everything.
void uvolniKodovac(KodovacPtr& k);

// Delivery of one finished frame: the encoder's bytes and the key-frame flag.
using Doruceni = std::function<void(zaklad::Pohled, bool)>;

// Collects one finished frame: true when one was delivered, false when none was ready.
zaklad::Vysledek<bool> vyzvedniSnimek(Kodovac& k, const Doruceni& dorucit);
// Converts (and scales) into the next ring slot; the slot, 0 to 7. A picture still waiting in
// another slot is let go: only the newest is submitted. `zmena` says which rows changed since the
// picture converted last: where the last conversion's planes are free again (the encoder copied
// them) only those rows are converted into them, else the whole picture into new ones.
zaklad::Vysledek<int> prevedDoNV12(Kodovac& k, const ObrazBgra& obraz, ZmeneneRadky zmena = {});
// The next submission becomes a key frame; true when that could be asked.
bool zadejKlicovy(Kodovac& k);
// Submits a ring slot: true accepted (the slot is empty then), false not accepting now.
zaklad::Vysledek<bool> predejSnimek(Kodovac& k, int slot, std::int64_t cislo);

// Restricts the next creations to H.264.
void kodovacJenH264(bool jen);
bool kodovacJenH264();

// The largest frame, in bytes, that the next creations may deliver (0: no limit): the receiving
// end takes nothing longer in one piece, so a frame above it would be lost whole.
void kodovacStropSnimku(std::size_t bajtu);

// The codec the next encoder would run ("HEVC (softwarově)", …), told by a small trial encoder;
// with `jenHardware` only the hardware encoders are tried (opening a software one takes long).
// The facts below stay those of the encoder that runs.
zaklad::Vysledek<std::string> kodekZkusebnihoKodovace(bool jenHardware = false);

// Encoder facts of the latest creation; -1 where the encoder gave nothing.
struct FaktaObrazu {
  int Sirka = -1;
  int Vyska = -1;
  int Fps = -1;
};
FaktaObrazu kodovacZjistenyObraz();
// Key-frame spacing of the output as set up.
int kodovacZjistenyRozestup();
// GOP size read back from the encoder.
int kodovacZjistenyGop();
struct FaktaStroje {
  std::string Kodek;    // "HEVC", "H.264", "HEVC (softwarově)", "H.264 (softwarově)"
  std::string Adapter;  // empty when unknown
};
FaktaStroje kodovacZjistenyStroj();
struct FaktaRegulace {
  bool LzeVolitRezim = false;
  int PrijatyRezim = -1;
  int RezimZpet = -1;
  std::uint32_t VysledekZapisu = 0;
  std::int64_t Prumer = -1;  // bit/s
  std::int64_t Spicka = -1;  // bit/s
  int MaxKvantizer = -1;
  int MinKvantizer = -1;
};
FaktaRegulace kodovacDiagnostikaRegulace();

}  // namespace snimac
