// The technician's road from a machine (or a support number) to the end of its session: the
// reservation of the machine, the portal's session request and its refusals, the session's wait
// deadline, the reports to the portal that the session runs and how it ended, and the texts of
// each step in the status line.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aplikace/technik/probuzeni_stroje.hpp"
#include "aplikace/technik/relace_technika.hpp"
#include "okno/most/texty.hpp"
#include "portal/zaznamy.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace aplikace {

struct Aplikace;

// How long a new session's tab shows the wait for the machine.
inline constexpr zaklad::Trvani CekaniNaStroj = std::chrono::seconds(60);
// The receiver's restore budget, named in the text of a lost connection.
inline constexpr zaklad::Trvani RozpocetObnovy = std::chrono::seconds(120);
// The end report's own deadline: it goes also while the application ends, whose stop breaks off
// the signed-in client's requests.
inline constexpr zaklad::Trvani LimitHlaseniKonce = std::chrono::seconds(5);
// How long the application's end waits for its sessions to end and report it.
inline constexpr zaklad::Trvani CekaniNaKonecRelaci = std::chrono::seconds(10);

// Marks a session that ended with the portal's refusal, already told to the technician (typed
// detail; the error's text is the refusal's, and the refusal is its cause).
struct ChybaPortalu {};
zaklad::Chyba chybaPortalu(const zaklad::Chyba& odmitnuti);
bool jeChybaPortalu(const zaklad::Chyba& c);

// The portal's request of one session: its answer or its refusal; `zavreni` is the tab's close,
// which breaks the request off.
using ZadostORelaci = std::function<zaklad::Vysledek<portal::Relace>(std::stop_token zavreni)>;
// The report that a session runs, made after its first picture.
using HlaseniBehu = std::function<void(const portal::Relace&)>;

// How the receiver of one session ended.
struct KonecPlochy {
  std::optional<zaklad::Chyba> chyba;
  bool koncimSam = false;  // the technician closed the session
  // The machine's last notice when the session ended without the technician: the machine ended it
  // (or failed before its first picture), and its last notice says why.
  std::string hlaskaStroje;
};

// The texts of a session's end. `chyba`: the receiver's error (none when the technician closed it;
// with one the text is shown as a failure); `verdikt`: the portal's answer to the end report.
std::string textKonce(const std::optional<zaklad::Chyba>& chyba);
// The text of the portal's end verdict, empty for any other than "chyba" and "zakaznik".
std::string textVerdiktu(std::string_view verdikt);
// The reason code of an end: "ztrata_spojeni" for a lost connection, else empty.
std::string kodKonce(const std::optional<zaklad::Chyba>& chyba);

// The status line's sentences of connecting by a support number.
okno::PopisZadosti popisNeuspechuKodu(const zaklad::Chyba& c);

// One session in a new tab of the record up to its end: the tab, the receiver, the tabs removed.
KonecPlochy plochaVZalozce(Aplikace& a, ZadostORelaci zadost, bool sledovani, std::int64_t stroj,
                           const std::string& jmeno, VolbyRelace volby = {});

// What connecting asks of the window and of the rest of the controller. Every entry may be empty
// unless said otherwise.
struct OknoPripojeni {
  std::function<void(const std::string&)> stav;                      // the status line
  std::function<void(const std::string&)> selhani;                   // a failure on it ("✗ " goes before it)
  std::function<zaklad::Vysledek<void>(const std::string&)> otevri;  // the default browser
  std::function<void(bool hlasit)> nactiStroje;                      // the machine list
  std::function<void()> vyprazdniKod;                                // the support-number field
  // The outdated-machine offer: whether to connect (empty: connect).
  std::function<bool(std::int64_t stroj)> nabidniAktualizaci;
  // Brings the running session of the machine forward (its tab or its detached window).
  std::function<void(std::int64_t stroj)> ukazBezici;
  // Runs one session in a new tab up to its end: makes the session and its tab, runs the receiver
  // (the request on a task of its own beside the receiver's preparation), reports it running after
  // its first picture through `poPrvnimObrazu`, removes the session's tabs (plochaVZalozce).
  // Required for a session to run.
  std::function<KonecPlochy(ZadostORelaci, bool sledovani, std::int64_t stroj, const std::string& jmeno,
                            HlaseniBehu poPrvnimObrazu)>
      plocha;
  // Closes the machine's session tab; false when it has none.
  std::function<bool(std::int64_t stroj)> ukonciPlochuStroje;
  // Ends the technician's own visible session.
  std::function<void()> ukonciSvojiRelaci;
  // Runs work in a task of its own; empty runs it at once.
  std::function<void(std::function<void()>)> uloha;
};

// Makes the record's wake-ups, connecting, end of support and session controls and points the
// window's session ends and neighbour monitor at them. Once at start, after the sign-in and the
// console exist (zapoj).
void zapojPripojeni(Aplikace& a, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

class Pripojeni {
 public:
  Pripojeni(Aplikace& a, OknoPripojeni okno, Probouzeni& probouzeni, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

  // The window's actions; each returns when the session has ended or the attempt failed.
  void pripojSe(std::int64_t stroj);
  void sledujStroj(std::int64_t stroj) { spustRelaci(stroj, true); }
  void ukonciRelaciStroje(std::int64_t stroj);
  void spustRelaci(std::int64_t stroj, bool sledovani);
  void pripojNaKod(const std::string& kod);
  void otevriPortal();

  // (reserved, the machine that already runs): false and the machine when it runs a session here.
  std::pair<bool, std::int64_t> rezervujStroj(std::int64_t stroj);
  void oznacBezici(std::int64_t stroj, bool bezi);
  std::string jmenoStroje(std::int64_t stroj);

  // One session in a new tab, asking the portal through `zadost`; its reports go through `klient`,
  // the client the session was asked with.
  void otevriPlochuPo(ZadostORelaci zadost, bool sledovani, std::int64_t stroj, const std::string& jmeno,
                      std::shared_ptr<const portal::Klient> klient);
  // One session with an answer the caller already has.
  void otevriPlochu(std::int64_t stroj, const std::string& jmeno, const portal::Relace& odpoved,
                    std::shared_ptr<const portal::Klient> klient);

  // Reports to the portal through `klient`, the one the session started with (only with a client
  // and a granted session).
  void ohlasBehRelace(const std::shared_ptr<const portal::Klient>& klient, const portal::Relace& odpoved);
  // The portal's verdict text, empty when there is none to show. Under its own deadline
  // (LimitHlaseniKonce), never broken off by the application's end.
  std::string ohlasKonecRelace(const std::shared_ptr<const portal::Klient>& klient,
                               const std::optional<zaklad::Chyba>& chyba, const portal::Relace& odpoved);

  // Waits until no session of otevriPlochuPo runs (its end report made), at most `max`; whether none does.
  bool pockejNaKonceRelaci(zaklad::Trvani max);

 private:
  zaklad::Vysledek<portal::Relace> zadostStroje(std::int64_t stroj, bool sledovani, std::stop_token zavreni);
  void otevriStaziku(const zaklad::Chyba& c);
  void stav(const std::string& t);
  void uloha(std::function<void()> f);

  Aplikace& a_;
  OknoPripojeni okno_;
  Probouzeni& probouzeni_;
  zaklad::Hodiny& hodiny_;

  // Sessions of otevriPlochuPo not yet past their end report.
  std::mutex zamekBehu_;
  std::condition_variable skoncilaRelace_;
  int bezi_ = 0;
};

}  // namespace aplikace
