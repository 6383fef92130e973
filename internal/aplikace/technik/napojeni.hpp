// The technician's side of the record wired together: the sign-in, the console, the event channel
// and the settings actions, each reaching the window through okno/most's screen functions.
#pragma once

#include "portal/zaznamy.hpp"
#include "zaklad/cas.hpp"

namespace aplikace {

struct Aplikace;

// Makes the sign-in, the console, the debouncers and the indicator of `a` and registers the
// window's machine-view handler. Once at start, after portalAdresa and before any task.
void zapoj(Aplikace& a, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());
// The parts of zapoj that wire the rooms below this side: recording's hooks into the tabs, the
// console and the sign-in; the file panel's hooks, then the panel itself.
void zapojNahravani(Aplikace& a);
void zapojSoubory(Aplikace& a, zaklad::Hodiny& hodiny);

// The end of a sign-in's completion: the channel listener and the polling net, each at most once.
void spustHlidky(Aplikace& a);
// Whether any session tab runs here.
bool beziNejakaRelace(Aplikace& a);
// The account's version decision after a sign-in and the version check from the portal.
void rozhodniVerzi(Aplikace& a, const portal::Ucet& ucet);
void kontrolaVerze(Aplikace& a);

}  // namespace aplikace
