// The recording file: a streaming Matroska file of received H.264/HEVC frames (Annex B as they came)
// and 48 kHz mono PCM sound. Written forward: a fixed header, a segment of open size, then whole
// clusters, each in one write, so a growing file can be uploaded in pieces while it is written. Only
// at the end does the header's place for the length (a Void) become the Duration players show.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zaklad/bajty.hpp"
#include "zaklad/chyba.hpp"

namespace nahravani {

// The byte sink of a writer: one call per header or cluster.
using Vystup = std::function<zaklad::Vysledek<void>(zaklad::Pohled)>;

// "h264" or "hevc" from the first parameter set or IDR slice of an Annex-B frame, or nothing.
std::optional<std::string> ZjistiKodek(zaklad::Pohled data);

// The picture size the frame's sequence parameter set declares (its cropping applied), or nothing
// when the frame carries none or it cannot be read.
struct Rozmer {
  int sirka = 0, vyska = 0;
  bool operator==(const Rozmer&) const = default;
};
std::optional<Rozmer> RozmerObrazu(zaklad::Pohled data, std::string_view kodek);

// EBML coding.
zaklad::Bajty idBajty(std::uint32_t id);
// The size field of a payload of `delka` bytes; "záznam: prvek je příliš dlouhý" from 2^56 − 1 bytes on.
zaklad::Vysledek<zaklad::Bajty> delkaBajty(std::uint64_t delka);

// Bytes that replace as many bytes of the written file at `poloha`.
struct Prepis {
  std::uint64_t poloha = 0;
  zaklad::Bajty bajty;
};

class Zapisovac;
// Writes the header at once (its error is returned and no writer exists). A size of zero or less
// is declared as 1920 × 1080; a codec other than "h264" and "hevc" fails. When the first frame
// `prvni` carries the parameter sets, they are declared as the track's codec private data (avcC,
// hvcC) and every frame is stored with 4-byte NAL lengths instead of start codes, as players of
// such a track expect.
zaklad::Vysledek<Zapisovac> NovyZapisovac(Vystup w, std::string_view kodek, int sirka, int vyska,
                                          zaklad::Pohled prvni = {});

class Zapisovac {
 public:
  // One video frame at `cas` ms from the start; the error of a cluster write it caused.
  zaklad::Vysledek<void> Obraz(std::int64_t cas, bool klicovy, zaklad::Pohled data);
  // One sound batch; dropped until the first video frame is written.
  zaklad::Vysledek<void> Zvuk(std::int64_t cas, zaklad::Pohled data);
  // Closes and writes the open cluster (nothing without one). The buffer is emptied even when the
  // write fails.
  zaklad::Vysledek<void> Dopis();
  // The Duration for the place the header keeps: the end of the last frame's time or of the last
  // sound batch that a written cluster holds, whichever is later (a cluster whose write failed is
  // not in the file). Nothing while that is 0 (a length must be above 0), and then the Void stays.
  std::optional<Prepis> Delka() const;
  // That length in whole milliseconds (rounded up), 0 before a cluster was written.
  std::int64_t DelkaMs() const;

 private:
  friend zaklad::Vysledek<Zapisovac> NovyZapisovac(Vystup, std::string_view, int, int, zaklad::Pohled);
  explicit Zapisovac(Vystup w) : w_(std::move(w)) {}
  zaklad::Vysledek<void> blok(std::uint8_t stopa, std::int64_t cas, double konec, bool klicovy, bool vynutit,
                              zaklad::Pohled data, bool sDelkami = false);

  Vystup w_;
  zaklad::Bajty cluster_;
  std::int64_t clusterCas_ = 0;
  bool maCluster_ = false;
  std::int64_t posledniObraz_ = 0, posledniZvuk_ = 0;
  bool maObraz_ = false, maZvuk_ = false;
  bool delky_ = false;          // frames with length prefixes (the parameter sets are in the header)
  std::size_t mistoDelky_ = 0;  // where the header's Void for the Duration starts
  double konecClusteru_ = 0;    // ms: the end of what the open cluster holds
  double konec_ = 0;            // ms: the end of what the written clusters hold
};

}  // namespace nahravani
