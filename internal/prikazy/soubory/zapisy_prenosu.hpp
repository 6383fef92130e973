// Records of unfinished version-2 transfers: one JSON file per transfer, named by its id, in
// "prenosy" of the user's data folder (technician) or of the service's data folder (machine).
#pragma once

#include <cstdint>
#include <string>

#include "prenos/zpravy_soubory.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/json.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

struct ZapisPrenosu {
  std::string Id;  // 32 lower-case hexadecimal digits
  std::uint8_t Smer = prenos::SmerKTechnikovi;
  bool Prijemce = false;
  std::int64_t Stroj = 0;
  std::string Organizace;
  std::string Jmeno;
  std::string Kam;
  std::string Docasny;
  std::string Zdroj;
  std::uint64_t Velikost = 0;
  std::int64_t Zmeneno = 0;
  std::uint8_t Algoritmus = prenos::AlgoritmusSha256;
  std::uint32_t Blok = prenos::BlokObnovy;
  std::uint64_t Zapsano = 0;
  std::int64_t Pohyb = 0;
};
void to_json(zaklad::Json& j, const ZapisPrenosu& z);

zaklad::Vysledek<std::string> slozkaPrenosu(bool naStroji);
std::string TextId(const prenos::IdPrenosu& id);
zaklad::Vysledek<prenos::IdPrenosu> NoveIdPrenosu();

// The machine of the session as the technician knows it (0 on the machine).
void NastavStrojRelace(std::int64_t stroj);
std::int64_t strojRelace();

zaklad::Vysledek<void> UlozZapisPrenosu(bool naStroji, ZapisPrenosu z);
// A record that is not there counts as deleted.
void SmazZapisPrenosu(bool naStroji, const prenos::IdPrenosu& id, zaklad::Log& log = zaklad::chyby());

}  // namespace prikazy
