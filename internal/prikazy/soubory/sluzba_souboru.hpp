// The machine's file service as its session sees it: whether the customer allows file transfer,
// the current "soubory" channel (served by obsluha_souboru) and the organisation for transfer
// records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "prikazy/soubory/zapisy_prenosu.hpp"
#include "webrtc/datachannel.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

// The organisation named in transfer records (-firma); may be empty.
void NastavFirmuRelace(std::string_view firma);
std::string FirmaRelace();

// Called once for every file transfer of the machine that finished whole, received or sent (the
// one-off transmitter tells its parent application); empty: nobody is told.
void PriDokonceniPrenosu(std::function<void()> f);
// A transfer of the machine finished whole: the hook above, from the reception and the senders.
void ohlasDokonceniPrenosu();

// Whether the customer allows file transfer now; the transmitter sets it from -soubory at start.
bool SmiSoubory();
void NastavSmiSoubory(bool smi);

// The technician's "soubory" channel: served (and the current file channel) when allowed,
// otherwise closed.
void prijmiKanalSouboru(std::shared_ptr<webrtc::DataChannel> kanal, bool povoleno, zaklad::Log& log = zaklad::chyby());

// The customer gave the file right back during the session.
void VratPravoSouboru(zaklad::Log& log = zaklad::chyby());
// The customer took it away: a running transfer stops, the technician is told ("FY" cancel and
// "FX") and the file channel closes.
void OdeberPravoSouboru(zaklad::Log& log = zaklad::chyby());

}  // namespace prikazy
