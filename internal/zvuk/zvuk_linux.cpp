// The native sound module over PulseAudio: loopback capture of the default output's monitor,
// 48 kHz mono playback on the default output, and the default output's mute.
#include <fmt/format.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <map>
#include <utility>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "zaklad/log.hpp"
#include "zvuk/prevod.hpp"
#include "zvuk/zvuk.hpp"

namespace zvuk {

namespace {

using namespace std::chrono_literals;

// How long a start waits for the thread to report that it runs or why it does not.
constexpr auto CekaniNaStart = 2s;
constexpr auto CekaniNaKonec = 2s;
// Steps of talking to the sound server give up after this (a server that hangs).
constexpr auto LhutaServeru = 5s;
constexpr auto CekaniUdalosti = 200ms;
// The server's buffer for playback: the server renders ahead by about its latency, so a short one keeps
// the backlog in our ring (where the 60 ms pre-fill rule sees it) instead of letting the device run dry
// between batches.
constexpr std::uint32_t VyrovnavkaPrehravani = 40 * Vzorkovani / 1000 * 2;  // 40 ms in bytes
constexpr std::uint32_t PozadavekPrehravani = 10 * Vzorkovani / 1000 * 2;   // 10 ms in bytes
constexpr pa_usec_t DavkaOdposlechu = 10'000;                               // 10 ms

std::string sKodem(std::string_view popis, int kod) {
  return fmt::format("{} (0x{:08X})", popis, static_cast<std::uint32_t>(kod));
}

template <class... A>
void loguj(fmt::format_string<A...> f, A&&... a) {
  zapisZeZvuku(fmt::format(f, std::forward<A>(a)...));
}

// What a sound thread and the one who starts and stops it share.
class Beh {
 public:
  void zastav() {
    stop_.store(true);
    probud();
  }
  bool stop() const { return stop_.load(); }

  // The thread's loop, so that a stop or new data can wake it.
  void nastavSmycku(pa_mainloop* m) {
    std::lock_guard l(m_);
    smycka_ = m;
  }
  void probud() {
    std::lock_guard l(m_);
    if (smycka_) pa_mainloop_wakeup(smycka_);
  }

  // The thread's start outcome: running, or the failure text.
  void rozjeto() { vysledek(""); }
  void selhalo(std::string text) { vysledek(std::move(text)); }
  // The thread's very last step.
  void skoncilo() {
    std::lock_guard l(m_);
    skoncil_ = true;
    if (!start_) start_ = "zvukové vlákno skončilo dřív, než se rozjelo";
    cv_.notify_all();
  }
  bool skoncil() const {
    std::lock_guard l(m_);
    return skoncil_;
  }

  // "" when the thread runs, the failure text, or nothing when it did not tell in time.
  std::optional<std::string> pockejNaStart(std::chrono::milliseconds max) {
    std::unique_lock l(m_);
    cv_.wait_for(l, max, [&] { return start_.has_value(); });
    return start_;
  }
  bool pockejNaKonec(std::chrono::milliseconds max) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, max, [&] { return skoncil_; });
  }

 private:
  void vysledek(std::string text) {
    std::lock_guard l(m_);
    if (!start_) start_ = std::move(text);
    cv_.notify_all();
  }

  std::atomic<bool> stop_{false};
  mutable std::mutex m_;
  std::condition_variable cv_;
  pa_mainloop* smycka_ = nullptr;
  std::optional<std::string> start_;
  bool skoncil_ = false;
};

// Marks the end when the thread function leaves, whichever way.
struct KonecBehu {
  Beh& beh;
  ~KonecBehu() { beh.skoncilo(); }
};

// One connection to the sound server with its own loop, used by one thread.
class Server {
 public:
  explicit Server(Beh* beh) : beh_(beh) {
    smycka_ = pa_mainloop_new();
    if (beh_) beh_->nastavSmycku(smycka_);
    kontext_ = pa_context_new(pa_mainloop_get_api(smycka_), "vorlanex");
  }
  ~Server() {
    if (kontext_) {
      pa_context_disconnect(kontext_);
      pa_context_unref(kontext_);
    }
    if (beh_) beh_->nastavSmycku(nullptr);
    pa_mainloop_free(smycka_);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  pa_context* kontext() const { return kontext_; }
  int chyba() const { return kontext_ ? pa_context_errno(kontext_) : PA_ERR_INTERNAL; }
  bool zastaveno() const { return beh_ && beh_->stop(); }

  // Connects without starting a server of our own; false when no server answers. `adresa` empty:
  // the default (PULSE_SERVER's or this user's); `susenka` empty: the default cookie.
  bool pripoj(const std::string& adresa = {}, const std::string& susenka = {}) {
    if (!kontext_) return false;
    if (!susenka.empty()) pa_context_load_cookie_from_file(kontext_, susenka.c_str());
    if (pa_context_connect(kontext_, adresa.empty() ? nullptr : adresa.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return false;
    }
    return cekej([&] {
      const pa_context_state_t s = pa_context_get_state(kontext_);
      if (s == PA_CONTEXT_READY) return std::optional(true);
      if (!PA_CONTEXT_IS_GOOD(s)) return std::optional(false);
      return std::optional<bool>();
    });
  }

  // Runs the loop until the operation completes; false when it did not.
  bool dokonci(pa_operation* o) {
    if (!o) return false;
    const bool ok = cekej([&] {
      if (pa_operation_get_state(o) == PA_OPERATION_DONE) return std::optional(true);
      if (pa_operation_get_state(o) == PA_OPERATION_CANCELLED) return std::optional(false);
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(kontext_))) return std::optional(false);
      return std::optional<bool>();
    });
    pa_operation_unref(o);
    return ok;
  }

  bool cekejNaProud(pa_stream* s) {
    return cekej([&] {
      const pa_stream_state_t st = pa_stream_get_state(s);
      if (st == PA_STREAM_READY) return std::optional(true);
      if (!PA_STREAM_IS_GOOD(st)) return std::optional(false);
      return std::optional<bool>();
    });
  }

  // One round of the loop: waits for an event, a wake-up or `max`; false when the loop broke.
  bool kolo(std::chrono::milliseconds max) {
    if (pa_mainloop_prepare(smycka_, static_cast<int>(std::chrono::microseconds(max).count())) < 0) return false;
    if (pa_mainloop_poll(smycka_) < 0) return false;
    return pa_mainloop_dispatch(smycka_) >= 0;
  }

  // Name of the default output; empty when there is none.
  std::string vychoziVystup() {
    std::string jmeno;
    dokonci(pa_context_get_server_info(
        kontext_,
        [](pa_context*, const pa_server_info* i, void* u) {
          if (i && i->default_sink_name) *static_cast<std::string*>(u) = i->default_sink_name;
        },
        &jmeno));
    return jmeno;
  }

  struct Vystup {
    std::uint32_t index = PA_INVALID_INDEX;
    pa_sample_spec druh{};
    std::string monitor;
    bool ztlumeny = false;
  };
  std::optional<Vystup> vystup(const std::string& jmeno) {
    std::optional<Vystup> v;
    dokonci(pa_context_get_sink_info_by_name(
        kontext_, jmeno.c_str(),
        [](pa_context*, const pa_sink_info* i, int konec, void* u) {
          if (konec || !i) return;
          auto& cil = *static_cast<std::optional<Vystup>*>(u);
          cil = Vystup{i->index, i->sample_spec, i->monitor_source_name ? i->monitor_source_name : "", i->mute != 0};
        },
        &v));
    return v;
  }

  // The players (sink inputs) on the output with index `vystup`.
  std::vector<std::uint32_t> prehravace(std::uint32_t vystup) {
    std::pair<std::uint32_t, std::vector<std::uint32_t>> h{vystup, {}};
    dokonci(pa_context_get_sink_input_info_list(
        kontext_,
        [](pa_context*, const pa_sink_input_info* i, int konec, void* u) {
          auto& [vystup, seznam] = *static_cast<std::pair<std::uint32_t, std::vector<std::uint32_t>>*>(u);
          if (!konec && i && i->sink == vystup) seznam.push_back(i->index);
        },
        &h));
    return h.second;
  }

 private:
  // Turns the loop until `hotovo` gives an answer; false on a stop, a broken loop or the deadline.
  template <class F>
  bool cekej(F hotovo) {
    const auto konec = std::chrono::steady_clock::now() + LhutaServeru;
    for (;;) {
      if (auto v = hotovo()) return *v;
      if (zastaveno() || std::chrono::steady_clock::now() >= konec) return false;
      if (!kolo(CekaniUdalosti)) return false;
    }
  }

  Beh* beh_;
  pa_mainloop* smycka_ = nullptr;
  pa_context* kontext_ = nullptr;
};

// A stream released with its connection's help.
struct Proud {
  pa_stream* s = nullptr;
  explicit Proud(pa_stream* proud) : s(proud) {}
  Proud(Proud&& o) noexcept : s(std::exchange(o.s, nullptr)) {}
  Proud& operator=(Proud&&) = delete;
  ~Proud() {
    if (s) {
      pa_stream_disconnect(s);
      pa_stream_unref(s);
    }
  }
};

// One sound thread as its starter holds it.
struct Vlakno {
  std::shared_ptr<Beh> beh;
  std::thread t;
};

// Asks the thread to stop and waits: true when it ended; false when it is left to itself (and
// the warning is logged).
bool zastavVlakno(Vlakno& v, std::string_view varovani) {
  v.beh->zastav();
  if (v.beh->pockejNaKonec(CekaniNaKonec)) {
    if (v.t.joinable()) v.t.join();
    return true;
  }
  zapisZeZvuku(std::string(varovani));
  if (v.t.joinable()) v.t.detach();  // its state stays shared with us, so a later start can see it end
  return false;
}

// ---- capture ----

// A monitor of a muted output is silent where the server mutes in software, while the loopback the
// module promises hears what the machine plays whatever the output's mute. So while the output is
// muted, each of its players is recorded on its own (before the output's volume and mute) and the
// recordings are mixed.
class Odposlech {
 public:
  // `navazuje`: the capture already runs and now follows a new default output.
  Odposlech(Beh& beh, Server& server, std::string vystup, bool navazuje)
      : beh_(beh), server_(server), jmeno_(std::move(vystup)), navazuje_(navazuje) {}
  ~Odposlech() { pa_context_set_subscribe_callback(server_.kontext(), nullptr, nullptr); }
  Odposlech(const Odposlech&) = delete;
  Odposlech& operator=(const Odposlech&) = delete;

  // Captures until a stop or an end (logged); returns the new default output when that changed.
  std::string bez() {
    auto v = server_.vystup(jmeno_);
    if (!v || v->monitor.empty()) return selhalo(sKodem("výchozí zvukový výstup nenalezen", server_.chyba()));
    vystup_ = *v;
    if (!pa_sample_spec_valid(&vystup_.druh)) {
      return selhalo(sKodem("mixovací formát se nezjistil", PA_ERR_INVALID));
    }
    // The server converts any sample format; we take floats from a float mix and 16-bit integers otherwise.
    const pa_sample_format_t f = vystup_.druh.format;
    plovouci_ = f == PA_SAMPLE_FLOAT32LE || f == PA_SAMPLE_FLOAT32BE;
    druh_ = {plovouci_ ? PA_SAMPLE_FLOAT32NE : PA_SAMPLE_S16NE, vystup_.druh.rate, vystup_.druh.channels};
    atributy_.maxlength = atributy_.tlength = atributy_.prebuf = atributy_.minreq = static_cast<std::uint32_t>(-1);
    atributy_.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(DavkaOdposlechu, &druh_));

    auto celek = monitor();
    if (!celek) return selhalo(celek.error());
    celek_.emplace(std::move(*celek));

    // Changes of the output (its mute), of its players and of the server (its default output).
    pa_context_set_subscribe_callback(
        server_.kontext(),
        [](pa_context*, pa_subscription_event_type_t, std::uint32_t, void* u) { *static_cast<bool*>(u) = true; },
        &zmena_);
    server_.dokonci(pa_context_subscribe(
        server_.kontext(),
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                            PA_SUBSCRIPTION_MASK_SERVER),
        nullptr, nullptr));

    loguj("zvuk: odposlech {} Hz, {} kanálů, {} bitů ({}), buzení událostí=1", druh_.rate, druh_.channels,
          plovouci_ ? 32 : 16, plovouci_ ? "plovoucí" : "celočíselný");
    if (druh_.rate != Vzorkovani) loguj("zvuk: převzorkovávám {} Hz → {} Hz", druh_.rate, Vzorkovani);
    beh_.rozjeto();

    Prevzorkovac prevod(static_cast<int>(druh_.rate),
                        [](Prevzorkovac::Davka d) { prijmiZvuk(d.data(), d.size() * sizeof(std::int16_t)); });
    while (!beh_.stop()) {
      if (!server_.kolo(CekaniUdalosti) || !PA_CONTEXT_IS_GOOD(pa_context_get_state(server_.kontext()))) {
        return skoncilo(sKodem("zvukový server odpadl", server_.chyba()));
      }
      if (std::exchange(zmena_, false)) {
        if (std::string vychozi = server_.vychoziVystup(); !vychozi.empty() && vychozi != jmeno_) return vychozi;
        if (!srovnej()) return "";  // logged there
      }
      if (celek_) {
        if (pa_stream_get_state(celek_->s) != PA_STREAM_READY) {
          return skoncilo(sKodem("server ukončil odposlech výstupu", server_.chyba()));
        }
        precti(celek_->s, [&](float h) { prevod.snimek(h); });
      } else {
        for (auto it = prehravace_.begin(); it != prehravace_.end();) {
          if (!PA_STREAM_IS_GOOD(pa_stream_get_state(it->second.s))) {
            // Its player went elsewhere or the server ended the recording: it holds nobody back.
            smes_->odeber(it->first);
            it = prehravace_.erase(it);
            continue;
          }
          precti(it->second.s, [&, i = it->first](float h) { smes_->pridej(i, h); });
          ++it;
        }
        smes_->vydej([&](float h) { prevod.snimek(h); });
      }
    }
    return "";
  }

 private:
  // A start that failed: the starter's error, or the end of a capture that was following a new output.
  std::string selhalo(std::string text) {
    if (navazuje_) return skoncilo(text);
    beh_.selhalo(std::move(text));
    return "";
  }
  // The capture ended by itself, so its owner hears nothing from here on; a new start begins afresh.
  std::string skoncilo(const std::string& duvod) {
    if (!beh_.stop()) loguj("⚠ zvuk: odposlech skončil: {}", duvod);
    return "";
  }

  // Follows the output's mute and, while it is muted, its players; false when capture cannot go on.
  bool srovnej() {
    auto v = server_.vystup(jmeno_);
    // Gone: the monitor's stream tells by its state; recording players of an output that is gone ends.
    if (!v) {
      if (celek_) return true;
      skoncilo(sKodem("výstup zmizel", server_.chyba()));
      return false;
    }
    if (v->ztlumeny && celek_) {
      celek_.reset();
      // A player that delivers nothing (paused) holds the others back by at most 100 ms.
      smes_.emplace(druh_.rate / 10);
      loguj("zvuk: výstup je ztlumený, odposlouchávám jednotlivé přehrávače");
    } else if (!v->ztlumeny && !celek_) {
      prehravace_.clear();
      smes_.reset();
      auto celek = monitor();
      if (!celek) {
        loguj("⚠ zvuk: odposlech výstupu se po ztlumení nevrátil: {}", celek.error());
        return false;
      }
      celek_.emplace(std::move(*celek));
      loguj("zvuk: výstup zase zní, odposlouchávám celý výstup");
    }
    if (celek_) return true;
    const auto ted = server_.prehravace(vystup_.index);
    for (auto it = prehravace_.begin(); it != prehravace_.end();) {
      if (std::ranges::find(ted, it->first) != ted.end()) {
        ++it;
        continue;
      }
      smes_->odeber(it->first);
      it = prehravace_.erase(it);
    }
    for (std::uint32_t index : ted) {
      if (prehravace_.contains(index)) continue;
      // A player that cannot be followed stays unheard; the others go on.
      auto p = nahravani(index);
      if (!p) {
        loguj("⚠ zvuk: přehrávač {} nejde odposlouchávat: {}", index, p.error());
        continue;
      }
      prehravace_.emplace(index, std::move(*p));
    }
    return true;
  }

  // A recording of the output's monitor, or with `prehravac` of that player alone; connecting.
  std::expected<Proud, std::string> nahravani(std::optional<std::uint32_t> prehravac = std::nullopt) {
    Proud p{pa_stream_new(server_.kontext(), prehravac ? "odposlech přehrávače" : "odposlech", &druh_, nullptr)};
    if (!p.s) return std::unexpected(sKodem("zvukový klient nevznikl", server_.chyba()));
    if ((prehravac && pa_stream_set_monitor_stream(p.s, *prehravac) < 0) ||
        pa_stream_connect_record(p.s, vystup_.monitor.c_str(), &atributy_, PA_STREAM_ADJUST_LATENCY) < 0) {
      return std::unexpected(sKodem("odposlech výstupu nešel zapnout", server_.chyba()));
    }
    return p;
  }
  // The output's monitor, running.
  std::expected<Proud, std::string> monitor() {
    auto p = nahravani();
    if (p && !server_.cekejNaProud(p->s)) return std::unexpected(sKodem("odposlech se nerozjel", server_.chyba()));
    return p;
  }

  // Every frame the stream has, as the channel mean.
  template <class F>
  void precti(pa_stream* s, F naSnimek) {
    if (pa_stream_get_state(s) != PA_STREAM_READY) return;
    const std::size_t snimek = pa_frame_size(&druh_);
    const int kanalu = druh_.channels;
    for (;;) {
      const std::size_t k = pa_stream_readable_size(s);
      if (k == 0 || k == static_cast<std::size_t>(-1)) break;
      const void* data = nullptr;
      std::size_t bajtu = 0;
      if (pa_stream_peek(s, &data, &bajtu) < 0 || bajtu == 0) break;
      const std::size_t snimku = bajtu / snimek;
      for (std::size_t i = 0; i < snimku; ++i) {
        if (!data) {
          naSnimek(0.0f);  // a hole in the stream is silence
        } else if (plovouci_) {
          naSnimek(Prevzorkovac::prumer(static_cast<const float*>(data) + i * kanalu, kanalu));
        } else {
          naSnimek(Prevzorkovac::prumer(static_cast<const std::int16_t*>(data) + i * kanalu, kanalu));
        }
      }
      pa_stream_drop(s);
    }
  }

  Beh& beh_;
  Server& server_;
  const std::string jmeno_;
  const bool navazuje_;
  Server::Vystup vystup_;
  bool plovouci_ = false;
  pa_sample_spec druh_{};
  pa_buffer_attr atributy_{};
  bool zmena_ = true;                          // the first round looks at the mute too
  std::optional<Proud> celek_;                 // the output's monitor, while the output is not muted
  std::map<std::uint32_t, Proud> prehravace_;  // while it is
  std::optional<Smesovac> smes_;               // while the players are recorded
};

void odposlech(Beh& beh) {
  Server server(&beh);
  if (!server.pripoj()) return beh.selhalo(sKodem("výčet zvukových zařízení nevznikl", server.chyba()));
  std::string jmeno = server.vychoziVystup();
  if (jmeno.empty()) return beh.selhalo(sKodem("výchozí zvukový výstup nenalezen", PA_ERR_NOENTITY));
  // What the machine plays goes to its default output: when that changes, the capture follows.
  for (bool navazuje = false; !jmeno.empty(); navazuje = true) {
    jmeno = Odposlech(beh, server, jmeno, navazuje).bez();
    if (!jmeno.empty()) loguj("zvuk: výchozí výstup je teď {}, odposlouchávám ho", jmeno);
  }
}

// ---- playback ----

struct Prehravani {
  Beh beh;
  Kruh kruh;
  std::atomic<bool> bezi{false};
};

void prehravani(Prehravani& p) {
  p.bezi.store(true);
  Server server(&p.beh);
  auto konec = [&] {
    loguj("zvuk: přehrávání končí, zahozeno {} vzorků, {}× došla data", p.kruh.zahozeno(), p.kruh.doslaData());
    p.bezi.store(false);
  };
  // A start that failed has no playback to sum up: its caller gets the reason.
  auto selhani = [&](std::string text) {
    p.beh.selhalo(std::move(text));
    p.bezi.store(false);
  };
  if (!server.pripoj()) return selhani(sKodem("výčet zvukových zařízení nevznikl", server.chyba()));
  if (server.vychoziVystup().empty()) return selhani(sKodem("výchozí zvukový výstup nenalezen", PA_ERR_NOENTITY));
  const pa_sample_spec druh{PA_SAMPLE_S16LE, Vzorkovani, 1};
  Proud proud{pa_stream_new(server.kontext(), "prehravani", &druh, nullptr)};
  if (!proud.s) return selhani(sKodem("zvukový klient nevznikl", server.chyba()));
  pa_buffer_attr atributy{};
  atributy.maxlength = static_cast<std::uint32_t>(-1);
  atributy.tlength = VyrovnavkaPrehravani;
  atributy.prebuf = static_cast<std::uint32_t>(-1);  // a full buffer: we write only after 60 ms came anyway
  atributy.minreq = PozadavekPrehravani;
  atributy.fragsize = static_cast<std::uint32_t>(-1);
  // The buffer is the whole latency: the server sets the device up for it.
  if (pa_stream_connect_playback(proud.s, nullptr, &atributy, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
    return selhani(sKodem("přehrávání nešlo zapnout", server.chyba()));
  }
  if (!server.cekejNaProud(proud.s)) return selhani(sKodem("přehrávání se nerozjelo", server.chyba()));
  const pa_buffer_attr* skutecne = pa_stream_get_buffer_attr(proud.s);
  if (!skutecne) return selhani(sKodem("velikost vyrovnávky se nezjistila", server.chyba()));
  loguj("zvuk: přehrávání spuštěno, vyrovnávka {} vzorků", skutecne->tlength / 2);
  p.beh.rozjeto();

  bool hlad = true;
  while (!p.beh.stop()) {
    if (!server.kolo(CekaniUdalosti)) break;
    const std::size_t volno = pa_stream_writable_size(proud.s);
    if (pa_stream_get_state(proud.s) != PA_STREAM_READY || volno == static_cast<std::size_t>(-1)) {
      loguj("⚠ zvuk: přehrávání skončilo, zvukové zařízení odpadlo (0x{:08X})",
            static_cast<std::uint32_t>(server.chyba()));
      break;
    }
    const std::size_t misto = volno / 2;
    if (misto == 0) continue;
    const std::size_t plneni = p.kruh.naplneni();
    if (plneni == 0 || (plneni < Predplneni && hlad)) {
      hlad = true;
      continue;
    }
    std::size_t n = std::min(plneni, misto);
    void* cil = nullptr;
    std::size_t bajtu = n * 2;
    if (pa_stream_begin_write(proud.s, &cil, &bajtu) < 0 || !cil || bajtu < 2) {
      hlad = false;
      continue;
    }
    n = std::min(n, bajtu / 2);
    p.kruh.precti(std::span(static_cast<std::int16_t*>(cil), n));
    pa_stream_write(proud.s, cil, n * 2, nullptr, 0, PA_SEEK_RELATIVE);
    hlad = false;
  }
  konec();
}

// The module's process-wide state: at most one capture and one playback.
struct Modul {
  std::mutex mSnimani;
  std::optional<Vlakno> snimani;
  std::mutex mRizeniPrehravani;     // starts and stops of playback, one at a time
  std::optional<Vlakno> prehravac;  // under mRizeniPrehravani
  std::mutex mPrehravani;           // the current playback state, for the ring and its counters
  std::shared_ptr<Prehravani> aktualni;

  // Made after the logger, so that sound still running when the process ends is stopped while it can log.
  Modul() { zaklad::chyby(); }
  ~Modul();

  std::shared_ptr<Prehravani> aktualniPrehravani() {
    std::lock_guard l(mPrehravani);
    return aktualni;
  }
  bool zastavSnimani() {
    if (!snimani) return true;
    if (!zastavVlakno(*snimani, "⚠ zvuk: vlákno odposlechu se do 2 s neukončilo, nechávám ho být")) return false;
    snimani.reset();
    return true;
  }
  bool zastavPrehravac() {
    if (!prehravac) return true;
    if (!zastavVlakno(*prehravac, "⚠ zvuk: vlákno přehrávání se do 2 s neukončilo, nechávám ho být")) return false;
    prehravac.reset();
    return true;
  }
};

Modul::~Modul() {
  std::scoped_lock l(mSnimani, mRizeniPrehravani);
  zastavSnimani();
  zastavPrehravac();
}

Modul& modul() {
  static Modul m;
  return m;
}

// Starts `telo` on a new thread and waits for its outcome; "" when it runs.
template <class Telo, class Zastav>
std::string spust(std::optional<Vlakno>& drzene, std::shared_ptr<Beh> beh, Telo telo, std::string_view nevzniklo,
                  Zastav zastav) {
  try {
    drzene = Vlakno{beh, std::thread(std::move(telo))};
  } catch (const std::system_error&) {
    drzene.reset();
    return std::string(nevzniklo);
  }
  // Success only once the stream runs, so the caller can trust it.
  std::string text = beh->pockejNaStart(CekaniNaStart).value_or("zvukové vlákno se do 2 s nerozjelo");
  if (!text.empty()) zastav();
  return text;
}

}  // namespace

std::string zvukSnimejZacni() {
  Modul& m = modul();
  std::lock_guard l(m.mSnimani);
  if (auto& snimani = m.snimani) {
    // A capture that ended by itself, or whose stop timed out and that has ended since, is replaced;
    // one still winding down cannot be started again.
    if (snimani->beh->skoncil()) {
      if (snimani->t.joinable()) snimani->t.join();
      snimani.reset();
    } else if (snimani->beh->stop()) {
      return "předchozí odposlech se ještě neukončil";
    } else {
      return "";
    }
  }
  auto beh = std::make_shared<Beh>();
  return spust(
      m.snimani, beh,
      [beh] {
        KonecBehu k{*beh};
        odposlech(*beh);
      },
      "vlákno pro zvuk nevzniklo", [&m] { return m.zastavSnimani(); });
}

bool zvukSnimaBezi() {
  Modul& m = modul();
  std::lock_guard l(m.mSnimani);
  return m.snimani && !m.snimani->beh->skoncil() && !m.snimani->beh->stop();
}

void zvukSnimejKonec() {
  Modul& m = modul();
  std::lock_guard l(m.mSnimani);
  m.zastavSnimani();
}

std::string zvukPrehravejZacni() {
  Modul& m = modul();
  std::lock_guard l(m.mRizeniPrehravani);
  if (m.prehravac) {
    auto p = m.aktualniPrehravani();
    if (p && p->bezi.load() && !p->beh.stop()) return "";
    m.zastavPrehravac();
    m.prehravac.reset();  // one that would not end is left to itself
  }
  auto novy = std::make_shared<Prehravani>();
  {
    std::lock_guard l2(m.mPrehravani);
    m.aktualni = novy;
  }
  // The thread holds its own reference: a thread left to itself keeps its state alive.
  std::shared_ptr<Beh> beh(novy, &novy->beh);
  return spust(
      m.prehravac, beh,
      [novy] {
        KonecBehu k{novy->beh};
        prehravani(*novy);
      },
      "vlákno přehrávání nevzniklo", [&m] { return m.zastavPrehravac(); });
}

void zvukPrehravejKonec() {
  Modul& m = modul();
  std::lock_guard l(m.mRizeniPrehravani);
  m.zastavPrehravac();
}

void zvukPrehrajDavku(const std::uint8_t* data, std::size_t bajtu) {
  auto p = modul().aktualniPrehravani();
  if (!p || !p->bezi.load() || bajtu < 1) return;
  const std::size_t n = bajtu / 2;
  std::vector<std::int16_t> vzorky(n);
  for (std::size_t i = 0; i < n; ++i) { vzorky[i] = static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8)); }
  p->kruh.zapis(vzorky);
  p->beh.probud();
}

std::int32_t zvukPrehravaniZahozeno() {
  auto p = modul().aktualniPrehravani();
  return p ? static_cast<std::int32_t>(p->kruh.zahozeno()) : 0;
}

std::int32_t zvukPrehravaniDosloData() {
  auto p = modul().aktualniPrehravani();
  return p ? static_cast<std::int32_t>(p->kruh.doslaData()) : 0;
}

std::string zvukTicho(bool ztlumit) {
  Server server(nullptr);
  if (!server.pripoj() || server.vychoziVystup().empty()) return "ovládání hlasitosti nedostupné";
  int povedlo = 0;
  const bool dokonceno = server.dokonci(pa_context_set_sink_mute_by_name(
      server.kontext(), "@DEFAULT_SINK@", ztlumit ? 1 : 0,
      [](pa_context*, int uspech, void* u) { *static_cast<int*>(u) = uspech; }, &povedlo));
  if (!dokonceno || !povedlo) return sKodem("ztlumení se nepovedlo", server.chyba());
  return "";
}

int zvukJeTicho(const std::string& adresa, const std::string& susenka) {
  Server server(nullptr);
  if (!server.pripoj(adresa, susenka)) return -1;
  const std::string jmeno = server.vychoziVystup();
  if (jmeno.empty()) return -1;
  auto v = server.vystup(jmeno);
  if (!v) return -1;
  return v->ztlumeny ? 1 : 0;
}

}  // namespace zvuk
