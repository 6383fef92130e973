// The customer's receive mode: announce this computer to the portal, show the support number it
// hands out, wait in the waiting room for a technician who types it, ask the customer and, on
// consent, run the one-off session until it ends. It knows no window and no child process: all of
// that goes through the hooks the controller fills in (`prijimej`).
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "aplikace/zakaznik/zakaznik.hpp"
#include "portal/zaznamy.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/ulohy.hpp"

namespace aplikace {

struct Aplikace;

// "relaci ukončil zákazník": what a session hook returns when the customer ended the session
// (recognised by identity, also when wrapped).
const zaklad::Chyba& UkoncilZakaznik();

// The display name of a request: the technician's company, else "Servisní technik".
std::string zobrazeneJmenoZadosti(const portal::ZadostTechnika& z);

// The pause after `p`: doubled while below 15 s, otherwise 15 s (1, 2, 4, 8, 16, 15, 15 … s).
zaklad::Trvani dalsiProdleva(zaklad::Trvani p);

// A support number older than this is renewed by the waiting loop.
inline constexpr zaklad::Trvani StariKodu = std::chrono::seconds(600) - std::chrono::nanoseconds(1);

struct Prijem {
  // Set before Spust and never changed afterwards.
  std::string Portal;
  std::function<void(const std::string& kod)> PriKodu;
  // Asks the customer; returns within `limit`.
  std::function<OdpovedZakaznika(const std::string& jmeno, zaklad::Trvani limit)> PriZadosti;
  std::function<void(const std::string& kdo, const std::string& odkud)> PriPodrobnostech;
  // Runs an accepted session and returns once it ended.
  std::function<zaklad::Vysledek<void>(portal::Relace)> PriRelaci;
  std::function<void(const std::string& veta)> PriStavu;
  // The waiting loop renewed the number: `veta` says so (the window shows it as its own toast).
  std::function<void(const std::string& veta)> PriNovemCisle;
  std::function<void(bool dostupny, const std::optional<zaklad::Chyba>& chyba)> PriSpojeni;
  zaklad::Hodiny* Hodiny = nullptr;  // none: the real clock

  // The receive loop; returns only when `stop` is requested.
  void Spust(std::stop_token stop);
  // Makes a new number on a task of its own and returns at once.
  void ObnovKod();
  // Stops the renewals under way and waits for them; none starts afterwards (the receive mode's end).
  void ZastavObnovy();

  // The current number (empty before the first announcement).
  std::string kod();

 private:
  zaklad::Hodiny& hodiny() { return Hodiny ? *Hodiny : zaklad::skutecneHodiny(); }
  zaklad::Vysledek<void> ohlasSe(std::stop_token stop = {});
  void spojeni(bool dostupny, const std::optional<zaklad::Chyba>& chyba);
  void hlas(const std::string& veta);
  void obsluzZadost(const portal::ZadostTechnika& z, const std::string& tajemstvi, const std::stop_token& stop);
  OdpovedZakaznika rozhodni(const portal::ZadostTechnika& z, const std::string& jmeno);

  std::mutex zamek_;
  std::string tajemstvi_;
  std::string kod_;
  std::optional<portal::MistoVCekarne> misto_;
  std::optional<portal::TurnNabidka> turn_;
  zaklad::Okamzik vyrobeno_{};
  bool spojeniZname_ = false;
  bool spojeniHlaseno_ = false;

  zaklad::SkupinaUloh ulohy_;  // the renewals asked for
};

// The start-up task's body (prijimej): builds the receive mode into the record and runs it until
// `stop` (prijimej passes one that never ends).
void prijimejDo(Aplikace& a, std::stop_token stop);

// The controller's hooks of the receive mode.
void spojeniZakaznika(Aplikace& a, bool dostupny, const std::optional<zaklad::Chyba>& chyba);
// Shows the request and waits for the customer's answer, at most `limit`.
OdpovedZakaznika zeptejSe(Aplikace& a, const std::string& jmeno, zaklad::Trvani limit);

}  // namespace aplikace
