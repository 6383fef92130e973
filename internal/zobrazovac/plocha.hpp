// The remote-screen view: one window with its decoder, renderer and input capture, whose input
// becomes wire events for the receiver and whose shortcuts, status text, monitor menu and
// connecting display go to hooks that the graphical application installs, or to the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "prenos/zpravy.hpp"
#include "zaklad/bajty.hpp"
#include "zobrazovac/zobrazovac.hpp"

namespace zobrazovac {

// One entry of the monitor menu.
struct Monitor {
  int Index = 0;  // what the monitor handler receives when the entry is picked
  std::string Popis;
};

// Wheel movement in notches, with the fractions kept until they make whole notches.
struct prevodKolecka {
  double zbytekSvisle = 0;
  double zbytekVodorovne = 0;

  // The whole notches (each axis −10..10) to send for these deltas; `jemne`: 50 steps a notch.
  std::pair<int, int> Zuby(double svisle, double vodorovne, bool jemne);
};

class Plocha;
using PlochaPtr = std::shared_ptr<Plocha>;
using NaVstupy = std::function<void(const prenos::Udalost&)>;
using NaVyber = std::function<void(int)>;

class Plocha : public std::enable_shared_from_this<Plocha> {
 public:
  ~Plocha();
  Plocha(const Plocha&) = delete;
  Plocha& operator=(const Plocha&) = delete;

  std::uint64_t Id() const { return id_; }
  // The window's X id, 0 while there is none.
  OknoId Okno() const;

  // Makes the window (when created later) a child of `rodic`; call before Priprav.
  void DoOkna(OknoId rodic, int x, int y, int sirka, int vyska);
  // Makes the window on the calling thread; a failure is reported on standard error.
  void Priprav(std::string_view titulek, int sirka, int vyska);
  // Runs the window on the calling thread (the one of Priprav) until it is closed; returns at
  // once when the window could not be made.
  void Bez();
  void Ukaz(zaklad::Pohled snimek, bool klicovy);
  void Ukazatel(std::string_view text);
  void NastavMonitory(const std::vector<Monitor>& monitory);
  void Cekani(std::string_view faze, int krok);
  void Posad(int x, int y, int sirka, int vyska);
  void Presad(OknoId rodic, int x, int y, int sirka, int vyska);
  void Roztahni(bool roztahnout);
  void Viditelny(bool viditelny);
  void KlavesniceVzdalena(bool vzdalena);
  bool JeKlavesniceVzdalena() const;
  void Zavri();

  void PosilejVstupy(NaVstupy obsluha);
  void PriVyberuMonitoru(NaVyber obsluha);
  void PriVyberuKvality(NaVyber obsluha);
  void PriVyberuZvuku(NaVyber obsluha);
  void VyberMonitor(int index);
  void VyberKvalitu(int volba);
  void VyberZvuk(int volba);
  // Ctrl+Alt+Del as six key events through the input handler, 10 ms apart.
  void PosliCtrlAltDel();

 private:
  Plocha(Zobrazovac* c, std::uint64_t id) : c_(c), id_(id) {}
  friend PlochaPtr NovaPlocha();
  friend void prijmiVstup(std::uint64_t, int, int, int, std::uint32_t, int, std::uint32_t, int, int);
  friend void prijmiKolecko(std::uint64_t, int, int, std::uint32_t, double, double, int);

  NaVstupy vstupy();
  // A choice with no handler yet waits for it: a menu used before the session's control channel
  // opened still reaches the machine.
  void vyber(NaVyber Plocha::*pole, std::optional<int> Plocha::*cekajici, int volba);
  void priVyberu(NaVyber Plocha::*pole, std::optional<int> Plocha::*cekajici, NaVyber obsluha);
  template <class F>
  void nastav(F Plocha::*pole, F obsluha);

  Zobrazovac* c_;
  const std::uint64_t id_;
  std::mutex zamek_;
  NaVstupy naVstupy_;
  NaVyber naVyberMonitoru_;
  NaVyber naVyberKvality_;
  NaVyber naVyberZvuku_;
  std::optional<int> cekaMonitor_, cekaKvalita_, cekaZvuk_;
  prevodKolecka kolecko_;  // window thread only
};

// A new view with the next id.
PlochaPtr NovaPlocha();
// The view made when the package starts (id 1); it lives for the whole process.
PlochaPtr VychoziPlocha();

void DoOkna(OknoId rodic, int x, int y, int sirka, int vyska);
// kind: 0 close session, 1 neighbour monitor, 2 full screen; key: a virtual-key code.
void NastavZkratkuOkna(int druh, bool ctrl, bool shift, bool alt, std::uint32_t klavesa, int rezim);
// Bit 1: H.264 can be decoded; bit 2: HEVC.
int UmimKodeky();

struct Podil {
  int x = 0, y = 0;
  bool ok = false;
};
// A point on a rectangle as 0..65535 fractions; `omezit` pulls outside points onto the edge,
// `otocit` counts y from the bottom.
Podil PodilVPlose(bool omezit, bool otocit, double x, double y, double vlevo, double nahore, double sirka,
                  double vyska);

void PriStavu(std::function<void(PlochaPtr, std::string_view)> hacek);
void PriMonitorech(std::function<void(PlochaPtr, int)> hacek);
void PriCeleObrazovce(std::function<void(PlochaPtr)> hacek);
void PriZavreniRelace(std::function<void(PlochaPtr)> hacek);
void PriSousednimMonitoru(std::function<void(PlochaPtr, int)> hacek);
void PriCekani(std::function<void(PlochaPtr, std::string_view, int)> hacek);

}  // namespace zobrazovac
