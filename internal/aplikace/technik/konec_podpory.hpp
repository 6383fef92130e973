// Ending one's participation in a support, leaving it with a question when colleagues stay, ending
// the whole support through the machine ("SU" 1) with the portal as the fallback for machines that
// do not answer, and the colleagues text the console shows in front of a session's status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "aplikace/technik/zalozky.hpp"
#include "portal/klient.hpp"
#include "portal/zaznamy.hpp"
#include "prikazy/spolecne/ovladani.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace aplikace {

struct Aplikace;

// How long an end-of-support request waits for the machine's answer.
inline constexpr zaklad::Trvani CekaniNaKonecPodpory = std::chrono::seconds(2);

// The colleagues text of a machine: "+ " and the other technicians' names, then the unnamed ones
// counted ("kolega", "%d kolegové", "%d kolegů"); empty when nobody else is there.
std::string spolupracovnici(const portal::Stroj& stroj);
// Who stays, for the leaving question: the text trimmed, one leading "+" removed, trimmed again.
std::string kdoZustane(std::string_view spolu);

// The end report's error while no technician is signed in: "aplikace není přihlášená k portálu".
extern const zaklad::Chyba AplikaceNeprihlasena;
// The end-report hook of the fallback: with the record's signed-in client the portal ends the
// session as ended by the technician; without one, AplikaceNeprihlasena.
zaklad::Vysledek<void> ukonciRelaciVPortalu(const Aplikace& a, std::int64_t zaznam);

// What the actions ask of the window and the portal. Every entry may be empty.
struct OknoPodpory {
  // "Odejít z relace?" naming who stays; true when the technician confirms (empty: leave).
  std::function<bool(const std::string& kdoZustane)> potvrdOdchod;
  // The file panel's question when the session runs a transfer; false: back (empty: go on).
  std::function<bool(const RelacePtr&)> potvrdKdyzPrenasi;
  // The portal ends the session (the end-report hook); empty: the fallback only closes it.
  std::function<zaklad::Vysledek<void>(std::int64_t zaznam)> hlasKonceRelace;
  // The session's status pill text when its picture is shown.
  std::function<void(const std::string&)> stavRelace;
};

// Works on the sessions of the record's tabs: their fields under the tab lock, the portal, the
// control sender and the window without it.
class KonecPodpory {
 public:
  KonecPodpory(Aplikace& a, OknoPodpory okno, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

  // The three actions; false when no session is visible (the caller then acts on the customer's own).
  bool ukonciPlochu();
  bool odejdiZPlochy();
  bool ukonciPodporuPlochy();

  // The receiver's callbacks.
  void konecPodporyOdpoved(const RelacePtr& r, bool prijato);
  void ovladaniRelace(const RelacePtr& r, prikazy::PosliOvladani posli);
  void nastavKolegy(const RelacePtr& r, int pocet);

  void ukonciPodporuStarouCestou(const RelacePtr& r, int generace, std::string_view duvod);
  // After each machine-list load, for every listed machine.
  void nastavSpolupracovniky(int stroj, const std::string& spolu, bool smimUkoncit);

 private:
  bool souhlasi(const RelacePtr& r);

  Aplikace& a_;
  OknoPodpory okno_;
  zaklad::Hodiny& hodiny_;
};

}  // namespace aplikace
