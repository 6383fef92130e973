/*
 * Ends a transmitter session once and translates the reason for its end. Ukonci runs the
 * registered steps around the closing of konec_, and a cekejNaKonecNeboTicho waiting on that
 * signal then returns false. Between processes the reason is an exit code: chybaKonceProcesu
 * attaches it to an error, konecZKodu maps it to a fixed reason, and jakSkoncila turns that reason
 * into the reported fields.
 */
#include "prikazy/vysilac_relace.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

namespace prikazy {

void RelaceVysilace::NastavKrokKonce(std::function<void()> predZavrenim, std::function<void()> poZavreni) {
  std::lock_guard z(zamek_);
  pred_ = std::move(predZavrenim);
  po_ = std::move(poZavreni);
}

// The flag is set under the lock, so one caller runs the steps; a concurrent second caller returns
// at once, perhaps before konec_ is closed. The steps run as copies outside the lock, so they may
// call methods that take zamek_.
void RelaceVysilace::Ukonci() {
  std::function<void()> pred, po;
  {
    std::lock_guard z(zamek_);
    if (probehl_) return;
    probehl_ = true;
    pred = pred_;
    po = po_;
  }
  if (pred) pred();
  konec_.zavri();
  if (po) po();
}

void RelaceVysilace::vynuluj() {
  std::lock_guard z(zamek_);
  kod_ = 0;
  SmiUkoncit = false;
  PosledniPuls = 0;
  konec_ = zaklad::Signal();
  probehl_ = false;
  pred_ = nullptr;
  po_ = nullptr;
}

RelaceVysilace& relaceVysilace() {
  static RelaceVysilace r;
  return r;
}

zaklad::Chyba chybaKonceProcesu(int kod) {
  return zaklad::Chyba::sDetailem(fmt::format("proces skončil s kódem {}", kod), KodProcesu{kod});
}

const zaklad::Chyba KonecZakaznik = zaklad::Chyba::pevna("relaci ukončil zákazník");
const zaklad::Chyba KonecZakaznikOdebral = zaklad::Chyba::pevna("zákazník ukončil relaci a odebral technikovi přístup");
const zaklad::Chyba KonecTechnik = zaklad::Chyba::pevna("vzdálenou podporu ukončil technik");
const zaklad::Chyba KonecZtrataSpojeni = zaklad::Chyba::pevna("spojení se přerušilo a nepodařilo se obnovit");
const zaklad::Chyba KonecPristupOdebran = zaklad::Chyba::pevna("technik přišel o přístup ke stroji");

std::optional<zaklad::Chyba> konecZKodu(const zaklad::Chyba& chyba) {
  const KodProcesu* k = zaklad::jako<KodProcesu>(chyba);
  if (!k) return std::nullopt;
  switch (k->Kod) {
    case KodZakaznikUkoncil: return KonecZakaznik;
    case KodZakaznikOdebral: return KonecZakaznikOdebral;
    case KodTechnikUkoncilPodporu: return KonecTechnik;
    case KodZtrataSpojeni: return KonecZtrataSpojeni;
    case KodPristupOdebran: return KonecPristupOdebran;
    default: return std::nullopt;
  }
}

JakSkoncila jakSkoncila(const zaklad::Chyba& chyba) {
  if (zaklad::je(chyba, KonecZakaznikOdebral)) return {"zakaznik", "", true};
  if (zaklad::je(chyba, KonecZakaznik)) return {"zakaznik", "", false};
  if (zaklad::je(chyba, KonecTechnik)) return {"technik", "", false};
  if (zaklad::je(chyba, KonecZtrataSpojeni)) return {chyba.text(), "ztrata_spojeni", false};
  if (zaklad::je(chyba, KonecPristupOdebran)) return {"pristup_odebran", "pristup_odebran", false};
  return {chyba.text(), "", false};
}

bool cekejNaKonecNeboTicho(const zaklad::Signal& konec, const std::atomic<std::int64_t>& posledniPuls,
                           zaklad::Trvani limit, zaklad::Hodiny& hodiny) {
  using namespace std::chrono_literals;
  // A tenth of the limit, kept within bounds: 10 s gives 1 s, 100 ms gives 20 ms, 5 minutes gives
  // 10 s. Silence can be noticed about one period late.
  const zaklad::Trvani perioda = std::clamp<zaklad::Trvani>(limit / 10, 20ms, 10s);
  const auto stop = konec.token();
  auto dalsi = hodiny.ted() + perioda;
  for (;;) {
    if (!hodiny.spiDo(dalsi, stop) || konec.zavreny()) return false;
    dalsi += perioda;
    // A pulse still at 0 counts as silence at the first check, so a time must be stored before the
    // wait.
    if (hodiny.unixNs() - posledniPuls.load() >= limit.count()) return true;
  }
}

}  // namespace prikazy
