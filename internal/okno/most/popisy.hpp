// How a machine and a session look in the lists: glyph, Czech state text, action, tooltip, and the
// small texts around them. Pure: they read the record and the time given, nothing else; relative
// times and days follow the local time zone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "okno/most/zaznamy.hpp"

namespace okno {

struct PopisStroje {
  std::string Glyf, StavText, Akce;
  ZnakStavu Znak = ZnakStavu::Zadny;      // which glyph `Glyf` is
  AkceRadku DruhAkce = AkceRadku::Zadna;  // what `Akce` does
  bool Zakazano = false;
  std::string Bublina, Varovani;
  std::string Klic;    // key of the matching status entry
  std::string Stitek;  // label of that entry
  int Index = 0;       // 1-based index of that entry; one past the list when none matches
};

// An entry of the machines' status list (and of the window's status menu).
struct StavovaPolozka {
  std::string_view Klic, Stitek;
};
extern const std::vector<StavovaPolozka> StavyStroju;

struct PopisRelace {
  std::string Glyf, StavText, Cas;
  ZnakStavu Znak = ZnakStavu::Zadny;
  bool CasBezi = false;  // counts up: only this technician's running and restoring sessions
  std::string Akce, Druha;
  AkceRadku DruhAkce = AkceRadku::Zadna;  // what `Akce` does
  bool Zakazano = false;
  std::string Bublina;
  double Kryti = 1;  // 1, or 0.55 when the customer did not react
  int Poradi = 3;    // 0 running, 1 waiting for the customer, 2 restoring, 3 finished or failed
  // The state text and, after " · ", the time text when there is one.
  std::string Veta() const;
};

PopisStroje ProStroj(zaklad::Cas ted, const Stroj& s);
std::string PodStavem(zaklad::Cas ted, const Stroj& s, const PopisStroje& p);
std::string Naposledy(zaklad::Cas t, zaklad::Cas ted);
std::string PopisDisku(std::int64_t volne, std::int64_t celkem);
std::string PopisBehu(zaklad::Cas nabehl, zaklad::Cas ted);
std::string PopisPrihlaseni(const Stroj& s);

PopisRelace ProRelaci(zaklad::Cas ted, const MinulaRelace& r);
// Stable: sessions of the same order keep the portal's order.
std::vector<MinulaRelace> SeradRelace(std::vector<MinulaRelace> relace, zaklad::Cas ted);

std::string PopisTrvani(std::int64_t sekund);
std::string TrvaniSloupce(std::int64_t sekund);
std::string PopisDruhu(std::string_view druh);

}  // namespace okno
