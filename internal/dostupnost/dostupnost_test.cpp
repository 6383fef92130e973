#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "dostupnost/dostupnost.hpp"
#include "testy/cekani.hpp"
#include "testy/program.hpp"
#include "testy/prostredi.hpp"
#include "testy/sbernice.hpp"
#include "zaklad/soubor.hpp"

namespace {

using dostupnost::Obrazovka;

// Runs a program to its end (its exit code), or with `pozadi` leaves it running (0, its pid there).
int spust(const std::vector<std::string>& argumenty, pid_t* pozadi = nullptr) {
  const pid_t pid = testy::spustNaPozadi(argumenty);
  if (pid <= 0) return -1;
  if (!pozadi) return testy::pockejNaKonec(pid);
  *pozadi = pid;
  return 0;
}

// An X server with access control (an authority file), on one of the displays :241..:249.
class ChranenyDisplej {
 public:
  ChranenyDisplej() {
    autorita_ = slozka_ / "Xauthority";
    // A cookie of its own: a server of a test running beside this one must not let us in.
    std::random_device nahoda;
    std::string cookie;
    for (int i = 0; i < 4; ++i) cookie += fmt::format("{:08x}", nahoda());
    for (int n = 241; n <= 249; ++n) {
      const std::string jmeno = fmt::format(":{}", n);
      if (std::filesystem::exists(fmt::format("/tmp/.X{}-lock", n))) continue;
      if (spust({"xauth", "-f", autorita_, "add", jmeno, ".", cookie}) != 0) return;
      pid_t pid = -1;
      if (spust({"Xvfb", jmeno, "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset", "-auth", autorita_},
                &pid) != 0) {
        return;
      }
      // Another test may have taken the display a moment earlier: that server exits at once.
      for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
          pid = -1;
          break;
        }
        if (dostupnost::otevriObrazovku(jmeno, autorita_)) {
          pid_ = pid;
          jmeno_ = jmeno;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
      }
    }
  }
  ~ChranenyDisplej() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool bezi() const { return pid_ > 0; }
  const std::string& jmeno() const { return jmeno_; }
  const std::string& autorita() const { return autorita_; }

  std::unique_ptr<Obrazovka> obrazovka() const {
    auto o = dostupnost::otevriObrazovku(jmeno_, autorita_);
    return o ? std::move(*o) : nullptr;
  }
  int casovac() const {
    auto o = obrazovka();
    auto s = o ? o->sporic() : zaklad::Vysledek<Obrazovka::Sporic>(zaklad::selhani("není"));
    return s ? s->casovac : -999;
  }
  void nastavCasovac(int c) const {
    auto o = obrazovka();
    ASSERT_TRUE(o);
    auto s = o->sporic();
    ASSERT_TRUE(s);
    s->casovac = c;
    ASSERT_TRUE(o->nastavSporic(*s));
  }

 private:
  testy::DocasnaSlozka slozka_;
  std::string jmeno_, autorita_;
  pid_t pid_ = -1;
};

// The console of the environment stand-in on that display, and a bus with a stand-in logind.
struct Prostredi {
  ChranenyDisplej x;
  testy::Promenna relace{"VORLANEX_KONZOLE_RELACE", "1"};
  testy::Promenna uzivatel{"VORLANEX_KONZOLE_UZIVATEL", "nobody"};
  testy::Promenna displej{"VORLANEX_KONZOLE_DISPLEJ", x.jmeno()};
  testy::Promenna autorita{"VORLANEX_KONZOLE_XAUTORITA", x.autorita()};
  testy::SystemovaSbernice bus;
  testy::DocasnaSlozka data;

  bool pripraveno() { return x.bezi() && bus.bezi() && bus.napodob("logind", "org.freedesktop.login1"); }

  // The inhibitors logind holds, as "what who why mode" lines.
  std::vector<std::string> zamky() {
    std::vector<std::string> r;
    sd_bus* b = nullptr;
    if (sd_bus_open_system(&b) < 0) return {"<bez sběrnice>"};
    sd_bus_message* m = nullptr;
    if (sd_bus_call_method(b, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "ListInhibitors", nullptr, &m, "") >= 0) {
      sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(ssssuu)");
      const char *co, *kdo, *proc, *jak;
      uint32_t uid, pid;
      while (sd_bus_message_read(m, "(ssssuu)", &co, &kdo, &proc, &jak, &uid, &pid) > 0) {
        r.push_back(std::string(co) + " " + kdo + " " + proc + " " + jak);
      }
    }
    sd_bus_message_unref(m);
    sd_bus_flush_close_unref(b);
    return r;
  }
  // logind notices a dropped inhibitor on its own loop: wait until the list matches.
  bool pockejNaZamky(std::size_t pocet) {
    return testy::pockej([&] { return zamky().size() == pocet; }, std::chrono::seconds(5),
                         std::chrono::milliseconds(50));
  }
  std::string zaznam() {
    auto d = zaklad::prectiSoubor(dostupnost::CestaKZapisu(data.cesta()));
    return d ? *d : "<není>";
  }
};

std::string zaznamText(std::string_view displej, bool menil, std::string_view sporic) {
  return fmt::format(
      "{{\n  \"PredchoziSpanek\": \"\",\n  \"PredchoziDisplej\": \"{}\",\n  \"MenilSeSporic\": {},\n  "
      "\"PredchoziSporic\": \"{}\"\n}}",
      displej, menil ? "true" : "false", sporic);
}

}  // namespace

TEST(Dostupnost, DrzAPustNaDispleji) {
  Prostredi p;
  ASSERT_TRUE(p.pripraveno());
  dostupnost::Nastav(dostupnost::linuxOperace());
  p.x.nastavCasovac(600);

  ASSERT_TRUE(dostupnost::Drz(p.data.cesta()));
  EXPECT_EQ(p.zaznam(), zaznamText("", true, "600"));
  EXPECT_EQ(p.x.casovac(), 0);
  EXPECT_EQ(p.zamky(),
            std::vector<std::string>{"sleep:idle Vorlanex stroj s trvalým přístupem má zůstat k zastižení block"});
  struct stat st {};
  ASSERT_EQ(::stat(dostupnost::CestaKZapisu(p.data.cesta()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // A second hold keeps the first values and takes no second inhibitor.
  ASSERT_TRUE(dostupnost::Drz(p.data.cesta()));
  EXPECT_EQ(p.zaznam(), zaznamText("", true, "600"));
  EXPECT_EQ(p.zamky().size(), 1u);

  ASSERT_TRUE(dostupnost::Pust(p.data.cesta()));
  EXPECT_EQ(p.x.casovac(), 600);
  EXPECT_EQ(p.zaznam(), "<není>");
  EXPECT_TRUE(p.pockejNaZamky(0));

  // Nothing held: nothing to do, nothing touched.
  p.x.nastavCasovac(300);
  ASSERT_TRUE(dostupnost::Pust(p.data.cesta()));
  EXPECT_EQ(p.x.casovac(), 300);
}

// A service that dies while holding: the next run restores from the record alone.
TEST(Dostupnost, PadMeziDrzenimAPustenim) {
  Prostredi p;
  ASSERT_TRUE(p.pripraveno());
  p.x.nastavCasovac(450);
  dostupnost::Nastav(dostupnost::linuxOperace());
  ASSERT_TRUE(dostupnost::Drz(p.data.cesta()));
  ASSERT_EQ(p.x.casovac(), 0);

  // The crash: the instance and its inhibitor go, the X server keeps what was set.
  dostupnost::Nastav(dostupnost::linuxOperace());
  EXPECT_TRUE(p.pockejNaZamky(0));
  EXPECT_EQ(p.x.casovac(), 0);

  // The restarted service holds again: the record still has the user's value, not the zero.
  ASSERT_TRUE(dostupnost::Drz(p.data.cesta()));
  EXPECT_EQ(p.zaznam(), zaznamText("", true, "450"));
  EXPECT_EQ(p.zamky().size(), 1u);
  dostupnost::Nastav(dostupnost::linuxOperace());
  ASSERT_TRUE(dostupnost::Pust(p.data.cesta()));
  EXPECT_EQ(p.x.casovac(), 450);
  EXPECT_EQ(p.zaznam(), "<není>");
}

// The record is on disk, with the user's values, before the first setting changes.
TEST(Dostupnost, ZaznamPredZmenou) {
  Prostredi p;
  ASSERT_TRUE(p.pripraveno());
  p.x.nastavCasovac(600);
  auto skutecne = dostupnost::linuxOperace();
  std::string naDisku;
  int casovacPri = -1;
  auto o = skutecne;
  o.zapni = [&](const dostupnost::Zmena& z) {
    naDisku = p.zaznam();
    casovacPri = p.x.casovac();
    return skutecne.zapni(z);
  };
  dostupnost::Nastav(o);
  ASSERT_TRUE(dostupnost::Drz(p.data.cesta()));
  EXPECT_EQ(naDisku, zaznamText("", true, "600"));
  EXPECT_EQ(casovacPri, 600);
  ASSERT_TRUE(dostupnost::Pust(p.data.cesta()));
}

TEST(Dostupnost, VypnutySporicSeNezapne) {
  Prostredi p;
  ASSERT_TRUE(p.pripraveno());
  p.x.nastavCasovac(0);
  dostupnost::Nastav(dostupnost::linuxOperace());
  ASSERT_TRUE(dostupnost::Drz(p.data.cesta()));
  EXPECT_EQ(p.zaznam(), zaznamText("", false, ""));

  // The user switches the saver on during the hold: the next hold records it before it goes off.
  p.x.nastavCasovac(900);
  ASSERT_TRUE(dostupnost::Drz(p.data.cesta()));
  EXPECT_EQ(p.zaznam(), zaznamText("", true, "900"));
  EXPECT_EQ(p.x.casovac(), 0);
  ASSERT_TRUE(dostupnost::Pust(p.data.cesta()));
  EXPECT_EQ(p.x.casovac(), 900);

  p.x.nastavCasovac(0);
  ASSERT_TRUE(dostupnost::Drz(p.data.cesta()));
  ASSERT_TRUE(dostupnost::Pust(p.data.cesta()));
  EXPECT_EQ(p.x.casovac(), 0);
}

TEST(Dostupnost, AutoritaDispleje) {
  ChranenyDisplej x;
  ASSERT_TRUE(x.bezi());
  testy::Promenna bez("XAUTHORITY", "/neexistuje");
  auto o = dostupnost::otevriObrazovku(x.jmeno(), "");
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().text(), "displej " + x.jmeno() + " nejde otevřít");
  o = dostupnost::otevriObrazovku(x.jmeno(), x.autorita());
  ASSERT_TRUE(o) << o.error().text();
  EXPECT_TRUE((*o)->sporic());
}

// Without logind and without systemd (containers) the hold still switches the display parts off.
TEST(Dostupnost, BezLogind) {
  ChranenyDisplej x;
  ASSERT_TRUE(x.bezi());
  testy::Promenna relace{"VORLANEX_KONZOLE_RELACE", "1"};
  testy::Promenna uzivatel{"VORLANEX_KONZOLE_UZIVATEL", ""};
  testy::Promenna displej{"VORLANEX_KONZOLE_DISPLEJ", x.jmeno()};
  testy::Promenna autorita{"VORLANEX_KONZOLE_XAUTORITA", x.autorita()};
  testy::Promenna sbernice{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/neexistuje/bus"};
  testy::DocasnaSlozka data;
  x.nastavCasovac(120);
  dostupnost::Nastav(dostupnost::linuxOperace());
  auto r = dostupnost::Drz(data.cesta());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(x.casovac(), 0);
  ASSERT_TRUE(dostupnost::Pust(data.cesta()));
  EXPECT_EQ(x.casovac(), 120);
}

namespace {

// A display in memory with DPMS (which Xvfb lacks), and failures on demand.
struct PametovaObrazovka {
  Obrazovka::Sporic sporic{600, 600, 1, 1};
  std::optional<Obrazovka::Dpms> dpms = Obrazovka::Dpms{true, 300, 400, 500};
  bool selzeSporic = false, selzeDpms = false;
  int volani = 0;

  dostupnost::ZdrojObrazovky zdroj() {
    struct Pohled final : Obrazovka {
      PametovaObrazovka& p;
      explicit Pohled(PametovaObrazovka& x) : p(x) {}
      zaklad::Vysledek<Sporic> sporic() override {
        ++p.volani;
        return p.sporic;
      }
      zaklad::Vysledek<void> nastavSporic(const Sporic& s) override {
        ++p.volani;
        if (p.selzeSporic) return zaklad::selhani("spořič nejde");
        p.sporic = s;
        return zaklad::ok();
      }
      zaklad::Vysledek<std::optional<Dpms>> dpms() override {
        ++p.volani;
        return p.dpms;
      }
      zaklad::Vysledek<void> nastavDpms(const Dpms& d) override {
        ++p.volani;
        if (p.selzeDpms) return zaklad::selhani("DPMS nejde");
        p.dpms = d;
        return zaklad::ok();
      }
    };
    return [this]() -> zaklad::Vysledek<std::unique_ptr<Obrazovka>> { return std::make_unique<Pohled>(*this); };
  }
};

}  // namespace

TEST(Dostupnost, DpmsAChybyPoCestě) {
  testy::Promenna sbernice{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/neexistuje/bus"};
  testy::DocasnaSlozka data;
  const auto zaznam = [&] {
    auto d = zaklad::prectiSoubor(dostupnost::CestaKZapisu(data.cesta()));
    return d ? *d : "<není>";
  };
  PametovaObrazovka o;
  dostupnost::Nastav(dostupnost::linuxOperace(o.zdroj()));
  ASSERT_TRUE(dostupnost::Drz(data.cesta()));
  EXPECT_EQ(zaznam(), zaznamText("300/400/500", true, "600"));
  EXPECT_FALSE(o.dpms->zapnuto);
  EXPECT_EQ(o.sporic.casovac, 0);
  ASSERT_TRUE(dostupnost::Pust(data.cesta()));
  EXPECT_TRUE(o.dpms->zapnuto);
  EXPECT_EQ(o.dpms->vypnuti, 500);
  EXPECT_EQ(o.sporic.casovac, 600);

  // The saver step fails: DPMS is put back and no record stays.
  o.selzeSporic = true;
  auto r = dostupnost::Drz(data.cesta());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "vypnutí spořiče: spořič nejde");
  EXPECT_TRUE(o.dpms->zapnuto);
  EXPECT_EQ(zaznam(), "<není>");

  // ... and when putting back fails too, both are said.
  o.selzeDpms = false;
  auto jen = o.zdroj();
  dostupnost::Nastav(dostupnost::linuxOperace([&]() -> zaklad::Vysledek<std::unique_ptr<Obrazovka>> {
    auto v = jen();
    if (!o.dpms->zapnuto) o.selzeDpms = true;  // DPMS went off: its way back fails
    return v;
  }));
  r = dostupnost::Drz(data.cesta());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "vypnutí spořiče: spořič nejde; couvnutí se taky nepovedlo: nastavení se nepodařilo vrátit — zhasínání: "
            "DPMS nejde");
  o = PametovaObrazovka{};

  // A damaged display text is skipped; the saver still comes back (an unreadable time-out gives the
  // server's default).
  dostupnost::Nastav(dostupnost::linuxOperace(o.zdroj()));
  ASSERT_TRUE(zaklad::zapisAtomicky(dostupnost::CestaKZapisu(data.cesta()), zaznamText("300/x/500", true, "")));
  o.sporic.casovac = 0;
  o.dpms->zapnuto = false;
  ASSERT_TRUE(dostupnost::Pust(data.cesta()));
  EXPECT_FALSE(o.dpms->zapnuto);
  EXPECT_EQ(o.sporic.casovac, -1);

  // A restore that fails keeps the record for the next try; a record that does not decode too.
  ASSERT_TRUE(zaklad::zapisAtomicky(dostupnost::CestaKZapisu(data.cesta()), zaznamText("1/2/3", false, "")));
  o.selzeDpms = true;
  r = dostupnost::Pust(data.cesta());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "nastavení se nepodařilo vrátit — zhasínání: DPMS nejde");
  EXPECT_EQ(zaznam(), zaznamText("1/2/3", false, ""));
  ASSERT_TRUE(zaklad::zapisAtomicky(dostupnost::CestaKZapisu(data.cesta()), "{nic"));
  EXPECT_FALSE(dostupnost::Pust(data.cesta()));
  EXPECT_EQ(zaznam(), "{nic");
}

TEST(Dostupnost, NenainstalovanoNicNedela) {
  testy::DocasnaSlozka data;
  dostupnost::Nastav({});
  ASSERT_TRUE(dostupnost::Drz(data.cesta()));
  EXPECT_FALSE(std::filesystem::exists(dostupnost::CestaKZapisu(data.cesta())));
  ASSERT_TRUE(zaklad::zapisAtomicky(dostupnost::CestaKZapisu(data.cesta()), zaznamText("", true, "600")));
  auto r = dostupnost::Pust(data.cesta());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error() == dostupnost::chybaNepodporovano);
  EXPECT_TRUE(std::filesystem::exists(dostupnost::CestaKZapisu(data.cesta())));
}

// A hold never opens the data folder to others: a new one is the owner's alone, an existing one
// keeps its mode.
TEST(Dostupnost, SlozkaZustavaZavrena) {
  testy::DocasnaSlozka koren;
  dostupnost::Nastav(dostupnost::Operace{
      .zjistiZmenu = []() -> zaklad::Vysledek<dostupnost::Zmena> { return dostupnost::Zmena{.MenilSeSporic = true}; },
      .zapni = [](const dostupnost::Zmena&) { return zaklad::Vysledek<void>(); },
      .vrat = [](const dostupnost::Zmena&) { return zaklad::Vysledek<void>(); },
      .zjisti = [] { return dostupnost::Odpovedi{}; }});
  const std::string nova = koren / "nova/data";
  const std::string stavajici = koren / "stavajici";
  ASSERT_EQ(::mkdir(stavajici.c_str(), 0700), 0);
  for (const std::string& s : {nova, stavajici}) {
    ASSERT_TRUE(dostupnost::Drz(s));
    struct stat st {};
    ASSERT_EQ(::stat(s.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << s;
    ASSERT_TRUE(dostupnost::Pust(s));
  }
  dostupnost::Nastav({});
}

// Drz and Pust never overlap: a release asked for during a hold waits for it.
TEST(Dostupnost, DrzAPustNikdyNaraz) {
  testy::DocasnaSlozka data;
  std::mutex m;
  std::condition_variable cv;
  bool vZapni = false, pustit = false;
  std::atomic<bool> prekryv{false}, zapinani{false};
  dostupnost::Operace o;
  o.zjistiZmenu = [] { return zaklad::Vysledek<dostupnost::Zmena>(dostupnost::Zmena{"", "", true, "60"}); };
  o.zapni = [&](const dostupnost::Zmena&) -> zaklad::Vysledek<void> {
    zapinani = true;
    std::unique_lock l(m);
    vZapni = true;
    cv.notify_all();
    cv.wait(l, [&] { return pustit; });
    zapinani = false;
    return zaklad::ok();
  };
  o.vrat = [&](const dostupnost::Zmena&) -> zaklad::Vysledek<void> {
    if (zapinani) prekryv = true;
    return zaklad::ok();
  };
  dostupnost::Nastav(o);
  std::jthread drz([&] { EXPECT_TRUE(dostupnost::Drz(data.cesta())); });
  {
    std::unique_lock l(m);
    cv.wait(l, [&] { return vZapni; });
  }
  std::atomic<bool> pusteno{false};
  std::atomic<pid_t> vlakno = 0;
  std::jthread pust([&] {
    vlakno = gettid();
    EXPECT_TRUE(dostupnost::Pust(data.cesta()));
    pusteno = true;
  });
  // The release asleep in the kernel waits for the hold (one that returned has no thread left).
  EXPECT_TRUE(testy::pockej([&] { return vlakno != 0 && testy::spiVJadru(vlakno); }));
  EXPECT_FALSE(pusteno.load());
  {
    std::lock_guard l(m);
    pustit = true;
  }
  cv.notify_all();
  drz.join();
  pust.join();
  EXPECT_TRUE(pusteno.load());
  EXPECT_FALSE(prekryv.load());
  EXPECT_FALSE(std::filesystem::exists(dostupnost::CestaKZapisu(data.cesta())));
}

TEST(Dostupnost, Sonda) {
  Prostredi p;
  ASSERT_TRUE(p.pripraveno());
  dostupnost::Nastav(dostupnost::linuxOperace());
  p.x.nastavCasovac(0);
  auto o = dostupnost::Zjisti();
  EXPECT_FALSE(o.Uspava);
  EXPECT_FALSE(o.Zhasina);
  p.x.nastavCasovac(600);
  ASSERT_EQ(p.bus.python(R"py(
m = bus.get_object('org.freedesktop.login1', '/org/freedesktop/login1')
m.Set('org.freedesktop.login1.Manager', 'IdleAction', 'suspend', dbus_interface='org.freedesktop.DBus.Properties')
)py"),
            0);
  o = dostupnost::Zjisti();
  EXPECT_TRUE(o.Uspava);
  EXPECT_TRUE(o.Zhasina);
}

TEST(Dostupnost, SifrovanyDisk) {
  testy::DocasnaSlozka sys;
  namespace fs = std::filesystem;
  auto zapis = [](const fs::path& p, const std::string& t) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << t << "\n";
  };
  // An LVM volume on a LUKS device; a plain disk partition.
  const fs::path zarizeni = fs::path(sys.cesta()) / "devices/virtual/block";
  zapis(zarizeni / "dm-0/dm/uuid", "CRYPT-LUKS2-0123456789abcdef-luks");
  zapis(zarizeni / "dm-1/dm/uuid", "LVM-abc");
  fs::create_directories(zarizeni / "dm-1/slaves");
  fs::create_directory_symlink("../../dm-0", zarizeni / "dm-1/slaves/dm-0");
  zapis(fs::path(sys.cesta()) / "devices/pci/sda/sda2/partition", "2");
  fs::create_directories(fs::path(sys.cesta()) / "dev/block");
  fs::create_directory_symlink("../../devices/virtual/block/dm-1", fs::path(sys.cesta()) / "dev/block/253:1");
  fs::create_directory_symlink("../../devices/pci/sda/sda2", fs::path(sys.cesta()) / "dev/block/8:2");
  EXPECT_TRUE(dostupnost::sifrovanyDisk(sys.cesta(), 253, 1));
  EXPECT_FALSE(dostupnost::sifrovanyDisk(sys.cesta(), 8, 2));
  EXPECT_FALSE(dostupnost::sifrovanyDisk(sys.cesta(), 9, 9));
}
