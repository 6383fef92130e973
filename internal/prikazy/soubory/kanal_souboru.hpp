// What both ends of a "soubory" channel share: sending an answer and telling transfer messages
// from the rest.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "webrtc/datachannel.hpp"
#include "zaklad/bajty.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

// Sends one message; a failure is only logged ("soubory: odpověď se neodeslala: …").
void posli(const std::shared_ptr<webrtc::DataChannel>& kanal, zaklad::Pohled zprava,
           zaklad::Log& log = zaklad::chyby());

// The two-letter tag of a message (empty when it is shorter).
std::string_view tagZpravy(zaklad::Pohled zprava);
// A message of a transfer (downloads, uploads, resumes, their stopping) rather than of listings,
// free space, delete and rename; "FN"/"FM" are neither.
bool jeZpravaPrenosu(zaklad::Pohled zprava);

}  // namespace prikazy
