/*
 * Turns a child's exit code into an error and back into a fixed end reason. chybaKonceProcesu
 * attaches the number as a KodProcesu detail, and konecZKodu looks up that detail, not the text,
 * so the message may be reworded freely. kodKonce serves the other end of the exchange: it picks
 * the code for an end line's reason word.
 */
#include "prikazy/pokyny/konec.hpp"

#include <fmt/format.h>

namespace prikazy {

zaklad::Chyba chybaKonceProcesu(int kod) {
  return zaklad::Chyba::sDetailem(fmt::format("proces skončil s kódem {}", kod), KodProcesu{kod});
}

const zaklad::Chyba KonecZakaznik = zaklad::Chyba::pevna("relaci ukončil zákazník");
const zaklad::Chyba KonecZakaznikOdebral = zaklad::Chyba::pevna("zákazník ukončil relaci a odebral technikovi přístup");
const zaklad::Chyba KonecTechnik = zaklad::Chyba::pevna("vzdálenou podporu ukončil technik");
const zaklad::Chyba KonecZtrataSpojeni = zaklad::Chyba::pevna("spojení se přerušilo a nepodařilo se obnovit");
const zaklad::Chyba KonecPristupOdebran = zaklad::Chyba::pevna("technik přišel o přístup ke stroji");
const zaklad::Chyba KonecPravaZmenena = zaklad::Chyba::pevna("zákazník změnil práva a tahle relace je nemůže převzít");

int kodKonce(std::string_view duvod) {
  if (duvod == "pristup") return KodPristupOdebran;
  if (duvod == "technik") return KodTechnikUkoncilPodporu;
  // The fallback takes the empty word too, so every input yields a code from the table below.
  return KodZakaznikUkoncil;
}

std::optional<zaklad::Chyba> konecZKodu(const zaklad::Chyba& chyba) {
  const KodProcesu* k = zaklad::jako<KodProcesu>(chyba);
  // An error made from text alone carries no KodProcesu and so has no end reason.
  if (!k) return std::nullopt;
  switch (k->Kod) {
    case KodZakaznikUkoncil: return KonecZakaznik;
    case KodZakaznikOdebral: return KonecZakaznikOdebral;
    case KodTechnikUkoncilPodporu: return KonecTechnik;
    case KodZtrataSpojeni: return KonecZtrataSpojeni;
    case KodPristupOdebran: return KonecPristupOdebran;
    case KodPravaZmenena: return KonecPravaZmenena;
    default: return std::nullopt;
  }
}

}  // namespace prikazy
