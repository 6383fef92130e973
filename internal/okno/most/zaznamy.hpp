// What the application tells the window about machines, sessions, tabs, files and access, as plain
// records, and the native form the window copies into its fixed rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zaklad/cas.hpp"

namespace okno {

// A machine of the list.
struct Stroj {
  int Id = 0;
  std::string Nazev, Popis, Zakaznik, Pocitac, System, Typ;
  bool Dostupny = false;
  zaklad::Cas Naposledy{};  // zero: never seen
  std::vector<std::string> Technici;
  bool Bezi = false;  // this technician has a session with it
  std::string Stav;   // the portal's state key
  std::string Poznamka;
  bool AutomatickyNahravat = false, SmiNahravat = false;
  std::int64_t DiskVolne = 0, DiskCelkem = 0;
  zaklad::Cas Nabehl{};
  std::string Prihlasen;
  bool PrihlasenZname = false;
  std::string Verze;
  bool Zastaraly = false;
  std::string StavVerze;  // "aktualni", "pozadu", "neznama", "nedomluvi"
  std::string CiziTechnik, CiziOd;
  bool PripojitSe = false, Probudim = false;
  std::string ProcNe;
  zaklad::Cas Probouzim{};  // a wake-up under way since
};

// A past or running session of the sessions page.
struct MinulaRelace {
  std::string Nazev;
  int StrojId = 0;
  bool Dostupny = false;
  std::string Popis, Stav, Kod, Zakaznik, Kdy, Trvani, Druh, Duvod, DuvodKod, Ukoncil;
  bool Moje = false;
  zaklad::Cas CekaDo{}, ObnovujeDo{};
  std::string Technik;
  bool Cizi = false;
  int Dni = 0;
};

// A session tab.
struct PolozkaZalozky {
  std::string Nazev, Cas;
  bool Sledovani = false, SmimUkoncit = false;
  int Kolegu = 0;
  zaklad::Cas OdKdy{};
  bool Soubory = false;
};

// A row of a file pane.
struct PolozkaSouboru {
  std::string Jmeno;
  bool Adresar = false;
  std::string Velikost, Datum;
};

// A technician with access to this computer; Prava in the order of the rights catalogue.
struct PristupTechnik {
  std::string Jmeno, Naposledy;
  bool Odebrano = false;
  std::vector<bool> Prava;
};

// An extra right a technician asks for. The question shows at most NejvicPravNavic of them, each
// with its name; a row without a name ends the list.
struct PravoNavic {
  std::string Nazev, Popis;
  bool Uplatnuje = false;
};
inline constexpr std::size_t NejvicPravNavic = 8;

// One right of the access-rights screen, in the controller's order.
struct Pravo {
  std::string Klic, Nazev, Popis;
  bool Zapnuto = false, Uplatnuje = false;
};

// The overview numbers of the console.
struct Prehled {
  int RelaciDnes = 0, RelaciVcera = 0;
  std::string Cas;
  int StrojuDostupnych = 0, StrojuCelkem = 0;
  int Bezicich = 0;  // not shown by the window
};

// ---- The native form: one record per row, texts already cut to the window's field widths. ----

// What a row's action button does: the window picks the button's hit id and look by this, the
// label only shows it.
enum class AkceRadku {
  Zadna,     // no button, or one that cannot be pressed ("Obsazeno")
  Otevrit,   // the machine's own session ("Otevřít")
  Pripojit,  // connect or join ("Připojit", "Připojit se"): the filled button
  Jina,      // any other ("Probudit", "Zkusit znovu", "Zrušit", "Ukončit")
};

// Which state glyph a row shows ("●", "◐", "○", "✕", "✓"): the window colours and filters rows by
// this, never by the glyph's character.
enum class ZnakStavu { Zadny, Zapnuto, Probiha, Vypnuto, Selhani, Hotovo };

struct StrojOkna {
  int id = 0;
  std::string nazev, popis, zakaznik;
  bool dostupny = false;
  std::string pocitac, system, naposledy, technici, typ;
  bool bezi = false;
  std::string glyf, skupina, stavText, akce;
  bool zakazano = false;
  std::string bublina, varovani, verze;
  int druhVerze = 0;
  std::string podStavem, disk, nabehl, prihlasen, poznamka;
  bool automatickyNahravat = false, smiNahravat = false;
  AkceRadku druhAkce = AkceRadku::Zadna;
  ZnakStavu znak = ZnakStavu::Zadny;
};

struct RelaceOkna {
  std::string nazev, popis, stav, kod, zakaznik, kdy, trvani, duvod, druh;
  int strojId = 0;
  bool dostupny = false;
  std::string glyf, stavText, cas;
  bool casBezi = false;
  std::string akce, druha, bublina;
  bool zakazano = false;
  int kryti = 0;  // per cent
  std::string technik;
  int dni = 0;
  bool cizi = false;
  AkceRadku druhAkce = AkceRadku::Zadna;
  ZnakStavu znak = ZnakStavu::Zadny;
};

struct ZalozkaOkna {
  std::string nazev, cas;
  bool sledovani = false, maUkoncit = false, maOdejit = false;
  std::int64_t odKdy = 0;  // Unix seconds, 0 for the zero time
  bool soubory = false;
};

// Widths of the window's text fields in UTF-16 units (one of them the terminating zero).
namespace sirka {
inline constexpr int Nazev = 128, Popis = 128, Pocitac = 128, System = 128, Typ = 32, Zakaznik = 128, Naposledy = 48,
                     Technici = 256, Glyf = 8, Skupina = 32, StavText = 64, Akce = 32, Bublina = 192, Varovani = 192,
                     Verze = 48, PodStavem = 48, Disk = 48, Nabehl = 48, Prihlasen = 128, Poznamka = 512;
inline constexpr int RelaceNazev = 128, RelacePopis = 160, RelaceStav = 24, RelaceKod = 32, RelaceZakaznik = 128,
                     RelaceKdy = 48, RelaceTrvani = 32, RelaceDuvod = 64, RelaceDruh = 32, RelaceGlyf = 8,
                     RelaceStavText = 96, RelaceCas = 32, RelaceAkce = 32, RelaceDruha = 32, RelaceBublina = 192,
                     RelaceTechnik = 64;
inline constexpr int ZalozkaNazev = 64, ZalozkaCas = 16;
}  // namespace sirka

// A text as it fits a window field of `jednotek` UTF-16 units: at most jednotek − 1 units, never
// half of a surrogate pair, and nothing from a zero byte on.
std::string doPole(std::string_view text, int jednotek);

// Version kind of the machine row: 0 unknown or none, 1 current, 2 behind, 3 cannot talk.
int DruhVerzeStroje(const Stroj& s);
// The panel buttons of a tab: whether the technician may end the session and may leave it.
bool MaUkoncit(bool smimUkoncit, int kolegu);
bool MaOdejit(int kolegu);
// Coverage of a session as whole per cent (0.5 added, then cut).
int ProcentaKryti(double kryti);
// Unix seconds, 0 for the zero time.
std::int64_t vterinyOdKdy(zaklad::Cas t);

// The native records at time `ted` (one time for the whole list). Sessions come in display order.
std::vector<StrojOkna> StrojeProOkno(const std::vector<Stroj>& stroje, zaklad::Cas ted);
std::vector<RelaceOkna> RelaceProOknoVPoradi(const std::vector<MinulaRelace>& relace, zaklad::Cas ted);
std::vector<ZalozkaOkna> ZalozkyProOkno(const std::vector<PolozkaZalozky>& zalozky);

}  // namespace okno
