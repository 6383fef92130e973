// The technician's side of the file channels: every session has its own "soubory" channel, the
// file panel works with one machine at a time. This keeps that one current channel, turns the
// panel's requests into messages and hands the machine's answers to the panel's callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "prenos/zpravy_soubory.hpp"
#include "prikazy/soubory/navazani.hpp"
#include "prikazy/soubory/odesilani.hpp"
#include "prikazy/soubory/prijem.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "webrtc/datachannel.hpp"
#include "zaklad/chyba.hpp"

namespace prikazy {

// ---- the panel's callbacks (each may be absent; they run on a channel's delivery thread) ----

// A complete listing, or a failed one (no entries, `chyba` not empty).
using NaVypisSouboru = std::function<void(const std::string& cesta, const std::vector<prenos::Polozka>& polozky,
                                          bool oriznuto, const std::string& chyba)>;
using NaVolno = std::function<void(const std::string& cesta, std::uint64_t bajtu)>;
using NaVysledekAkce = std::function<void(bool uspech, const std::string& text)>;

void PriVypisuSouboru(NaVypisSouboru f);
void PriVolnu(NaVolno f);
void PriVysledkuAkce(NaVysledekAkce f);
// The progress callback of transfers is PriPrenosuSouboru (prubeh_souboru.hpp).

// ---- channels ----

// Installs the close and message handlers on a session's file channel as soon as it exists.
void PripravKanalSouboru(const std::shared_ptr<webrtc::DataChannel>& kanal);
// Makes the channel the current one (none clears it); answers on other channels are ignored.
void AktivujKanalSouboru(std::shared_ptr<webrtc::DataChannel> kanal);
// Both at once (the console receiver's own surface).
void zapojKanalSouboru(std::shared_ptr<webrtc::DataChannel> kanal);
// The channel closed, or its session ended (a connection closed on our side fires no close event):
// when it is the current one it stops being so and the reception on it is interrupted (a version-2
// download stays resumable); the channel is closed.
void OdpojKanalSouboru(const std::shared_ptr<webrtc::DataChannel>& kanal);

// Whether a channel can carry a request now (none, still opening, refused or closed by the
// machine each have their own text).
zaklad::Vysledek<void> overKanalSouboru(const std::shared_ptr<webrtc::DataChannel>& kanal);
// Sends on the current channel after that test.
zaklad::Vysledek<void> posliPoKanalu(zaklad::Pohled zprava);

// ---- the panel's requests; none waits for the answer ----

zaklad::Vysledek<void> ZadejVypisSouboru(std::string_view zaklad, std::string_view krok, bool skryte);
zaklad::Vysledek<void> ZadejMisto(int misto, bool skryte);
zaklad::Vysledek<void> ZadejVolno(std::string_view cesta);
zaklad::Vysledek<void> SmazSoubor(std::string_view slozka, std::string_view jmeno);
zaklad::Vysledek<void> PrejmenujSoubor(std::string_view slozka, std::string_view stare, std::string_view nove);

// How a transfer of the panel runs.
struct VolbyPrenosu {
  CisloPrenosu cislo = 0;  // its reports carry this number (0: a new one is drawn)
  // A download replaces an existing local file of its name, in one rename at its end (the old file
  // stays whole until then). Uploads cannot ask for it: the machine keeps what it has and stores
  // the upload under a free name.
  bool prepsat = false;
};

// Asks for a file of the machine's folder ("FG"); it is stored as `jmeno` in the local folder `cil`.
zaklad::Vysledek<void> StahniSoubor(std::string_view slozka, std::string_view jmeno, std::string_view cil,
                                   VolbyPrenosu volby = {});
// Sends a local file into the machine's folder (or its sub-folder `podslozka`): "FU"/"FO", then the
// file on a task of its own; the machine answers "FX" when it cannot take it.
zaklad::Vysledek<void> PosliSouborDo(std::string_view mistni, std::string_view jmeno, std::string_view slozka,
                                     std::string_view podslozka = {}, VolbyPrenosu volby = {});

// The technician's one reception and one control of its uploads, and the current channel as the
// resume takes it.
RizeniPrenosu& rizeniTechnika();
prijemSouboru& prijemTechnika();
KanalNavazani kanalNavazaniTechnika();

}  // namespace prikazy
