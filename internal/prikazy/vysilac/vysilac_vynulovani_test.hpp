// Tests only: the transmitter's process-wide state back to a fresh process's, so each test starts
// from it (the role itself runs once per process).
#pragma once

#include <mutex>

#include "prikazy/vysilac/vysilac_regulace.hpp"
#include "prikazy/vysilac/vysilac_relace.hpp"
#include "prikazy/vysilac/vysilac_stav.hpp"

namespace prikazy {

struct Vynulovani {
  static void relace(RelaceVysilace& r) {
    std::lock_guard z(r.zamek_);
    r.kod_ = 0;
    r.SmiUkoncit = false;
    r.PosledniPuls = 0;
    r.konec_ = zaklad::Signal();
    r.probehl_ = false;
    r.pred_ = nullptr;
    r.po_ = nullptr;
  }
  static void zaklady(odezvoveZaklady& z) {
    std::lock_guard l(z.zamek_);
    z.vzorky_.clear();
    z.kdy_.clear();
  }
};

inline void vynuluj(RelaceVysilace& r) { Vynulovani::relace(r); }
inline void vynuluj(odezvoveZaklady& z) { Vynulovani::zaklady(z); }
inline void vynuluj(StavKvalityVysilace& s) {
  s.Rung = 0;
  s.Kbitu = 0;
  s.Sirka = 0;
  s.TelemetrieVidena = false;
  s.Odezva = 0;
  s.Ztrata = 0;
  s.ObrazPozastaven = false;
}

}  // namespace prikazy
