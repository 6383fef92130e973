// BGRX pictures into the encoder's 4:2:0 planes (BT.601, limited range, as the receiver's
// decoder reads them), on the capture thread. The common case of a screen coded at its own
// width (1920 × 1080 as 1920 × 1056) is one pass over the picture with no scaler set up:
// the general scaler spent more on it than the encoder.
#pragma once

#include <cstdint>
#include <vector>

#include "snimac/kodovac.hpp"

namespace snimac {

// The destination: the luma plane and either one interleaved chroma plane (NV12: `v` null) or
// two planes (`u`, `v`).
struct Plochy420 {
  std::uint8_t* y = nullptr;
  int radekY = 0;
  std::uint8_t* u = nullptr;
  std::uint8_t* v = nullptr;
  int radekUV = 0;
  int sirka = 0;
  int vyska = 0;
};

// Whether prevedNa420 takes a picture of this size into that one: the same even width, an even
// height not above the picture's.
bool umiPrevodNa420(int sirkaObrazu, int vyskaObrazu, int sirka, int vyska);

// The AVX2 build where the processor has it, else the plain one; both give the same bytes.
enum class CestaPrevodu { Nejrychlejsi, Zakladni };

// Converts; the rows are scaled linearly when the destination has fewer. `pomocne` holds two
// blended rows between calls. With `zmena` only the destination rows read from the changed source
// rows are written (a 2 × 2 block's pair of rows together), the rest keeps what it held.
void prevedNa420(const ObrazBgra& obraz, const Plochy420& cil, std::vector<std::uint8_t>& pomocne,
                 ZmeneneRadky zmena = {}, CestaPrevodu cesta = CestaPrevodu::Nejrychlejsi);

}  // namespace snimac
