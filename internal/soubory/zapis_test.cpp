/*
 * Exercises the receiving writer against real temporary folders: picking a free name, appending
 * pieces, finishing, discarding, and leaving a part file to be resumed. A typical case opens a
 * writer through the local helper, feeds it bytes, ends it one way and then reads the folder back,
 * so both the returned values and what lies on disk are checked. Two situations need a special
 * environment: a file system without safe renames is imitated by a system call filter on a
 * separate thread, and a full disk by a small tmpfs mounted in a separate namespace.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <thread>

#include "soubory/zapis.hpp"
#include "soubory/zkousky_test.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/utf8.hpp"

using soubory::Zapis;
using testy::DocasnaSlozka;
using zkousky::obsahSouboru;
using zkousky::zapisSoubor;

namespace {

// The span only borrows the string's memory. Passing a temporary works because it lives until the
// end of the full expression, which includes the call that reads the span.
std::span<const std::uint8_t> bajty(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Repeatable content with a period of 251 bytes: with seed 1 it starts 1, 32, 63 and wraps at
// index 9, where 280 % 251 gives 29. As 251 is prime, blocks of a power-of-two size do not look
// alike, so a piece stored at the wrong offset shows.
std::string data(std::size_t n, int semeno = 1) {
  std::string r(n, '\0');
  for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(semeno)) % 251);
  return r;
}

// Hidden entries are included, so a leftover part file makes the comparisons fail. The order is
// the one the listing gives.
std::vector<std::string> vsechnaJmena(const std::string& slozka) {
  std::vector<std::string> r;
  auto v = soubory::Vypis(slozka, true);
  EXPECT_TRUE(v);
  if (v)
    for (const auto& p : v->polozky) r.push_back(p.Jmeno);
  return r;
}

// Runs `f` on a thread of its own that sees a file system which cannot refuse to replace in a
// rename (renameat2 gives EINVAL) and has no hard links (linkat gives EPERM), as NFS and many FUSE
// file systems are. The filter holds for that thread only.
template <class F>
void bezNoreplace(F f) {
#if defined(__x86_64__)
  constexpr std::uint32_t Arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t Arch = AUDIT_ARCH_AARCH64;
#endif
  // The jthread is a temporary, so it is joined at the end of this statement. That keeps the
  // captured references valid and means everything `f` did is visible once the helper returns.
  std::jthread([&] {
    // The two numbers in a jump are how many instructions to skip on a match and on a mismatch.
    // Call numbers differ between architectures, so the architecture is compared first and a
    // foreign one is let through. For renameat2 a match skips nothing and reaches the EINVAL
    // return, while a mismatch skips it and goes on to the linkat test.
    sock_filter filtr[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filtr)), filtr};
    // Without this flag the kernel refuses a filter from a thread that lacks CAP_SYS_ADMIN, so it
    // has to come before the filter is installed.
    ASSERT_EQ(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
    ASSERT_EQ(::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program), 0);
    f();
  });
}

// Uses the hashing variant so that a test may ask for the digest later. The writer can only be
// moved, hence the explicit move out of the result.
Zapis zaloz(const std::string& kde, const std::string& jmeno, std::uint64_t velikost = 0) {
  auto z = Zapis::ZaloziZapisSOtiskem(kde, jmeno, velikost);
  EXPECT_TRUE(z) << z.error().text();
  return std::move(*z);
}

}  // namespace

TEST(Zapis, VolneJmeno) {
  DocasnaSlozka d;
  zapisSoubor(d / "zprava.pdf", "");
  zapisSoubor(d / "zprava (2).pdf", "");
  zapisSoubor(d / "bez", "");
  zapisSoubor(d / ".profil", "");
  ASSERT_EQ(::symlink("nikde", (d / "mrtvy.txt").c_str()), 0);
  // In ".profil" the leading dot starts the extension, so the stem is empty and the number comes
  // first. "mrtvy.txt" is a dangling link and still counts as taken, while "a.tar.gz" is free and
  // stays untouched.
  const std::pair<const char*, const char*> pripady[] = {
      {"zprava.pdf", "zprava (3).pdf"}, {"bez", "bez (2)"},       {".profil", " (2).profil"},
      {"mrtvy.txt", "mrtvy (2).txt"},   {"nove.txt", "nove.txt"}, {"a.tar.gz", "a.tar.gz"},
  };
  for (const auto& [chci, dostanu] : pripady) EXPECT_EQ(zaloz(d.cesta(), chci).Jmeno(), dostanu) << chci;
}

TEST(VolneJmeno, DlouhaJmenaSeVejdou) {
  // Each letter takes two bytes, so the loop stops at 250 and the name with ".txt" has 254. For n
  // = 2 the suffix and extension need 8 bytes, leaving 247 for the stem; an odd limit would split
  // a letter, so at most 246 can be used.
  std::string ceske;
  while (ceske.size() + 2 <= 251) ceske += "č";
  const std::string jmena[] = {ceske + ".txt", std::string(255, 'x'), "." + std::string(254, 'p'),
                               std::string(200, 'a') + "." + std::string(54, 'b')};
  for (const auto& j : jmena) {
    ASSERT_LE(j.size(), 255u);
    for (int n : {2, 999, 9999}) {
      const std::string k = soubory::kandidat(j, n);
      EXPECT_LE(k.size(), 255u) << k;
      EXPECT_NE(k.find(fmt::format(" ({})", n)), std::string::npos) << k;
      // Valid UTF-8 is demanded of the result only when the input was valid, since names on disk
      // may be arbitrary bytes.
      if (zaklad::platneUtf8(j)) { EXPECT_TRUE(zaklad::platneUtf8(k)) << k; }
    }
  }
  EXPECT_EQ(soubory::kandidat(ceske + ".txt", 2).substr(soubory::kandidat(ceske + ".txt", 2).size() - 8), " (2).txt");
}

TEST(JeNaseCast, Tabulka) {
  // The near misses each break one condition: "..1.cast" has its only inner dot at the first
  // position of the rest, ".123.cast" has no inner dot, ".foo.txt.cast" has letters where the
  // number belongs, and ".foo.txt..cast" has no digits at all.
  const std::pair<const char*, bool> pripady[] = {
      {".foo.txt.123.cast", true},  {".profil.7.cast", true},    {"..1.cast", false},
      {".123.cast", false},         {"foo.txt.123.cast", false}, {".foo.txt.cast", false},
      {".foo.txt.12a.cast", false}, {".foo.txt..cast", false},   {".cast", false},
  };
  for (const auto& [jmeno, ano] : pripady) EXPECT_EQ(soubory::jeNaseCast(jmeno), ano) << jmeno;
}

TEST(Zapis, ZapisADokonceniPodVolnymJmenem) {
  DocasnaSlozka d;
  zapisSoubor(d / "zprava.pdf", "puvodni");
  // The second pass finds the first pass's result in the folder, so the number moves from 2 to 3.
  for (const char* cekam : {"zprava (2).pdf", "zprava (3).pdf"}) {
    Zapis z = zaloz(d.cesta(), "zprava.pdf", 6);
    EXPECT_EQ(z.Jmeno(), cekam);
    // The part file: hidden, beside the target, named so that the clean-up knows it.
    const std::string cast = z.Docasny().substr(d.cesta().size() + 1);
    EXPECT_TRUE(cast.starts_with(std::string(".") + cekam + ".")) << cast;
    EXPECT_TRUE(soubory::jeNaseCast(cast)) << cast;
    EXPECT_EQ(z.Docasny(), d / cast);
    auto viditelne = soubory::Vypis(d.cesta(), false);
    ASSERT_TRUE(viditelne);
    for (const auto& p : viditelne->polozky) EXPECT_NE(p.Jmeno, cast);
    ASSERT_TRUE(z.KusNaOffsetu(0, bajty("abc")));
    // A piece that does not start exactly at the written count is refused and changes nothing: the
    // count stays 3, and the next plain append ends at 6 with the content "abcdef".
    auto spatne = z.KusNaOffsetu(100, bajty("zzz"));
    ASSERT_FALSE(spatne);
    EXPECT_EQ(spatne.error().text(), "kus na 100, čekal jsem 3");
    ASSERT_TRUE(z.Kus(bajty("def")));
    EXPECT_EQ(z.Zapsano(), 6u);
    auto hotovo = z.Dokonci();
    ASSERT_TRUE(hotovo) << hotovo.error().text();
    EXPECT_EQ(hotovo->jmeno, cekam);
    EXPECT_EQ(hotovo->chybi, 0u);
    EXPECT_EQ(obsahSouboru(d / cekam), "abcdef");
    EXPECT_EQ(::access(z.Docasny().c_str(), F_OK), -1);
  }
  EXPECT_EQ(obsahSouboru(d / "zprava.pdf"), "puvodni");
}

TEST(Zapis, JmenoZabraneBehemPrijmuSeNeprepise) {
  DocasnaSlozka d;
  Zapis z = zaloz(d.cesta(), "a.txt");
  ASSERT_EQ(z.Jmeno(), "a.txt");
  ASSERT_TRUE(z.Kus(bajty("novy")));
  // The name was free when the writer was opened and is taken only now, so finishing must look
  // again. The dangling link takes number 2 as well, which leaves 3.
  zapisSoubor(d / "a.txt", "mezitim");
  ASSERT_EQ(::symlink("nikde", (d / "a (2).txt").c_str()), 0);
  auto hotovo = z.Dokonci();
  ASSERT_TRUE(hotovo) << hotovo.error().text();
  EXPECT_EQ(hotovo->jmeno, "a (3).txt");
  EXPECT_EQ(obsahSouboru(d / "a.txt"), "mezitim");
  EXPECT_EQ(obsahSouboru(d / "a (3).txt"), "novy");

  // Overwriting is the caller's explicit choice, and it replaces the wanted name itself.
  Zapis prepis = zaloz(d.cesta(), "a.txt");
  // By now "a.txt", the link "a (2).txt" and "a (3).txt" exist, so the free name is number 4.
  // Finishing with replacement ignores it and goes back to the name originally asked for.
  EXPECT_EQ(prepis.Jmeno(), "a (4).txt");
  ASSERT_TRUE(prepis.Kus(bajty("prepsano")));
  auto nahrazeno = prepis.DokonciNahrazenim();
  ASSERT_TRUE(nahrazeno);
  EXPECT_EQ(nahrazeno->jmeno, "a.txt");
  EXPECT_EQ(obsahSouboru(d / "a.txt"), "prepsano");
  EXPECT_EQ(::access((d / "a (4).txt").c_str(), F_OK), -1);
}

// A file system that cannot refuse to replace in a rename and has no hard links: a finished file
// still moves to a free name, never over what is there, and a folder can be renamed.
TEST(Zapis, PresunBezNoreplaceAOdkazu) {
  DocasnaSlozka d;
  ASSERT_EQ(::mkdir((d / "slozka").c_str(), 0700), 0);
  bezNoreplace([&] {
    Zapis z = zaloz(d.cesta(), "b.txt");
    ASSERT_TRUE(z.Kus(bajty("novy")));
    zapisSoubor(d / "b.txt", "mezitim");  // taken while it came
    auto hotovo = z.Dokonci();
    ASSERT_TRUE(hotovo) << hotovo.error().text();
    EXPECT_EQ(hotovo->jmeno, "b (2).txt");
    auto r = soubory::Prejmenuj(d.cesta(), "slozka", "jina");
    EXPECT_TRUE(r) << r.error().text();
    // The target exists, so the rename has to fail even though the kernel call that would detect
    // this atomically is unavailable.
    EXPECT_FALSE(soubory::Prejmenuj(d.cesta(), "jina", "b.txt"));
  });
  EXPECT_EQ(obsahSouboru(d / "b.txt"), "mezitim");
  EXPECT_EQ(obsahSouboru(d / "b (2).txt"), "novy");
  // The folder comes first, and "b (2).txt" precedes "b.txt" because a space sorts before a dot.
  EXPECT_EQ(vsechnaJmena(d.cesta()), (std::vector<std::string>{"jina", "b (2).txt", "b.txt"}));
}

TEST(Zapis, OhlasenaVelikost) {
  DocasnaSlozka d;
  struct {
    std::uint64_t ohlaseno, zapsano;
    bool ok;
    // Too many bytes are an error, too few are accepted and reported: 900 of 1000 gives 100
    // missing. An announced size of 0 sets no limit, so 5000 bytes pass with nothing missing.
    std::uint64_t chybi;
  } pripady[] = {{1000, 1001, false, 0}, {1000, 900, true, 100}, {0, 5000, true, 0}, {1000, 1000, true, 0}};
  for (const auto& p : pripady) {
    Zapis z = zaloz(d.cesta(), "f.bin", p.ohlaseno);
    ASSERT_TRUE(z.Kus(bajty(data(p.zapsano))));
    const std::string cast = z.Docasny();
    auto r = z.Dokonci();
    ASSERT_EQ(r.has_value(), p.ok) << p.zapsano;
    if (r) {
      EXPECT_EQ(r->chybi, p.chybi);
      // Frees the name for the next round and lets the final check demand an empty folder.
      ASSERT_TRUE(soubory::Smaz(d.cesta(), r->jmeno));
    } else {
      EXPECT_EQ(r.error().text(), fmt::format("došlo {} bajtů, ohlášeno bylo {}", p.zapsano, p.ohlaseno));
    }
    EXPECT_EQ(::access(cast.c_str(), F_OK), -1) << "rozepsaný soubor nezůstal";
  }
  EXPECT_TRUE(vsechnaJmena(d.cesta()).empty());
}

TEST(Zapis, NavazaniPoZnovuOtevreni) {
  DocasnaSlozka d;
  const std::string obsah = data(3 << 20, 7);
  Zapis z = zaloz(d.cesta(), "velky.bin", obsah.size());
  ASSERT_TRUE(z.Kus(bajty(obsah.substr(0, 5000))));
  const std::string cast = z.Ponech();
  EXPECT_EQ(obsahSouboru(cast).size(), 5000u);

  // Only 5000 bytes are stored, so continuing at 6000 would leave a gap. The refusal must not
  // damage the part file, as the next resume uses it.
  auto kratky = Zapis::NavazZapis(d.cesta(), "velky.bin", cast, obsah.size(), 6000);
  ASSERT_FALSE(kratky);
  EXPECT_TRUE(zaklad::je(kratky.error(), soubory::ErrKratsi));

  auto dal = Zapis::NavazZapis(d.cesta(), "velky.bin", cast, obsah.size(), 4096);
  ASSERT_TRUE(dal) << dal.error().text();
  EXPECT_EQ(obsahSouboru(cast).size(), 4096u);
  const std::string vzor = d.cesta() + "/vzor";
  zapisSoubor(vzor, obsah);
  // The digest has to cover just the 4096 bytes kept, not the 904 cut off. Asking for it must not
  // end the running hash either, since more data follow and it is compared again over the whole
  // file.
  EXPECT_TRUE(dal->SediOtisk(*soubory::OtiskPredpony(vzor, 4096)));
  ASSERT_TRUE(dal->KusNaOffsetu(4096, bajty(obsah.substr(4096))));
  EXPECT_TRUE(dal->SediOtisk(*soubory::OtiskPredpony(vzor, obsah.size())));
  ASSERT_TRUE(soubory::Smaz(d.cesta(), "vzor"));
  auto hotovo = dal->Dokonci();
  ASSERT_TRUE(hotovo) << hotovo.error().text();
  EXPECT_EQ(hotovo->jmeno, "velky.bin");
  EXPECT_EQ(obsahSouboru(d / "velky.bin"), obsah);
}

TEST(Zapis, NavazaniJenNaCastVCiloveSlozce) {
  DocasnaSlozka d, jinde;
  ::mkdir((d / "pod").c_str(), 0755);
  zapisSoubor(jinde / ".x.1.cast", "12345");
  zapisSoubor(d / "pod/.x.1.cast", "12345");
  zapisSoubor(d / "obycejny.txt", "nesmí se zkrátit");
  // The second path leaves the target folder through ".." and enters the other one; substr(5) fits
  // a scratch folder directly under "/tmp/". The rest are a part file one level too deep, an
  // ordinary file, the folder itself and an empty path.
  const std::string mimo[] = {jinde / ".x.1.cast", d / "pod/../../" + jinde.cesta().substr(5) + "/.x.1.cast",
                              d / "pod/.x.1.cast", d / "obycejny.txt",
                              d.cesta(),           ""};
  for (const auto& cesta : mimo) {
    auto z = Zapis::NavazZapis(d.cesta(), "x", cesta, 0, 1);
    ASSERT_FALSE(z) << cesta;
    EXPECT_TRUE(zaklad::je(z.error(), soubory::ErrMimoSlozku)) << cesta << ": " << z.error().text();
  }
  // Resuming at offset 1 would have cut this file to a single byte, so intact content shows the
  // refusal came before any truncation.
  EXPECT_EQ(obsahSouboru(d / "obycejny.txt"), "nesmí se zkrátit");
  // "pod/.." is the outer folder, so a part file inside "pod" does not lie directly in it. The
  // next line spells the same folder in two ways and succeeds, so the comparison cannot be one of
  // plain text.
  EXPECT_TRUE(Zapis::NavazZapis(d / "pod/..", "x", d / "pod/.x.1.cast", 0, 1).has_value() == false);
  EXPECT_TRUE(Zapis::NavazZapis(d / "pod", "x", d / "pod/../pod/.x.1.cast", 0, 1));
  EXPECT_EQ(Zapis::NavazZapis(d / "pod", "a/b", d / "pod/.x.1.cast", 0, 1).error().text(),
            "jméno \"a/b\" se nedá použít");
}

TEST(Zapis, PodstrcenyOdkazSeNenasleduje) {
  DocasnaSlozka d, venku;
  zapisSoubor(venku / "cil", "cizi");
  // As the target name: it counts as taken and stays as it was.
  ASSERT_EQ(::symlink((venku / "cil").c_str(), (d / "a.txt").c_str()), 0);
  Zapis z = zaloz(d.cesta(), "a.txt");
  EXPECT_EQ(z.Jmeno(), "a (2).txt");
  ASSERT_TRUE(z.Kus(bajty("moje")));
  ASSERT_TRUE(z.Dokonci());
  EXPECT_EQ(obsahSouboru(venku / "cil"), "cizi");
  EXPECT_EQ(obsahSouboru(d / "a (2).txt"), "moje");

  // As the part file to resume: not opened, so not cut.
  ASSERT_EQ(::symlink((venku / "cil").c_str(), (d / ".b.5.cast").c_str()), 0);
  auto navaz = Zapis::NavazZapis(d.cesta(), "b", d / ".b.5.cast", 0, 1);
  ASSERT_FALSE(navaz);
  EXPECT_EQ(obsahSouboru(venku / "cil"), "cizi");

  // In a component of the target folder.
  ASSERT_EQ(::symlink(venku.cesta().c_str(), (d / "most").c_str()), 0);
  auto pres = Zapis::ZaloziZapis(d / "most", "c.txt", 0);
  ASSERT_FALSE(pres);
  EXPECT_TRUE(zaklad::je(pres.error(), soubory::ErrOdkazVCeste));
  // The refusal must come before anything is created: no part file may appear in the folder behind
  // the link.
  EXPECT_EQ(vsechnaJmena(venku.cesta()), std::vector<std::string>{"cil"});

  EXPECT_TRUE(zaklad::je(Zapis::ZaloziZapis(d / "a (2).txt", "c", 0).error(), soubory::ErrNeniAdresar));
  EXPECT_EQ(Zapis::ZaloziZapis(d.cesta(), "..", 0).error().text(), "jméno \"..\" se nedá použít");
}

TEST(Zapis, DlouheJmeno) {
  DocasnaSlozka d;
  std::string jmeno;
  while (jmeno.size() + 2 <= 251) jmeno += "ř";
  jmeno += ".txt";
  ASSERT_LE(jmeno.size(), 255u);
  zapisSoubor(d / jmeno, "");
  Zapis z = zaloz(d.cesta(), jmeno);
  // The part file's name adds a dot, a number and ".cast" to a name already near 255 bytes, so it
  // has to be shortened as well, again without splitting a letter.
  const std::string cast = z.Docasny().substr(d.cesta().size() + 1);
  EXPECT_LE(cast.size(), 255u);
  EXPECT_TRUE(soubory::jeNaseCast(cast)) << cast;
  EXPECT_TRUE(zaklad::platneUtf8(cast));
  ASSERT_TRUE(z.Kus(bajty("x")));
  const std::string kde = z.Ponech();
  // The name passed already carries the number 2 and is still free, so finishing keeps it instead
  // of adding another number.
  auto dal = Zapis::NavazZapis(d.cesta(), z.Jmeno(), kde, 0, 1);
  ASSERT_TRUE(dal) << dal.error().text();
  auto hotovo = dal->Dokonci();
  ASSERT_TRUE(hotovo) << hotovo.error().text();
  EXPECT_LE(hotovo->jmeno.size(), 255u);
  EXPECT_TRUE(hotovo->jmeno.ends_with(" (2).txt")) << hotovo->jmeno;
  EXPECT_EQ(obsahSouboru(d / hotovo->jmeno), "x");
}

TEST(Zapis, ZahodSmazeCast) {
  DocasnaSlozka d;
  Zapis z = zaloz(d.cesta(), "pryc.txt");
  ASSERT_TRUE(z.Kus(bajty("abc")));
  z.Zahod();
  EXPECT_TRUE(vsechnaJmena(d.cesta()).empty());
  EXPECT_FALSE(z.Kus(bajty("d"))) << "po konci se nezapisuje";
}

// A small tmpfs of the test's own fills up: the error says so, nothing counts as written that is not
// stored, and the part file stays a valid prefix to resume from.
TEST(Zapis, PlnyDiskPonechaUlozene) {
  // Mounting needs rights an ordinary test run lacks, so outside the separate namespace the test
  // only starts itself again inside one and returns.
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  DocasnaSlozka d;
  // 256k is 262144 bytes, so at most six pieces of 40000 fit. The seventh may be stored in part
  // before the disk is full, and that part has to be cut away again.
  ASSERT_EQ(::mount("tmpfs", d.cesta().c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
  const std::string kus = data(40'000, 3);
  Zapis z = zaloz(d.cesta(), "plny.bin");
  std::optional<zaklad::Chyba> chyba;
  std::string ulozene;
  for (int i = 0; i < 100 && !chyba; ++i) {
    if (auto r = z.Kus(bajty(kus)); r) {
      ulozene += kus;
    } else {
      chyba = r.error();
    }
  }
  ASSERT_TRUE(chyba) << "disk se nezaplnil";
  const auto* sys = zaklad::jako<soubory::ChybaSystemu>(*chyba);
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(sys->cislo, ENOSPC);
  EXPECT_NE(chyba->text().find("na disku není místo"), std::string::npos) << chyba->text();
  EXPECT_EQ(z.Zapsano(), ulozene.size());
  EXPECT_GT(ulozene.size(), 0u);
  const std::string cast = z.Ponech();
  EXPECT_EQ(obsahSouboru(cast), ulozene);
  // The disk is still full here: resuming only cuts and reads the part file, so it needs no new
  // space.
  auto dal = Zapis::NavazZapis(d.cesta(), "plny.bin", cast, 0, ulozene.size());
  ASSERT_TRUE(dal) << dal.error().text();
  EXPECT_TRUE(dal->SediOtisk(*soubory::OtiskPredpony(cast, ulozene.size())));
  ::umount2(d.cesta().c_str(), MNT_DETACH);
}
