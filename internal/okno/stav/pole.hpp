// The window's own single-line edit field: text within a UTF-16 unit limit, caret, selection,
// single-level undo, clipboard hooks, password bullets and horizontal scrolling by whole
// characters. Pure: the shell maps keys to `KlavesaPole`, measures text for it and draws it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace okno {

// Keys that edit or move within a field; letters matter only with Ctrl (A, C, V, X, Z).
enum class KlavesaPole { Jina, Vlevo, Vpravo, Domu, Konec, Zpet, Smaz, Vlozit, Enter, Escape, Tab, F2, A, C, V, X, Z };

// One key press as the field sees it: the key, its modifiers and the characters it types (UTF-8,
// after compose; empty for none).
struct Stisk {
  KlavesaPole klavesa = KlavesaPole::Jina;
  bool shift = false, ctrl = false, alt = false;
  std::string text;
};

// What a key did in a field.
struct VysledekPole {
  bool zpracovano = false;  // the key was the field's
  bool textZmenen = false;
  bool prekreslit = false;                // text, caret or selection moved
  std::optional<std::string> doSchranky;  // copy or cut: the shell owns the clipboard
  bool chceSchranku = false;              // paste: the shell reads the clipboard and calls `vloz`
};

// Measures the width in pixels of a piece of the shown text.
using MeridloTextu = std::function<int(std::string_view)>;

class PoleEditace {
 public:
  // `jednotek`: the most UTF-16 units the field holds. A password field shows bullets, gives
  // nothing to the clipboard, keeps no undo copy and overwrites its text with zeros when emptied.
  explicit PoleEditace(std::size_t jednotek = 255, bool heslo = false);
  ~PoleEditace();
  PoleEditace(const PoleEditace&) = delete;
  PoleEditace& operator=(const PoleEditace&) = delete;

  std::string_view text() const { return text_; }
  bool heslo() const { return heslo_; }
  std::size_t limit() const { return jednotek_; }
  // Caret and selection anchor as byte offsets into text(), always on character boundaries.
  std::size_t kurzor() const { return kurzor_; }
  std::size_t kotva() const { return kotva_; }
  bool maVyber() const { return kurzor_ != kotva_; }
  std::pair<std::size_t, std::size_t> vyber() const;

  // Replaces the text (cut to the limit, control characters dropped), caret at the end, undo forgotten.
  void nastav(std::string_view t);
  // Empties the field (a password field zeroes its buffer).
  void vymaz();
  // Selects bytes od..kam (each moved back to a character boundary); the caret at kam.
  void vyber(std::size_t od, std::size_t kam);
  void vyberVse() { vyber(0, text_.size()); }

  // Typed characters replace the selection; changed.
  bool pis(std::string_view t);
  // A paste: like typing, cut at the first line break as a single-line field does.
  bool vloz(std::string_view schranka);
  VysledekPole klavesa(const Stisk& s);
  bool zpet();  // undo, once more redoes

  // Mouse: `znak` is a character index as `znakNaX` gives it.
  void stisk(std::size_t znak, bool shift);
  void tah(std::size_t znak);
  void dvojklik(std::size_t znak);  // selects the word (or the run of spaces) under the point

  // ---- showing
  // The text as shown: one bullet per character in a password field.
  std::string zobrazeny() const;
  std::size_t pocetZnaku() const;
  std::size_t znakKurzoru() const { return znakNa(kurzor_); }
  std::size_t znakNa(std::size_t bajt) const;
  // The first shown character; scrolling moves it so that the caret stays visible.
  std::size_t prvniViditelny() const { return prvni_; }
  void posunKKurzoru(const MeridloTextu& sirka, int sirkaPole);
  // The character boundary nearest to x pixels from the start of the field's text area.
  std::size_t znakNaX(int x, const MeridloTextu& sirka) const;

 private:
  void nahradVyber(std::string_view t);
  void zapamatujProZpet();
  void posunKurzor(std::size_t kam, bool shift);
  std::size_t predchozi(std::size_t i) const;
  std::size_t dalsi(std::size_t i) const;
  std::size_t bajtZnaku(std::size_t znak) const;
  void prepis(std::string& s);

  std::size_t jednotek_;
  bool heslo_;
  std::string text_;
  std::size_t kurzor_ = 0, kotva_ = 0, prvni_ = 0;
  std::string zpetText_;
  std::size_t zpetKurzor_ = 0;
  bool maZpet_ = false;
  std::uint64_t zmen_ = 0;  // every change of the text counts
};

// The byte offset of character `znak` in UTF-8 text s (s.size() past its end).
std::size_t bajtZnakuV(std::string_view s, std::size_t znak);

}  // namespace okno
