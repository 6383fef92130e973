/*
 * Carries one-line text instructions over a descriptor. The builders format a line, pisVse writes
 * it out, ctecRadku cuts the input back into lines, and ctiPokynyPrav tries the parsers on each
 * line and calls the matching handler. The reader keeps bytes it has read ahead in its own buffer,
 * so one reader must stay with a descriptor for as long as its lines are wanted.
 */
#include "prikazy/pokyny/pokyny.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <charconv>
#include <ctime>

#include <fmt/format.h>

#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

std::optional<std::string> ctecRadku::dalsi(std::stop_token stop) {
  for (;;) {
    if (auto lf = buf_.find('\n'); lf != std::string::npos) {
      // One read can carry the buffer past the limit, so a found line is measured too: with a
      // limit of 65,536, a line feed at index 65,535 fits and one at 65,536 does not.
      if (lf + 1 > nejdelsi_) break;
      std::string radek = buf_.substr(0, lf);
      buf_.erase(0, lf + 1);
      if (!radek.empty() && radek.back() == '\r') radek.pop_back();
      return radek;
    }
    // No line feed is buffered here, so a full buffer can no longer become a line that fits.
    // Stopping now keeps the buffer below the limit plus one 4,096-byte read.
    if (buf_.size() >= nejdelsi_) break;
    if (konec_) {
      if (buf_.empty()) return std::nullopt;
      std::string radek = std::move(buf_);
      // A moved-from string has an unspecified value; clearing it lets the next call see an empty
      // buffer and return none.
      buf_.clear();
      if (!radek.empty() && radek.back() == '\r') radek.pop_back();
      return radek;
    }
    // Short polls so a stop request is seen without closing someone else's descriptor.
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, stop.stop_possible() ? 100 : -1);
    // Lines already buffered are returned before this check, so a few may still come after a stop
    // request.
    if (stop.stop_requested()) return std::nullopt;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    if (r == 0) continue;
    char kus[4096];
    const ssize_t n = ::read(fd_, kus, sizeof kus);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      if (n < 0) break;
      // Go round once more, so a last line without its line feed is still handed out.
      konec_ = true;
      continue;
    }
    buf_.append(kus, static_cast<std::size_t>(n));
  }
  // A read error or an over-long line: nothing more is read from this input.
  konec_ = true;
  buf_.clear();
  buf_.shrink_to_fit();
  // With the limit at 0 even the empty buffer counts as full, so later calls end here without
  // touching the descriptor.
  nejdelsi_ = 0;
  return std::nullopt;
}

const zaklad::Chyba ErrPreruseno = zaklad::Chyba::pevna("zápis přerušen");

zaklad::Vysledek<void> pisVse(int fd, std::string_view data, std::stop_token stop) {
  // SIGPIPE goes to the writing thread: hold it back here and take a pending one away, so a
  // reader that went away is an error of this write only.
  sigset_t pipe, predtim;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &predtim);
  int chyba = 0;
  bool preruseno = false;
  std::size_t hotovo = 0;
  while (hotovo < data.size()) {
    if (stop.stop_requested()) {
      preruseno = true;
      break;
    }
    const ssize_t n = ::write(fd, data.data() + hotovo, data.size() - hotovo);
    if (n < 0 && errno == EINTR) continue;
    // A full non-blocking descriptor: wait at most 100 ms for room, then go back to the stop
    // check.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      (void)::poll(&p, 1, 100);
      continue;
    }
    if (n < 0) {
      chyba = errno;
      break;
    }
    hotovo += static_cast<std::size_t>(n);
  }
  // If the caller already blocked SIGPIPE, a pending one may be its own and stays. Otherwise it
  // must be taken before the old mask returns, or it would be delivered then. The zero timeout
  // makes sigtimedwait return at once when nothing is pending.
  if (chyba == EPIPE && !sigismember(&predtim, SIGPIPE)) {
    const timespec nic{0, 0};
    while (sigtimedwait(&pipe, nullptr, &nic) == SIGPIPE) {}
  }
  pthread_sigmask(SIG_SETMASK, &predtim, nullptr);
  if (preruseno) return zaklad::selhani(ErrPreruseno);
  if (chyba != 0) return zaklad::selhani(zaklad::chybaCisla(chyba));
  return {};
}

std::string PokynPrava(std::string_view pravo, bool hodnota) {
  // The name goes in unescaped, so it must hold no colon or line feed: "a:b" set to true would be
  // read back as name "a" with value "b:ano" and refused.
  return fmt::format("vorlanex-pravo:{}:{}\n", pravo, hodnota ? "ano" : "ne");
}
std::string PokynKonce(std::string_view duvod) { return fmt::format("vorlanex-konec:{}\n", duvod); }
std::string PokynKonecPristup() { return PokynKonce("pristup"); }
std::string PokynKolegove(std::int64_t n) { return fmt::format("vorlanex-kolegove:{}\n", n); }

namespace {

// The rest of the line behind the first `predpona`, trimmed.
std::optional<std::string_view> zbytekZa(std::string_view radek, std::string_view predpona) {
  const auto kde = radek.find(predpona);
  if (kde == std::string_view::npos) return std::nullopt;
  return zaklad::orizniMezery(radek.substr(kde + predpona.size()));
}

}  // namespace

std::optional<std::string> RozeberPokynKonce(std::string_view radek) {
  auto zbytek = zbytekZa(radek, "vorlanex-konec:");
  if (!zbytek || zbytek->empty()) return std::nullopt;
  if (*zbytek == "pristup" || *zbytek == "technik") return std::string(*zbytek);
  return "zakaznik";
}

std::optional<std::int64_t> RozeberPokynKolegove(std::string_view radek) {
  auto zbytek = zbytekZa(radek, "vorlanex-kolegove:");
  if (!zbytek || zbytek->empty()) return std::nullopt;
  std::string_view cislo = *zbytek;
  // from_chars takes no plus sign, so one is dropped: "+5" gives 5, and a lone "+" leaves an empty
  // text that is refused below.
  if (cislo.front() == '+') cislo.remove_prefix(1);
  std::int64_t n = 0;
  const auto [konec, ec] = std::from_chars(cislo.data(), cislo.data() + cislo.size(), n);
  if (cislo.empty() || ec != std::errc{} || konec != cislo.data() + cislo.size() || n < 0) return std::nullopt;
  return n;
}

std::optional<PokynPravaRozebrany> RozeberPokynPrava(std::string_view radek) {
  auto zbytek = zbytekZa(radek, "vorlanex-pravo:");
  if (!zbytek) return std::nullopt;
  const auto dvojtecka = zbytek->find(':');
  if (dvojtecka == std::string_view::npos || dvojtecka == 0) return std::nullopt;
  const std::string_view hodnota = zbytek->substr(dvojtecka + 1);
  if (hodnota != "ano" && hodnota != "ne") return std::nullopt;
  return PokynPravaRozebrany{std::string(zbytek->substr(0, dvojtecka)), hodnota == "ano"};
}

void ctiPokynyPrav(int vstup, const NaPravo& naPravo, const NaKonec& naKonec, const NaKolegy& naKolegy,
                   std::stop_token stop) {
  ctecRadku radky(vstup);
  // A blank line is an empty string, not a missing one, so it does not end the loop.
  while (auto radek = radky.dalsi(stop)) {
    // Handlers run in this thread between reads, so a slow one delays the lines behind it.
    if (auto duvod = RozeberPokynKonce(*radek)) {
      if (naKonec) naKonec(*duvod);
    } else if (auto n = RozeberPokynKolegove(*radek)) {
      if (naKolegy) naKolegy(*n);
    } else if (auto p = RozeberPokynPrava(*radek)) {
      if (naPravo) naPravo(p->Pravo, p->Hodnota);
    }
  }
}

}  // namespace prikazy
