// The machine's side of a served "soubory" channel: the dispatcher that answers the technician's
// requests (listings, places, free space, delete, rename, capabilities) and the channel's end.
// Every request is an answer to the technician; the machine starts nothing by itself.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "prikazy/soubory/odesilani.hpp"
#include "prikazy/soubory/prijem.hpp"
#include "soubory/uzivatel.hpp"
#include "webrtc/datachannel.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

// Serves an accepted channel: installs its close handler and the dispatcher of its messages.
void obsluzSoubory(const std::shared_ptr<webrtc::DataChannel>& kanal, zaklad::Log& log);

// The registered (current) channel of the machine; a channel unregisters only itself, so an older
// channel's end never drops a newer one.
// Its reception and the control of its senders go with it, for the customer's switch-off.
void prihlasKanalStroje(std::shared_ptr<webrtc::DataChannel> kanal, std::shared_ptr<prijemSouboru> prijem,
                        std::shared_ptr<RizeniPrenosu> rizeni);
void odhlasKanalStroje(const std::shared_ptr<webrtc::DataChannel>& kanal);

// Whose rights the file work runs with: none means the process's own. A transmitter that runs as
// root works as the console user, never as root, and refuses the work while nobody is signed in.
using ZdrojUzivateleSouboru = std::function<zaklad::Vysledek<std::optional<soubory::Uzivatel>>()>;
// Another source (tests); an empty function puts the default back.
void NastavUzivateleSouboru(ZdrojUzivateleSouboru zdroj);

}  // namespace prikazy
