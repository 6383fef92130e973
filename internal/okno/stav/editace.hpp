// The main window's seven edit fields and what each does with its keys: the e-mail and password
// of the e-mail sign-in, the invitation code and the support number (invisible one-pixel fields
// that only catch the keyboard for the drawn boxes), the rename field and the two search fields
// of the files tab. Pure: keys come in as `Stisk`, and what the window must do comes back as an
// `Ucinek` (dispatch an id, report to the application, clipboard, repaint, focus).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "okno/stav/pole.hpp"
#include "okno/stav/stav.hpp"

namespace okno {

// In the order the window creates them.
enum class DruhPole { Email, Heslo, Pozvanka, Prejmenovani, Hledani0, Hledani1, Cislo };
inline constexpr int PocetPoli = 7;
// The most UTF-16 units a field holds: what its readers take.
inline constexpr std::size_t JednotekPole = 255;

// The hit id a field stands for (119, 120, 18, 5103, 5104, 5105, 121) and back.
int idPole(DruhPole p);
std::optional<DruhPole> poleProId(int id);
// The font height in design units (15 or 13), whether the field is drawn dark (rename and
// search: the files tab's colours), and its cue text.
int pismoPole(DruhPole p);
bool tmavePole(DruhPole p);
std::string_view napovedaPole(DruhPole p);
inline constexpr std::string_view NapovedaEmailu = "jmeno@firma.cz";

// Where a field is: pixels of the main window's client area.
struct UmisteniPole {
  bool videt = false;
  int x = 0, y = 0, sirka = 0, vyska = 0;
  bool operator==(const UmisteniPole&) const = default;
};

// What a clipboard request is for: the plain field, or one of the code box rows.
enum class CilVlozeni { Nic, Pole, Cislo, Pozvanka };

struct Ucinek {
  bool zpracovano = true;  // false: the key goes on to the main window's own rules
  int akce = 0;            // run the click dispatcher with this id
  bool prekreslit = false;
  std::optional<std::string> doSchranky;
  CilVlozeni vlozit = CilVlozeni::Nic;  // read the clipboard, then `vlozeno`
  std::optional<std::string> hledani;   // the active search field's new text, for its pane
  int panelHledani = 0;
  struct Prejmenovani {
    int panel;
    std::string stare, nove;  // the old name as on disk, the new one as typed
  };
  std::optional<Prejmenovani> prejmenovat;
  bool rozmistit = false;  // re-place the fields (a rename began or ended)
};

class Editace {
 public:
  explicit Editace(StavKresleni& s);

  PoleEditace& pole(DruhPole p) { return pole_[static_cast<int>(p)]; }
  const PoleEditace& pole(DruhPole p) const { return pole_[static_cast<int>(p)]; }
  const UmisteniPole& umisteni(DruhPole p) const { return kde_[static_cast<int>(p)]; }
  // The field holding the keyboard, if any.
  std::optional<DruhPole> fokus() const { return fokus_; }

  // Moves the keyboard to a field (or back to the window): the loser's and the gainer's rules.
  Ucinek nastavFokus(std::optional<DruhPole> p);
  // A key while a field holds the keyboard.
  Ucinek klavesa(const Stisk& s);
  // The clipboard text a request asked for (`kod`: the invitation code the application found in
  // it, for CilVlozeni::Pozvanka).
  Ucinek vlozeno(CilVlozeni cil, std::string_view text);

  // Mouse in the main window's pixels. A press on a visible field takes the keyboard there and
  // puts the caret (Shift extends, a double click selects the word); false when no field is there.
  // `sirka` measures a field's shown text in its font. A drag moves the caret while the press that
  // started it was on a field; the release ends it.
  using SirkaVPoli = std::function<int(DruhPole, std::string_view)>;
  bool stiskMysi(int x, int y, bool shift, bool dvojklik, const SirkaVPoli& sirka, Ucinek& u);
  bool tahMysi(int x, const SirkaVPoli& sirka);
  void pustMysi() { tazene_.reset(); }
  // The pixels between a field's left edge and its text.
  static constexpr int Okraj = 2;

  // F2 or the context menu: a rename of the single selected file of the active pane; false when
  // there is none (no row, several rows, or a folder). The name is preselected up to its last dot.
  bool zacniPrejmenovani();
  Ucinek ukonciPrejmenovani();

  // Places the fields for the frame just painted: `prvek` gives an element's pixel rectangle
  // (x, y, width, height) when it was drawn, `vyskaTextu` the line height of a font in pixels
  // (0 when it cannot be measured).
  using ObdelnikPrvku = std::function<std::optional<UmisteniPole>(int id)>;
  void rozmisti(const ObdelnikPrvku& prvek, const std::function<int(int pismo)>& vyskaTextu);

 private:
  Ucinek hledani(DruhPole p, const Stisk& s);
  void umisti(DruhPole p, const ObdelnikPrvku& prvek, int vyska, bool chteno);

  StavKresleni* s_;
  std::array<PoleEditace, PocetPoli> pole_;
  std::array<UmisteniPole, PocetPoli> kde_{};
  std::optional<DruhPole> fokus_;
  std::optional<DruhPole> tazene_;  // the field a held button pressed on
};

}  // namespace okno
