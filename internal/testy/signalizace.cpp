/*
 * Runs a small signalling server for tests inside the test process. The server hands each request
 * to `Stav::obsluz`, which looks for a planned fault first and otherwise lets `vlastni` route the
 * request by its path. The test's own methods change the same `Stav` from other threads, so its
 * mutex `m` guards everything in it that can change. Polls wait on the one condition variable with
 * `m` released, and the methods that queue a body or stop the service must wake them.
 */
#include "testy/signalizace.hpp"

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include <fmt/format.h>

namespace testy {

namespace {

struct Ulozeny {
  std::string telo;
  std::int64_t ulozenoMs;
};

int hexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string odescapuj(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the string: in "%2F" `i` is 0 and 2 < 3 holds, giving 2 * 16 +
    // 15 = 47, a "/". A "%" without two hex digits after it is kept as it stands.
    if (s[i] == '%' && i + 2 < s.size() && hexa(s[i + 1]) >= 0 && hexa(s[i + 2]) >= 0) {
      r.push_back(static_cast<char>(hexa(s[i + 1]) * 16 + hexa(s[i + 2])));
      i += 2;
    } else {
      r.push_back(s[i]);
    }
  }
  return r;
}

// The path without its query, split at "/" and unescaped.
std::vector<std::string> useky(const std::string& cesta) {
  std::string_view c(cesta);
  c = c.substr(0, c.find('?'));
  std::vector<std::string> r;
  while (!c.empty()) {
    // Only one slash goes per round, so empty parts are kept: "/zdravi/" gives "zdravi" and "",
    // two parts, and misses the one-part route. Unescaping each part after the split keeps a "%2F"
    // inside a key from dividing it.
    if (c.front() == '/') c.remove_prefix(1);
    const auto kde = c.find('/');
    r.push_back(odescapuj(c.substr(0, kde)));
    c = kde == std::string_view::npos ? std::string_view{} : c.substr(kde);
  }
  return r;
}

// "Mon, 02 Jan 2006 15:04:05 GMT"
std::string httpDatum(std::int64_t unixNs) {
  static constexpr const char* dny[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* mesice[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::int64_t s = unixNs / 1'000'000'000;
  // Division rounds toward zero, so a time before 1970 needs one second less: -1 ns gives 0, then
  // -1, which is 23:59:59 on 31 December 1969.
  if (unixNs < 0 && unixNs % 1'000'000'000 != 0) --s;
  const std::time_t t = static_cast<std::time_t>(s);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("{}, {:02} {} {} {:02}:{:02}:{:02} GMT", dny[tm.tm_wday], tm.tm_mday, mesice[tm.tm_mon],
                     tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace

struct SignalizacniSluzba::Stav {
  explicit Stav(zaklad::Hodiny& h) : hodiny(h) {}

  zaklad::Hodiny& hodiny;
  std::mutex m;
  std::condition_variable cv;
  bool konci = false;
  std::vector<std::string> klice;
  zaklad::Trvani posun{};
  bool bezDate = false;
  bool bezUlozeno = false;
  std::vector<Porucha> poruchy;
  std::map<std::pair<std::string, std::string>, Ulozeny> vymena;
  // One queue per machine, made by the first poll or push that names it. Queues are not erased: a
  // waiting poll holds a reference into the map while `m` is released, and inserting other
  // machines leaves that reference valid.
  std::map<std::string, std::deque<std::string>> pokyny, udalosti;
  zaklad::Trvani drzeni = std::chrono::seconds(45);

  std::int64_t unixNs() { return hodiny.unixNs() + posun.count(); }

  // The fault this request meets (taking one of its uses), if any.
  std::optional<Porucha> porucha(const Pozadavek& p) {
    for (auto it = poruchy.begin(); it != poruchy.end(); ++it) {
      // The first match in order of adding wins. `predpona` is compared with the path as sent,
      // escapes and query included.
      if ((!it->metoda.empty() && it->metoda != p.metoda) || !p.cesta.starts_with(it->predpona)) continue;
      Porucha r = *it;
      // The copy above is taken first because erasing destroys the entry. With `kolikrat` 2 the
      // first match leaves 1 and the second reaches 0 and removes the fault; a count that starts
      // at 0 or below is not counted down.
      if (it->kolikrat > 0 && --it->kolikrat == 0) poruchy.erase(it);
      return r;
    }
    return std::nullopt;
  }

  // A long poll: the first queued body, or 204 after `drzeni` (or when the service stops).
  Odpoved dlouhyDotaz(std::unique_lock<std::mutex>& l, std::deque<std::string>& fronta) {
    // The deadline uses real steady time, so neither `hodiny` nor `posunHodin` affects it.
    // `drzeni` is read once, so a later change leaves this poll alone.
    const auto konec = std::chrono::steady_clock::now() + drzeni;
    cv.wait_until(l, konec, [&] { return konci || !fronta.empty(); });
    // The queue decides, not the reason for waking: a body that is already queued is still
    // delivered while the service stops. If two polls share a queue, one takes the body and the
    // other goes on waiting.
    if (fronta.empty()) return Odpoved{204};
    Odpoved o = Odpoved::json(std::move(fronta.front()));
    fronta.pop_front();
    return o;
  }

  Odpoved vlastni(const Pozadavek& p, std::unique_lock<std::mutex>& l) {
    // The key is checked before the path, so once keys are set even "/zdravi" and unknown paths
    // answer 401 without one.
    if (!klice.empty() && std::ranges::find(klice, p.hlavicka("X-Klic")) == klice.end()) {
      return Odpoved{401, "", {}, "neznámý klíč"};
    }
    const auto u = useky(p.cesta);
    if (u.size() == 1 && u[0] == "zdravi") { return p.metoda == "GET" ? Odpoved{200, "", {}, "ok"} : Odpoved{405}; }
    if (u.size() == 3 && u[0] == "vymena") {
      const auto klic = std::make_pair(u[1], u[2]);
      if (p.metoda == "PUT") {
        vymena[klic] = {p.telo, unixNs() / 1'000'000};
        return Odpoved{204};
      }
      if (p.metoda == "DELETE") {
        vymena.erase(klic);
        return Odpoved{204};
      }
      if (p.metoda != "GET") return Odpoved{405};
      const auto it = vymena.find(klic);
      if (it == vymena.end()) return Odpoved{404, "", {}, "nic tu není"};
      Odpoved o = Odpoved::json(it->second.telo);
      if (!bezUlozeno) o.hlavicky.emplace_back("X-Ulozeno", std::to_string(it->second.ulozenoMs));
      return o;
    }
    if (u.size() == 2 && u[0] == "cekam") { return p.metoda == "POST" ? dlouhyDotaz(l, pokyny[u[1]]) : Odpoved{405}; }
    if (u.size() == 2 && u[0] == "udalosti-stroje") {
      return p.metoda == "GET" ? dlouhyDotaz(l, udalosti[u[1]]) : Odpoved{405};
    }
    return Odpoved{404, "", {}, "nenalezeno"};
  }

  Odpoved obsluz(const Pozadavek& p) {
    std::unique_lock l(m);
    const std::optional<Porucha> porucha1 = porucha(p);
    Odpoved o;
    // A fault with its own answer skips `vlastni` altogether: a PUT stores nothing and a poll
    // takes nothing from its queue. Otherwise the delay is only added to the answer, and nothing
    // sleeps here under `m`.
    if (porucha1 && porucha1->odpoved) {
      o = *porucha1->odpoved;
    } else {
      o = vlastni(p, l);
      if (porucha1) o.zpozdeni += porucha1->zpozdeni;
    }
    // Added last, so after a long poll the header tells when the poll ended, not when it arrived.
    if (!bezDate) o.hlavicky.emplace_back("Date", httpDatum(unixNs()));
    return o;
  }
};

// `s_` is declared before `server_` and so is ready when the handler copies it. The handler's copy
// shares ownership of the state.
SignalizacniSluzba::SignalizacniSluzba(zaklad::Hodiny& hodiny, bool tls)
    : s_(std::make_shared<Stav>(hodiny)),
      server_([s = s_](const Pozadavek& p) { return s->obsluz(p); }, Certifikat::Platny, tls) {}

// `konci` is set under `m` so that a poll between its check and its sleep can't miss it. Polls are
// woken before `zastav`, as each could otherwise wait out the rest of `drzeni`.
SignalizacniSluzba::~SignalizacniSluzba() {
  {
    std::lock_guard l(s_->m);
    s_->konci = true;
  }
  s_->cv.notify_all();
  server_.zastav();
}

std::string SignalizacniSluzba::adresa() const { return server_.adresa(); }

std::vector<Pozadavek> SignalizacniSluzba::pozadavky(const std::string& metoda, const std::string& predpona) const {
  std::vector<Pozadavek> r;
  for (auto& p : server_.pozadavky()) {
    if (p.metoda == metoda && p.cesta.starts_with(predpona)) r.push_back(std::move(p));
  }
  return r;
}

void SignalizacniSluzba::prijimejKlic(std::string klic) {
  std::lock_guard l(s_->m);
  s_->klice.push_back(std::move(klic));
}

void SignalizacniSluzba::posunHodin(zaklad::Trvani posun) {
  std::lock_guard l(s_->m);
  s_->posun = posun;
}

void SignalizacniSluzba::bezDate(bool bez) {
  std::lock_guard l(s_->m);
  s_->bezDate = bez;
}

void SignalizacniSluzba::bezUlozeno(bool bez) {
  std::lock_guard l(s_->m);
  s_->bezUlozeno = bez;
}

void SignalizacniSluzba::pridejPoruchu(Porucha p) {
  std::lock_guard l(s_->m);
  s_->poruchy.push_back(std::move(p));
}

void SignalizacniSluzba::zrusPoruchy() {
  std::lock_guard l(s_->m);
  s_->poruchy.clear();
}

void SignalizacniSluzba::uloz(const std::string& relace, const std::string& klic, std::string telo,
                              std::optional<std::int64_t> ulozenoMs) {
  std::lock_guard l(s_->m);
  s_->vymena[{relace, klic}] = {std::move(telo), ulozenoMs.value_or(s_->unixNs() / 1'000'000)};
}

std::optional<std::string> SignalizacniSluzba::ulozene(const std::string& relace, const std::string& klic) const {
  std::lock_guard l(s_->m);
  const auto it = s_->vymena.find({relace, klic});
  if (it == s_->vymena.end()) return std::nullopt;
  return it->second.telo;
}

void SignalizacniSluzba::pridejPokyn(const std::string& stroj, std::string json) {
  {
    std::lock_guard l(s_->m);
    s_->pokyny[stroj].push_back(std::move(json));
  }
  // One condition variable serves all machines and both kinds of queue, so waking a single waiter
  // could pick a poll on another queue and leave the right one asleep.
  s_->cv.notify_all();
}

void SignalizacniSluzba::pridejUdalosti(const std::string& stroj, std::string json) {
  {
    std::lock_guard l(s_->m);
    s_->udalosti[stroj].push_back(std::move(json));
  }
  s_->cv.notify_all();
}

void SignalizacniSluzba::nastavDrzeni(zaklad::Trvani drzeni) {
  std::lock_guard l(s_->m);
  s_->drzeni = drzeni;
}

}  // namespace testy
