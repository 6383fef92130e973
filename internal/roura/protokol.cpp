#include "roura/roura.hpp"

namespace roura {

namespace {

struct Radek {
  Pozadavek p;
};

void dekoduj(zaklad::JsonCtenar& r, Radek& z) {
  r.pole("verze", z.p.Verze).pole("druh", z.p.Druh);
  // The handler decodes the data itself, from its own JSON text.
  if (const zaklad::Json* d = r.najdi("data")) z.p.Data = d->dump();
}

struct RadekOdpovedi {
  Odpoved o;
};

void dekoduj(zaklad::JsonCtenar& r, RadekOdpovedi& z) {
  r.pole("ok", z.o.Ok).pole("chyba", z.o.Chyba);
  if (const zaklad::Json* d = r.najdi("data"); d && !d->is_null()) z.o.Data = *d;
}

}  // namespace

const zaklad::Chyba ChybaNebezi = zaklad::Chyba::pevna("služba Vorlanex neběží");
const zaklad::Chyba ChybaJinyProces = zaklad::Chyba::pevna("rouru drží jiný proces než služba Vorlanex");
const zaklad::Chyba ChybaPidSeRozesel =
    zaklad::Chyba::zabal(ChybaJinyProces.text() + " (PID se rozešel)", ChybaJinyProces);

zaklad::Vysledek<Pozadavek> ctiPozadavek(std::string_view radek) {
  Radek z;
  if (auto r = zaklad::dekodujJson(radek, z); !r) return zaklad::selhani(r.error());
  return z.p;
}

zaklad::Vysledek<Odpoved> ctiOdpoved(std::string_view radek) {
  RadekOdpovedi z;
  if (auto r = zaklad::dekodujJson(radek, z); !r) return zaklad::selhani(r.error());
  return std::move(z.o);
}

std::string zakodujOdpoved(const Odpoved& o) {
  zaklad::Json j = zaklad::Json::object();
  j["ok"] = o.Ok;
  if (!o.Chyba.empty()) j["chyba"] = o.Chyba;
  if (o.Data) j["data"] = *o.Data;
  return zaklad::jsonText(j);
}

Odpoved vyrid(const Obsluha& obsluha, int /*verze*/, const std::string& druh, const std::string& data) {
  auto r = obsluha(druh, data);
  if (!r) return Odpoved{false, r.error().text(), std::nullopt};
  Odpoved o{true, "", std::nullopt};
  if (*r) {
    // Texts that are not UTF-8 cannot travel in JSON.
    try {
      (void)(*r)->dump();
    } catch (const std::exception& e) {
      return Odpoved{false, std::string("odpověď nejde zabalit: ") + e.what(), std::nullopt};
    }
    o.Data = std::move(**r);
  }
  return o;
}

}  // namespace roura
