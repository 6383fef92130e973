// Local state files: the technician's token, account cache and remembered invitation in the profile
// folder; the machine identity, machine settings and the customer's rights choice in the data folder.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "portal/zaznamy.hpp"
#include "zaklad/chyba.hpp"

namespace portal {

// The profile folder: the application's -profil (empty keeps the default, the per-user data folder).
void NastavSlozkuTokenu(std::string slozka);
// The token file "token" in the profile folder; an error only when the per-user folder is unknown.
zaklad::Vysledek<std::string> CestaKTokenu();
// Writes the token exactly (no line end), readable by this user only.
zaklad::Vysledek<void> UlozToken(std::string_view token);
// The token as stored, byte for byte; empty when missing or unreadable.
std::string NactiToken();
// The longest token sent: web servers refuse a header line of more than a few KiB (400, 431), so a
// longer one can never sign in.
inline constexpr std::size_t MaxDelkaTokenu = 4096;

// A token file that can never serve a sign-in (unreadable, not a regular file, a link, longer than
// MaxDelkaTokenu, or bytes a request header cannot carry) is moved aside (zaklad::odlozStranou) and logged; its new
// path, empty when the token is usable or missing. The caller then treats it as a token the portal refused.
std::string OdlozNepouzitelnyToken();
// Signs out: deletes "token" and "ucet.json". Files already gone count as deleted; a token that
// stays on disk is reported, so that nobody is told they signed out while they did not.
zaklad::Vysledek<void> ZapomenToken();

// The account cache "ucet.json"; failures are ignored.
void UlozUcet(std::string_view jmeno, std::string_view email, bool admin, std::string_view firma,
              std::optional<bool> smiPozvat);
struct NactenyUcet {
  UlozenyUcet Ucet;
  bool Platny = false;  // a token is stored, the file decodes and the name is not empty
};
NactenyUcet NactiUcet();

// The remembered invitation code "pozvanka".
zaklad::Vysledek<std::string> CestaKPozvance();
void ZapamatujPozvanku(std::string_view kod);
void ZapomenPozvanku();

// The machine identity "stroj.json" (written through a ".novy" sibling).
std::string CestaKTotoznosti(std::string_view slozka);
zaklad::Vysledek<void> UlozTotoznost(std::string_view slozka, std::string_view uid, std::string_view nazev,
                                     std::string_view klic);
// All empty when the file is missing or does not decode.
Totoznost NactiTotoznost(std::string_view slozka);
// A missing file counts as success.
zaklad::Vysledek<void> ZapomenTotoznost(std::string_view slozka);

// The machine settings "nastaveni.json" (they hold relay credentials).
std::string CestaKNastaveni(std::string_view slozka);
zaklad::Vysledek<void> UlozNastaveni(std::string_view slozka, const NastaveniStroje& n);
zaklad::Vysledek<void> UlozNastaveni(std::string_view slozka, bool automaticky, bool viditelna, bool soubory,
                                     std::string_view turnUrl, std::string_view turnUzivatel,
                                     std::string_view turnHeslo);
// The defaults (automatic updates on) when the file is missing or does not decode.
NastaveniStroje NactiNastaveni(std::string_view slozka);

// The customer's saved choice of rights "pristup.json".
std::string CestaKPristupu(std::string_view slozka);
zaklad::Vysledek<void> UlozVolbu(std::string_view slozka, bool vyplnena, const Prava& prava);
zaklad::Vysledek<void> UlozVolbu(std::string_view slozka, const Volba& volba);
Volba NactiVolbu(std::string_view slozka);

// The protection applied to files with credentials after they are written. On this platform the
// files are created 0600 before any byte goes in and this step makes sure of the mode and the owner;
// an empty function turns it off.
void NastavOmezeniPristupu(std::function<zaklad::Vysledek<void>(const std::string&)> omez);
zaklad::Vysledek<void> omezPristupLinux(const std::string& cesta);

}  // namespace portal
