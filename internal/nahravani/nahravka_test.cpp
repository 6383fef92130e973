#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "nahravani/nahravka.hpp"
#include "nahravani/zkousky_test.hpp"
#include "portal/klient.hpp"
#include "testy/cekani.hpp"
#include "testy/https.hpp"
#include "testy/log.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace nahravani {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The portal's recording calls on loopback HTTPS: pieces kept by number, answers the test chooses.
class TestovaciPortal {
 public:
  TestovaciPortal() : server_([this](const testy::Pozadavek& p) { return odpovez(p); }) { testy::duverujTestoveCA(); }

  std::shared_ptr<Portal> portal() { return PortalKlienta(portal::Novy(server_.adresa(), "tok")); }

  void nastavZalozeni(std::string telo) {
    std::lock_guard l(m_);
    zalozeni_ = std::move(telo);
  }
  // The status of a piece's upload (200 keeps it, 0 never answers).
  void nastavKusy(std::function<int(std::int64_t)> f) {
    std::lock_guard l(m_);
    stavKusu_ = std::move(f);
  }
  // The answers to the finish, in turn (then 200).
  void nastavKonce(std::vector<testy::Odpoved> o) {
    std::lock_guard l(m_);
    konce_ = std::move(o);
  }
  void zapomenKus(std::int64_t kus) {
    std::lock_guard l(m_);
    kusy_.erase(kus);
  }

  std::size_t pocetKusu() {
    std::lock_guard l(m_);
    return kusy_.size();
  }
  std::map<std::int64_t, int> prijato() {
    std::lock_guard l(m_);
    return prijato_;
  }
  std::vector<nlohmann::json> tela(const std::string& zacatek) {
    std::vector<nlohmann::json> r;
    for (const auto& p : server_.pozadavky()) {
      if ((p.metoda + " " + p.cesta).starts_with(zacatek)) r.push_back(nlohmann::json::parse(p.telo));
    }
    return r;
  }
  std::size_t pocet() const { return server_.pocet(); }
  bool pockejNa(std::size_t n) const { return server_.pockejNa(n, 10s); }
  // The pieces one after another; a gap fails the test.
  std::string nahrano() {
    std::lock_guard l(m_);
    std::string r;
    std::int64_t dalsi = 0;
    for (const auto& [n, data] : kusy_) {
      EXPECT_EQ(n, dalsi++) << "chybí kus";
      r += data;
    }
    return r;
  }

 private:
  testy::Odpoved odpovez(const testy::Pozadavek& p) {
    std::lock_guard l(m_);
    static const std::regex kus(R"(/api/aplikace/zaznamy/7/kusy/(\d+))");
    std::smatch m;
    if (p.metoda == "POST" && p.cesta == "/api/aplikace/relace/5/zaznamy") return testy::Odpoved::json(zalozeni_);
    if (p.metoda == "PUT" && std::regex_match(p.cesta, m, kus)) {
      const std::int64_t n = std::stoll(m[1]);
      const int stav = stavKusu_ ? stavKusu_(n) : 200;
      if (stav == 0) {
        testy::Odpoved nikdy = testy::Odpoved::json("{}");
        nikdy.zpozdeni = std::chrono::hours(1);
        return nikdy;
      }
      if (stav != 200) return testy::Odpoved::json(R"({"error":"záznam neexistuje"})", stav);
      kusy_[n] = p.telo;
      ++prijato_[n];
      return testy::Odpoved::json("{}");
    }
    if (p.metoda == "POST" && p.cesta == "/api/aplikace/zaznamy/7/konec") {
      if (konce_.empty()) return testy::Odpoved::json("{}");
      auto o = konce_.front();
      konce_.erase(konce_.begin());
      return o;
    }
    return testy::Odpoved::json(R"({"error":"nic takového"})", 400);
  }

  std::mutex m_;
  std::string zalozeni_ = R"({"id":7,"kus_bajtu":4096})";
  std::function<int(std::int64_t)> stavKusu_;
  std::vector<testy::Odpoved> konce_;
  std::map<std::int64_t, std::string> kusy_;
  std::map<std::int64_t, int> prijato_;
  testy::HttpsServer server_;
};

const zkousky::Snimky& snimky() {
  static const zkousky::Snimky s = zkousky::proud("h264", 60, 640, 360, 31);
  return s;
}

// Every frame 33 ms apart on the fake clock.
void nahraj(Nahravka& n, zaklad::FalesneHodiny& h, std::size_t od = 0) {
  for (std::size_t i = od; i < snimky().size(); ++i) {
    if (i > od) h.posun(33ms);
    n.Snimek(snimky()[i], zkousky::jeKlicovy(snimky()[i], "h264"));
  }
}

std::vector<std::string> soubory(const std::string& slozka) {
  std::vector<std::string> r;
  std::error_code e;
  for (const auto& f : fs::directory_iterator(slozka, e)) r.push_back(f.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

unsigned prava(const std::string& cesta) {
  struct stat st {};
  EXPECT_EQ(::stat(cesta.c_str(), &st), 0) << cesta;
  return st.st_mode & 07777;
}

std::string sha256(const std::string& data, const std::string& kam) {
  std::ofstream(kam, std::ios::binary) << data;
  return zkousky::vystupNastroje({"sha256sum", kam}).substr(0, 64);
}

bool obsahuje(testy::ZachytLogu& log, const std::string& cast) {
  for (const auto& r : log.radky()) {
    if (r.find(cast) != std::string::npos) return true;
  }
  return false;
}

TEST(Nahravka, CelyZaznamSeOdesle) {
  ASSERT_EQ(snimky().size(), 60u);
  testy::DocasnaSlozka d;
  testy::ZachytLogu log;
  zaklad::FalesneHodiny h;
  TestovaciPortal tp;
  const std::string slozka = d / "cache/vorlanex/zaznamy";
  auto z = Nahravka::Zacni(tp.portal(), {slozka, 5, "zakaznik", "jana@firma.cz", "/domov/jana/profil"}, h);
  ASSERT_TRUE(z) << z.error().text();
  Nahravka& n = **z;
  EXPECT_EQ(prava(slozka), 0700u);
  EXPECT_EQ(prava(d / "cache/vorlanex"), 0700u);

  const zaklad::Bajty pcm(1920, 7);
  n.Snimek(snimky()[1], false);  // before the first key frame: nothing
  n.Zvuk(1, pcm);
  EXPECT_EQ(n.Trvani(), zaklad::Trvani{});

  // Sound: consecutive batches 20 ms apart; a sequence going back or a time 500 ms off takes the clock.
  n.Snimek(snimky()[0], true);
  for (std::uint32_t poradi : {100u, 101u, 102u}) n.Zvuk(poradi, pcm);
  for (std::size_t i = 1; i < snimky().size(); ++i) {
    h.posun(33ms);
    n.Snimek(snimky()[i], zkousky::jeKlicovy(snimky()[i], "h264"));
    if (i == 10) {
      n.Zvuk(50, pcm);
      n.Zvuk(51, pcm);
    }
    if (i == 20) {
      n.Zvuk(52, pcm);
      n.Zvuk(400, pcm);
    }
  }
  EXPECT_EQ(n.Trvani(), 59 * 33ms);
  // Full pieces go while the session runs.
  ASSERT_TRUE(testy::pockej([&] { return tp.pocetKusu() >= 1; }));
  // Both files are named by the session and the time it started.
  const std::string kmen = fmt::format("{}/relace-5-{}", slozka, h.unixNs() - 59 * 33'000'000ll);
  EXPECT_EQ(prava(kmen + ".mkv"), 0600u);
  EXPECT_EQ(prava(kmen + ".json"), 0600u);
  const auto stav = nlohmann::ordered_json::parse(zkousky::ctiSoubor(kmen + ".json"));
  std::vector<std::string> klice;
  for (const auto& [k, v] : stav.items()) klice.push_back(k);
  EXPECT_EQ(klice, (std::vector<std::string>{"relace", "souhlas", "kodek", "zaznam", "kus_bajtu", "odeslano",
                                             "zastaveno", "delka_ms", "zapsano", "zahozeno_obrazu", "zahozeno_zvuku",
                                             "hlavicka_znovu", "ucet", "profil"}));
  EXPECT_EQ(stav["kodek"], "h264");
  EXPECT_EQ(stav["ucet"], "jana@firma.cz");
  EXPECT_EQ(stav["profil"], "/domov/jana/profil");

  h.posun(5ms);
  n.Zastav();
  ASSERT_TRUE(testy::pockej([&] { return n.Skoncila(); }));
  EXPECT_EQ(n.Trvani(), 1952ms);
  EXPECT_EQ(n.Problem(), "");

  const std::string nahrano = tp.nahrano();
  const auto kusu = static_cast<std::int64_t>((nahrano.size() + 4095) / 4096);
  EXPECT_GE(kusu, 3);
  EXPECT_EQ(tp.tela("POST /api/aplikace/relace/5/zaznamy"),
            (std::vector<nlohmann::json>{{{"souhlas", "zakaznik"}, {"kodek", "h264"}, {"zvuk", true}}}));
  EXPECT_EQ(tp.tela("POST /api/aplikace/zaznamy/7/konec"),
            (std::vector<nlohmann::json>{{{"kusu", kusu}, {"delka_ms", 1952}}}));
  // Piece 0 went while recording and again once the header had its length.
  for (const auto& [kus, kolikrat] : tp.prijato()) EXPECT_EQ(kolikrat, kus == 0 ? 2 : 1) << kus;
  EXPECT_TRUE(
      obsahuje(log, fmt::format("záznam: relace 5, záznam 7 odeslán celý ({} kousků, {} B)", kusu, nahrano.size())));
  EXPECT_TRUE(soubory(slozka).empty());

  // What the portal got is the whole recording.
  std::ofstream(d / "nahrano.mkv", std::ios::binary) << nahrano;
  const std::string probe = zkousky::vystupNastroje({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                                                     "stream=codec_name,width,height,nb_read_packets", "-of",
                                                     "compact=p=0", d / "nahrano.mkv"});
  EXPECT_NE(probe.find("codec_name=h264|width=640|height=360"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_packets=60"), std::string::npos) << probe;
  const std::string info = zkousky::vystupNastroje({"mkvinfo", d / "nahrano.mkv"});
  EXPECT_NE(info.find("Codec's private data: size "), std::string::npos) << info;
  // The length players show: up to the last frame (59 × 33 ms), 5 ms short of the recording's own.
  EXPECT_NE(info.find("Duration: 00:00:01.947000000"), std::string::npos) << info;
  EXPECT_EQ(zkousky::vystupNastroje({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                     "default=nw=1", d / "nahrano.mkv"}),
            "duration=1.947000\n");
  std::vector<std::int64_t> casyZvuku;
  for (const auto& c : zkousky::clustery(nahrano, nahrano.find("\x1F\x43\xB6\x75"))) {
    for (const auto& b : c.bloky) {
      if (b.stopa == 2) casyZvuku.push_back(static_cast<std::int64_t>(c.cas) + b.rel);
    }
  }
  EXPECT_EQ(casyZvuku, (std::vector<std::int64_t>{0, 20, 40, 330, 350, 370, 660}));
}

// Stopped before its first key frame, a recording leaves nothing: after its upload ended, and when it
// is let go at once (a session that moved on while it was made, the application's end).
TEST(Nahravka, PredKlicovymSnimkemNicNevznikne) {
  testy::DocasnaSlozka d;
  zaklad::FalesneHodiny h;
  TestovaciPortal tp;
  for (const bool hned : {false, true}) {
    SCOPED_TRACE(hned);
    auto z = Nahravka::Zacni(tp.portal(), {d.cesta(), 5, "pravo"}, h);
    ASSERT_TRUE(z);
    (*z)->Snimek(snimky()[1], false);
    (*z)->Snimek(zaklad::Bajty{0, 0, 1, 0x21, 0x9A}, true);  // no codec recognised
    (*z)->Zastav();
    if (!hned) {
      ASSERT_TRUE(testy::pockej([&] { return (*z)->Skoncila(); }));
    }
    z->reset();
    EXPECT_TRUE(soubory(d.cesta()).empty()) << fmt::format("{}", fmt::join(soubory(d.cesta()), " "));
    h.posun(1ms);  // the next one a name of its own
  }
  EXPECT_EQ(tp.pocet(), 0u);
}

// Sound on its own thread while the first key frame is being queued: a batch may reach the queue
// first, and the recording still starts with the key frame.
TEST(Nahravka, ZvukPredKlicovymSnimkem) {
  testy::DocasnaSlozka d;
  zaklad::FalesneHodiny h;
  TestovaciPortal tp;
  auto z = Nahravka::Zacni(tp.portal(), {d.cesta(), 5, "pravo"}, h);
  ASSERT_TRUE(z);
  Nahravka& n = **z;
  // A key frame long to copy (trailing zero bytes are allowed after its last NAL unit).
  zaklad::Bajty prvni = snimky()[0];
  prvni.resize(prvni.size() + (4u << 20), 0);
  std::atomic<bool> dost = false;
  std::thread zvuk([&] {
    const zaklad::Bajty pcm(1920, 7);
    for (std::uint32_t i = 0; !dost; ++i) {
      n.Zvuk(i, pcm);
      std::this_thread::sleep_for(50us);
    }
  });
  n.Snimek(prvni, true);
  dost = true;
  zvuk.join();
  nahraj(n, h, 1);
  n.Zastav();
  ASSERT_TRUE(testy::pockej([&] { return n.Skoncila(); }));
  EXPECT_EQ(n.Problem(), "");
  std::ofstream(d / "nahrano.mkv", std::ios::binary) << tp.nahrano();
  const std::string probe =
      zkousky::vystupNastroje({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                               "stream=codec_name,nb_read_packets", "-of", "compact=p=0", d / "nahrano.mkv"});
  EXPECT_NE(probe.find("codec_name=h264|nb_read_packets=60"), std::string::npos) << probe;
}

// The application ends right after the recording stopped, the writer still busy: what was queued
// and the open cluster are written, and the length is saved for the resumed upload.
TEST(Nahravka, KonecPoZastaveniDopise) {
  testy::DocasnaSlozka d;
  zaklad::FalesneHodiny h;
  TestovaciPortal tp;
  // The video file is a pipe the test reads: the writer waits at its opening until the test is ready.
  const std::string kmen = d / fmt::format("relace-5-{}", h.unixNs());
  ASSERT_EQ(::mkfifo((kmen + ".mkv").c_str(), 0600), 0);
  auto z = Nahravka::Zacni(tp.portal(), {d.cesta(), 5, "pravo"}, h);
  ASSERT_TRUE(z);
  nahraj(**z, h);
  h.posun(5ms);
  (*z)->Zastav();
  ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));  // the uploader waits for the writer
  auto konec = std::async(std::launch::async, [&] { z->reset(); });
  ASSERT_TRUE(testy::pockej([&] { return zaklad::spicich(h) == 0; }));  // the stop reached the tasks
  const std::string zapsano = zkousky::ctiSoubor(kmen + ".mkv");
  ASSERT_EQ(konec.wait_for(20s), std::future_status::ready);
  const auto stav = nlohmann::json::parse(zkousky::ctiSoubor(kmen + ".json"));
  EXPECT_EQ(stav["delka_ms"], 59 * 33 + 5);
  EXPECT_EQ(stav["zapsano"], zapsano.size());
  std::ofstream(d / "zapsano.mkv", std::ios::binary) << zapsano;
  const std::string probe =
      zkousky::vystupNastroje({"ffprobe", "-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets",
                               "-of", "compact=p=0", d / "zapsano.mkv"});
  EXPECT_NE(probe.find("nb_read_packets=60"), std::string::npos) << probe;
}

// Refusals of the portal end the recording and tell the caller. A colleague's recording leaves
// nothing; a refusal for good (a 404, a piece larger than can be held) never deletes what was
// recorded: the video stays and its state is set aside, out of the next start's way.
TEST(Nahravka, PortalOdmitne) {
  struct {
    const char* zalozeni;
    int stavKusu;
    bool kolega;
    const char* text;
  } pripady[] = {
      {R"({"id":7,"kus_bajtu":4096,"nahravej":false,"duvod":"nahrává Eva"})", 200, true, "nahrává Eva"},
      {R"({"id":7,"nahravej":false})", 200, true, "u téhle návštěvy nahrává kolega"},
      {R"({"id":"7","kus_bajtu":4096})", 404, false, "záznam neexistuje"},
      {R"({"id":7,"kus_bajtu":1099511627776})", 200, false,
       "portál chce kusy po 1099511627776 B, víc než 67108864 B nejde"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.text);
    testy::DocasnaSlozka d;
    testy::ZachytLogu log;
    zaklad::FalesneHodiny h;
    TestovaciPortal tp;
    tp.nastavZalozeni(p.zalozeni);
    tp.nastavKusy([&](std::int64_t) { return p.stavKusu; });
    const std::string kmen = fmt::format("relace-5-{}", h.unixNs());
    auto z = Nahravka::Zacni(tp.portal(), {d.cesta(), 5, "pravo"}, h);
    ASSERT_TRUE(z);
    Nahravka& n = **z;
    std::promise<std::pair<bool, std::string>> hlaseni;
    n.NastavPriKolegovi([&](std::string t) { hlaseni.set_value({true, t}); });
    n.NastavPriSelhani([&](std::string t) { hlaseni.set_value({false, t}); });
    nahraj(n, h);
    auto f = hlaseni.get_future();
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(f.get(), std::make_pair(p.kolega, std::string(p.text)));
    EXPECT_TRUE(obsahuje(log, fmt::format("{} záznam relace 5: {}", p.kolega ? "•" : "✗", p.text)));
    EXPECT_EQ(n.Problem(), p.text);
    if (p.kolega) { EXPECT_EQ(n.Trvani(), zaklad::Trvani{}); }
    // The uploader ends just after it dealt with the files.
    EXPECT_TRUE(testy::pockej([&] { return n.Skoncila(); }));
    if (p.kolega) {
      EXPECT_TRUE(testy::pockej([&] { return soubory(d.cesta()).empty(); }))
          << fmt::format("{}", fmt::join(soubory(d.cesta()), " "));
    } else {
      ASSERT_TRUE(testy::pockej([&] { return soubory(d.cesta()).size() == 2; }))
          << fmt::format("{}", fmt::join(soubory(d.cesta()), " "));
      const auto zbylo = soubory(d.cesta());
      EXPECT_TRUE(zbylo[0].starts_with(kmen + ".json.odmitnuty-")) << zbylo[0];
      EXPECT_EQ(zbylo[1], kmen + ".mkv");
      EXPECT_GT(fs::file_size(d / zbylo[1]), 0u);
      EXPECT_TRUE(obsahuje(log, "⚠ záznam relace 5: neodešle se, video zůstává v " + (d / zbylo[1]) +
                                    ", stav je odložen jako " + (d / zbylo[0])));
      // Set aside, it is no state the next start sends.
      EXPECT_TRUE(ObnovNedokoncene(d.cesta(), tp.portal(), {}).empty());
    }
    EXPECT_EQ(tp.tela("POST /api/aplikace/zaznamy/7/konec").size(), 0u);
    EXPECT_LE(tp.pocetKusu(), 1u);
  }
}

// The technician signed out while the recording was still uploading: its files stay whole and the
// next start sends the rest.
TEST(Nahravka, OdhlaseniZaznamNesmaze) {
  testy::DocasnaSlozka d;
  testy::ZachytLogu log;
  zaklad::FalesneHodiny h;
  TestovaciPortal tp;
  std::atomic<bool> odhlasen = true;
  tp.nastavKusy([&](std::int64_t kus) { return kus >= 1 && odhlasen ? 401 : 200; });
  auto z = Nahravka::Zacni(tp.portal(), {d.cesta(), 5, "pravo"}, h);
  ASSERT_TRUE(z);
  bool selhalo = false;
  (*z)->NastavPriSelhani([&](std::string) { selhalo = true; });
  nahraj(**z, h);
  (*z)->Zastav();
  ASSERT_TRUE(testy::pockej([&] { return (*z)->Skoncila(); }));
  EXPECT_TRUE(obsahuje(log, "• záznam relace 5: portál odmítl přihlášení, záznam zůstává na disku"));
  const auto nazvy = soubory(d.cesta());
  const auto mkv = std::ranges::find_if(nazvy, [](const std::string& s) { return s.ends_with(".mkv"); });
  ASSERT_NE(mkv, nazvy.end());
  const std::string zapsano = zkousky::ctiSoubor(d / *mkv);
  z->reset();
  EXPECT_FALSE(selhalo);
  EXPECT_EQ(soubory(d.cesta()).size(), 3u);

  odhlasen = false;
  auto obnovene = ObnovNedokoncene(d.cesta(), tp.portal(), {}, h);
  ASSERT_EQ(obnovene.size(), 1u);
  ASSERT_TRUE(testy::pockej([&] { return obnovene[0]->Skoncila(); }));
  EXPECT_EQ(tp.nahrano(), zapsano);
  EXPECT_TRUE(soubory(d.cesta()).empty());
}

TEST(Nahravka, ChybejiciKusSePosleZnovu) {
  testy::DocasnaSlozka d;
  testy::ZachytLogu log;
  zaklad::FalesneHodiny h;
  TestovaciPortal tp;
  tp.nastavKonce({testy::Odpoved::json(R"({"chybi":[1,-1,100000]})", 409)});
  auto z = Nahravka::Zacni(tp.portal(), {d.cesta(), 5, "pravo"}, h);
  ASSERT_TRUE(z);
  nahraj(**z, h);
  ASSERT_TRUE(testy::pockej([&] { return tp.pocetKusu() >= 1; }));
  (*z)->Zastav();
  ASSERT_TRUE(testy::pockej([&] {
    return obsahuje(log, "⚠ záznam: odeslání selhalo (portálu chyběly kousky, poslány znovu), další pokus za 2s");
  }));
  // Piece 0 also went again for the header's length, before the finish.
  for (const auto& [kus, kolikrat] : tp.prijato()) EXPECT_EQ(kolikrat, kus <= 1 ? 2 : 1) << kus;
  ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
  h.posun(2s);
  ASSERT_TRUE(testy::pockej([&] { return (*z)->Skoncila(); }));
  EXPECT_EQ(tp.tela("POST /api/aplikace/zaznamy/7/konec").size(), 2u);
  EXPECT_TRUE(soubory(d.cesta()).empty());
}

// A portal that refuses piece 0 sent again for the header's length (it holds that piece already)
// has every byte: the recording is finished there all the same, never given up and deleted unsent.
// A refused sign-in at that step keeps the files for the next start, as anywhere else.
TEST(Nahravka, OdmitnutaHlavickaSDelkouNezahodiOdeslanyZaznam) {
  struct {
    int stav;
    bool dokonci;
  } pripady[] = {{409, true}, {422, true}, {401, false}};
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.stav);
    testy::DocasnaSlozka d;
    testy::ZachytLogu log;
    zaklad::FalesneHodiny h;
    TestovaciPortal tp;
    std::atomic<int> nultych = 0;
    tp.nastavKusy([&](std::int64_t kus) { return kus == 0 && ++nultych > 1 ? p.stav : 200; });
    auto z = Nahravka::Zacni(tp.portal(), {d.cesta(), 5, "pravo"}, h);
    ASSERT_TRUE(z);
    bool selhalo = false;
    (*z)->NastavPriSelhani([&](std::string) { selhalo = true; });
    nahraj(**z, h);
    ASSERT_TRUE(testy::pockej([&] { return tp.pocetKusu() >= 1; }));
    (*z)->Zastav();
    ASSERT_TRUE(testy::pockej([&] { return (*z)->Skoncila(); }));
    EXPECT_EQ(nultych, 2);
    EXPECT_FALSE(selhalo);
    const std::string nahrano = tp.nahrano();
    if (p.dokonci) {
      EXPECT_EQ(tp.tela("POST /api/aplikace/zaznamy/7/konec").size(), 1u);
      EXPECT_TRUE(obsahuje(log, fmt::format("záznam: relace 5, záznam 7 odeslán celý ({} kousků, {} B)",
                                            (nahrano.size() + 4095) / 4096, nahrano.size())));
      EXPECT_TRUE(soubory(d.cesta()).empty());
    } else {
      EXPECT_EQ(tp.tela("POST /api/aplikace/zaznamy/7/konec").size(), 0u);
      EXPECT_EQ(soubory(d.cesta()).size(), 3u);
    }
  }
}

// The application ends while pieces are still due; the next start sends the rest, every byte once.
TEST(Nahravka, PreruseneOdesilaniSeDoposle) {
  testy::DocasnaSlozka d;
  testy::ZachytLogu log;
  zaklad::FalesneHodiny h;
  TestovaciPortal tp;
  std::atomic<bool> vypadek = true;
  tp.nastavKusy([&](std::int64_t kus) { return kus == 2 && vypadek ? 503 : 200; });
  {
    auto z = Nahravka::Zacni(tp.portal(), {d.cesta(), 5, "pravo"}, h);
    ASSERT_TRUE(z);
    nahraj(**z, h);
    ASSERT_TRUE(testy::pockej([&] { return obsahuje(log, "další pokus za 2s"); }));
    EXPECT_EQ(tp.pocetKusu(), 2u);
  }
  const auto zbyle = soubory(d.cesta());  // the state, the picture and the (released) lock
  ASSERT_EQ(zbyle.size(), 3u);
  const std::string mkv = d / zbyle[1];
  const std::string obsah = zkousky::ctiSoubor(mkv);
  auto stav = nlohmann::ordered_json::parse(zkousky::ctiSoubor(d / zbyle[0]));
  EXPECT_EQ(stav["zastaveno"], false);
  EXPECT_EQ(stav["odeslano"], 2);
  // A crash between a cluster's write and the next save leaves a count behind the file.
  stav["zapsano"] = 0;
  std::ofstream(d / zbyle[0]) << stav.dump();
  const std::string predtim = zkousky::vystupNastroje({"sha256sum", mkv}).substr(0, 64);

  vypadek = false;
  zaklad::FalesneHodiny h2;
  auto obnovene = ObnovNedokoncene(d.cesta(), tp.portal(), {}, h2);
  ASSERT_EQ(obnovene.size(), 1u);
  EXPECT_TRUE(obsahuje(log, fmt::format("záznam: dopošle se nedokončená nahrávka relace 5 ({} B)", obsah.size())));
  ASSERT_TRUE(testy::pockej([&] { return obnovene[0]->Skoncila(); }));
  const auto kusu = static_cast<std::int64_t>((obsah.size() + 4095) / 4096);
  EXPECT_EQ(tp.tela("POST /api/aplikace/zaznamy/7/konec"),
            (std::vector<nlohmann::json>{{{"kusu", kusu}, {"delka_ms", 0}}}));
  for (const auto& [kus, kolikrat] : tp.prijato()) EXPECT_EQ(kolikrat, 1) << kus;
  EXPECT_EQ(sha256(tp.nahrano(), d / "nahrano"), predtim);
  EXPECT_EQ(soubory(d.cesta()), std::vector<std::string>{"nahrano"});
}

// The portal down, answering 500 or silent from the recording's start: the picture is written
// all the same, the upload waits for the portal, the application's end does not, and the next
// start sends the whole recording, every piece once.
TEST(Nahravka, PortalNedostupnyOdZacatku) {
  testy::duverujTestoveCA();
  testy::HttpsServer chyba500([](const testy::Pozadavek&) { return testy::Odpoved{.stav = 500, .telo = "<html/>"}; });
  testy::MlcenlivyServer mlci;
  const struct {
    const char* vypadek;
    std::string adresa;
    bool cekaNaPokus;  // the first attempt fails at once and the next one waits its pause
  } pripady[] = {
      {"dole", fmt::format("https://127.0.0.1:{}", testy::zavrenyPort()), true},
      {"500", chyba500.adresa(), true},
      {"mlčí", mlci.adresa(), false},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.vypadek);
    testy::DocasnaSlozka d;
    testy::ZachytLogu log;
    zaklad::FalesneHodiny h;
    {
      auto z = Nahravka::Zacni(PortalKlienta(portal::Novy(c.adresa, "tok")), {d.cesta(), 5, "pravo"}, h);
      ASSERT_TRUE(z);
      nahraj(**z, h);
      (*z)->Zastav();
      if (c.cekaNaPokus) {
        ASSERT_TRUE(testy::pockej([&] { return obsahuje(log, "další pokus za 2s"); }));
      }
      auto konec = std::async(std::launch::async, [&] { z->reset(); });
      ASSERT_EQ(konec.wait_for(10s), std::future_status::ready);
    }
    const auto zbyle = soubory(d.cesta());  // the state, the picture and the (released) lock
    ASSERT_EQ(zbyle.size(), 3u) << fmt::format("{}", fmt::join(zbyle, " "));
    const std::string obsah = zkousky::ctiSoubor(d / zbyle[1]);
    ASSERT_FALSE(obsah.empty());

    TestovaciPortal tp;
    zaklad::FalesneHodiny h2;
    auto obnovene = ObnovNedokoncene(d.cesta(), tp.portal(), {}, h2);
    ASSERT_EQ(obnovene.size(), 1u);
    ASSERT_TRUE(testy::pockej([&] { return obnovene[0]->Skoncila(); }));
    EXPECT_EQ(tp.nahrano(), obsah);
    for (const auto& [kus, kolikrat] : tp.prijato()) EXPECT_EQ(kolikrat, 1) << kus;
    EXPECT_EQ(tp.tela("POST /api/aplikace/zaznamy/7/konec").size(), 1u);
    EXPECT_TRUE(soubory(d.cesta()).empty()) << fmt::format("{}", fmt::join(soubory(d.cesta()), " "));
  }
}

// An answer without the recording's id is retried after a pause, not at once.
TEST(Nahravka, ZalozeniBezCisla) {
  testy::DocasnaSlozka d;
  testy::ZachytLogu log;
  zaklad::FalesneHodiny h;
  TestovaciPortal tp;
  tp.nastavZalozeni(R"({"kus_bajtu":4096})");
  auto z = Nahravka::Zacni(tp.portal(), {d.cesta(), 5, "pravo"}, h);
  ASSERT_TRUE(z);
  nahraj(**z, h);
  ASSERT_TRUE(testy::pockej(
      [&] { return obsahuje(log, "⚠ záznam: odeslání selhalo (portál nevrátil číslo záznamu), další pokus za 2s"); }));
  EXPECT_EQ(tp.pocet(), 1u);
  tp.nastavZalozeni(R"({"id":7,"kus_bajtu":4096})");
  ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
  h.posun(2s);
  EXPECT_TRUE(tp.pockejNa(2));
}

// What the real tools read in a recording the portal got: its length and its decoded frames.
void ctouNastroje(const std::string& bajty, std::string_view delka, std::size_t snimku) {
  testy::DocasnaSlozka d;
  const std::string cesta = d / "zaznam.mkv";
  std::ofstream(cesta, std::ios::binary) << bajty;
  const std::string info = zkousky::vystupNastroje({"mkvinfo", cesta});
  EXPECT_NE(info.find(fmt::format("Duration: {}", delka)), std::string::npos) << info;
  EXPECT_EQ(zkousky::vystupNastroje({"ffprobe", "-v", "error", "-select_streams", "v", "-count_frames", "-show_entries",
                                     "stream=nb_read_frames", "-of", "compact=p=0", cesta}),
            fmt::format("nb_read_frames={}\n", snimku));
}

// A small tmpfs of the test's own fills up in the second cluster: the recording stops with the
// first, finished (its length in the header and in the state), and sends it with its end: at once,
// or when the portal takes no piece, at the next start from what it left on disk, also when another
// file took the last free byte before (no room for a new state file). While it records, the
// technician is told; a stopped one whose last cluster did not fit only logs it.
TEST(Nahravka, PlnyDisk) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  // The first cluster: the frames up to the second key frame, the last one 30 × 33 ms in.
  constexpr std::size_t snimku = 31;
  constexpr std::string_view delka = "00:00:00.990000000";
  std::size_t prvni = 0;
  for (std::size_t i = 0; i < snimku; ++i) prvni += snimky()[i].size();
  // Room for the state (and its replacement) and the first cluster, not for the second.
  const std::size_t mez = (prvni + 4096) / 4096 * 4096 + 2 * 4096;
  const struct {
    const char* nazev;
    bool naKonci;     // the second cluster is the last one, written after the stop
    bool portalBere;  // else the application ends with nothing sent
    bool jiny;        // another file fills the disk once the first cluster is written
  } pripady[] = {{"odešle se hned", false, true, false},
                 {"dopošle se po startu", false, false, false},
                 {"disk zaplnil jiný soubor", false, false, true},
                 {"poslední kus", true, true, false}};
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.nazev);
    testy::DocasnaSlozka d;
    testy::ZachytLogu log;
    ASSERT_EQ(::mount("tmpfs", d.cesta().c_str(), "tmpfs", 0, fmt::format("size={}", mez).c_str()), 0)
        << std::strerror(errno);
    const std::string slozka = d / "zaznamy";
    zaklad::FalesneHodiny h;
    TestovaciPortal tp;
    if (!c.portalBere) tp.nastavKusy([](std::int64_t) { return 503; });
    auto z = Nahravka::Zacni(tp.portal(), {slozka, 5, "pravo"}, h);
    ASSERT_TRUE(z);
    std::promise<std::string> selhani;
    (*z)->NastavPriSelhani([&](std::string t) { selhani.set_value(t); });
    auto f = selhani.get_future();
    nahraj(**z, h);
    if (c.jiny) {
      ASSERT_TRUE(testy::pockej([&] {
        const auto v = soubory(slozka);
        std::error_code e;
        return v.size() == 3 && fs::file_size(slozka + "/" + v[1], e) > prvni;
      }));
      const int fd = ::open((d / "jiny").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      const std::string nuly(4096, '\0');
      while (::write(fd, nuly.data(), nuly.size()) > 0) {}
      EXPECT_EQ(errno, ENOSPC);
      ::close(fd);
    }
    if (c.naKonci) {
      (*z)->Zastav();
      ASSERT_TRUE((*z)->Dopsano(10s));
      EXPECT_TRUE(obsahuje(log, "⚠ záznam: poslední kus se nezapsal: na disku není místo"));
    } else {
      nahraj(**z, h);
      ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
      EXPECT_EQ(f.get(), "záznam nejde dál ukládat na disk (na disku není místo); co se nahrálo, se odešle");
      (*z)->Zastav();
    }
    TestovaciPortal tp2;
    TestovaciPortal* kam = &tp;
    std::vector<std::unique_ptr<Nahravka>> obnovene;
    if (c.portalBere) {
      ASSERT_TRUE(testy::pockej([&] { return (*z)->Skoncila(); }));
    } else {
      // The application ends: what it left is the first cluster and a state that says so.
      ASSERT_TRUE((*z)->Dopsano(10s));
      z->reset();
      const auto zbyle = soubory(slozka);
      ASSERT_EQ(zbyle.size(), 3u) << fmt::format("{}", fmt::join(zbyle, " "));  // state, video, lock
      const auto stav = nlohmann::json::parse(zkousky::ctiSoubor(slozka + "/" + zbyle[0]));
      EXPECT_TRUE(stav.value("zastaveno", false));
      EXPECT_EQ(stav.value("delka_ms", -1), 990);
      EXPECT_EQ(stav.value("zapsano", std::int64_t{-1}),
                static_cast<std::int64_t>(fs::file_size(slozka + "/" + zbyle[1])));
      zaklad::FalesneHodiny h2;
      obnovene = ObnovNedokoncene(slozka, tp2.portal(), {}, h2);
      ASSERT_EQ(obnovene.size(), 1u);
      ASSERT_TRUE(testy::pockej([&] { return obnovene[0]->Skoncila(); }));
      kam = &tp2;
    }
    const auto konce = kam->tela("POST /api/aplikace/zaznamy/7/konec");
    ASSERT_EQ(konce.size(), 1u);
    const std::string nahrano = kam->nahrano();
    EXPECT_GT(nahrano.size(), prvni);
    EXPECT_LT(nahrano.size(), mez);
    EXPECT_EQ(konce[0].value("kusu", -1), static_cast<int>((nahrano.size() + 4095) / 4096));
    EXPECT_EQ(konce[0].value("delka_ms", -1), 990);
    ctouNastroje(nahrano, delka, snimku);
    EXPECT_TRUE(testy::pockej([&] { return soubory(slozka).empty(); }));
    obnovene.clear();
    z->reset();
    // A stopped recording tells nobody (its tasks are over).
    if (c.naKonci) { EXPECT_EQ(f.wait_for(0s), std::future_status::timeout); }
    ::umount2(d.cesta().c_str(), MNT_DETACH);
  }
}

// The application ends while a piece hangs on the way: the end does not wait for the portal.
TEST(Nahravka, KonecNecekaNaPortal) {
  testy::DocasnaSlozka d;
  zaklad::FalesneHodiny h;
  TestovaciPortal tp;
  tp.nastavKusy([](std::int64_t) { return 0; });
  auto z = Nahravka::Zacni(tp.portal(), {d.cesta(), 5, "pravo"}, h);
  ASSERT_TRUE(z);
  nahraj(**z, h);
  ASSERT_TRUE(tp.pockejNa(2));  // the recording created and the first piece on its way
  auto konec = std::async(std::launch::async, [&] { z->reset(); });
  EXPECT_EQ(konec.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(soubory(d.cesta()).size(), 3u);  // kept for the next start (state, picture, lock)
}

// A resume at start takes only what nobody holds: not a recording still being written in this
// process (another running application's recording holds its lock the same way), and not one that
// an earlier resume is still sending.
TEST(Nahravka, ObnovaNesahaNaZivyZaznam) {
  testy::DocasnaSlozka d;
  zaklad::FalesneHodiny h;
  TestovaciPortal tp;
  tp.nastavKusy([](std::int64_t) { return 0; });  // the pieces hang: the upload stays running
  auto z = Nahravka::Zacni(tp.portal(), {d.cesta(), 5, "pravo"}, h);
  ASSERT_TRUE(z);
  nahraj(**z, h);
  ASSERT_TRUE(tp.pockejNa(2));
  const auto pred = soubory(d.cesta());
  EXPECT_TRUE(ObnovNedokoncene(d.cesta(), tp.portal(), {}).empty());
  EXPECT_EQ(soubory(d.cesta()), pred);
  EXPECT_EQ(tp.pocet(), 2u);

  z->reset();  // left unfinished: the next start takes it, and only one resume at a time
  auto prvni = ObnovNedokoncene(d.cesta(), tp.portal(), {});
  EXPECT_EQ(prvni.size(), 1u);
  EXPECT_TRUE(ObnovNedokoncene(d.cesta(), tp.portal(), {}).empty());
}

// State files of several kinds at start: nothing written is deleted, a refused upload is given up
// with its video kept and its state set aside, what cannot be read stays.
TEST(Nahravka, ObnovaRuznychStavu) {
  testy::DocasnaSlozka d;
  testy::ZachytLogu log;
  TestovaciPortal tp;
  tp.nastavKusy([](std::int64_t) { return 404; });
  std::ofstream(d / "relace-1-1.json") << R"({"relace":1,"souhlas":"pravo","kodek":""})";
  std::ofstream(d / "relace-5-2.json")
      << R"({"relace":5,"souhlas":"pravo","kodek":"h264","zaznam":7,"kus_bajtu":4,"odeslano":0,"zastaveno":false})";
  std::ofstream(d / "relace-5-2.mkv") << "0123456789";
  std::ofstream(d / "relace-6-3.json") << "{nic";
  std::ofstream(d / "jiny.json") << "{}";
  auto obnovene = ObnovNedokoncene(d.cesta(), tp.portal(), {});
  ASSERT_EQ(obnovene.size(), 2u);
  for (auto& n : obnovene) ASSERT_TRUE(testy::pockej([&] { return n->Skoncila(); }));
  obnovene.clear();
  // The damaged state is kept aside, said in the log, and not read again at the next start.
  const auto zbylo = soubory(d.cesta());
  ASSERT_EQ(zbylo.size(), 4u) << fmt::format("{}", fmt::join(zbylo, " "));
  EXPECT_EQ(zbylo[0], "jiny.json");
  EXPECT_TRUE(zbylo[1].starts_with("relace-5-2.json.odmitnuty-")) << zbylo[1];
  EXPECT_EQ(zkousky::ctiSoubor(d / "relace-5-2.mkv"), "0123456789");
  EXPECT_TRUE(zbylo[3].starts_with("relace-6-3.json.poskozeny-")) << zbylo[3];
  EXPECT_TRUE(obsahuje(log, "⚠ záznam: stav nahrávky " + (d / "relace-6-3.json") + " se nedá přečíst"));
  EXPECT_TRUE(obsahuje(log, "video k němu chybí"));
  EXPECT_TRUE(obsahuje(log, "✗ záznam relace 5: záznam neexistuje"));
  EXPECT_EQ(tp.pocet(), 1u);  // only the refused piece
}

// States with the right types but numbers no recording makes, or without their video: each is set
// aside with a line naming it and its video, nothing of it goes to the portal and nothing is
// allocated for it; a sound one beside them is sent whole.
TEST(Nahravka, ObnovaOdlozNesmyslnyStav) {
  testy::DocasnaSlozka d;
  testy::ZachytLogu log;
  TestovaciPortal tp;
  const std::string video(10, 'v');
  const struct {
    const char* stav;  // the keys after "relace" and "kodek"
    const char* duvod;
    bool sVideem = true;
  } pripady[] = {
      {R"("zaznam":5,"kus_bajtu":1000000000000000,"odeslano":-1)", "kus 1000000000000000 B je mimo rozsah"},
      {R"("zaznam":5,"kus_bajtu":4096,"odeslano":-5)", "odesláno -5 kusů po 4096 B, video má 10 B"},
      {R"("zaznam":5,"kus_bajtu":4611686018427387904,"odeslano":4)", "je mimo rozsah"},
      {R"("zaznam":5,"kus_bajtu":4,"odeslano":4)", "odesláno 4 kusů po 4 B, video má 10 B"},
      {R"("zaznam":0,"kus_bajtu":0,"odeslano":2)", "odesláno 2 kusů"},
      {R"("zaznam":-3)", "číslo záznamu -3 není platné"},
      {R"("zaznam":5,"kus_bajtu":4,"delka_ms":-1)", "délka -1 ms je mimo rozsah"},
      {R"("zaznam":5,"kus_bajtu":4,"delka_ms":9223372036854775807)", "délka 9223372036854775807 ms"},
      {R"("zaznam":5,"kus_bajtu":4,"zahozeno_obrazu":9000000000000000000)", "počet zahozených snímků"},
      {R"("zaznam":5,"kus_bajtu":4)", "bez videa se dokončit nedá", false},
  };
  int relace = 10;
  for (const auto& p : pripady) {
    const std::string kmen = d / fmt::format("relace-{}-1", ++relace);
    std::ofstream(kmen + ".json") << fmt::format(R"({{"relace":{},"kodek":"h264",{}}})", relace, p.stav);
    if (p.sVideem) std::ofstream(kmen + ".mkv") << video;
  }
  std::ofstream(d / "relace-0-1.json") << R"({"relace":0,"kodek":"h264","zaznam":7,"kus_bajtu":4})";
  std::ofstream(d / "relace-0-1.mkv") << video;
  ASSERT_EQ(::mkfifo((d / "relace-9-1.mkv").c_str(), 0600), 0);
  std::ofstream(d / "relace-9-1.json") << R"({"relace":9,"kodek":"h264","zaznam":7,"kus_bajtu":4})";
  std::ofstream(d / "relace-5-1.json") << R"({"relace":5,"kodek":"h264","zaznam":7,"kus_bajtu":4,"odeslano":1})";
  std::ofstream(d / "relace-5-1.mkv") << "0123456789";

  auto obnovene = ObnovNedokoncene(d.cesta(), tp.portal(), {});
  ASSERT_EQ(obnovene.size(), 1u);
  ASSERT_TRUE(testy::pockej([&] { return obnovene[0]->Skoncila(); }));
  obnovene.clear();
  EXPECT_EQ(tp.prijato(), (std::map<std::int64_t, int>{{1, 1}, {2, 1}}));
  EXPECT_EQ(tp.tela("POST /api/aplikace/zaznamy/7/konec"),
            (std::vector<nlohmann::json>{{{"kusu", 3}, {"delka_ms", 0}}}));

  relace = 10;
  for (const auto& p : pripady) {
    const std::string kmen = d / fmt::format("relace-{}-1", ++relace);
    SCOPED_TRACE(kmen);
    EXPECT_FALSE(fs::exists(kmen + ".json"));
    EXPECT_TRUE(obsahuje(log, fmt::format("⚠ záznam: stav nahrávky {}.json se nedá ", kmen)));
    EXPECT_TRUE(obsahuje(log, p.duvod));
    if (p.sVideem) {
      EXPECT_EQ(zkousky::ctiSoubor(kmen + ".mkv"), video);
      EXPECT_TRUE(obsahuje(log, "video zůstává v " + kmen + ".mkv"));
    }
  }
  EXPECT_TRUE(obsahuje(log, "stav nahrávky " + (d / "relace-0-1.json") + " se nedá použít (číslo relace 0"));
  EXPECT_TRUE(obsahuje(
      log, "stav nahrávky " + (d / "relace-9-1.json") + " se nedá použít (na místě videa není obyčejný soubor)"));
  // Nothing left to resume; what was set aside is all still there.
  EXPECT_TRUE(ObnovNedokoncene(d.cesta(), tp.portal(), {}).empty());
  EXPECT_EQ(std::ranges::count_if(soubory(d.cesta()),
                                  [](const std::string& j) { return j.find(".json.poskozeny-") != std::string::npos; }),
            static_cast<long>(std::size(pripady)) + 2);
}

// Only the recordings of whoever resumes: another account's stay whole for its own start, and so
// do another profile's; one that names no owner (an earlier version's) is taken.
TEST(Nahravka, ObnovaJenVlastnich) {
  testy::DocasnaSlozka d;
  testy::ZachytLogu log;
  TestovaciPortal tp;
  std::ofstream(d / "relace-5-1.json")
      << R"({"relace":5,"kodek":"h264","zaznam":7,"kus_bajtu":4,"ucet":"jana@firma.cz","profil":""})";
  std::ofstream(d / "relace-5-1.mkv") << "0123456789";
  std::ofstream(d / "relace-6-1.json")
      << R"({"relace":6,"kodek":"h264","zaznam":8,"kus_bajtu":4,"ucet":"eva@firma.cz"})";
  std::ofstream(d / "relace-6-1.mkv") << "evino";
  std::ofstream(d / "relace-8-1.json") << R"({"relace":8,"kodek":"h264","zaznam":9,"kus_bajtu":4,"profil":"/jinde"})";
  std::ofstream(d / "relace-8-1.mkv") << "jinde";
  std::ofstream(d / "relace-9-1.json") << R"({"relace":9,"kodek":""})";
  const auto cizi = std::vector<std::string>{"relace-6-1.json", "relace-6-1.mkv", "relace-8-1.json", "relace-8-1.mkv"};

  auto obnovene = ObnovNedokoncene(d.cesta(), tp.portal(), {.ucet = "jana@firma.cz", .profil = ""});
  ASSERT_EQ(obnovene.size(), 2u);
  for (auto& n : obnovene) ASSERT_TRUE(testy::pockej([&] { return n->Skoncila(); }));
  obnovene.clear();
  EXPECT_EQ(tp.nahrano(), "0123456789");
  EXPECT_EQ(soubory(d.cesta()), cizi);
  EXPECT_TRUE(obsahuje(log, "záznam: nahrávka relace 6 (" + (d / "relace-6-1") + ".mkv) patří účtu eva@firma.cz"));
  EXPECT_TRUE(obsahuje(log, "záznam: nahrávka relace 8 (" + (d / "relace-8-1") + ".mkv) patří profilu /jinde"));
  // A sign-in that named no account takes no one's.
  EXPECT_TRUE(ObnovNedokoncene(d.cesta(), tp.portal(), {}).empty());
  EXPECT_EQ(soubory(d.cesta()), cizi);
  EXPECT_EQ(tp.pocet(), 4u);  // pieces 0 to 2 and the finish of recording 7 only
}

// A recording whose video cannot reach the new folder (a small tmpfs of the test's own fills up) or
// whose name there holds other bytes stays whole where it was: its state never goes without it.
TEST(Nahravka, PresunNeroztrhneNahravku) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  testy::DocasnaSlozka stara, nova;
  testy::ZachytLogu log;
  ASSERT_EQ(::mount("tmpfs", nova.cesta().c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
  std::ofstream(stara / "relace-7-1.mkv") << std::string(256 * 1024, 'v');
  std::ofstream(stara / "relace-7-1.json") << R"({"relace":7,"kodek":"h264"})";
  std::ofstream(stara / "relace-8-1.mkv") << "osm";
  std::ofstream(stara / "relace-8-1.json") << R"({"relace":8,"kodek":"h264"})";
  std::ofstream(nova / "relace-8-1.mkv") << "jiné";
  PresunNahravky(stara.cesta(), nova.cesta());
  EXPECT_EQ(soubory(stara.cesta()),
            (std::vector<std::string>{"relace-7-1.json", "relace-7-1.mkv", "relace-8-1.json", "relace-8-1.mkv"}));
  EXPECT_EQ(fs::file_size(stara / "relace-7-1.mkv"), 256u * 1024);
  EXPECT_EQ(soubory(nova.cesta()), std::vector<std::string>{"relace-8-1.mkv"});
  EXPECT_EQ(zkousky::ctiSoubor(nova / "relace-8-1.mkv"), "jiné");
  EXPECT_TRUE(obsahuje(log, "se nepodařilo přesunout do " + nova.cesta()));
  EXPECT_TRUE(obsahuje(log, "⚠ záznam: relace-8-1 zůstává v " + stara.cesta()));
  ::umount2(nova.cesta().c_str(), MNT_DETACH);
}

TEST(FrontaZapisu, NejstarsiUstoupi) {
  FrontaZapisu f;
  auto polozka = [](bool zvuk, std::size_t bajtu) {
    PolozkaZapisu p;
    p.zvuk = zvuk;
    p.data.resize(bajtu);
    return p;
  };
  using Par = std::pair<std::int64_t, std::int64_t>;
  EXPECT_EQ(f.Vloz(polozka(false, 9u << 20)), (Par{0, 0}));  // alone, it stays however big
  EXPECT_EQ(f.Vloz(polozka(true, 10)), (Par{1, 0}));
  for (int i = 0; i < 599; ++i) EXPECT_EQ(f.Vloz(polozka(i % 2 == 0, 10)), (Par{0, 0}));
  EXPECT_EQ(f.Vloz(polozka(false, 10)), (Par{0, 1}));  // the 601st pushes out the oldest, a sound batch
  // 8 MiB more: every small item goes, the kinds counted apart.
  EXPECT_EQ(f.Vloz(polozka(false, 8u << 20)), (Par{300, 300}));
  EXPECT_EQ(f.Zahozeno(), (Par{301, 301}));
  ASSERT_TRUE(f.Vyber());
  EXPECT_FALSE(f.Vyber());
}

}  // namespace
}  // namespace nahravani
