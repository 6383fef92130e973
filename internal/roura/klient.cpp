#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "roura/roura.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/soubor.hpp"

namespace roura {

namespace {

constexpr std::size_t CteciBuffer = 4u << 10;

using Hodiny = std::chrono::steady_clock;

// The wait of one call: its deadline and its stop, which rings an eventfd so that poll wakes.
class Cekani {
 public:
  explicit Cekani(const VolbyVolani& v)
      : doKdy_(Hodiny::now() + v.lhuta),
        lhuta_(v.lhuta),
        budik_(v.zastaveni.stop_possible() ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1),
        zastaveni_(v.zastaveni),
        zvon_(v.zastaveni, [fd = budik_] {
          if (fd < 0) return;
          const std::uint64_t jedna = 1;
          [[maybe_unused]] auto n = ::write(fd, &jedna, sizeof jedna);
        }) {}
  ~Cekani() {
    if (budik_ >= 0) ::close(budik_);
  }
  Cekani(const Cekani&) = delete;
  Cekani& operator=(const Cekani&) = delete;

  // Until `fd` is ready for `udalost`: nothing, or why the call ends instead.
  std::optional<zaklad::Chyba> pockej(int fd, short udalost) const {
    pollfd p[2] = {{fd, udalost, 0}, {budik_, POLLIN, 0}};
    for (;;) {
      if (zastaveni_.stop_requested()) return ChybaPrerusena;
      const auto zbyva = std::chrono::ceil<std::chrono::milliseconds>(doKdy_ - Hodiny::now());
      if (zbyva.count() <= 0) {
        return zaklad::obalf(ChybaBezOdpovedi, "služba Vorlanex neodpověděla do {} — zkuste to za chvíli znovu",
                             zaklad::trvani(lhuta_));
      }
      const int n = ::poll(p, budik_ >= 0 ? 2 : 1, static_cast<int>(std::min<std::int64_t>(zbyva.count(), 60'000)));
      if (n < 0 && errno != EINTR) return zaklad::chybaCisla(errno);
      if (n > 0 && p[0].revents != 0) return std::nullopt;
    }
  }

 private:
  Hodiny::time_point doKdy_;
  std::chrono::milliseconds lhuta_;
  int budik_;
  std::stop_token zastaveni_;
  std::stop_callback<std::function<void()>> zvon_;
};

}  // namespace

const zaklad::Chyba ChybaBezOdpovedi = zaklad::Chyba::pevna("služba Vorlanex neodpověděla včas");
const zaklad::Chyba ChybaPrerusena = zaklad::Chyba::pevna("volání služby se přerušilo, aplikace končí");

Spojeni::~Spojeni() {
  if (fd_ >= 0) ::close(fd_);
}

Spojeni& Spojeni::operator=(Spojeni&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

zaklad::Vysledek<Spojeni> otevri(std::string_view jmeno) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (jmeno.size() >= sizeof a.sun_path) {
    return zaklad::selhani(zaklad::obalf(ChybaNebezi, "{}: cesta {} je příliš dlouhá", ChybaNebezi.text(), jmeno));
  }
  std::memcpy(a.sun_path, jmeno.data(), jmeno.size());
  for (int pokus = 0;; ++pokus) {
    Spojeni s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.fd() < 0) {
      const auto c = zaklad::chybaCisla(errno);
      return zaklad::selhani(zaklad::obalf(ChybaNebezi, "{}: {}", ChybaNebezi.text(), c.text()));
    }
    if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    const int e = errno;
    // Every slot of the waiting queue is taken: a short wait and another try.
    if (e == EAGAIN && pokus < 50) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    if (e == ENOENT || e == ECONNREFUSED) return zaklad::selhani(ChybaNebezi);
    return zaklad::selhani(zaklad::obalf(ChybaNebezi, "{}: {}", ChybaNebezi.text(), zaklad::chybaCisla(e).text()));
  }
}

zaklad::Vysledek<Spojeni> otevriOverenou(std::string_view jmeno, bool overit) {
  for (int pokus = 0;; ++pokus) {
    auto s = otevri(jmeno);
    if (!s || !overit) return s;
    auto r = overServerSluzba(*s, jmeno);
    if (r) return s;
    // The service may have restarted between the two questions: one more look.
    if (pokus == 0 && zaklad::je(r.error(), ChybaPidSeRozesel)) continue;
    return zaklad::selhani(r.error());
  }
}

zaklad::Vysledek<void> overServerSluzba(const Spojeni& s, std::string_view jmeno) {
  ucred c{};
  socklen_t d = sizeof c;
  if (::getsockopt(s.fd(), SOL_SOCKET, SO_PEERCRED, &c, &d) != 0) {
    const auto e = zaklad::chybaCisla(errno);
    return zaklad::selhani(zaklad::obalf(e, "nezjistil jsem, kdo rouru drží: {}", e.text()));
  }
  auto popis = scmPopisSluzby();
  if (!popis) return zaklad::selhani(popis.error());
  return overPopisSluzby(jmeno, c.pid, *popis);
}

zaklad::Vysledek<void> ZavolejNa(std::string_view jmeno, bool overit, std::string_view druh,
                                 const std::optional<zaklad::Json>& data,
                                 const std::function<zaklad::Vysledek<void>(const zaklad::Json&)>& cil,
                                 const VolbyVolani& volby) {
  if (volby.zastaveni.stop_requested()) return zaklad::selhani(ChybaPrerusena);
  auto s = otevriOverenou(jmeno, overit);
  if (!s) return zaklad::selhani(s.error());

  zaklad::Json j = zaklad::Json::object();
  j["verze"] = 1;
  j["druh"] = std::string(druh);
  if (data) j["data"] = *data;
  std::string pozadavek;
  try {
    pozadavek = j.dump();
  } catch (const std::exception& e) { return zaklad::selhani(zaklad::Chyba(e.what())); }
  pozadavek.push_back('\n');
  // The request and the answer together within the call's limit, each step broken off by its stop.
  const Cekani cekani(volby);
  // A busy service answers and closes before it reads anything: its refusal is read even when
  // the request could not go out.
  std::optional<zaklad::Chyba> neodeslo;
  for (std::size_t hotovo = 0; hotovo < pozadavek.size();) {
    if (auto c = cekani.pockej(s->fd(), POLLOUT)) return zaklad::selhani(*c);
    const ssize_t n =
        ::send(s->fd(), pozadavek.data() + hotovo, pozadavek.size() - hotovo, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      const auto c = zaklad::chybaCisla(errno);
      neodeslo = zaklad::obalf(c, "požadavek na službu neodešel: {}", c.text());
      break;
    }
    hotovo += static_cast<std::size_t>(n);
  }

  std::string radek;
  char buf[CteciBuffer];
  int chyba = 0;
  while (radek.size() < NejvyseRadek) {
    if (auto c = cekani.pockej(s->fd(), POLLIN)) return zaklad::selhani(*c);
    const ssize_t n = ::read(s->fd(), buf, std::min(sizeof buf, NejvyseRadek - radek.size()));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) chyba = errno;
    if (n <= 0) break;
    const std::string_view kus(buf, static_cast<std::size_t>(n));
    if (const auto lf = kus.find('\n'); lf != std::string_view::npos) {
      radek.append(kus.substr(0, lf + 1));
      break;
    }
    radek.append(kus);
  }
  if (radek.empty() && neodeslo) return zaklad::selhani(*neodeslo);
  if (radek.empty()) {
    const zaklad::Chyba c = chyba ? zaklad::chybaCisla(chyba) : zaklad::Chyba("spojení se uzavřelo");
    return zaklad::selhani(zaklad::obalf(c, "služba neodpověděla: {}", c.text()));
  }
  auto o = ctiOdpoved(radek);
  if (!o) return zaklad::selhani(zaklad::obalf(o.error(), "odpověď služby nejde přečíst: {}", o.error().text()));
  if (!o->Ok) return zaklad::selhani(zaklad::Chyba::sDetailem(o->Chyba, ChybaSluzby{o->Chyba}));
  if (cil && o->Data) return cil(*o->Data);
  return zaklad::ok();
}

zaklad::Vysledek<void> Zavolej(std::string_view druh, const std::optional<zaklad::Json>& data,
                               const std::function<zaklad::Vysledek<void>(const zaklad::Json&)>& cil) {
  return ZavolejNa(JmenoRoury, true, druh, data, cil);
}

}  // namespace roura
