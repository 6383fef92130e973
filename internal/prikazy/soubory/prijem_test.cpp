#include "prikazy/soubory/prijem.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/mount.h>
#include <variant>

#include <gtest/gtest.h>

#include "prikazy/soubory/sluzba_souboru.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "prenos/zkousky_kusu_test.hpp"
#include "soubory/zkousky_test.hpp"
#include "testy/log.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"

namespace prikazy {
namespace {

namespace fs = std::filesystem;
using zkousky::obsahSouboru;
using zkousky::sha256sum;
using zkousky::zapisSoubor;

zaklad::Pohled pohled(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

std::string data(std::size_t n, unsigned semeno) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + semeno * 7 + i / 977) & 0xff);
  return s;
}

std::vector<std::string> jmena(const std::string& slozka) {
  std::vector<std::string> v;
  for (auto& e : fs::directory_iterator(slozka)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// One side's receiver with what it sends back, a sender's source file and the folders.
struct Stanoviste {
  testy::DocasnaSlozka d;
  testy::Promenna xdg{"XDG_CONFIG_HOME", d / "cfg"}, xdgStav{"XDG_STATE_HOME", d / "cfg"};
  bool naStroji;
  std::string cil = d / "cil";
  std::string zdroj = d / "zdroj";
  testy::Zapisy log;
  std::vector<zaklad::Bajty> odeslane;
  relaceSouboru relace;
  prijemSouboru prijem;

  explicit Stanoviste(bool naStroji, bool v2 = true)
      : naStroji(naStroji),
        prijem(
            naStroji,
            [this](zaklad::Pohled z) {
              odeslane.emplace_back(z.begin(), z.end());
              return zaklad::ok();
            },
            naStroji ? &relace : nullptr, log.log) {
    fs::create_directories(cil);
    fs::create_directories(zdroj);
    nastavSlozkuPrenosuStroje(d / "prenosy");
    if (v2) relace.nastavSchopnosti(2, 3);
    NastavSmiSoubory(true);
    NastavFirmuRelace("firma");
  }
  ~Stanoviste() {
    nastavSlozkuPrenosuStroje({});
    NastavFirmuRelace("");
  }

  // The source file and its manifest.
  prenos::Manifest zdrojovy(const std::string& jmeno, const std::string& obsah) {
    zapisSoubor(zdroj + "/" + jmeno, obsah);
    prenos::Manifest m;
    m.Id = *NoveIdPrenosu();
    m.Smer = prenos::SmerKeStroji;
    m.Velikost = obsah.size();
    m.Jmeno = jmeno;
    return m;
  }
  prenos::Sha256 bajtyOtisku(const std::string& jmeno) {
    const std::string hex = sha256sum(zdroj + "/" + jmeno);
    prenos::Sha256 o{};
    for (std::size_t i = 0; i < o.size(); ++i)
      o[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return o;
  }
  // The message through the reception's entry of its kind; none for kinds it does not take.
  std::optional<UdalostPrijmu> dej(const zaklad::Bajty& z) {
    return std::visit(
        [&](const auto& m) -> std::optional<UdalostPrijmu> {
          if constexpr (requires { prijem.prijmi(m); }) return prijem.prijmi(m);
          else return std::nullopt;
        },
        prenos::RozbalSoubory(z));
  }
  // FC chunks of `obsah` from `od`; the last event.
  std::optional<UdalostPrijmu> kusy(const prenos::Manifest& m, const std::string& obsah, std::size_t od = 0) {
    std::optional<UdalostPrijmu> u;
    for (std::size_t o = od; o < obsah.size(); o += prenos::DelkaKusu) {
      u = dej(prenos::ZabalKusV2(m.Id, o, pohled(obsah.substr(o, prenos::DelkaKusu))));
    }
    return u;
  }
  std::optional<UdalostPrijmu> konec(const prenos::Manifest& m, const std::string& obsah) {
    return dej(prenos::ZabalDokonceni({.Id = m.Id, .Odeslano = obsah.size(), .Otisk = bajtyOtisku(m.Jmeno)}));
  }
  std::string zaznam(const prenos::Manifest& m) { return *slozkaPrenosu(naStroji) + "/" + TextId(m.Id) + ".json"; }
};

// Whole files of both versions reach their final name with the sender's hash and leave nothing else.
TEST(Prijem, CeleSouboryObouVerzi) {
  for (std::size_t velikost : {std::size_t{0}, std::size_t{1000}, std::size_t{5 * 1024 * 1024 + 123}}) {
    for (bool v2 : {false, true}) {
      SCOPED_TRACE(fmt::format("{} B, verze {}", velikost, v2 ? 2 : 1));
      Stanoviste s(false);
      const std::string obsah = data(velikost, 1);
      const auto m = s.zdrojovy("soubor.bin", obsah);
      s.prijem.OcekavejStazeni("soubor.bin", s.cil);
      std::optional<UdalostPrijmu> u;
      if (v2) {
        ASSERT_EQ(s.dej(prenos::ZabalZahajeni(m))->druh, UdalostPrijmu::Zahajeno);
        EXPECT_EQ(obsahSouboru(s.zaznam(m)).empty(), false);
        for (std::size_t o = 0; o < obsah.size(); o += prenos::DelkaKusu) {
          s.dej(prenos::ZabalKusV2(m.Id, o, pohled(obsah.substr(o, prenos::DelkaKusu))));
          if (o + prenos::DelkaKusu == 4 * 1024 * 1024 + prenos::DelkaKusu) {  // saved after 4 MiB
            EXPECT_NE(obsahSouboru(s.zaznam(m)).find("\"zapsano\": 4194304"), std::string::npos);
          }
        }
        u = s.konec(m, obsah);
      } else {
        ASSERT_EQ(s.dej(prenos::ZabalZacatek(obsah.size(), "soubor.bin"))->druh, UdalostPrijmu::Zahajeno);
        for (std::size_t o = 0; o < obsah.size(); o += prenos::DelkaKusu) {
          s.dej(prenos::ZabalKus(pohled(obsah.substr(o, prenos::DelkaKusu))));
        }
        u = s.dej(prenos::ZabalKonec());
      }
      ASSERT_TRUE(u);
      EXPECT_EQ(u->druh, UdalostPrijmu::Hotovo) << u->text;
      EXPECT_EQ(u->jmeno, "soubor.bin");
      EXPECT_EQ(jmena(s.cil), std::vector<std::string>{"soubor.bin"});
      EXPECT_EQ(sha256sum(s.cil + "/soubor.bin"), sha256sum(s.zdroj + "/soubor.bin"));
      EXPECT_FALSE(fs::exists(s.zaznam(m)));
      EXPECT_TRUE(s.odeslane.empty());
      EXPECT_FALSE(s.prijem.bezi());
    }
  }
}

// The machine takes an upload only after the "FU" it accepted and echoes the finished "FI".
TEST(Prijem, StrojPrijmeOhlasenyANaKonciOzveFI) {
  Stanoviste s(true);
  const std::string obsah = data(70'000, 2);
  const auto m = s.zdrojovy("a.txt", obsah);
  ASSERT_TRUE(s.prijem.pripravPrijem(s.cil, "a.txt", obsah.size()));
  ASSERT_EQ(s.dej(prenos::ZabalZahajeni(m))->druh, UdalostPrijmu::Zahajeno);
  EXPECT_NE(obsahSouboru(s.zaznam(m)).find("\"organizace\": \"firma\""), std::string::npos);
  s.kusy(m, obsah);
  EXPECT_EQ(s.konec(m, obsah)->druh, UdalostPrijmu::Hotovo);
  EXPECT_EQ(sha256sum(s.cil + "/a.txt"), sha256sum(s.zdroj + "/a.txt"));
  ASSERT_EQ(s.odeslane.size(), 1u);
  EXPECT_EQ(prenos::RozbalDokonceni(s.odeslane[0])->Id, m.Id);
  EXPECT_TRUE(s.log.obsahuje("soubory: uloženo jako \"a.txt\""));
}

// Starts nobody asked for are refused and write nothing; a name the sender makes up is not used.
// The technician sends nothing back ("FY" and "FX" name no transfer: they would stop the one that
// runs); the machine tells why.
TEST(Prijem, NevyzadanyZacatekSeOdmitneANicNezapise) {
  {
    Stanoviste s(false);
    s.prijem.OcekavejStazeni("chtene.txt", s.cil);
    auto m = s.zdrojovy("jine.txt", "x");
    const auto u = s.dej(prenos::ZabalZahajeni(m));
    EXPECT_EQ(u->druh, UdalostPrijmu::Selhalo);
    EXPECT_EQ(u->cislo, 0u);  // nobody's transfer
    // The next ones are dropped without a word until an asked-for transfer starts.
    EXPECT_EQ(s.dej(prenos::ZabalZacatek(1, "../jine.txt"))->druh, UdalostPrijmu::Nic);
    EXPECT_EQ(s.dej(prenos::ZabalKusV2(m.Id, 0, pohled("x")))->druh, UdalostPrijmu::Nic);
    EXPECT_TRUE(jmena(s.cil).empty());
    EXPECT_FALSE(fs::exists(*slozkaPrenosu(false)));
    EXPECT_TRUE(s.log.obsahuje("soubory: \"jine.txt\" nejde uložit: o soubor \"jine.txt\" nikdo nežádal"));
    ASSERT_EQ(s.dej(prenos::ZabalZahajeni(s.zdrojovy("chtene.txt", "y")))->druh, UdalostPrijmu::Zahajeno);
    EXPECT_EQ(s.dej(prenos::ZabalZacatek(1, "../jine.txt"))->druh, UdalostPrijmu::Selhalo);
    EXPECT_TRUE(s.odeslane.empty());
  }
  {
    Stanoviste s(true);
    auto m = s.zdrojovy("b.txt", "x");
    EXPECT_EQ(s.dej(prenos::ZabalZahajeni(m))->druh, UdalostPrijmu::Selhalo);
    ASSERT_TRUE(s.prijem.pripravPrijem(s.cil, "a.txt", 1));
    EXPECT_EQ(s.dej(prenos::ZabalZahajeni(m))->druh, UdalostPrijmu::Selhalo);
    EXPECT_TRUE(jmena(s.cil).empty());
    ASSERT_EQ(s.odeslane.size(), 2u);
    EXPECT_EQ(prenos::RozbalSelhani(s.odeslane[1]), "soubor \"b.txt\" nebyl ohlášen");
  }
}

// A chunk at a wrong offset fails its transfer once; later chunks of it are dropped without a word.
// A chunk of another id is refused and does not disturb the running transfer.
TEST(Prijem, KusMimoOffsetNeboCiziIdSeOdmitneJednou) {
  Stanoviste s(true);
  const std::string obsah = data(3 * prenos::DelkaKusu, 3);
  const auto m = s.zdrojovy("a.bin", obsah);
  ASSERT_TRUE(s.prijem.pripravPrijem(s.cil, "a.bin", obsah.size()));
  ASSERT_EQ(s.dej(prenos::ZabalZahajeni(m))->druh, UdalostPrijmu::Zahajeno);
  EXPECT_EQ(s.dej(prenos::ZabalKusV2(m.Id, 0, pohled(obsah.substr(0, prenos::DelkaKusu))))->druh, UdalostPrijmu::Kus);
  auto cizi = *NoveIdPrenosu();
  EXPECT_EQ(s.dej(prenos::ZabalKusV2(cizi, prenos::DelkaKusu, pohled("zlo")))->text, "kus patří jinému přenosu");
  EXPECT_TRUE(s.odeslane.empty());
  EXPECT_EQ(s.dej(prenos::ZabalKusV2(m.Id, 2 * prenos::DelkaKusu, pohled("x")))->druh, UdalostPrijmu::Selhalo);
  EXPECT_EQ(s.dej(prenos::ZabalKusV2(m.Id, 3 * prenos::DelkaKusu, pohled("x")))->druh, UdalostPrijmu::Nic);
  EXPECT_EQ(s.konec(m, obsah)->druh, UdalostPrijmu::Nic);
  ASSERT_EQ(s.odeslane.size(), 1u);
  EXPECT_TRUE(prenos::RozbalSelhani(s.odeslane[0]));
  EXPECT_FALSE(fs::exists(s.cil + "/a.bin"));
}

// FI whose total or hash does not match leaves nothing under the final name, nor a part or record.
TEST(Prijem, SpatnyKonecNicNeulozi) {
  for (bool spatnyOtisk : {false, true}) {
    Stanoviste s(false);
    const std::string obsah = data(50'000, 4);
    const auto m = s.zdrojovy("a.bin", obsah);
    s.prijem.OcekavejStazeni("a.bin", s.cil);
    s.dej(prenos::ZabalZahajeni(m));
    s.kusy(m, obsah);
    prenos::Dokonceni d{.Id = m.Id, .Odeslano = obsah.size() + (spatnyOtisk ? 0 : 1), .Otisk = s.bajtyOtisku("a.bin")};
    if (spatnyOtisk) d.Otisk[0] ^= 1;
    auto u = s.dej(prenos::ZabalDokonceni(d));
    EXPECT_EQ(u->text, spatnyOtisk ? "otisk souboru nesedí — přeneste ho prosím znovu" : "došlo 50000 z 50001 bajtů");
    EXPECT_TRUE(jmena(s.cil).empty());
    EXPECT_FALSE(fs::exists(s.zaznam(m)));
  }
}

// A download the technician chose to overwrite with replaces the local file only once the whole
// file is there, in both versions: a transfer that breaks off (the channel gone, a wrong end) leaves
// the old file as it was under its name; a whole one takes the name itself, with nothing left
// beside it. Every event carries the number the download was asked with.
TEST(Prijem, PrepsaniNahradiSouborAzCely) {
  const std::string stary = "starý obsah", novy = data(3 * prenos::DelkaKusu + 5, 6);
  enum Konec { Prerusen, SpatnyOtisk, Cely };
  for (bool v2 : {false, true}) {
    for (Konec konec : {Prerusen, SpatnyOtisk, Cely}) {
      if (!v2 && konec == SpatnyOtisk) continue;  // version 1 has no hash
      SCOPED_TRACE(fmt::format("verze {}, konec {}", v2 ? 2 : 1, static_cast<int>(konec)));
      Stanoviste s(false);
      zapisSoubor(s.cil + "/a.bin", stary);
      const auto m = s.zdrojovy("a.bin", novy);
      s.prijem.OcekavejStazeni("a.bin", s.cil, std::nullopt, 41, true);
      auto u = v2 ? s.dej(prenos::ZabalZahajeni(m)) : s.dej(prenos::ZabalZacatek(novy.size(), "a.bin"));
      ASSERT_EQ(u->druh, UdalostPrijmu::Zahajeno);
      EXPECT_EQ(u->cislo, 41u);
      const std::string dil = konec == Prerusen ? novy.substr(0, 2 * prenos::DelkaKusu) : novy;
      for (std::size_t o = 0; o < dil.size(); o += prenos::DelkaKusu) {
        const std::string kus = dil.substr(o, prenos::DelkaKusu);
        u = s.dej(v2 ? prenos::ZabalKusV2(m.Id, o, pohled(kus)) : prenos::ZabalKus(pohled(kus)));
        EXPECT_EQ(u->cislo, 41u);
      }
      if (konec == Prerusen) {
        s.prijem.prerus();
        EXPECT_EQ(obsahSouboru(s.cil + "/a.bin"), stary);
        s.prijem.zahodSeZapisy();
        for (const auto& j : jmena(s.cil)) EXPECT_TRUE(j == "a.bin" || jeNaseCast(j)) << j;
        continue;
      }
      prenos::Dokonceni d{.Id = m.Id, .Odeslano = novy.size(), .Otisk = s.bajtyOtisku("a.bin")};
      if (konec == SpatnyOtisk) d.Otisk[0] ^= 1;
      u = v2 ? s.dej(prenos::ZabalDokonceni(d)) : s.dej(prenos::ZabalKonec());
      EXPECT_EQ(u->cislo, 41u);
      EXPECT_EQ(jmena(s.cil), std::vector<std::string>{"a.bin"});
      if (konec == SpatnyOtisk) {
        EXPECT_EQ(u->druh, UdalostPrijmu::Selhalo);
        EXPECT_EQ(obsahSouboru(s.cil + "/a.bin"), stary);
      } else {
        EXPECT_EQ(u->druh, UdalostPrijmu::Hotovo) << u->text;
        EXPECT_EQ(u->jmeno, "a.bin");
        EXPECT_EQ(sha256sum(s.cil + "/a.bin"), sha256sum(s.zdroj + "/a.bin"));
      }
    }
  }
}

// A version-1 file that ends short of its announced size never takes its final name, at either end.
TEST(Prijem, KratsiSouborVerze1NeniHotovy) {
  for (bool naStroji : {false, true}) {
    SCOPED_TRACE(naStroji ? "stroj" : "technik");
    Stanoviste s(naStroji, false);
    if (naStroji) {
      ASSERT_TRUE(s.prijem.pripravPrijem(s.cil, "a.bin", 1000));
    } else {
      s.prijem.OcekavejStazeni("a.bin", s.cil);
      ASSERT_EQ(s.dej(prenos::ZabalZacatek(1000, "a.bin"))->druh, UdalostPrijmu::Zahajeno);
    }
    ASSERT_EQ(s.dej(prenos::ZabalKus(pohled(data(600, 9))))->druh, UdalostPrijmu::Kus);
    auto u = s.dej(prenos::ZabalKonec());
    ASSERT_TRUE(u);
    EXPECT_EQ(u->druh, UdalostPrijmu::Selhalo);
    EXPECT_EQ(u->text, "došlo 600 z 1000 bajtů");
    EXPECT_TRUE(jmena(s.cil).empty());
    if (naStroji) {
      ASSERT_FALSE(s.odeslane.empty());
      EXPECT_EQ(prenos::RozbalSelhani(s.odeslane.back()), "došlo 600 z 1000 bajtů");
    }
  }
}

// The sender's "FX" ends the transfer here too: the part and its record go (the sender dropped its
// own). A paused one keeps both; a resume then continues from the last whole block and completes
// the file. Another organisation's record is not continued.
TEST(Prijem, FXZahodiPozastavenyNavaze) {
  Stanoviste s(true);
  const std::string obsah = data(2 * prenos::BlokObnovy + 5000, 5);
  const auto selze = s.zdrojovy("selze.bin", obsah);
  ASSERT_TRUE(s.prijem.pripravPrijem(s.cil, "selze.bin", obsah.size()));
  s.dej(prenos::ZabalZahajeni(selze));
  s.kusy(selze, obsah.substr(0, prenos::BlokObnovy + 40 * prenos::DelkaKusu));
  ASSERT_TRUE(NactiZapisPrenosu(true, selze.Id));
  EXPECT_EQ(s.dej(prenos::ZabalSelhani("odesílatel\nsoubory: podvrh"))->druh, UdalostPrijmu::Selhalo);
  EXPECT_TRUE(s.log.obsahuje("soubory: protistrana hlásí potíž: odesílatel\\nsoubory: podvrh"));
  EXPECT_FALSE(NactiZapisPrenosu(true, selze.Id));
  EXPECT_TRUE(jmena(s.cil).empty());
  // Its late chunks are dropped without a word.
  EXPECT_EQ(s.kusy(selze, obsah.substr(0, prenos::DelkaKusu))->druh, UdalostPrijmu::Nic);

  const auto m = s.zdrojovy("velky.bin", obsah);
  ASSERT_TRUE(s.prijem.pripravPrijem(s.cil, "velky.bin", obsah.size()));
  s.dej(prenos::ZabalZahajeni(m));
  s.kusy(m, obsah.substr(0, prenos::BlokObnovy + 40 * prenos::DelkaKusu));
  EXPECT_EQ(s.prijem.naloz(prenos::RizeniPozastavit), "pozastaveno — dá se pokračovat");
  auto zaznam = NactiZapisPrenosu(true, m.Id);
  ASSERT_TRUE(zaznam) << zaznam.error().text();
  ASSERT_TRUE(fs::exists(zaznam->Docasny));
  const std::uint64_t od = NavazatelnyOffset(*zaznam);
  EXPECT_EQ(od, prenos::BlokObnovy);

  auto navaz = m;
  navaz.Offset = od;
  NastavFirmuRelace("jina");
  EXPECT_EQ(s.dej(prenos::ZabalZahajeni(navaz))->text, "přenos patří jiné relaci");
  EXPECT_TRUE(fs::exists(zaznam->Docasny));
  NastavFirmuRelace("firma");
  ASSERT_EQ(s.dej(prenos::ZabalZahajeni(navaz))->druh, UdalostPrijmu::Zahajeno);
  s.kusy(m, obsah, od);
  EXPECT_EQ(s.konec(m, obsah)->druh, UdalostPrijmu::Hotovo);
  EXPECT_EQ(sha256sum(s.cil + "/velky.bin"), sha256sum(s.zdroj + "/velky.bin"));
  EXPECT_EQ(jmena(s.cil), std::vector<std::string>{"velky.bin"});
}

// The customer turns file transfer off during an upload: the part and its record go in one step,
// and chunks still on their way (past the next save of the record) bring back neither.
TEST(Prijem, VypnutePrenosyNenechajiCastAniZapis) {
  Stanoviste s(true);
  const std::string obsah = data(10 * prenos::BlokObnovy, 7);
  const auto m = s.zdrojovy("velky.bin", obsah);
  ASSERT_TRUE(s.prijem.pripravPrijem(s.cil, "velky.bin", obsah.size()));
  ASSERT_EQ(s.dej(prenos::ZabalZahajeni(m))->druh, UdalostPrijmu::Zahajeno);
  const std::string zacatek = obsah.substr(0, 5 * prenos::BlokObnovy);
  s.kusy(m, zacatek);
  ASSERT_TRUE(NactiZapisPrenosu(true, m.Id));
  s.prijem.zahodSeZapisy();
  s.kusy(m, obsah, zacatek.size());
  EXPECT_FALSE(NactiZapisPrenosu(true, m.Id));
  EXPECT_EQ(jmena(s.cil), std::vector<std::string>{});
  EXPECT_FALSE(s.prijem.bezi());
}

// A resume whose kept part is gone is marked so on both sides: the technician's panel shows its
// text as it is, the machine words it for the technician. Another refusal carries no mark.
TEST(Prijem, NavazaniBezDatJeOznacene) {
  for (const bool naStroji : {true, false}) {
    SCOPED_TRACE(naStroji);
    Stanoviste s(naStroji);
    auto m = s.zdrojovy("pryc.bin", "abc");
    if (!naStroji) s.prijem.OcekavejStazeni("pryc.bin", s.cil, m.Id, 7);
    m.Offset = 1;
    const auto u = s.dej(prenos::ZabalZahajeni(m));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->druh, UdalostPrijmu::Selhalo);
    EXPECT_TRUE(u->dataPryc);
    EXPECT_EQ(u->text, "rozepsaná data už nejsou, stáhni soubor znovu");
    ASSERT_FALSE(s.odeslane.empty());
    const auto zprava = prenos::RozbalSoubory(s.odeslane.back());
    ASSERT_TRUE(std::holds_alternative<prenos::Selhani>(zprava));
    EXPECT_EQ(std::get<prenos::Selhani>(zprava).Text, naStroji
                                                          ? "rozepsaná data na stroji už nejsou, pošli soubor znovu"
                                                          : "rozepsaná data už nejsou, stáhni soubor znovu");
  }
  Stanoviste s(true);
  const auto u = s.dej(prenos::ZabalZahajeni(s.zdrojovy("neohlaseny.bin", "abc")));
  ASSERT_TRUE(u);
  EXPECT_EQ(u->druh, UdalostPrijmu::Selhalo);
  EXPECT_FALSE(u->dataPryc);
}

// Two transfers at once keep their own writers; neither replaces the other.
TEST(Prijem, DvaPrenosyVedleSebe) {
  Stanoviste s(false);
  const std::string a = data(100'000, 6), b = data(60'000, 7);
  const auto ma = s.zdrojovy("a.bin", a), mb = s.zdrojovy("b.bin", b);
  s.prijem.OcekavejStazeni("a.bin", s.cil);
  s.prijem.OcekavejStazeni("b.bin", s.cil);
  s.dej(prenos::ZabalZahajeni(ma));
  s.dej(prenos::ZabalZahajeni(mb));
  for (std::size_t o = 0; o < a.size(); o += prenos::DelkaKusu) {
    s.dej(prenos::ZabalKusV2(ma.Id, o, pohled(a.substr(o, prenos::DelkaKusu))));
    if (o < b.size()) s.dej(prenos::ZabalKusV2(mb.Id, o, pohled(b.substr(o, prenos::DelkaKusu))));
  }
  EXPECT_EQ(s.konec(mb, b)->druh, UdalostPrijmu::Hotovo);
  EXPECT_EQ(s.konec(ma, a)->druh, UdalostPrijmu::Hotovo);
  EXPECT_EQ(sha256sum(s.cil + "/a.bin"), sha256sum(s.zdroj + "/a.bin"));
  EXPECT_EQ(sha256sum(s.cil + "/b.bin"), sha256sum(s.zdroj + "/b.bin"));
  EXPECT_TRUE(s.odeslane.empty());
}

// A full disk while receiving gives one report to the sender, however many chunks still come, and
// neither side keeps a part that only holds the disk (the sender drops its record on that report).
TEST(Prijem, PlnyDiskJedinaZprava) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  for (bool naStroji : {true, false}) {
    Stanoviste s(naStroji);
    ASSERT_EQ(::mount("tmpfs", s.cil.c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
    const std::string obsah = data(1024 * 1024, 8);
    const auto m = s.zdrojovy("plny.bin", obsah);
    if (naStroji) ASSERT_TRUE(s.prijem.pripravPrijem(s.cil, "plny.bin", obsah.size()));
    else s.prijem.OcekavejStazeni("plny.bin", s.cil);
    ASSERT_EQ(s.dej(prenos::ZabalZahajeni(m))->druh, UdalostPrijmu::Zahajeno);
    int selhani = 0;
    for (std::size_t o = 0; o < obsah.size(); o += prenos::DelkaKusu) {
      auto u = s.dej(prenos::ZabalKusV2(m.Id, o, pohled(obsah.substr(o, prenos::DelkaKusu))));
      selhani += u->druh == UdalostPrijmu::Selhalo;
    }
    EXPECT_EQ(selhani, 1);
    ASSERT_EQ(s.odeslane.size(), 1u);
    if (naStroji) {
      EXPECT_NE(prenos::RozbalSelhani(s.odeslane[0])->find("na disku není místo"), std::string::npos);
    } else {
      EXPECT_EQ(prenos::RozbalRizeni(s.odeslane[0]), prenos::RizeniZrusit);
    }
    EXPECT_TRUE(jmena(s.cil).empty());
    EXPECT_FALSE(fs::exists(s.zaznam(m)));
    EXPECT_EQ(s.log.zacinajici("soubory: příjem selhal").size(), 1u);
    ::umount2(s.cil.c_str(), MNT_DETACH);
  }
}

TEST(Prijem, Vyjednani) {
  testy::Zapisy log;
  StavSouboruTechnika t;
  zapojObnovu(t, nullptr, log.log);
  vyjednanoBezOdpovedi(t, log.log);
  vyjednanoBezOdpovedi(t, log.log);
  EXPECT_FALSE(UmiProtistranaObnovu(t));
  zapojObnovu(t, nullptr, log.log);
  prijmiSchopnostiStroje(t, 2, 3, log.log);
  EXPECT_TRUE(UmiProtistranaObnovu(t));
  vyjednanoBezOdpovedi(t, log.log);
  EXPECT_EQ(log.radky(), (std::vector<std::string>{"soubory: starší protistrana — bez obnovy, jako dřív",
                                                   "soubory: stroj mluví verzí 2, obnova true"}));
  prijmiSchopnostiStroje(t, 2, 2, log.log);
  EXPECT_FALSE(UmiProtistranaObnovu(t));
}

}  // namespace
}  // namespace prikazy
