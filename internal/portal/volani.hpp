// Portal calls that are not methods of the technician's Klient: sign-in, machine and build calls,
// the customer's one-time help and the technician's event channel.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "portal/klient.hpp"
#include "portal/zaznamy.hpp"
#include "system/system.hpp"
#include "zaklad/cas.hpp"

namespace portal {

// Sign-in with e-mail and password → token and the technician's name. `stop` (here and below)
// breaks the request off: the application's end.
zaklad::Vysledek<std::pair<std::string, std::string>> PrihlasSe(std::string_view adresa, std::string_view email,
                                                                std::string_view heslo, std::stop_token stop = {});
// Starts the browser pairing; `zarizeni` is this computer's name.
zaklad::Vysledek<Parovani> Zacni(std::string_view adresa, std::string_view zarizeni, std::stop_token stop = {});
// Polls the pairing until it is approved, refused for good, `limit` runs out or `stop` is asked
// → token and name. `hlaseni` (may be empty) gets the Czech progress texts.
zaklad::Vysledek<std::pair<std::string, std::string>> Pockej(std::string_view adresa, std::string_view tajemstvi,
                                                             zaklad::Trvani limit,
                                                             const std::function<void(const std::string&)>& hlaseni,
                                                             zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(),
                                                             std::stop_token stop = {});
// The browser gets https addresses only: a link in the clear could carry a login or be changed on the way.
zaklad::Vysledek<void> JenHttps(std::string_view adresa);
// Opens an https address in the user's browser (xdg-open): fails when xdg-open cannot start or
// ends with a code other than 0 within CekaniNaProhlizec (no browser); still running by then
// counts as opened.
inline constexpr zaklad::Trvani CekaniNaProhlizec = std::chrono::seconds(5);
zaklad::Vysledek<void> OtevriVProhlizeci(std::string_view adresa);

// Machine and build calls.
zaklad::Vysledek<Totoznost> PridejStroj(std::string_view adresa, std::string_view kod);
zaklad::Vysledek<Pozvani> KdoZve(std::string_view adresa, std::string_view kod, std::stop_token stop = {});
zaklad::Vysledek<Nabidka> OhlasVerzi(std::string_view adresa, std::string_view uid, std::string_view klic,
                                     std::string_view verze, std::string_view otisk, std::string_view postaveno);
zaklad::Vysledek<void> ZahajujiAktualizaci(std::string_view adresa, std::string_view uid, std::string_view klic);
zaklad::Vysledek<void> AktualizujiPoRelaci(std::string_view adresa, std::string_view uid, std::string_view klic);
zaklad::Vysledek<void> PotvrdAktualizaci(std::string_view adresa, std::string_view uid, std::string_view klic,
                                         std::string_view verze, bool opakuji, std::string_view duvod);
// `stop` breaks the request off (the application's end).
zaklad::Vysledek<Sestaveni> NactiSestaveni(std::string_view adresa, std::string_view platforma,
                                           std::stop_token stop = {});
zaklad::Vysledek<std::vector<Pravo>> NactiKatalogPristupu(std::string_view adresa, std::stop_token stop = {});
zaklad::Vysledek<std::vector<Pravo>> NactiPristup(std::string_view adresa, std::string_view uid, std::string_view klic);
zaklad::Vysledek<std::vector<Pravo>> UlozPristup(std::string_view adresa, std::string_view uid, std::string_view klic,
                                                 const Prava& prava);
zaklad::Vysledek<KdoMaPristup> NactiKdoMaPristup(std::string_view adresa, std::string_view uid, std::string_view klic);
zaklad::Vysledek<KdoMaPristup> NastavTechnika(std::string_view adresa, std::string_view uid, std::string_view klic,
                                              std::int64_t technik, std::string_view akce, const Prava& prava);
// The name of the technician removed.
zaklad::Vysledek<std::string> OdeberTechnikaZRelace(std::string_view adresa, std::string_view uid,
                                                    std::string_view klic, std::string_view relace);
zaklad::Vysledek<PravaRelace> NactiPravaRelace(std::string_view adresa, std::string_view uid, std::string_view klic,
                                               std::string_view relace);
zaklad::Vysledek<void> OhlasKonecRelace(std::string_view adresa, std::string_view uid, std::string_view klic,
                                        std::string_view relace, std::string_view duvod, std::string_view duvodKod);
zaklad::Vysledek<void> OhlasStav(std::string_view adresa, std::string_view uid, std::string_view klic,
                                 const sys::Stav& stav, std::string_view typZarizeni);

// One-time help, the customer's side. `prekazky` absent is sent as null; `stop` breaks the call off.
zaklad::Vysledek<Ohlaseni> OhlasSe(std::string_view adresa, const std::optional<std::vector<std::string>>& prekazky,
                                   std::stop_token stop = {});
// The long polls below end early, as a failure, when `stop` is requested.
zaklad::Vysledek<ZadostTechnika> PockejNaZadostVCekarne(std::string_view adresa, std::string_view tajemstvi,
                                                        const std::vector<std::string>& prekazky,
                                                        const std::optional<MistoVCekarne>& misto,
                                                        std::stop_token stop = {});
// The calls below take `limit` in all and end early, as a failure, when `stop` is requested.
zaklad::Vysledek<Relace> Odpovez(std::string_view adresa, std::string_view tajemstvi, std::string_view zadost,
                                 bool povoleno, bool navrat, std::stop_token stop = {},
                                 zaklad::Trvani limit = std::chrono::seconds(20));
// Reports the end of the help; does nothing without an address or a secret, and ignores the outcome.
void OhlasKonec(std::string_view adresa, std::string_view tajemstvi, std::string_view duvod, std::stop_token stop = {},
                zaklad::Trvani limit = std::chrono::seconds(20));

// The technician's event channel: one long poll. An event, or nothing when none came (204).
zaklad::Vysledek<std::optional<Udalost>> CekejNaUdalost(const std::optional<Kanal>& kanal, std::uint64_t od,
                                                        std::stop_token stop = {});
// The shared error "kanál nezná tenhle token" (compare with zaklad::je).
const zaklad::Chyba& KanalNeznaToken();

}  // namespace portal
