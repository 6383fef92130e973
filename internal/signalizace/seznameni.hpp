// The signalling exchange: the two ends of a session trade their whole session descriptions
// (offer "nabidka", answer "odpoved") through the signalling service or a shared folder.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/json.hpp"

namespace signalizace {

inline constexpr std::string_view KlicNabidky = "nabidka";
inline constexpr std::string_view KlicOdpovedi = "odpoved";

// A session description as the exchange stores it: {"type": "offer"|"answer", "sdp": …}.
struct Popis {
  std::string Typ;
  std::string Sdp;

  bool operator==(const Popis&) const = default;
};
void dekoduj(zaklad::JsonCtenar& r, Popis& p);
void to_json(zaklad::Json& j, const Popis& p);

// Which descriptions a waiting caller takes; one it declines is passed over and the wait goes on
// (a restore skips the offer it has already answered).
using Vyber = std::function<bool(const Popis&)>;

// The wait was given up because its task is being stopped.
extern const zaklad::Chyba Preruseno;

class Seznameni {
 public:
  virtual ~Seznameni() = default;

  // Waits up to `cekat` for a description under `klic` that is not older than `odKdy`
  // (zero: any) and that `vyber` (when given) takes.
  zaklad::Vysledek<Popis> Pockej(std::string_view klic, zaklad::Cas odKdy, zaklad::Trvani cekat,
                                 const Vyber& vyber = {}, std::stop_token stop = {}) const {
    return pockej(klic, odKdy, cekat, vyber, std::move(stop));
  }
  // Removes what is stored under `klic`.
  virtual zaklad::Vysledek<void> Smaz(std::string_view klic) const = 0;
  // Stores a description under `klic`.
  virtual zaklad::Vysledek<void> Uloz(std::string_view klic, const Popis& popis) const = 0;

 protected:
  virtual zaklad::Vysledek<Popis> pockej(std::string_view klic, zaklad::Cas odKdy, zaklad::Trvani cekat,
                                         const Vyber& vyber, std::stop_token stop) const = 0;
};

// The HTTPS signalling service: Adresa/vymena/Relace/key, with X-Klic when Klic is set.
// Every request goes only to an address Zabezpec accepts, and follows no redirect.
class Sluzba final : public Seznameni {
 public:
  Sluzba(std::string adresa, std::string relace, std::string klic, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny())
      : Adresa(std::move(adresa)), Relace(std::move(relace)), Klic(std::move(klic)), hodiny_(&hodiny) {}

  std::string Adresa;
  std::string Relace;
  std::string Klic;

  // GET /zdravi: the service is reachable and takes the key.
  zaklad::Vysledek<void> Zdravi() const;
  zaklad::Vysledek<void> Smaz(std::string_view klic) const override;
  zaklad::Vysledek<void> Uloz(std::string_view klic, const Popis& popis) const override;

 protected:
  zaklad::Vysledek<Popis> pockej(std::string_view klic, zaklad::Cas odKdy, zaklad::Trvani cekat, const Vyber& vyber,
                                 std::stop_token stop) const override;

 private:
  zaklad::Vysledek<std::string> adresaKlice(std::string_view klic) const;
  zaklad::Hodiny* hodiny_;
};

// A shared folder on this computer: one file per key ("nabidka.json", "odpoved.json").
// The folder must belong to this user and be writable by nobody else.
class Soubory final : public Seznameni {
 public:
  explicit Soubory(std::string adresar, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny())
      : Adresar(std::move(adresar)), hodiny_(&hodiny) {}

  std::string Adresar;

  zaklad::Vysledek<void> Smaz(std::string_view klic) const override;
  zaklad::Vysledek<void> Uloz(std::string_view klic, const Popis& popis) const override;

 protected:
  zaklad::Vysledek<Popis> pockej(std::string_view klic, zaklad::Cas odKdy, zaklad::Trvani cekat, const Vyber& vyber,
                                 std::stop_token stop) const override;

 private:
  std::string cesta(std::string_view klic) const;
  zaklad::Hodiny* hodiny_;
};

// The status error of the service: 401/403 key refused, 429 too many requests, anything else.
zaklad::Chyba chybaSluzby(int stav);

struct Otevreni {
  std::shared_ptr<Seznameni> seznameni;
  std::string popis;  // for the log line "seznámení: %s"
};

// How to reach the exchange, from the role's options.
struct Volba {
  std::string Adresar;  // -seznameni
  std::string Sluzba;   // -sluzba
  std::string Relace;   // -relace
  std::string Klic;     // -klic or SEZNAMENI_KLIC

  // The service when its address is given (after a health check), else the shared folder.
  zaklad::Vysledek<Otevreni> Otevri() const;
};

}  // namespace signalizace
