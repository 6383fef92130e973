#include "prikazy/soubory/odesilani.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "prikazy/soubory/zapisy_prenosu.hpp"
#include "prikazy/soubory/zkousky_test.hpp"
#include "soubory/zkousky_test.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/json.hpp"
#include "zaklad/soubor.hpp"

namespace prikazy {
namespace {

using testy::pockej;
using zkousky::sha256sum;
using zkousky::zapisSoubor;

std::string hex(const prenos::Sha256& o) {
  std::string s;
  for (auto b : o) s += fmt::format("{:02x}", b);
  return s;
}

// What one transfer brought to the receiving end, from its messages in order: the data placed at
// the offsets the chunks name (a later manifest starts again from its offset), and how it ended.
struct Prijato {
  std::optional<prenos::Manifest> manifest;  // the last one
  std::optional<prenos::Zacatek> zacatek;
  std::string data;
  std::optional<prenos::Dokonceni> dokonceni;
  bool konecV1 = false;
  std::vector<std::string> selhani;
  std::size_t zruseni = 0;  // "FY" 1 before the first "FX"
  std::size_t kusu = 0;
};

Prijato sloz(const std::vector<zaklad::Bajty>& zpravy, std::optional<prenos::IdPrenosu> id = {}) {
  Prijato p;
  for (const auto& z : zpravy) {
    if (auto m = prenos::RozbalZahajeni(z)) {
      if (id && m->Id != *id) continue;
      p.data.resize(m->Offset);
      p.manifest = *m;
    } else if (auto k = prenos::RozbalKusV2(z)) {
      if (id && k->Id != *id) continue;
      EXPECT_EQ(k->Offset, p.data.size()) << "kusy jdou po sobě";
      p.data.append(reinterpret_cast<const char*>(k->Data.data()), k->Data.size());
      ++p.kusu;
    } else if (auto d = prenos::RozbalDokonceni(z)) {
      if (!id || d->Id == *id) p.dokonceni = *d;
    } else if (auto h = prenos::RozbalZacatek(z)) {
      p.zacatek = *h;
    } else if (prenos::JeKonec(z)) {
      p.konecV1 = true;
    } else if (auto f = prenos::RozbalKus(z)) {
      p.data.append(reinterpret_cast<const char*>(f->data()), f->size());
      ++p.kusu;
    } else if (auto x = prenos::RozbalSelhani(z)) {
      p.selhani.push_back(*x);
    } else if (prenos::RozbalRizeni(z) == prenos::RizeniZrusit && p.selhani.empty()) {
      ++p.zruseni;
    }
  }
  return p;
}

prenos::IdPrenosu noveId() { return *NoveIdPrenosu(); }

struct Odesilani : ::testing::Test {
  testy::DocasnaSlozka tmp;
  testy::Promenna config{"XDG_CONFIG_HOME", tmp.cesta() + "/config"},
      xdgStav{"XDG_STATE_HOME", tmp.cesta() + "/config"};
  std::string slozka = tmp.cesta() + "/zdroj";
  testy::Zapisy z;
  KanalSouboru k;
  RizeniPrenosu rizeni;

  Odesilani() { ::mkdir(slozka.c_str(), 0755); }
  ~Odesilani() override {
    SledujLinku({});
    SledujFrontuObrazu({});
  }
  void vycisti() {
    std::lock_guard l(k.doslo.m);
    k.doslo.messages.clear();
    z.vymaz();
  }
  std::string cesta(std::string_view jmeno) const { return slozka + "/" + std::string(jmeno); }
  std::string zapisu(const prenos::IdPrenosu& id) const {
    return tmp.cesta() + "/config/vorlanex/prenosy/" + TextId(id) + ".json";
  }
  bool zapisExistuje(const prenos::IdPrenosu& id) const { return ::access(zapisu(id).c_str(), F_OK) == 0; }

  void posli(const std::string& jmeno, std::optional<OdchoziPrenos> popis, PrubehOdeslani prubeh = {},
             const soubory::Uzivatel* uzivatel = nullptr) {
    posliSoubor(k.uStroje, slozka, jmeno, rizeni, std::move(prubeh), popis, {uzivatel, &z.log, nullptr});
  }
  // Waits until the technician has the end of a transfer (or a failure).
  Prijato dojde(std::optional<prenos::IdPrenosu> id = {}) {
    Prijato p;
    EXPECT_TRUE(pockej([&] {
      p = sloz(k.zpravy(), id);
      return p.dokonceni || p.konecV1 || !p.selhani.empty();
    }));
    return p;
  }
  // The received data as a file, checked with sha256sum against the source.
  void stejneJakoZdroj(const Prijato& p, const std::string& jmeno) {
    const std::string kopie = tmp.cesta() + "/kopie";
    zapisSoubor(kopie, p.data);
    EXPECT_EQ(sha256sum(kopie), sha256sum(cesta(jmeno)));
    if (p.dokonceni) { EXPECT_EQ(hex(p.dokonceni->Otisk), sha256sum(cesta(jmeno))); }
  }
};

// Both versions, from an empty file to several MiB: the receiver has the same bytes, the end
// carries the size and the SHA-256 of the whole file. The technician's sender keeps its record after
// FI: only the machine's answer says the file is saved.
TEST_F(Odesilani, SouborDojdeCelyObemaVerzemi) {
  for (bool v2 : {false, true}) {
    for (std::size_t n : {std::size_t{0}, std::size_t{5000}, std::size_t{3 * 1024 * 1024 + 123}}) {
      SCOPED_TRACE(fmt::format("verze {}, {} B", v2 ? 2 : 1, n));
      vycisti();
      const std::string jmeno = fmt::format("soubor {}.bin", n);
      zapisSoubor(cesta(jmeno), nahodnaData(n, static_cast<unsigned>(n)));
      std::optional<OdchoziPrenos> popis;
      if (v2) popis = OdchoziPrenos{.Id = noveId(), .Smer = prenos::SmerKTechnikovi};
      std::uint64_t posledni = 0;
      posli(jmeno, popis, [&](std::uint64_t odeslano, std::uint64_t velikost) {
        EXPECT_EQ(velikost, n);
        EXPECT_GT(odeslano, posledni);
        posledni = odeslano;
      });
      const Prijato p = dojde();
      EXPECT_TRUE(p.selhani.empty()) << p.selhani.front();
      EXPECT_EQ(p.data.size(), n);
      EXPECT_EQ(posledni, n);
      stejneJakoZdroj(p, jmeno);
      if (v2) {
        ASSERT_TRUE(p.manifest && p.dokonceni);
        EXPECT_EQ(p.manifest->Velikost, n);
        EXPECT_EQ(p.manifest->Jmeno, jmeno);
        EXPECT_EQ(p.manifest->Cesta, slozka);
        EXPECT_EQ(p.manifest->Offset, 0u);
        EXPECT_EQ(p.dokonceni->Odeslano, n);
        EXPECT_FALSE(p.dokonceni->ZdrojSeZmenil);
        EXPECT_TRUE(zapisExistuje(popis->Id));
      } else {
        ASSERT_TRUE(p.zacatek);
        EXPECT_EQ(p.zacatek->Velikost, n);
        EXPECT_TRUE(p.konecV1);
      }
      EXPECT_EQ(z.zacinajici("soubory: \"" + jmeno + "\" odesláno").size(), 1u);
    }
  }
}

// A pause keeps the record and sends nothing more; the run from a block boundary with the
// recorded size and time completes the file, whose FI covers it from byte 0.
TEST_F(Odesilani, PauzaAPokracovaniOdBloku) {
  const std::string data = nahodnaData(3 * prenos::BlokObnovy + 777);
  zapisSoubor(cesta("velky"), data);
  const prenos::IdPrenosu id = noveId();
  posli("velky", OdchoziPrenos{.Id = id}, [&](std::uint64_t odeslano, std::uint64_t) {
    if (odeslano >= prenos::BlokObnovy + 5 * prenos::DelkaKusu) rizeni.zastav(DuvodPozastavit);
  });
  EXPECT_EQ(z.zacinajici("soubory: \"velky\" — odesílání zastaveno (zastaveno)").size(), 1u);
  ASSERT_TRUE(zapisExistuje(id));
  auto zapis = zaklad::ctiJson(*zaklad::prectiSoubor(zapisu(id)));
  ASSERT_TRUE(zapis);
  EXPECT_EQ((*zapis)["velikost"], data.size());
  EXPECT_EQ((*zapis)["prijemce"], false);
  EXPECT_EQ((*zapis)["zdroj"], slozka);
  // Nothing after the stop: the channel has no end and no failure.
  ASSERT_TRUE(pockej([&] { return sloz(k.zpravy()).data.size() >= prenos::BlokObnovy + 5 * prenos::DelkaKusu; }));
  Prijato p = sloz(k.zpravy());
  EXPECT_FALSE(p.dokonceni);
  EXPECT_TRUE(p.selhani.empty());
  EXPECT_LT(p.data.size(), data.size());

  OdchoziPrenos dal{.Id = id, .Obnova = true, .Offset = prenos::BlokObnovy};
  dal.Velikost = (*zapis)["velikost"].get<std::uint64_t>();
  dal.Zmeneno = (*zapis)["zmeneno"].get<std::int64_t>();
  posli("velky", dal);
  p = dojde(id);
  ASSERT_TRUE(p.dokonceni);
  EXPECT_EQ(p.manifest->Offset, prenos::BlokObnovy);
  EXPECT_EQ(p.data, data);
  EXPECT_EQ(p.dokonceni->Odeslano, data.size());
  stejneJakoZdroj(p, "velky");
  EXPECT_TRUE(zapisExistuje(id));  // until the machine's answer
}

// A run whose offset is the whole file sends the manifest and at once the end with the hash of
// everything.
TEST_F(Odesilani, PokracovaniOdKonceJenUzavre) {
  zapisSoubor(cesta("a"), nahodnaData(prenos::BlokObnovy));
  struct stat st {};
  ::stat(cesta("a").c_str(), &st);
  const prenos::IdPrenosu id = noveId();
  posli("a", OdchoziPrenos{.Id = id,
                           .Obnova = true,
                           .Offset = prenos::BlokObnovy,
                           .Velikost = prenos::BlokObnovy,
                           .Zmeneno = st.st_mtim.tv_sec});
  const Prijato p = dojde(id);
  ASSERT_TRUE(p.dokonceni);
  EXPECT_EQ(p.kusu, 0u);
  EXPECT_EQ(p.dokonceni->Odeslano, prenos::BlokObnovy);
  EXPECT_EQ(hex(p.dokonceni->Otisk), sha256sum(cesta("a")));
}

// A cancel that comes before the start went out (here while the kept prefix of a continued run is
// hashed) sends nothing: the peer never starts a reception nobody would end. The next transfer's end
// coming means nothing of the first one is on its way.
TEST_F(Odesilani, ZruseniPredZacatkemNicNeposle) {
  constexpr std::uint64_t Velikost = 96 * prenos::BlokObnovy;
  zapisSoubor(cesta("c"), std::string(Velikost, 'c'));
  zapisSoubor(cesta("d"), "dalsi");
  struct stat st {};
  ASSERT_EQ(::stat(cesta("c").c_str(), &st), 0);
  const prenos::IdPrenosu id = noveId();
  std::jthread odesilac([&] {
    posli("c", OdchoziPrenos{.Id = id,
                             .Obnova = true,
                             .Offset = Velikost - prenos::BlokObnovy,
                             .Velikost = Velikost,
                             .Zmeneno = st.st_mtim.tv_sec});
  });
  ASSERT_TRUE(pockej([&] { return rizeni.bezi(); }));
  EXPECT_TRUE(rizeni.zastav(DuvodZrusit));
  odesilac.join();
  EXPECT_EQ(z.zacinajici("soubory: \"c\" — odesílání zastaveno (zrušeno)").size(), 1u);
  const prenos::IdPrenosu dalsi = noveId();
  posli("d", OdchoziPrenos{.Id = dalsi});
  ASSERT_TRUE(dojde(dalsi).dokonceni);
  const Prijato p = sloz(k.zpravy(), id);
  EXPECT_FALSE(p.manifest);
  EXPECT_TRUE(p.data.empty());
}

// A cancel deletes the record; nothing more goes to the peer.
TEST_F(Odesilani, ZruseniSmazeZapis) {
  zapisSoubor(cesta("b"), nahodnaData(2 * prenos::BlokObnovy));
  const prenos::IdPrenosu id = noveId();
  bool zapisBehem = false;
  posli("b", OdchoziPrenos{.Id = id}, [&](std::uint64_t odeslano, std::uint64_t) {
    if (odeslano < 4 * prenos::DelkaKusu) return;
    zapisBehem = zapisExistuje(id);
    rizeni.zastav(DuvodZrusit);
    rizeni.zastav(DuvodPozastavit);  // the first reason wins
  });
  EXPECT_TRUE(zapisBehem);
  EXPECT_FALSE(zapisExistuje(id));
  EXPECT_EQ(z.zacinajici("soubory: \"b\" — odesílání zastaveno (zrušeno)").size(), 1u);
  const Prijato p = sloz(k.zpravy());
  EXPECT_FALSE(p.dokonceni);
  EXPECT_TRUE(p.selhani.empty());
  // Idle: a stop is refused and does not reach the next transfer.
  EXPECT_FALSE(rizeni.zastav(DuvodZrusit));
  EXPECT_FALSE(rizeni.bezi());
}

// A source that changes while it is read. When it still begins with every byte sent (appended to,
// as a log being written, or changed only past them), it arrives as it stood at the announced size
// (version 2 also when it ended early: "FI" marks the change). When bytes already sent changed, or
// it became shorter than what went, it fails with a Czech reason and no record: the receiver drops
// its part on that one "FX" (no "FY", which would stop every transfer of the channel).
TEST_F(Odesilani, ZmenenyZdroj) {
  const auto zapisNa = [](const std::string& c, std::streamoff kde) {
    std::fstream f(c, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(kde);
    f << "jiná data";
  };
  constexpr std::size_t Velikost = 2 * prenos::BlokObnovy;
  struct Pripad {
    const char* nazev;
    std::function<void(const std::string&)> zmen;
    const char* selhaniV1;  // empty: the file arrives
    const char* selhaniV2;
    bool zmenenV2 = false;  // "FI" says the source changed
  };
  const char* zmenil = "soubor se během přenosu změnil (asi se přepisuje) — zkus ho přenést znovu";
  const char* zkratil = "soubor se během přenosu zkrátil (asi se přepisuje) — zkus ho přenést znovu";
  const Pripad pripady[] = {
      {"roste", [](const std::string& c) { std::ofstream(c, std::ios::app) << "navíc"; }, "", ""},
      {"vpredu", [&](const std::string& c) { zapisNa(c, 1'500'000); }, "", ""},
      {"konci", [](const std::string& c) { ASSERT_EQ(::truncate(c.c_str(), 1'500'000), 0); }, zmenil, "", true},
      {"zkracuje", [](const std::string& c) { ASSERT_EQ(::truncate(c.c_str(), 1000), 0); }, zkratil, zkratil},
      {"přepisuje", [&](const std::string& c) { zapisNa(c, 1000); }, zmenil, zmenil},
  };
  for (bool v2 : {false, true}) {
    for (const auto& pr : pripady) {
      SCOPED_TRACE(fmt::format("{} (verze {})", pr.nazev, v2 ? 2 : 1));
      vycisti();
      zapisSoubor(cesta(pr.nazev), nahodnaData(Velikost));
      std::optional<OdchoziPrenos> popis;
      if (v2) popis = OdchoziPrenos{.Id = noveId()};
      bool zmeneno = false;
      posli(pr.nazev, popis, [&](std::uint64_t odeslano, std::uint64_t) {
        if (!zmeneno && odeslano >= 4 * prenos::DelkaKusu) {
          zmeneno = true;
          pr.zmen(cesta(pr.nazev));
        }
      });
      const Prijato p = dojde();
      EXPECT_EQ(p.zruseni, 0u);
      const std::string selhani = v2 ? pr.selhaniV2 : pr.selhaniV1;
      // A failure keeps no record; a file that went whole keeps it until the machine's answer.
      if (v2) { EXPECT_EQ(zapisExistuje(popis->Id), selhani.empty()); }
      if (!selhani.empty()) {
        EXPECT_EQ(p.selhani, std::vector<std::string>{selhani});
        EXPECT_FALSE(p.dokonceni);
        EXPECT_FALSE(p.konecV1);
        EXPECT_TRUE(z.zacinajici(fmt::format("soubory: \"{}\" odesláno", pr.nazev)).empty());
        continue;
      }
      EXPECT_TRUE(p.selhani.empty());
      ASSERT_TRUE(v2 ? p.dokonceni.has_value() : p.konecV1);
      // What the file holds now within the announced size: it began with everything sent.
      const std::string ted = zkousky::obsahSouboru(cesta(pr.nazev)).substr(0, Velikost);
      EXPECT_TRUE(p.data == ted);
      if (v2) {
        EXPECT_EQ(p.dokonceni->ZdrojSeZmenil, pr.zmenenV2);
        EXPECT_EQ(p.dokonceni->Odeslano, ted.size());
        soubory::StavOtisku o;
        o.pridej({reinterpret_cast<const std::uint8_t*>(ted.data()), ted.size()});
        EXPECT_EQ(p.dokonceni->Otisk, o.hodnota());
      }
      EXPECT_EQ(z.zacinajici(fmt::format("soubory: \"{}\" odesláno", pr.nazev)).size(), 1u);
    }
  }
}

// The source rewritten under the last chunk as the channel goes: the failure reaches nobody, and no
// resume can follow (its source changed), so this side keeps no record of it.
TEST_F(Odesilani, ZmenenyZdrojPriZtraceKanaluNenechaZapis) {
  const std::string jmeno = "prepsany.bin";
  zapisSoubor(cesta(jmeno), nahodnaData(4 * prenos::DelkaKusu));
  const OdchoziPrenos popis{.Id = noveId()};
  posli(jmeno, popis, [&](std::uint64_t odeslano, std::uint64_t velikost) {
    if (odeslano < velikost) return;
    std::fstream f(cesta(jmeno), std::ios::in | std::ios::out | std::ios::binary);
    f << "jiná data";
    f.close();
    k.uStroje->close();
  });
  EXPECT_FALSE(z.zacinajici("soubory: odpověď se neodeslala").empty());
  EXPECT_FALSE(zapisExistuje(popis.Id));
}

// Refusals before anything is announced: the peer gets one FX and no manifest.
TEST_F(Odesilani, ZdrojeKtereSeNeposilaji) {
  ::mkdir(cesta("slozka").c_str(), 0755);
  zapisSoubor(cesta("cil"), "x");
  ASSERT_EQ(::symlink(cesta("cil").c_str(), cesta("odkaz").c_str()), 0);
  ASSERT_EQ(::mkfifo(cesta("roura").c_str(), 0644), 0);
  struct Pripad {
    std::string jmeno;
    std::string selhani;  // empty: any text
  };
  const Pripad pripady[] = {
      {"../cil", "jméno \"../cil\" se nedá použít"},
      {"", "jméno \"\" se nedá použít"},
      {"slozka", "složky se zatím přenášet nedají"},
      {"odkaz", ""},
      {"roura", ""},
      {"neni", ""},
  };
  for (const auto& pr : pripady) {
    SCOPED_TRACE(pr.jmeno);
    vycisti();
    const prenos::IdPrenosu id = noveId();
    posli(pr.jmeno, OdchoziPrenos{.Id = id});
    const Prijato p = dojde();
    ASSERT_EQ(p.selhani.size(), 1u);
    if (!pr.selhani.empty()) { EXPECT_EQ(p.selhani[0], pr.selhani); }
    EXPECT_FALSE(p.manifest);
    EXPECT_FALSE(zapisExistuje(id));
  }
}

// On the machine the file is opened with the console user's rights: what that user may not read
// is refused, what they may is sent.
TEST_F(Odesilani, CteSPravyUzivatele) {
  ASSERT_EQ(::geteuid(), 0u) << "číst s právy jiného uživatele smí jen root: testy se spouštějí jako root";
  auto nikdo = soubory::NajdiUzivatele("nobody");
  ASSERT_TRUE(nikdo) << nikdo.error().text();
  ASSERT_EQ(::chmod(tmp.cesta().c_str(), 0755), 0);
  zapisSoubor(cesta("tajne"), "jen pro roota");
  ASSERT_EQ(::chmod(cesta("tajne").c_str(), 0600), 0);
  zapisSoubor(cesta("verejne"), "pro všechny");
  ASSERT_EQ(::chmod(cesta("verejne").c_str(), 0644), 0);

  posli("tajne", std::nullopt, {}, &*nikdo);
  Prijato p = dojde();
  ASSERT_EQ(p.selhani.size(), 1u);
  EXPECT_NE(p.selhani[0].find("tajne"), std::string::npos) << p.selhani[0];
  EXPECT_FALSE(p.zacatek);

  vycisti();
  posli("verejne", std::nullopt, {}, &*nikdo);
  p = dojde();
  EXPECT_TRUE(p.konecV1);
  EXPECT_EQ(p.data, "pro všechny");
}

// Two transfers on one channel and one control (the machine's downloads of one session): each is a
// run of its own, so the end of the first leaves the second, which started later, running to its
// end, and each ends whole.
TEST_F(Odesilani, DvaPrenosyBeziVedleSebe) {
  zapisSoubor(cesta("prvni"), nahodnaData(2 * prenos::BlokObnovy, 1));
  zapisSoubor(cesta("druhy"), nahodnaData(2 * prenos::BlokObnovy, 2));
  const prenos::IdPrenosu a = noveId(), b = noveId();
  std::atomic<bool> aBezi{false}, bBezi{false}, aSkoncil{false};
  std::jthread prvni([&] {
    posli("prvni", OdchoziPrenos{.Id = a}, [&](std::uint64_t, std::uint64_t) {
      aBezi = true;
      EXPECT_TRUE(pockej([&] { return bBezi.load(); }));
    });
    aSkoncil = true;
  });
  std::jthread druhy([&] {
    ASSERT_TRUE(pockej([&] { return aBezi.load(); }));
    posli("druhy", OdchoziPrenos{.Id = b}, [&](std::uint64_t, std::uint64_t) {
      bBezi = true;
      EXPECT_TRUE(pockej([&] { return aSkoncil.load(); }));
    });
  });
  druhy.join();
  prvni.join();
  const Prijato pa = dojde(a);
  const Prijato pb = dojde(b);
  ASSERT_TRUE(pa.dokonceni);
  ASSERT_TRUE(pb.dokonceni);
  stejneJakoZdroj(pa, "prvni");
  stejneJakoZdroj(pb, "druhy");
  EXPECT_TRUE(z.zacinajici("soubory: \"prvni\" — odesílání zastaveno").empty());
  EXPECT_TRUE(zapisExistuje(a));  // each until the machine's answer
  EXPECT_TRUE(zapisExistuje(b));
}

// With the picture flowing and its queue full the window is the smallest one: after every chunk
// the send buffer holds at most the window and that one chunk.
TEST_F(Odesilani, OknoHlidaVyrovnavku) {
  SledujLinku([] {
    StavLinky s;
    s.ObrazTece = true;
    s.Rezim = prenos::RezimPlnyObraz;
    s.Kodek = 2000;
    return s;
  });
  SledujFrontuObrazu([] { return 2 * MezFrontyObrazu; });
  zapisSoubor(cesta("pomalu"), nahodnaData(2 * prenos::BlokObnovy));
  std::uint64_t nejvic = 0;
  posli("pomalu", OdchoziPrenos{.Id = noveId()},
        [&](std::uint64_t, std::uint64_t) { nejvic = std::max(nejvic, k.uStroje->bufferedAmount()); });
  const Prijato p = dojde();
  ASSERT_TRUE(p.dokonceni);
  EXPECT_LE(nejvic, NejmensiOkno + prenos::DelkaKusu + 26);
  EXPECT_EQ(z.zacinajici("soubory: \"pomalu\" — okno 16384 B (režim plný obraz, bez obrazu false").size(), 1u);
}

// A closed channel ends the sender at its next wait; the record stays for a resume.
TEST_F(Odesilani, ZavrenyKanalNechaZapis) {
  zapisSoubor(cesta("c"), nahodnaData(2 * prenos::BlokObnovy));
  const prenos::IdPrenosu id = noveId();
  posli("c", OdchoziPrenos{.Id = id}, [&](std::uint64_t odeslano, std::uint64_t) {
    if (odeslano == 2 * prenos::DelkaKusu) k.uStroje->close();
  });
  EXPECT_EQ(z.zacinajici("soubory: kanál se zavřel uprostřed přenosu").size(), 1u);
  EXPECT_TRUE(zapisExistuje(id));
}

// A transfer that ends while its run is between chunks (its report came first): a pause the run has
// not seen yet keeps the record for a continuation; a cancel, or an end with no stop, drops it.
TEST_F(Odesilani, KonecMeziKusyNechaZapisJenPauze) {
  struct Pripad {
    std::uint8_t duvod;
    bool zapisZustane;
    std::string radek;
  };
  for (const Pripad& pr : {Pripad{DuvodPozastavit, true, "odesílání zastaveno (zastaveno)"},
                           Pripad{DuvodZrusit, false, "odesílání zastaveno (zrušeno)"},
                           Pripad{DuvodZadny, false, "odesílání zastaveno (přenos skončil)"}}) {
    SCOPED_TRACE(pr.radek);
    vycisti();
    zapisSoubor(cesta("d"), nahodnaData(2 * prenos::BlokObnovy));
    const prenos::IdPrenosu id = noveId();
    int dotazu = 0;
    // The first ask is the start's; at the next the stop lands and the report has ended it.
    auto trva = [&] {
      if (++dotazu < 3) return true;
      if (pr.duvod != DuvodZadny) rizeni.zastav(pr.duvod);
      return false;
    };
    posliSoubor(k.uStroje, slozka, "d", rizeni, {}, OdchoziPrenos{.Id = id}, {nullptr, &z.log, nullptr, trva});
    EXPECT_EQ(zapisExistuje(id), pr.zapisZustane);
    EXPECT_EQ(z.zacinajici("soubory: \"d\" — " + pr.radek).size(), 1u);
    EXPECT_FALSE(sloz(k.zpravy()).dokonceni);
  }
}

}  // namespace
}  // namespace prikazy
