// The transmitter role: one process per support session on the customer's machine. It offers
// the connection, waits for the technician's answer, then sends the real screen (-obrazovka) or
// a synthetic link test, and ends with a summary and an exit code telling its parent how the
// session ended (vysilac_relace.hpp).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "prikazy/spolecne/ovladani.hpp"
#include "prikazy/vysilac/vysilac_relace.hpp"
#include "prikazy/vysilac/vysilac_snimky.hpp"
#include "zaklad/bajty.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/log.hpp"
#include "zaklad/signal.hpp"

namespace prikazy {

// The role's command line.
struct VolbyVysilace {
  std::string Seznameni = "/tmp/seznameni";
  std::string Sluzba;
  std::string Relace;
  std::string Klic;  // SEZNAMENI_KLIC wins when set
  zaklad::Trvani Cekat = std::chrono::seconds(60);
  bool JenIPv4 = false;
  bool JenRelay = false;
  int Fps = 60;
  int Velikost = 40;  // kB of the link test's frame
  int Vterin = 10;    // 0: until the technician hangs up
  bool Obrazovka = false;
  int Sirka = 0;
  int Kbitu = 0;
  bool Pripominat = true;
  bool Viditelna = true;
  bool Soubory = true;
  bool Jednorazova = false;
  bool Sledovani = false;
  bool SmiUkoncit = false;
  bool Nahravat = false;
  bool Pokyny = false;
  std::string Firma;
  bool ZamekDrziSluzba = false;
  std::string PuvodniTicho;  // "ano", "ne", anything else: not given
};

// The flags parsed (usage printed and the exit code on the way out: 0 after -h with the usage on
// `napoveda`, 2 after a bad line with it on `log`). The link test refuses -fps below 1 and a
// negative -velikost as a bad line.
std::expected<VolbyVysilace, int> volbyVysilace(const std::vector<std::string>& argumenty,
                                                zaklad::Log& log = zaklad::chyby(),
                                                zaklad::Log& napoveda = zaklad::vystup());

// The role `vysilac` with the arguments after the role word. Returns 0 after a session that
// ended normally; any other end (a start failure 1, the reasons 3 to 7) ends the process at once
// with its code. 2 or 0 when the flags end the role.
int Vysilac(const std::vector<std::string>& argumenty);

// The end summary: frames and bytes sent, key frames, frames dropped for a full send buffer.
std::string souhrnOdeslani(const PocitadlaSnimku& p, std::int64_t zadostiOKlicovy);

// The link test: the same buffer as a non-key frame `fps` times a second for `vterin` seconds
// from now, or until the end signal. Nothing is sent with `vterin` 0 or less.
void posilejZkusebne(OdesilatelSnimku& odesilatel, zaklad::Pohled data, int fps, int vterin,
                     const zaklad::Signal& konec, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

// The overlay poll: every 500 ms until the end signal, the customer's choice to end and remove
// the access (code 4) and then the end button (code 3, in one-off help too: the parent application
// tells the customer's end from the technician's by it) end the session; the technician is told
// why through `Rekni` (may be empty).
struct RozhodnutiZakaznika {
  std::function<bool()> ChceOdebrat;
  std::function<bool()> ChceUkoncit;
  PosliOvladani Rekni;
};
void hlidejPanel(RelaceVysilace& relace, const RozhodnutiZakaznika& rozhodnuti,
                 zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(), zaklad::Log& log = zaklad::chyby());

}  // namespace prikazy
