/*
 * Implements a single-line editor over UTF-8 text whose caret, anchor and undo caret are byte
 * offsets, while the mouse, scrolling and drawing work in character indices. Typed and pasted text
 * runs through `pis`, which filters it to the free units and hands it to `nahradVyber`; deletions
 * go there directly, so both share one undo snapshot and one change counter. `klavesa` compares
 * that counter and the caret before and after a key to report what happened. The scroll position
 * does not follow edits by itself: `posunKKurzoru` has to run after a change and before drawing or
 * `znakNaX`.
 */
#include "okno/stav/pole.hpp"

#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "zaklad/utf8.hpp"

namespace okno {

namespace {

bool pokracovani(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

bool mezera(std::int32_t z) { return z == ' ' || z == '\t' || z == 0xA0 || z == 0x202F; }

// The characters of t a field takes: no control characters, valid UTF-8, at most `volnych` units.
std::string cisty(std::string_view t, std::size_t volnych) {
  // `volnych` counts UTF-16 units, not bytes, so a character above U+FFFF costs two. The first one
  // that does not fit ends the copy, even if a later, narrower one would: with one unit free, an
  // emoji yields an empty string.
  std::string v;
  std::size_t i = 0, jednotek = 0;
  while (i < t.size()) {
    const std::int32_t z = zaklad::dalsiZnak(t, i);
    if (z >= 0 && (z < 0x20 || z == 0x7F)) continue;
    const std::size_t n = z > 0xFFFF ? 2 : 1;
    if (jednotek + n > volnych) break;
    jednotek += n;
    // A negative result stands for an undecodable sequence and becomes U+FFFD, so the stored text
    // stays valid UTF-8 for the boundary walks below.
    zaklad::pridejZnak(v, z < 0 ? U'\uFFFD' : static_cast<char32_t>(z));
  }
  return v;
}

constexpr std::string_view Puntik = "\u25CF";

}  // namespace

std::size_t bajtZnakuV(std::string_view s, std::size_t znak) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < znak && i < s.size(); ++k) {
    ++i;
    while (i < s.size() && pokracovani(s[i])) ++i;
  }
  return i;
}

PoleEditace::PoleEditace(std::size_t jednotek, bool heslo) : jednotek_(jednotek), heslo_(heslo) {
  // Never reallocated, so no stale copy of a password is left in freed memory.
  text_.reserve(3 * jednotek_ + 4);
}

PoleEditace::~PoleEditace() { vymaz(); }

void PoleEditace::prepis(std::string& s) {
  // A plain memset before `clear` could be optimised away as a dead store; explicit_bzero may not
  // be.
  if (heslo_ && !s.empty()) explicit_bzero(s.data(), s.size());
  s.clear();
}

std::pair<std::size_t, std::size_t> PoleEditace::vyber() const {
  return {std::min(kurzor_, kotva_), std::max(kurzor_, kotva_)};
}

void PoleEditace::nastav(std::string_view t) {
  // Filtered into a copy before the old text is wiped, so `t` may even be a view of this field's
  // own text.
  std::string novy = cisty(t, jednotek_);
  prepis(text_);
  text_.append(novy);
  prepis(novy);
  kurzor_ = kotva_ = text_.size();
  prvni_ = 0;
  maZpet_ = false;
  ++zmen_;
}

void PoleEditace::vymaz() {
  prepis(text_);
  prepis(zpetText_);
  kurzor_ = kotva_ = prvni_ = 0;
  maZpet_ = false;
}

void PoleEditace::vyber(std::size_t od, std::size_t kam) {
  // Clamps to the text, then steps back off continuation bytes: in "aě" (3 bytes) offset 2 becomes
  // 1. The end of the text is a boundary already and is left alone.
  const auto hranice = [&](std::size_t i) {
    i = std::min(i, text_.size());
    while (i > 0 && i < text_.size() && pokracovani(text_[i])) --i;
    return i;
  };
  kotva_ = hranice(od);
  kurzor_ = hranice(kam);
}

std::size_t PoleEditace::predchozi(std::size_t i) const {
  if (i == 0) return 0;
  do --i;
  while (i > 0 && pokracovani(text_[i]));
  return i;
}

std::size_t PoleEditace::dalsi(std::size_t i) const {
  if (i >= text_.size()) return text_.size();
  ++i;
  while (i < text_.size() && pokracovani(text_[i])) ++i;
  return i;
}

void PoleEditace::zapamatujProZpet() {
  if (heslo_) return;
  // One level deep: each change overwrites the previous snapshot, so after typing two characters
  // one by one, undo takes back just the second.
  zpetText_ = text_;
  zpetKurzor_ = kurzor_;
  maZpet_ = true;
}

void PoleEditace::nahradVyber(std::string_view t) {
  // The snapshot must precede the replacement, as it stores the text and caret to return to. The
  // limit is not checked here; `pis` has already cut `t` to fit.
  zapamatujProZpet();
  const auto [od, po] = vyber();
  text_.replace(od, po - od, t);
  kurzor_ = kotva_ = od + t.size();
  ++zmen_;
}

bool PoleEditace::pis(std::string_view t) {
  const auto [od, po] = vyber();
  // The selection's units count as free because it is about to be replaced.
  const std::size_t obsazeno =
      zaklad::jednotkyUtf16(text_) - zaklad::jednotkyUtf16(std::string_view(text_).substr(od, po - od));
  std::string novy = cisty(t, jednotek_ > obsazeno ? jednotek_ - obsazeno : 0);
  // Nothing usable was typed, so the selection survives: a control character does not delete it.
  if (novy.empty()) return false;
  nahradVyber(novy);
  prepis(novy);
  return true;
}

bool PoleEditace::vloz(std::string_view schranka) {
  // With no line break both searches give npos and the whole text is taken. Text that starts with
  // a break pastes nothing.
  return pis(schranka.substr(0, std::min(schranka.find('\r'), schranka.find('\n'))));
}

bool PoleEditace::zpet() {
  if (!maZpet_) return false;
  // Swapping instead of copying keeps the undone state in the snapshot, which is how a second call
  // redoes it.
  std::swap(text_, zpetText_);
  std::swap(kurzor_, zpetKurzor_);
  ++zmen_;
  kurzor_ = std::min(kurzor_, text_.size());
  kotva_ = kurzor_;
  return true;
}

void PoleEditace::posunKurzor(std::size_t kam, bool shift) {
  kurzor_ = kam;
  if (!shift) kotva_ = kam;
}

VysledekPole PoleEditace::klavesa(const Stisk& s) {
  VysledekPole v{.zpracovano = true};
  const std::uint64_t puvodniZmeny = zmen_;
  const std::size_t puvodniKurzor = kurzor_, puvodniKotva = kotva_;
  // Word moves: to the start of the previous word, or past the spaces after the next one.
  const auto slovoVlevo = [&](std::size_t i) {
    while (i > 0) {
      // `dalsiZnak` advances the index it is given, so it reads through `k` while `j` keeps the
      // start of the character. From the end of "jedna dva tři" (byte 14) one word move stops at
      // 10, the next at 6.
      std::size_t j = predchozi(i), k = j;
      if (!mezera(zaklad::dalsiZnak(text_, k))) break;
      i = j;
    }
    while (i > 0) {
      std::size_t j = predchozi(i), k = j;
      if (mezera(zaklad::dalsiZnak(text_, k))) break;
      i = j;
    }
    return i;
  };
  const auto slovoVpravo = [&](std::size_t i) {
    while (i < text_.size()) {
      std::size_t k = i;
      if (mezera(zaklad::dalsiZnak(text_, k))) break;
      i = k;
    }
    while (i < text_.size()) {
      std::size_t k = i;
      if (!mezera(zaklad::dalsiZnak(text_, k))) break;
      i = k;
    }
    return i;
  };
  const auto kopiruj = [&] {
    if (maVyber() && !heslo_) {
      const auto [od, po] = vyber();
      v.doSchranky = text_.substr(od, po - od);
    }
  };
  const auto smazVyber = [&] {
    if (maVyber()) nahradVyber({});
  };
  switch (s.klavesa) {
    case KlavesaPole::Vlevo:
      // Without Shift or Ctrl a selection collapses to its left edge instead of moving the caret
      // one character further.
      if (!s.shift && maVyber() && !s.ctrl) posunKurzor(vyber().first, false);
      else posunKurzor(s.ctrl ? slovoVlevo(kurzor_) : predchozi(kurzor_), s.shift);
      break;
    case KlavesaPole::Vpravo:
      if (!s.shift && maVyber() && !s.ctrl) posunKurzor(vyber().second, false);
      else posunKurzor(s.ctrl ? slovoVpravo(kurzor_) : dalsi(kurzor_), s.shift);
      break;
    case KlavesaPole::Domu: posunKurzor(0, s.shift); break;
    case KlavesaPole::Konec: posunKurzor(text_.size(), s.shift); break;
    case KlavesaPole::Zpet:
      // Backspace with no selection makes one by moving the anchor, then deletes it as usual. At
      // the start of the text anchor and caret coincide and nothing is removed or remembered for
      // undo.
      if (!maVyber()) kotva_ = s.ctrl ? slovoVlevo(kurzor_) : predchozi(kurzor_);
      smazVyber();
      break;
    case KlavesaPole::Smaz:
      if (s.shift) {  // Shift+Delete cuts
        kopiruj();
        if (!heslo_) smazVyber();
        break;
      }
      if (!maVyber()) kotva_ = s.ctrl ? slovoVpravo(kurzor_) : dalsi(kurzor_);
      smazVyber();
      break;
    case KlavesaPole::Vlozit:
      if (s.shift) v.chceSchranku = true;
      else if (s.ctrl) kopiruj();
      break;
    case KlavesaPole::A:
    case KlavesaPole::C:
    case KlavesaPole::V:
    case KlavesaPole::X:
    case KlavesaPole::Z:
      // Ctrl+Alt with a letter falls through to the default branch, which hands the key back as
      // not handled; a letter without Ctrl is typed there.
      if (s.ctrl && !s.alt) {
        if (s.klavesa == KlavesaPole::A) vyberVse();
        else if (s.klavesa == KlavesaPole::C) kopiruj();
        else if (s.klavesa == KlavesaPole::V) v.chceSchranku = true;
        else if (s.klavesa == KlavesaPole::X) {
          kopiruj();
          if (!heslo_) smazVyber();
        } else zpet();
        break;
      }
      [[fallthrough]];
    default:
      // Ctrl or Alt with a key types nothing here (AltGr reaches us without either).
      if (s.text.empty() || s.ctrl || s.alt) {
        v.zpracovano = false;
        return v;
      }
      pis(s.text);
      break;
  }
  // Compares the counter, not the text, so typing "a" over a selected "a" still counts as a
  // change.
  v.textZmenen = zmen_ != puvodniZmeny;
  v.prekreslit = v.textZmenen || kurzor_ != puvodniKurzor || kotva_ != puvodniKotva;
  return v;
}

void PoleEditace::stisk(std::size_t znak, bool shift) { posunKurzor(bajtZnaku(znak), shift); }

void PoleEditace::tah(std::size_t znak) { kurzor_ = bajtZnaku(znak); }

void PoleEditace::dvojklik(std::size_t znak) {
  const std::size_t i = bajtZnaku(znak);
  if (text_.empty()) return;
  // A point at or past the end has no character under it, so the last one decides whether a word
  // or a run of spaces is selected.
  std::size_t k = std::min(i, predchozi(text_.size()));
  if (i == text_.size()) k = predchozi(i);
  std::size_t j = k;
  const bool druh = mezera(zaklad::dalsiZnak(text_, j));
  std::size_t od = k, po = k;
  while (od > 0) {
    std::size_t p = predchozi(od), q = p;
    if (mezera(zaklad::dalsiZnak(text_, q)) != druh) break;
    od = p;
  }
  while (po < text_.size()) {
    std::size_t q = po;
    if (mezera(zaklad::dalsiZnak(text_, q)) != druh) break;
    po = q;
  }
  kotva_ = od;
  kurzor_ = po;
}

std::string PoleEditace::zobrazeny() const {
  if (!heslo_) return text_;
  std::string s;
  // One bullet per character keeps character indices the same in the shown and the stored text,
  // but byte offsets differ: a bullet takes three bytes.
  for (std::size_t i = pocetZnaku(); i > 0; --i) s += Puntik;
  return s;
}

std::size_t PoleEditace::pocetZnaku() const { return zaklad::pocetZnaku(text_); }

std::size_t PoleEditace::znakNa(std::size_t bajt) const {
  return zaklad::pocetZnaku(std::string_view(text_).substr(0, std::min(bajt, text_.size())));
}

std::size_t PoleEditace::bajtZnaku(std::size_t znak) const { return bajtZnakuV(text_, znak); }

void PoleEditace::posunKKurzoru(const MeridloTextu& sirka, int sirkaPole) {
  const std::string s = zobrazeny();
  const std::size_t n = zaklad::pocetZnaku(s), k = znakKurzoru();
  const int mez = std::max(1, sirkaPole - 1);  // the caret's own pixel
  const auto usek = [&](std::size_t od, std::size_t po) {
    const std::size_t a = bajtZnakuV(s, od), b = bajtZnakuV(s, po);
    return sirka(std::string_view(s).substr(a, b - a));
  };
  // A caret left of the view pulls the view to it at once; the loops then handle a caret past the
  // right edge and room left free after the text.
  prvni_ = std::min(prvni_, std::min(k, n));
  while (prvni_ < k && usek(prvni_, k) > mez) ++prvni_;
  // Text shortened or widened: show as much of it as fits, the caret still in view.
  while (prvni_ > 0 && usek(prvni_ - 1, n) <= mez) --prvni_;
}

std::size_t PoleEditace::znakNaX(int x, const MeridloTextu& sirka) const {
  if (x < 0) return prvni_ > 0 ? prvni_ - 1 : 0;
  const std::string s = zobrazeny();
  const std::size_t n = zaklad::pocetZnaku(s), a = bajtZnakuV(s, prvni_);
  int predchozi = 0;
  for (std::size_t i = prvni_ + 1; i <= n; ++i) {
    const int w = sirka(std::string_view(s).substr(a, bajtZnakuV(s, i) - a));
    // Widths run from the first visible character, so the nearer edge of the character under x
    // wins and a tie goes left. With 10 px characters and the view starting at 10, x = 34 lies
    // between 30 and 40 and gives 13.
    if (w >= x) return (w - x) < (x - predchozi) ? i : i - 1;
    predchozi = w;
  }
  return n;
}

}  // namespace okno
