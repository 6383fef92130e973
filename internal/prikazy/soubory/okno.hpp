// The send window of a file sender: how many bytes may wait in the "soubory" channel's send buffer
// before the next chunk goes, so the live picture keeps its share of the link. It is recomputed
// before every chunk from the round trip, the capacity the video leaves free, the technician's
// transfer mode and whether the picture is watched; in the balanced mode a delay-based controller
// grows the window while the round trip stays near its recent minimum and halves it when it rises.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <utility>

#include "webrtc/datachannel.hpp"
#include "zaklad/cas.hpp"

namespace prikazy {

inline constexpr std::uint64_t NejmensiOkno = 16 * 1024;
inline constexpr std::uint64_t NejvetsiOkno = 1024 * 1024;
// More than this on "obraz" and the files get the smallest window.
inline constexpr std::uint64_t MezFrontyObrazu = 256 * 1024;

// The link as a file sender paces by it.
struct StavLinky {
  zaklad::Trvani Odezva{};         // the session's round trip; 0 when unknown
  bool ObrazTece = false;          // the transmitter sends video now
  std::uint64_t FrontaObrazu = 0;  // bytes waiting in the send buffer of "obraz"
  std::int64_t Kapacita = 0;       // kbit/s; 0 or less when unknown
  std::int64_t Kodek = 0;          // kbit/s of the current quality rung
  std::uint8_t Rezim = 0;          // transfer mode (prenos::Rezim*); any other value is balanced
  bool BezObrazu = false;          // the technician does not see the picture
};

// Installed by the transmitter at start (the technician's application installs neither): the
// link state (its FrontaObrazu is 0) and the bytes queued on "obraz".
void SledujLinku(std::function<StavLinky()> linka);
void SledujFrontuObrazu(std::function<std::uint64_t()> fronta);
// The link now; without a link function only BezObrazu is set. Odezva is at least
// `najdeleCekani`, the longest the sender has waited for its buffer.
StavLinky stavLinkyTed(zaklad::Trvani najdeleCekani);

// The window that leaves the video its share.
std::uint64_t OknoPrenosu(const StavLinky& s);
// The window by the transfer mode, and whether the controller is in charge (balanced mode).
std::pair<std::uint64_t, bool> VyberOkna(const StavLinky& s, std::uint64_t velikostOkna);

struct PruhledOkna;

// The window controller of one transfer, used by its sender's task only.
class RizeniOkna {
 public:
  using Loguj = std::function<void(std::string_view)>;
  // `loguj` (may be empty) gets a line about the window at most every 5 s.
  explicit RizeniOkna(Loguj loguj = {});

  // Right after a data message of `delka` bytes (headers included) was handed to the channel.
  void Odeslano(zaklad::Okamzik kdy, std::uint64_t delka);
  // Before each computation: the channel's buffered amount and the SCTP round trip (0: none).
  void Vyrovnavka(std::uint64_t naOdeslani, zaklad::Trvani odezva, zaklad::Okamzik ted);
  // The window to use now.
  std::uint64_t Strop(const StavLinky& s, zaklad::Okamzik ted);
  // The smallest round trip of the last ten seconds (0: none).
  zaklad::Trvani Zakladna(zaklad::Okamzik ted) const;

 private:
  friend struct PruhledOkna;  // tests read the controller's window and phase
  struct leticiKus {
    std::uint64_t konec;  // poslano_ right after this message
    zaklad::Okamzik kdy;
  };
  struct zaklad_ {
    zaklad::Okamzik sekunda{};  // whole second; zero = empty
    zaklad::Trvani nejmene{};
  };
  void vzorek(zaklad::Trvani odezva, std::uint64_t potvrzeno, zaklad::Okamzik ted);
  void zmensi(zaklad::Okamzik ted, zaklad::Trvani odezva);
  void zapisDoZakladny(zaklad::Trvani odezva, zaklad::Okamzik ted);

  Loguj loguj_;
  std::uint64_t velikostOkna_ = 0;
  bool pomalyStart_ = true;
  bool aktivni_ = false;
  std::uint64_t poslano_ = 0;
  std::uint64_t doruceno_ = 0;
  std::deque<leticiKus> letici_;
  std::array<zaklad_, 10> zaklady_{};
  zaklad::Okamzik zmenseno_{};
  zaklad::Trvani posledniOdezva_{};
  zaklad::Okamzik dalsiHlaseni_{};
};

inline RizeniOkna NoveRizeniOkna(RizeniOkna::Loguj loguj) { return RizeniOkna(std::move(loguj)); }

// The association's smoothed round trip, read at most every 5 ms.
struct OdezvaSpojeni {
  zaklad::Okamzik kdy{};  // of the last read; zero = never
  zaklad::Trvani odezva{};
  zaklad::Trvani Ted(const webrtc::DataChannel& kanal, zaklad::Okamzik ted);
};

}  // namespace prikazy
