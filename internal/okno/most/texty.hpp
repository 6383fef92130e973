// The longer Czech texts the user reads: the portal-outage notice, the installation outcome, the
// confirmation questions, the end-of-session summary, the consent wording and the lines of
// connecting by a support number.
#pragma once

#include <array>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "zaklad/cas.hpp"

namespace okno {

// The portal-outage notice.
struct Vypadek {
  std::string Nadpis, Vysvetleni, Rada, Dopad, StariSeznamu;
};
// kind: the portal client's connection failure (1 name lookup, 2 unreachable, 3 time-out,
// 4 certificate not verifiable, 5 certificate expired, 0 other) or 6 for a server fault.
Vypadek ProVypadek(int druh, zaklad::Cas posledniKontakt, zaklad::Cas ted, bool proTechnika);

// What the installer reports when it fails (cause 0: not one of its own causes).
struct ChybaInstalace {
  int Pricina = 0;
  bool NaMiste = false;  // the program is in its place and works
  std::string Text;
};
struct VysledekInstalace {
  std::string Nadpis, Vysvetleni, Rada, Detail;
  bool NaMiste = false, Castecne = false;
};
// All empty without an error.
VysledekInstalace ProInstalaci(const ChybaInstalace* chyba);

struct SouhrnRelace {
  std::string Technik;
  std::int64_t Sekund = 0;
  int Souboru = 0;
  int Konec = 0;  // 1 ended by the customer, 2 by an outage, other values just ended
  std::string Nadpis() const;
  std::string Veta() const;
};

struct Souhlas {
  std::string Nadpis;
  std::array<std::string, 3> Body;
  std::string Poznamka, Prijmout, Odmitnout;
};
Souhlas ProSouhlas();

// A line of connecting by a support number.
struct PopisZadosti {
  std::string Glyf, Nadpis, Rada;
  std::string Veta() const;
};
enum class FazeZadosti { Hledam, CekamNaZakaznika, Povolil };
PopisZadosti ProFaziZadosti(FazeZadosti f);
// duvod: the reason code of the portal's error, empty for any other error; text: the error's text.
PopisZadosti ProNeuspechZadosti(std::string_view duvod, std::string_view text);

// "minutu", "2 minuty", "5 minut".
std::string sklonujMinuty(std::int64_t m);

// The confirmation questions; each waits for the user on the calling task.
bool PotvrdVypnutiTrvaleho();
// hotovo: the amount done as text, empty when not known.
bool PotvrdZruseniPrenosu(std::string_view soubor, std::string_view hotovo);
// 0 continue, 1 discard, 2 later (also when `stop` ends the wait).
int NabidniPokracovani(std::string_view soubor, std::string_view stav, std::stop_token stop = {});
// Whether a transfer cut by the session's end can be finished at the next connection.
enum class Navazani {
  Lze,
  StrojNeumi,        // the machine cannot continue a transfer
  RelaceNeschovava,  // a session by a support number keeps nothing for later
};
// 0 end, 1 cancel the transfer and end, 2 back.
int PotvrdUkonceniPriPrenosu(std::string_view soubor, Navazani navazani);
bool PotvrdOdhlaseni(int bezicichRelaci);
// (overwrite, do not ask again); slozka empty: the target folder. A `stop` leaves the file as it is.
std::pair<bool, bool> PotvrdPrepsani(std::string_view soubor, std::string_view slozka, std::stop_token stop = {});
// kdo: who stays, empty when not known.
bool PotvrdOdchodZRelace(std::string_view kdo);
bool NabidniAktualizaci(std::string_view tato, std::string_view nabizena);
bool OhlasSelhaniAktualizace(std::string_view duvod, std::string_view bezici);
// Whether to update a machine that runs an older build before connecting (version "neznámou" when
// not known); the main window's yes/no box, false without a window.
bool NabidniAktualizaciStroje(std::string_view stroj, std::string_view verze);

}  // namespace okno
