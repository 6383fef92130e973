// The technician's sign-in (silent with the stored token, by password, by browser pairing), the
// completion every sign-in ends in, the console's unlocking and the sign-out.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "portal/klient.hpp"
#include "portal/zaznamy.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace aplikace {

// "Platí ještě " and the sentence duration of the whole seconds left; empty when that is empty.
std::string platnostVety(zaklad::Trvani zbyva);

// The account's second text: "Správce · e-mail" for an administrator, else the e-mail.
std::string druhyTextUctu(std::string_view email, bool admin);

// The organisation's switches as the settings page shows them.
struct PrepinaceOrganizace {
  bool souboryVidet = false;  // an administrator of an organisation
  portal::VolbaOrganizace soubory, nahravani;
};
PrepinaceOrganizace prepinaceOrganizace(const portal::Ucet& ucet);

// What the sign-in asks of the window and of the rest of the controller. Every entry may be empty.
struct OknoUctu {
  std::function<void()> zpetKZakaznikovi;                  // console → customer view
  std::function<void(const std::string&)> stav;            // the status line
  std::function<void(const std::string&)> selhani;         // a failure on it ("✗ " goes before it)
  std::function<void(const std::string&)> upozorni;        // a notice that stays until closed
  std::function<void(const std::string&)> stavPrihlaseni;  // the login screen's status
  std::function<void(bool)> prihlasuji;                    // login in progress (blocks a second submit)
  std::function<void(const zaklad::Chyba&)> ohlasDotaz;    // the server-state indicator
  // The pairing screen: code, validity text, link.
  std::function<void(const std::string&, const std::string&, const std::string&)> parovani;
  std::function<void()> domu;                                        // back to the home screen
  std::function<zaklad::Vysledek<void>(const std::string&)> otevri;  // the default browser
  std::function<void(const std::string&)> doSchranky;
  // The console unlocked: title, name, second text, administrator, invitation allowed.
  std::function<void(const std::string&, const std::string&, const std::string&, bool, bool)> odemkni;
  std::function<void(std::string_view, const portal::VolbaOrganizace&)> volbaOrganizace;  // settings page
  std::function<void()> poslatNastaveni;        // push the settings to the window
  std::function<bool()> potvrdOdhlaseni;        // "Odhlásit z tohoto počítače?"
  std::function<void()> zavriRelace;            // close every session tab
  std::function<void()> prihlasovaciObrazovka;  // login screen, focus on the e-mail
  // The rest of the completion: version decision, event channel, machines, overview, watchers.
  std::function<void(const portal::Ucet&)> poOdemceni;
  std::function<void(const portal::Ucet&)> rozhodniVerzi;
};

// The technician's sign-in state. Sign-ins may run on several threads at once; the last one to
// finish sets the client.
class Prihlaseni {
 public:
  // `konec`: the application's end; it breaks off every portal call of the signed-in client and the
  // browser's wait.
  Prihlaseni(std::string portalAdresa, OknoUctu okno, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(),
             std::stop_token konec = {});

  // At start: the stored token, retried 5, 10, 20, 40 s and then every 80 s while the portal is out of reach.
  void prihlasSeTise(std::stop_token stop = {});
  void prihlasHeslem(std::string_view email, std::string_view heslo, bool zapamatovat);
  void prihlasSe();
  // The pairing screen left: the browser's wait ends without a word to the window.
  void opustParovani();
  void odhlasSe();
  // Also at start from the cached account.
  void odemkniProTechnika(const std::string& jmeno, const std::string& email, bool admin, const std::string& firma,
                          std::optional<bool> smiPozvat);

  // The signed-in client; empty when nobody is signed in.
  std::shared_ptr<const portal::Klient> klient() const;
  // The signed-in client with a stop that the next sign-out requests (a wait of that client's
  // technician ends with it); none when nobody is signed in.
  std::pair<std::shared_ptr<const portal::Klient>, std::stop_token> klientDoOdhlaseni() const;
  // The account `k` signed in as (its e-mail in lower case) while `k` is the signed-in client; empty
  // otherwise, and when the sign-in learnt no e-mail (a browser's pairing whose account could not be
  // read afterwards).
  std::string ucetKlienta(const std::shared_ptr<const portal::Klient>& k) const;
  bool technikPrihlasen() const;
  bool souboryVidet() const;
  // The organisation's switches as last applied (the toggles of the settings page change them).
  PrepinaceOrganizace prepinace() const;
  void nastavPrepinace(const PrepinaceOrganizace& p);
  // One switch as the portal now applies it (the mode kept when `rezim` is empty), the other left as
  // it is meanwhile; the switch as stored. Nothing, and nothing written, when `k` is no longer the
  // signed-in client (signed out, or in again, during the portal call).
  std::optional<portal::VolbaOrganizace> zmenPrepinac(const std::shared_ptr<const portal::Klient>& k, bool soubory,
                                                      bool hodnota, const std::string& rezim);
  // One switch as stored, while `k` is the signed-in client.
  std::optional<portal::VolbaOrganizace> prepinac(const std::shared_ptr<const portal::Klient>& k, bool soubory) const;
  bool SmiPozvat() const;
  std::string ZobrazeneJmenoProZakaznika() const;

 private:
  void ukazStroje(const portal::Ucet& ucet);
  void zpetKZakaznikovi();
  // The stored token's account from the portal, and the completion when it came.
  zaklad::Vysledek<void> prihlasTokenem(const std::string& token);
  void nastavKlienta(std::shared_ptr<const portal::Klient> k, std::string_view email);
  // A client with another token than `token` is signed in: another sign-in finished.
  bool prihlasenJinak(const std::string& token) const;
  void predejVolby(const PrepinaceOrganizace& p);
  // A new wait for the browser's confirmation; the one before it ends.
  std::stop_token zacniCekaniNaProhlizec();
  void ukonciCekaniNaProhlizec();
  zaklad::Vysledek<void> otevriHttps(const std::string& adresa) const;
  // The client of `token`, its requests broken off at the application's end.
  std::shared_ptr<const portal::Klient> novyKlient(const std::string& token) const;

  const std::string adresa_;
  OknoUctu okno_;
  zaklad::Hodiny& hodiny_;
  const std::stop_token konec_;

  mutable std::mutex zamekKlienta_;
  std::shared_ptr<const portal::Klient> klient_;
  std::string ucet_;  // klient_'s account (ucetKlienta)
  PrepinaceOrganizace prepinace_;
  bool prihlasen_ = false;
  std::stop_source odhlaseni_;  // requested and replaced by each sign-out

  // The browser pairing's wait, ended by any finished sign-in.
  std::mutex zamekCekani_;
  std::stop_source cekaniNaProhlizec_{std::nostopstate};
  // Ends the browser's wait at the application's end (after what it uses, so it goes first).
  std::stop_callback<std::function<void()>> konecCekani_;

  mutable std::mutex zamekVerze_;
  std::string jmeno_, firma_;
  std::optional<bool> smiPozvat_;
};

}  // namespace aplikace
