// The machine's side of a session for the receiver's tests: an aiortc peer (stroj.py, Debian's
// /usr/bin/python3) that offers through a test signalling service, creates "obraz" and "zvuk",
// answers the hello, sends frames of an ffmpeg-made H.264 stream, echoes pulses, sends what the
// test gives it and records everything the receiver sent.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zaklad/bajty.hpp"
#include "zaklad/cas.hpp"

namespace testy {

// An Annex-B H.264 stream (320×240, 60 frames, a key frame every 30, access unit delimiters),
// made with ffmpeg once per process; empty when ffmpeg failed.
const std::string& proudH264();

class SkriptovanyStroj {
 public:
  // One line of what the peer reported.
  struct Zaznam {
    std::string u;             // nabidka, odpoved, stav, kanal, zprava, snimek, hotovo, chyba
    std::string kanal;         // kanal, zprava
    std::string stav;          // stav, kanal ("open", "close")
    zaklad::Bajty data;        // zprava
    double t = 0;              // zprava: the peer's monotonic time in seconds
    std::int64_t poradi = -1;  // snimek
    bool klic = false;         // snimek
    std::int64_t delka = 0;    // snimek
    std::int64_t id = -1;      // hotovo, kanaly
    std::int64_t pocet = -1;   // kanaly: how many of them ended closed
    std::string text;          // chyba
  };

  // Offers at once in the exchange of `relace` at the service `sluzba` (with the test authority),
  // with candidates on `adresy` only.
  SkriptovanyStroj(const std::string& sluzba, const std::string& relace, const std::string& klic,
                   const std::vector<std::string>& adresy = {"127.0.0.1"});
  // Ends the peer (it closes its connection).
  ~SkriptovanyStroj();
  SkriptovanyStroj(const SkriptovanyStroj&) = delete;
  SkriptovanyStroj& operator=(const SkriptovanyStroj&) = delete;

  // Messages sent on "ovladani" whenever a hello arrives.
  void naOhlaseni(const std::vector<zaklad::Bajty>& zpravy);
  // A key-frame request restarts the stream at its first (key) frame.
  void klicNaZadost(bool ano);
  // Each returns the id that its "hotovo" record carries.
  std::int64_t snimky(int pocet, int fps = 30, const std::vector<std::uint32_t>& vynechat = {});
  std::int64_t posli(const std::string& kanal, zaklad::Pohled data);
  // The same message `pocet` times in a row (a flood from a hostile machine); with `cislovat` each
  // copy carries its number (u32, big-endian) at that byte.
  std::int64_t opakuj(const std::string& kanal, zaklad::Pohled data, int pocet, std::optional<int> cislovat = {});
  std::int64_t zavri(const std::string& kanal);
  // `pocet` more channels labelled `nazev`, one after another, each once open or closed
  // closed by the machine itself (`zavrit`) or left for the receiver to close; the "kanaly" record
  // with this id says how many ended closed.
  std::int64_t kanaly(const std::string& nazev, int pocet, bool zavrit);
  // The same, left to the receiver to close by a machine that never resets its side of them: their
  // stream ids stay taken.
  std::int64_t kanalyBezResetu(const std::string& nazev, int pocet);
  // A channel announced once more on the stream of the first channel kanalyBezResetu left; the
  // "kanaly" record's count is 1 if the receiver acknowledged it, else 0 (known once a channel
  // opened after it is through).
  std::int64_t znovuNaProudu(const std::string& nazev);
  // The number of that record once it came, or -1.
  std::int64_t pockejNaKanaly(std::int64_t id, zaklad::Trvani max = std::chrono::seconds(60));
  // Closes the connection now.
  void konec();

  // Waits (really) until `podminka` holds for the records so far.
  [[nodiscard]] bool pockej(const std::function<bool(const std::vector<Zaznam>&)>& podminka,
                            zaklad::Trvani max = std::chrono::seconds(20));
  [[nodiscard]] bool pockejNaHotovo(std::int64_t id, zaklad::Trvani max = std::chrono::seconds(20));
  // Until the receiver has sent `n` messages on the channel.
  [[nodiscard]] bool pockejNaZpravy(const std::string& kanal, std::size_t n,
                                    zaklad::Trvani max = std::chrono::seconds(20));
  std::vector<Zaznam> zaznamy() const;
  // What the receiver sent on a channel, in order.
  std::vector<Zaznam> zpravy(const std::string& kanal) const;

 private:
  void prikaz(const std::string& json);
  void ctiVystup();

  pid_t pid_ = -1;
  int vstup_ = -1;
  int vystup_ = -1;
  std::int64_t dalsiId_ = 1;
  std::thread ctenar_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<Zaznam> zaznamy_;
};

}  // namespace testy
