// Puts the background service on this machine and takes it off again: the systemd unit
// "cz.morvak.vorlanex" (Type=notify, the installed program with the role `sluzba`), driven by
// systemctl with an argument vector and a time limit; the program's copy in the all-users folder;
// the elevated start through pkexec.
//
// Every path written lies under the root of `Prostredi` ("/" on a real machine), so tests install
// into a folder of their own.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace sluzba {

inline constexpr const char* Jmeno = "cz.morvak.vorlanex";
inline constexpr const char* Zobrazeni = "Vorlanex";
inline constexpr const char* PopisInstalace = "Aktualizace Vorlanexu a vzdálená pomoc, i když u počítače nikdo nesedí.";
inline constexpr const char* PopisNastaveni = "Umožňuje vzdálenou pomoc, i když u počítače nikdo nesedí.";

struct Lhuty {
  zaklad::Trvani prikaz = std::chrono::seconds(30);       // one systemctl run, then killed
  zaklad::Trvani dobeh = std::chrono::seconds(1);         // its output after the kill
  zaklad::Trvani dotaz = std::chrono::milliseconds(250);  // between state queries while stopping
  zaklad::Trvani zastaveni = std::chrono::seconds(120);   // waiting for the stop in all
  zaklad::Trvani kopie = std::chrono::milliseconds(250);  // between copy attempts of a held file
  zaklad::Trvani kopieCelkem = std::chrono::seconds(120);
};

// Where the installation writes and which tools it runs.
struct Prostredi {
  std::string koren = "/";
  std::string systemctl = "systemctl";
  std::string pkexec = "pkexec";
  std::string program;          // this program; empty: /proc/self/exe
  std::optional<bool> spravce;  // whether we are elevated; unset: the effective user is root
  Lhuty lhuty;
};
void nastavProstredi(Prostredi p);
Prostredi prostredi();

// `cesta` (an absolute path of the machine) under the root.
std::string podKorenem(std::string_view cesta);
// A path under the root as the machine sees it (the root's part taken off); others unchanged.
std::string vSystemu(std::string_view cesta);
// The unit file, the all-users program folder and program, the machine data folder, under the root.
std::string SouborJednotky();
std::string SlozkaProgramu();
std::string Program();
std::string DataSluzby();
// This program's path.
zaklad::Vysledek<std::string> VlastniCesta();
// Paths compared after cleaning (".", "..", doubled slashes); Linux paths keep their case.
bool stejnaCesta(std::string_view a, std::string_view b);

// A command that ran past its limit and was killed.
struct VyprselPrikaz {
  std::string Program;
  zaklad::Trvani Lhuta{};
};
// "<program> se do <limit> nevrátil a byl ukončen".
std::string textVyprseni(const VyprselPrikaz& v);

// Runs `argv` with no input, the time limit of Prostredi; the trimmed output (standard output and
// error together). A non-zero exit is an error carrying the output; past the limit a VyprselPrikaz.
zaklad::Vysledek<std::string> spustSLhutou(const std::vector<std::string>& argv);
// systemctl with these arguments.
zaklad::Vysledek<std::string> systemctl(const std::vector<std::string>& argumenty);
// The output of a failed command (empty for a start failure).
std::string vystupChyby(const zaklad::Chyba& c);

bool Bezi();
// Polls until the service is neither active nor stopping, at most Lhuty::zastaveni; never fails.
void pockejNaZastaveni();
void ZastavAPockej();

// The unit's text for the program (as the machine sees it) and the signalling address; an address
// or a path with control characters is refused.
zaklad::Vysledek<std::string> textJednotky(std::string_view program, std::string_view seznameni,
                                           std::string_view popis);
// Stops the service, writes the new unit over the old one, reloads, enables it, runs `predStartem`,
// gives /etc/default/vorlanex the address (see the file's template) and starts it. On any failure the
// unit found before is put back as it was: its file, its enablement, the deployment file and, when
// it ran, the service.
zaklad::Vysledek<void> zalozSluzbu(std::string_view program, std::string_view seznameni, std::string_view popis,
                                   const std::function<zaklad::Vysledek<void>()>& predStartem = {});
// The service for `program` with the address, started (zalozSluzbu).
zaklad::Vysledek<void> ZalozProProgram(std::string_view program, std::string_view seznameni);

// The set-up of the role `sluzba-nastav`.
struct VolbyNastaveni {
  std::string Seznameni;
  std::string Slozka;  // the machine data folder
};
zaklad::Vysledek<void> Nastav(const VolbyNastaveni& v);

// Points the unit's command line at this program with the address.
zaklad::Vysledek<void> OpravCestu(std::string_view seznameni);

// Removes the service, gives back the machine settings it held and, once the unit is gone, the
// program folder.
zaklad::Vysledek<void> Zrus();

bool JsmeSpravce();
// Runs `program` with `argumenty` through pkexec and waits for it; its exit code. `zastaveni` ends
// the prompt (ChybaPotvrzeniZavreno); a program the administrator already let run as root goes on by
// itself, no longer waited for.
zaklad::Vysledek<int> SpustPodSpravcem(const std::string& program, const std::vector<std::string>& argumenty,
                                       std::stop_token zastaveni = {});
// "aplikace končí, potvrzení správce se zavřelo" (compare with zaklad::je).
extern const zaklad::Chyba ChybaPotvrzeniZavreno;
// "potvrzení správce nebylo uděleno — bez něj službu zapnout nejde" (compare with zaklad::je).
extern const zaklad::Chyba ChybaOdmitnuto;

// Puts the release certificate this build carries where the installed program checks updates with
// it (under the root); a build without one only logs that its updates will not pass.
zaklad::Vysledek<void> UsadCertifikatVydani();
// Copies this program into the all-users folder for the service; the target.
zaklad::Vysledek<std::string> usadProgram();

}  // namespace sluzba
