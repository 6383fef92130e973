// The machine-event feed beside the waiting room: the portal tells the machine that its settings
// changed or that it should update; each event becomes a call on the version watch, and changed
// settings also wake every session's rights check.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "prikazy/sluzba/sluzba_verze.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/signal.hpp"

namespace prikazy {

// One poll of the feed (the poll length is given).
using DotazNaUdalosti = std::function<zaklad::Vysledek<std::vector<std::string>>(zaklad::Trvani cekat)>;
// Waits `kolik`; false when the signal closed first.
using PrerusitelneCekani = std::function<bool(const zaklad::Signal& signal, zaklad::Trvani kolik)>;

// The loop; returns when `sparovano` closes. Poll errors are logged and retried after 1, 2, 4 ... 64 s.
void drzUdalosti(const zaklad::Signal& sparovano, const DotazNaUdalosti& dotaz, spravaVerze& verze,
                 const PrerusitelneCekani& cekej);

// True when `kolik` passed, false when `signal` closed first.
bool pockejPrerusitelne(const zaklad::Signal& signal, zaklad::Trvani kolik);

// The loop over the waiting room's event feed of the signalling service at `adresa`.
void poslouchejUdalosti(const zaklad::Signal& sparovano, const std::string& adresa, const std::string& stroj,
                        const std::string& klic, spravaVerze& verze);

// The next retry delay after `dosud`: doubled while below 60 s.
zaklad::Trvani dalsiOdklad(zaklad::Trvani dosud);

}  // namespace prikazy
