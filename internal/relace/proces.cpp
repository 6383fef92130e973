#include "relace/proces.hpp"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <grp.h>
#include <linux/close_range.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
// glibc 2.36 declares the pidfd calls without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "zaklad/cas.hpp"
#include "zaklad/soubor.hpp"

extern char** environ;

namespace relace {

namespace {

// Children are forked on one thread that lives as long as the process: the kernel sends the
// parent-death signal when the forking thread ends, not the process.
class Spoustec {
 public:
  void proved(std::function<void()> prace) {
    std::packaged_task<void()> ukol(std::move(prace));
    auto hotovo = ukol.get_future();
    {
      std::lock_guard l(m_);
      fronta_.push_back(std::move(ukol));
    }
    cv_.notify_one();
    hotovo.get();
  }

 private:
  void smycka(std::stop_token stop) {
    // Lives as long as the process: named, so that it is told from threads that must end.
    pthread_setname_np(pthread_self(), "spoustec");
    std::unique_lock l(m_);
    while (cv_.wait(l, stop, [&] { return !fronta_.empty(); })) {
      auto ukol = std::move(fronta_.front());
      fronta_.pop_front();
      l.unlock();
      ukol();
      l.lock();
    }
  }

  std::mutex m_;
  std::condition_variable_any cv_;
  std::deque<std::packaged_task<void()>> fronta_;
  std::jthread vlakno_{[this](std::stop_token s) { smycka(std::move(s)); }};
};

Spoustec& spoustec() {
  static Spoustec s;
  return s;
}

// What the child reports through the error pipe when it cannot get to its program.
enum class Krok : int { Skupiny = 1, Uzivatel, Slozka, Program, Proudy };
struct Zprava {
  Krok krok;
  int cislo;
};

void zavri(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Descriptors handed to the child must not sit on 0..2, or one dup2 would overwrite another.
int nadStandardni(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int novy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return novy;
}

// Both ends of a pipe, close-on-exec, above the standard numbers.
bool roura(int konce[2]) {
  if (::pipe2(konce, O_CLOEXEC) != 0) return false;
  konce[0] = nadStandardni(konce[0]);
  konce[1] = nadStandardni(konce[1]);
  return konce[0] >= 0 && konce[1] >= 0;
}

zaklad::Vysledek<Identita> identita(const passwd& pw) {
  Identita i;
  i.Uid = pw.pw_uid;
  i.Gid = pw.pw_gid;
  i.Jmeno = pw.pw_name;
  i.Domov = pw.pw_dir ? pw.pw_dir : "/";
  i.Shell = pw.pw_shell ? pw.pw_shell : "/bin/sh";
  int n = 32;
  for (int pokus = 0; pokus < 8; ++pokus) {
    i.Skupiny.resize(static_cast<std::size_t>(n));
    int m = n;
    if (::getgrouplist(pw.pw_name, pw.pw_gid, i.Skupiny.data(), &m) >= 0) {
      i.Skupiny.resize(static_cast<std::size_t>(m));
      return i;
    }
    n = m > n ? m : n * 2;
  }
  return zaklad::selhani(zaklad::chybaf("skupiny uživatele {} nejde zjistit", i.Jmeno));
}

template <class Najdi>
zaklad::Vysledek<Identita> hledejUzivatele(Najdi najdi, std::string_view popis) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* vysledek = nullptr;
  int e = 0;
  while ((e = najdi(&pw, buf, &vysledek)) == ERANGE && buf.size() < (1u << 20)) buf.resize(buf.size() * 2);
  if (e != 0)
    return zaklad::selhani(zaklad::obal(fmt::format("uživatele {} nejde zjistit", popis), zaklad::chybaCisla(e)));
  if (!vysledek) return zaklad::selhani(zaklad::chybaf("uživatel {} neexistuje", popis));
  return identita(pw);
}

}  // namespace

const zaklad::Chyba ErrRouraVstupu = zaklad::Chyba::pevna("rouru pro vstup procesu nejde vytvořit");

zaklad::Vysledek<Identita> identitaUzivatele(std::string_view jmeno) {
  const std::string j(jmeno);
  return hledejUzivatele([&](passwd* pw, std::vector<char>& buf,
                             passwd** v) { return ::getpwnam_r(j.c_str(), pw, buf.data(), buf.size(), v); },
                         j);
}

zaklad::Vysledek<Identita> identitaUzivatele(uid_t uid) {
  return hledejUzivatele(
      [&](passwd* pw, std::vector<char>& buf, passwd** v) { return ::getpwuid_r(uid, pw, buf.data(), buf.size(), v); },
      std::to_string(uid));
}

namespace {
bool jePromenna(const std::string& zaznam, std::string_view jmeno) {
  return zaznam.size() > jmeno.size() && zaznam.compare(0, jmeno.size(), jmeno) == 0 && zaznam[jmeno.size()] == '=';
}
}  // namespace

void odeberPromennou(std::vector<std::string>& prostredi, std::string_view jmeno) {
  std::erase_if(prostredi, [&](const std::string& z) { return jePromenna(z, jmeno); });
}

void nastavPromennou(std::vector<std::string>& prostredi, std::string_view jmeno, std::string_view hodnota) {
  const std::string zaznam = std::string(jmeno) + "=" + std::string(hodnota);
  bool nalezeno = false;
  for (auto it = prostredi.begin(); it != prostredi.end();) {
    if (!jePromenna(*it, jmeno)) {
      ++it;
    } else if (!nalezeno) {
      *it++ = zaznam;
      nalezeno = true;
    } else {
      it = prostredi.erase(it);
    }
  }
  if (!nalezeno) prostredi.push_back(zaznam);
}

std::vector<std::string> vlastniProstredi() {
  std::vector<std::string> p;
  for (char** e = environ; e && *e; ++e) p.emplace_back(*e);
  return p;
}

namespace {

// Between fork and exec the child makes only system calls; one that has not got to its program in
// this time hangs (a working folder that does not answer, a stopped child) and is killed.
constexpr std::chrono::seconds LhutaSpusteni{10};

// What the request allows: standard error into output only through a pipe, no NUL in the
// program, its arguments or its environment.
zaklad::Vysledek<void> overSpusteni(const Spusteni& s) {
  if (s.Proudy.ChybyDoVystupu && s.Proudy.Vystup != Proud::Roura) {
    return zaklad::selhani("standardní chyby jdou do výstupu jen tehdy, když je výstup roura");
  }
  auto maNul = [](const std::string& t) { return t.find('\0') != std::string::npos; };
  if (maNul(s.Cesta) || std::any_of(s.Argumenty.begin(), s.Argumenty.end(), maNul)) {
    return zaklad::selhani("argument programu obsahuje znak NUL");
  }
  if (std::any_of(s.Prostredi.begin(), s.Prostredi.end(), maNul)) {
    return zaklad::selhani("proměnná prostředí obsahuje znak NUL");
  }
  return {};
}

// A null-terminated array of the texts, as execve takes it.
std::vector<char*> ukazatele(const std::vector<std::string>& texty) {
  std::vector<char*> u;
  for (const auto& t : texty) u.push_back(const_cast<char*>(t.c_str()));
  u.push_back(nullptr);
  return u;
}

// The child's descriptors 0..2 (-1: keep its own), the parent's ends, /dev/null when asked for,
// and the error pipe the child reports through.
struct proudyDitete {
  int cil[3] = {-1, -1, -1};
  int rodic[3] = {-1, -1, -1};
  int nic = -1;
  int chybova[2] = {-1, -1};
  int dite[3] = {-1, -1, -1};  // what becomes 0..2 in the child

  void uklid() {
    for (int& fd : cil) zavri(fd);
    for (int& fd : rodic) zavri(fd);
    zavri(nic);
  }
};

zaklad::Vysledek<void> otevriProudy(const Spusteni& s, proudyDitete& p) {
  const Proud druhy[3] = {s.Proudy.Vstup, s.Proudy.Vystup, s.Proudy.ChybyDoVystupu ? Proud::Zdedit : s.Proudy.Chyby};
  auto selhani = [&](const char* co) {
    const int e = errno;
    p.uklid();
    return zaklad::selhani(zaklad::obal(co, zaklad::chybaCisla(e)));
  };
  auto otevri = [&](int i) -> zaklad::Vysledek<void> {
    if (druhy[i] == Proud::Nic && p.nic < 0) {
      p.nic = nadStandardni(::open("/dev/null", O_RDWR | O_CLOEXEC));
      if (p.nic < 0) return selhani("/dev/null nejde otevřít");
    }
    if (druhy[i] == Proud::Roura) {
      int k[2];
      if (!roura(k)) {
        if (i != 0) return selhani("rouru pro proces nejde vytvořit");
        const int e = errno;
        p.uklid();
        return zaklad::selhani(
            zaklad::obalf(ErrRouraVstupu, "{}: {}", ErrRouraVstupu.text(), zaklad::chybaCisla(e).text()));
      }
      // The child reads its input and writes its outputs.
      p.cil[i] = i == 0 ? k[0] : k[1];
      p.rodic[i] = i == 0 ? k[1] : k[0];
    }
    return {};
  };
  // The input last: a caller that can do without it (ErrRouraVstupu) retries with less.
  for (int i : {1, 2}) {
    if (auto o = otevri(i); !o) return o;
  }
  if (!roura(p.chybova)) return selhani("rouru pro proces nejde vytvořit");
  if (auto o = otevri(0); !o) {
    zavri(p.chybova[0]);
    zavri(p.chybova[1]);
    return o;
  }
  p.dite[0] = druhy[0] == Proud::Nic ? p.nic : p.cil[0];
  p.dite[1] = druhy[1] == Proud::Nic ? p.nic : p.cil[1];
  p.dite[2] = s.Proudy.ChybyDoVystupu ? p.cil[1] : (druhy[2] == Proud::Nic ? p.nic : p.cil[2]);
  return {};
}

// The child between fork and exec: system calls only. A step that fails is reported through the
// error pipe.
[[noreturn]] void konecDitete(int chybova, Krok k) {
  const Zprava z{k, errno};
  [[maybe_unused]] ssize_t n = ::write(chybova, &z, sizeof z);
  ::_exit(127);
}

[[noreturn]] void vDiteti(const proudyDitete& p, const Identita* kdo, const std::string& slozka,
                          const std::vector<char*>& argv, const std::vector<char*>& envp, pid_t rodic) {
  auto konec = [&](Krok k) { konecDitete(p.chybova[1], k); };
  sigset_t vse;
  ::sigemptyset(&vse);
  ::sigprocmask(SIG_SETMASK, &vse, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    ::sigaction(sig, &sa, nullptr);
  }
  ::setpgid(0, 0);
  for (int i = 0; i < 3; ++i) {
    if (p.dite[i] >= 0 && ::dup2(p.dite[i], i) < 0) konec(Krok::Proudy);
  }
  // Nothing else of the service reaches the program.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 65536; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  if (kdo) {
    if (::setgroups(kdo->Skupiny.size(), kdo->Skupiny.data()) != 0) konec(Krok::Skupiny);
    if (::setresgid(kdo->Gid, kdo->Gid, kdo->Gid) != 0) konec(Krok::Uzivatel);
    if (::setresuid(kdo->Uid, kdo->Uid, kdo->Uid) != 0) konec(Krok::Uzivatel);
  }
  // After the change of user, which would clear it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != rodic) ::_exit(127);  // the service died before the signal was armed
  if (::chdir(slozka.c_str()) != 0) konec(Krok::Slozka);
  ::execve(argv[0], argv.data(), envp.data());
  konecDitete(p.chybova[1], Krok::Program);
}

// What the child reported before exec: the step that failed, nothing (end of file: the program
// runs), or no word within `max` (the child hangs before its program). Closes the pipe's reading end.
struct hlaseniDitete {
  std::optional<Zprava> zprava;
  bool visi = false;
};
hlaseniDitete prectiHlaseni(int& cteni, std::chrono::milliseconds max) {
  hlaseniDitete h;
  const auto mez = std::chrono::steady_clock::now() + max;
  for (;;) {
    const auto zbyva = std::chrono::duration_cast<std::chrono::milliseconds>(mez - std::chrono::steady_clock::now());
    pollfd p{cteni, POLLIN, 0};
    const int r = zbyva.count() > 0 ? ::poll(&p, 1, static_cast<int>(zbyva.count())) : 0;
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      h.visi = true;
      break;
    }
    Zprava z{};
    ssize_t n;
    do { n = ::read(cteni, &z, sizeof z); } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof z)) h.zprava = z;
    break;
  }
  zavri(cteni);
  return h;
}

// The failure of the step the child reported (none for a step it cannot have).
std::optional<zaklad::Chyba> chybaHlaseni(const Zprava& z, const Identita* kdo, const std::string& slozka,
                                          const Spusteni& s) {
  const auto c = zaklad::chybaCisla(z.cislo);
  switch (z.krok) {
    case Krok::Skupiny: return zaklad::obal("skupiny uživatele nejde nastavit", c);
    case Krok::Uzivatel: return zaklad::obalf(c, "na uživatele {} nejde přepnout: {}", kdo ? kdo->Jmeno : "", c.text());
    case Krok::Slozka: return zaklad::obalf(c, "pracovní složka {}: {}", slozka, c.text());
    case Krok::Program: return zaklad::obalf(c, "program {} nejde spustit: {}", s.Cesta, c.text());
    case Krok::Proudy: return zaklad::obal("standardní proudy procesu nejde připojit", c);
  }
  return std::nullopt;
}

}  // namespace

zaklad::Vysledek<std::unique_ptr<Proces>> spust(const Spusteni& s) {
  if (auto o = overSpusteni(s); !o) return zaklad::selhani(o.error());
  // Everything the child needs is built here: after fork it may only make system calls.
  std::vector<std::string> argumenty;
  argumenty.push_back(s.Cesta);
  argumenty.insert(argumenty.end(), s.Argumenty.begin(), s.Argumenty.end());
  const std::vector<char*> argv = ukazatele(argumenty);
  const std::vector<char*> envp = ukazatele(s.Prostredi);
  const std::string slozka = s.Slozka.empty() ? "/" : s.Slozka;
  proudyDitete proudy;
  if (auto o = otevriProudy(s, proudy); !o) return zaklad::selhani(o.error());
  const Identita* kdo = s.Uzivatel ? &*s.Uzivatel : nullptr;
  const pid_t ja = ::getpid();

  pid_t pid = -1;
  int chybaForku = 0;
  spoustec().proved([&] {
    pid = ::fork();
    if (pid < 0) {
      chybaForku = errno;
      return;
    }
    if (pid == 0) vDiteti(proudy, kdo, slozka, argv, envp, ja);
  });
  zavri(proudy.chybova[1]);
  for (int& fd : proudy.cil) zavri(fd);
  zavri(proudy.nic);
  if (pid < 0) {
    zavri(proudy.chybova[0]);
    for (int& fd : proudy.rodic) zavri(fd);
    return zaklad::selhani(zaklad::obal("proces nejde vytvořit", zaklad::chybaCisla(chybaForku)));
  }

  auto p = std::unique_ptr<Proces>(new Proces());
  p->pid_ = pid;
  p->pidfd_ = ::pidfd_open(pid, 0);
  const int chybaPidfd = errno;
  p->vstup_ = proudy.rodic[0];
  p->vystup_ = proudy.rodic[1];
  p->chyby_ = proudy.rodic[2];

  const hlaseniDitete hlaseni = prectiHlaseni(proudy.chybova[0], LhutaSpusteni);
  if (p->pidfd_ < 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    p->zavreno_ = true;
    return zaklad::selhani(zaklad::obal("proces nejde sledovat (pidfd)", zaklad::chybaCisla(chybaPidfd)));
  }
  if (hlaseni.visi) {
    p->Zabij();
    p->Pockej();
    return zaklad::selhani(
        zaklad::chybaf("program {} se do {} nespustil, proces byl ukončen", s.Cesta, zaklad::trvani(LhutaSpusteni)));
  }
  if (hlaseni.zprava) {
    p->Pockej();
    if (auto c = chybaHlaseni(*hlaseni.zprava, kdo, slozka, s)) return zaklad::selhani(*c);
  }
  return p;
}

Proces::~Proces() {
  // Like a job object that kills on close: a child nobody waits for does not outlive its record.
  Zabij();
  if (!zavreno_) Pockej();
  zavri(vstup_);
  zavri(vystup_);
  zavri(chyby_);
}

void Proces::zavriVstup() {
  std::lock_guard l(zamek_);
  zavri(vstup_);
}

zaklad::Vysledek<int> Proces::Pockej() {
  int fd;
  {
    std::lock_guard l(zamek_);
    if (zavreno_) return zaklad::selhani("na proces už se počkalo");
    fd = pidfd_;
  }
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, -1) < 0) {
    if (errno != EINTR) return zaklad::selhani(zaklad::obal("čekání na proces selhalo", zaklad::chybaCisla(errno)));
  }
  std::lock_guard l(zamek_);
  if (zavreno_) return zaklad::selhani("na proces už se počkalo");
  siginfo_t info{};
  int r;
  do { r = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED); } while (r < 0 && errno == EINTR);
  const int e = errno;
  zavri(pidfd_);
  zavreno_ = true;
  if (r < 0) return zaklad::selhani(zaklad::obal("konec procesu nejde přečíst", zaklad::chybaCisla(e)));
  if (info.si_code == CLD_EXITED) return info.si_status;
  if (zabit_) return 1;
  return zaklad::selhani(zaklad::chybaf("proces skončil signálem {} ({})", info.si_status,
                                        ::sigabbrev_np(info.si_status) ? ::sigabbrev_np(info.si_status) : "?"));
}

void Proces::PozadejKonec(int hodnota) {
  std::lock_guard l(zamek_);
  if (zavreno_ || pidfd_ < 0) return;
  siginfo_t info{};
  info.si_signo = SIGTERM;
  info.si_code = SI_QUEUE;
  info.si_pid = ::getpid();
  info.si_uid = ::getuid();
  info.si_value.sival_int = hodnota;
  ::pidfd_send_signal(pidfd_, SIGTERM, &info, 0);
}

void Proces::Zabij() {
  std::lock_guard l(zamek_);
  if (zavreno_ || pidfd_ < 0) return;
  zabit_ = true;
  ::pidfd_send_signal(pidfd_, SIGKILL, nullptr, 0);
  // The group id cannot be reused before the leader is collected, which needs this lock.
  ::kill(-pid_, SIGKILL);
}

}  // namespace relace
