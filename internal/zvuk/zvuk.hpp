// The session's sound at both ends, always 48 kHz, 16-bit, mono PCM: on the customer's machine the
// capture of what the machine plays (in 960-sample batches) and the mute of its default output; on
// the technician's side the playback of received batches. One capture and one playback per process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "zaklad/bajty.hpp"
#include "zaklad/chyba.hpp"

namespace zvuk {

// Gets one batch (1,920 bytes of little-endian samples) on the capture thread; must not block.
using ObsluhaDavky = std::function<void(zaklad::Bajty)>;

// Starts capturing the default output; an error when it does not run (the handler stays stored).
zaklad::Vysledek<void> Snimej(ObsluhaDavky obsluha);
// Stops capturing and forgets the handler.
void Zastav();
// The capture runs: started and neither stopped nor ended by itself (the sound server went away).
bool Snima();
// Mutes (true) or unmutes the default output.
zaklad::Vysledek<void> Ztlum(bool ztlumit);
// (muted, known) of the default output of the server at `adresa` (a PulseAudio address; empty: the
// default server) with the cookie at `susenka` (empty: the default one).
std::pair<bool, bool> JeZtlumeno(const std::string& adresa = {}, const std::string& susenka = {});
// Starts playback on the default output, or confirms the running one.
zaklad::Vysledek<void> Prehravej();
// Appends one batch of PCM bytes to the playback ring (lost when playback does not run).
void Prehraj(zaklad::Pohled pcm);
void PrestanPrehravat();
// (samples dropped because the ring was full, reads that ran dry) of the current playback.
std::pair<std::int32_t, std::int32_t> StavPrehravani();

// Called by the native module: one captured batch, and one log line.
void prijmiZvuk(const std::int16_t* vzorky, std::size_t bajtu);
void zapisZeZvuku(const std::string& text);

// ---- the native module (PulseAudio) ----
// Starts return the failure text, empty on success.

std::string zvukSnimejZacni();
void zvukSnimejKonec();
bool zvukSnimaBezi();
std::string zvukPrehravejZacni();
void zvukPrehravejKonec();
void zvukPrehrajDavku(const std::uint8_t* data, std::size_t bajtu);
std::int32_t zvukPrehravaniZahozeno();
std::int32_t zvukPrehravaniDosloData();
std::string zvukTicho(bool ztlumit);
// 1 muted, 0 not muted, -1 unknown.
int zvukJeTicho(const std::string& adresa = {}, const std::string& susenka = {});

}  // namespace zvuk
