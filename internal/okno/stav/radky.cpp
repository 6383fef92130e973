#include <algorithm>

#include "okno/stav/stav.hpp"

namespace okno {

namespace {
bool jeVelikostStranky(int n) { return n == 10 || n == 20 || n == 50 || n == 100; }
}  // namespace

void StavKresleni::kresleniStrojeNaStrance(int n) {
  if (!jeVelikostStranky(n)) return;
  strojuNaStranku = n;
  stranaStroju = 0;
  posunStroju = 0;
}

void StavKresleni::kresleniRelaceNaStrance(int n) {
  if (!jeVelikostStranky(n)) return;
  relaciNaStranku = n;
  stranaRelaci = 0;
  posunRelaci = 0;
}

bool StavKresleni::kresleniJeZalozkaSouboruI(int i) const {
  return i >= 0 && i < pocetZalozek && zalozky[i].soubory;
}

bool StavKresleni::kresleniJeVytrzenaSoubory() const {
  return aktivniVytrzena >= 0 && aktivniVytrzena < pocetVytrzenych && vytrzeneZalozky[aktivniVytrzena].soubory;
}

}  // namespace okno
