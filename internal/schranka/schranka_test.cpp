#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "schranka/schranka.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/xvfb.hpp"
#include "x11/spojeni.hpp"
#include "x11/vyber.hpp"

#include "schranka/spravce_test.hpp"  // with Xlib: after the headers above
#include "zaklad/zkousky_hodin_test.hpp"

#include <X11/Xlib.h>  // last: its macros (None, Bool, Status) stay out of the headers above

namespace schranka {
namespace {

using namespace std::chrono_literals;

// ---------- helpers ----------

// Another program on the display: xclip sets and reads the CLIPBOARD selection.
// xclip's parent exits before the claim its background child makes reaches the server, so this
// waits for the new owner: the old one is still connected, so the new window cannot reuse its id.
void zkopiruj(const testy::Xvfb& x, const std::string& text, const std::string& typ = "UTF8_STRING") {
  auto spojeni = x11::Spojeni::otevri(x.jmeno());
  ASSERT_TRUE(spojeni);
  Display* d = spojeni->d();
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Window pred = XGetSelectionOwner(d, clipboard);
  ASSERT_EQ(testy::spustNaDispleji(x.jmeno(), {"xclip", "-selection", "clipboard", "-t", typ, "-i"}, nullptr, &text),
            0);
  ASSERT_TRUE(testy::pockej(
      [&] {
        const Window w = XGetSelectionOwner(d, clipboard);
        return w != None && w != pred;
      },
      5s))
      << "xclip did not take the clipboard";
}

std::string vlozeno(const testy::Xvfb& x) {
  std::string v;
  testy::spustNaDispleji(x.jmeno(), {"xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-o"}, &v);
  return v;
}

std::unique_ptr<Schranka> otevri(const testy::Xvfb& x) {
  auto s = otevriX11(x.jmeno());
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().text());
  return s ? std::move(*s) : nullptr;
}

// A clipboard that counts how often its text is read.
class Pocitana final : public Schranka {
 public:
  explicit Pocitana(Schranka& s) : s_(s) {}
  std::uint32_t poradi() override { return s_.poradi(); }
  zaklad::Vysledek<std::string> text() override {
    ++cteni;
    return s_.text();
  }
  zaklad::Vysledek<void> nastavText(std::string_view t) override { return s_.nastavText(t); }
  std::atomic<int> cteni{0};

 private:
  Schranka& s_;
};

// ---------- the X11 clipboard of one display ----------

class SchrankaX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(x_.jmeno().empty());
    s_ = otevri(x_);
    ASSERT_TRUE(s_);
  }
  testy::Xvfb x_;
  std::unique_ptr<Schranka> s_;
};

TEST_F(SchrankaX, TextJinehoProgramuAPocitadlo) {
  auto t = s_->text();
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(*t, "") << "nobody owns the clipboard yet";
  const auto pred = s_->poradi();
  EXPECT_NE(pred, 0u);
  zkopiruj(x_, "Příliš žluťoučký kůň");
  EXPECT_TRUE(testy::pockej([&] { return s_->poradi() != pred; }, 5s));
  t = s_->text();
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(*t, "Příliš žluťoučký kůň");
}

TEST_F(SchrankaX, NastavenyTextCtouJineProgramy) {
  const auto pred = s_->poradi();
  ASSERT_TRUE(s_->nastavText("Dobrý den, technik 🙂").has_value());
  EXPECT_NE(s_->poradi(), pred) << "our own change counts at once";
  EXPECT_EQ(vlozeno(x_), "Dobrý den, technik 🙂");
  auto t = s_->text();
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(*t, "Dobrý den, technik 🙂");
}

// Above 64 KiB both directions go in INCR pieces.
TEST_F(SchrankaX, VelkyTextObemaSmery) {
  std::string velky;
  for (int i = 0; velky.size() < 300'000; ++i) velky += "řádek " + std::to_string(i) + "\n";
  ASSERT_TRUE(s_->nastavText(velky).has_value());
  EXPECT_EQ(vlozeno(x_), velky);

  std::string jiny = velky;
  jiny.replace(0, 5, "ŘÁDEK");
  zkopiruj(x_, jiny);
  ASSERT_TRUE(testy::pockej(
      [&] {
        auto t = s_->text();
        return t && *t == jiny;
      },
      5s));
}

TEST_F(SchrankaX, ObrazekNeniText) {
  zkopiruj(x_, std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
  auto t = s_->text();
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(*t, "");
}

// The technician's text stays on the clipboard after the transmitter is gone when a manager takes it.
TEST_F(SchrankaX, TextZustaneUSpravceSchranky) {
  ASSERT_TRUE(s_->nastavText("od technika 🙂"));
  auto r = s_->predejSpravci();
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_FALSE(*r) << "no manager runs";

  zkousky::SpravceSchranky spravce(x_.jmeno());
  r = s_->predejSpravci();
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_TRUE(*r);
  s_.reset();
  EXPECT_EQ(vlozeno(x_), "od technika 🙂");
  EXPECT_EQ(spravce.ulozeno(), 1);

  // A text of another program is not ours to hand over.
  zkopiruj(x_, "cizí");
  s_ = otevri(x_);
  r = s_->predejSpravci();
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(*r);
  EXPECT_EQ(spravce.ulozeno(), 1);
}

TEST_F(SchrankaX, NeplatneBajtyANula) {
  zkopiruj(x_,
           "a\xff\xfe"
           "b");
  auto t = s_->text();
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(*t, "a\uFFFD\uFFFDb");

  auto r = s_->nastavText(std::string("a\0b", 3));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(vlozeno(x_),
            "a\xff\xfe"
            "b")
      << "a refused text leaves the clipboard as it was";
}

TEST(SchrankaBezServeru, ChybaAPocitadloNula) {
  auto x = std::make_unique<testy::Xvfb>();
  ASSERT_FALSE(x->jmeno().empty());
  auto s = otevri(*x);
  ASSERT_TRUE(s);
  x.reset();
  EXPECT_TRUE(testy::pockej([&] { return s->poradi() == 0; }, 5s));
  EXPECT_FALSE(s->text().has_value());
  // The freed number may already serve another test's Xvfb: ask one no test server takes.
  EXPECT_FALSE(otevriX11(":65534").has_value());
}

// ---------- the exchange between two displays ----------

// The customer's display (the transmitter's watcher with its "SC" sender) and the technician's
// display (a plain watcher); each side's sends arrive at the other side as the control channel would
// carry them. Each watcher polls on a fake clock of its own: a test runs whole polls and then says
// what they did and did not send.
class Vymena : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(zakaznik_.jmeno().empty());
    ASSERT_FALSE(technik_.jmeno().empty());
    sz_ = otevri(zakaznik_);
    st_ = otevri(technik_);
    ASSERT_TRUE(sz_ && st_);
    pz_ = std::make_unique<Pocitana>(*sz_);
    hz_.schranka = pz_.get();
    hz_.Perioda = Perioda;
    hz_.hodiny = &hodinyZ_;
    hz_.Posli = posilaniTechnikovi([this](const prenos::Bajty& zprava) -> zaklad::Vysledek<void> {
      ++zeZakaznika_;
      auto text = prenos::RozbalSchranku(zprava);
      if (!text) return zaklad::selhani(zaklad::Chyba("vadná zpráva"));
      if (auto r = ht_.Prijmi(*text); !r) return r;
      return zaklad::ok();
    });
    ht_.schranka = st_.get();
    ht_.Perioda = Perioda;
    ht_.hodiny = &hodinyT_;
    ht_.Posli = [this](const std::string& text) {
      ++odTechnika_;
      auto zprava = prenos::ZabalSchranku(text);
      ASSERT_TRUE(zprava.has_value());
      prijmiOdTechnika(hz_, *prenos::RozbalSchranku(*zprava), sledovani_);
    };
  }
  void TearDown() override {
    hz_.Zastav();
    ht_.Zastav();
  }
  void spust() {
    zapniZrcadleni(hz_, sledovani_);
    ht_.Spust();
  }
  // Another program copies on one side; returns once that side's clipboard has counted the change,
  // so the next poll sees it.
  static void zkopirujNa(const testy::Xvfb& x, Schranka& s, const std::string& text,
                         const std::string& typ = "UTF8_STRING") {
    const auto pred = s.poradi();
    ASSERT_NO_FATAL_FAILURE(zkopiruj(x, text, typ));
    ASSERT_TRUE(testy::pockej([&] { return s.poradi() != pred; }, 5s)) << "the change was not counted";
  }
  void uZakaznika(const std::string& text, const std::string& typ = "UTF8_STRING") {
    zkopirujNa(zakaznik_, *sz_, text, typ);
  }
  void uTechnika(const std::string& text) { zkopirujNa(technik_, *st_, text); }
  // One whole poll of the watcher sleeping on `h`: the move wakes it, and once it sleeps again its
  // check (with any send and the peer's taking of it) has ended.
  static void kolo(zaklad::FalesneHodiny& h) {
    ASSERT_TRUE(zaklad::pockejNaSpici(h, 1)) << "the watcher does not poll";
    h.posun(Perioda);
    ASSERT_TRUE(zaklad::pockejNaProbuzeni(h));
    ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
  }
  void koloZakaznika() { ASSERT_NO_FATAL_FAILURE(kolo(hodinyZ_)); }
  void koloTechnika() { ASSERT_NO_FATAL_FAILURE(kolo(hodinyT_)); }

  static constexpr zaklad::Trvani Perioda = 30ms;
  testy::Xvfb zakaznik_, technik_;
  std::unique_ptr<Schranka> sz_, st_;
  std::unique_ptr<Pocitana> pz_;
  zaklad::FalesneHodiny hodinyZ_, hodinyT_;
  Hlidac hz_, ht_;
  bool sledovani_ = false;
  std::atomic<int> zeZakaznika_{0}, odTechnika_{0};
  testy::ZachytLogu log_;
};

TEST_F(Vymena, ObemaSmeryBezOzvenyAJenZmeny) {
  uZakaznika("už tam bylo");
  spust();
  koloZakaznika();
  EXPECT_EQ(zeZakaznika_, 0) << "what was on the clipboard at the start is not sent";

  uZakaznika("heslo k wifi: čížek");
  koloZakaznika();
  EXPECT_EQ(zeZakaznika_, 1);
  EXPECT_EQ(vlozeno(technik_), "heslo k wifi: čížek");
  koloTechnika();
  EXPECT_EQ(odTechnika_, 0) << "a text set from the peer is not sent back";

  uTechnika("C:\\Program Files\\");
  koloTechnika();
  EXPECT_EQ(odTechnika_, 1);
  EXPECT_EQ(vlozeno(zakaznik_), "C:\\Program Files\\");
  koloZakaznika();
  EXPECT_EQ(zeZakaznika_, 1);

  // The same text copied again changes the counter but is not sent.
  uTechnika("C:\\Program Files\\");
  koloTechnika();
  EXPECT_EQ(odTechnika_, 1);
  // An empty copy sends nothing.
  uZakaznika("");
  koloZakaznika();
  EXPECT_EQ(zeZakaznika_, 1);

  auto radky = log_.radky();
  EXPECT_NE(std::find(radky.begin(), radky.end(), "schránka: zrcadlení zapnuto\n"), radky.end());
  EXPECT_NE(std::find(radky.begin(), radky.end(), "schránka: odesláno 22 B technikovi\n"), radky.end());
  EXPECT_NE(std::find(radky.begin(), radky.end(), "schránka: přijato 17 B od technika\n"), radky.end());
}

TEST_F(Vymena, StropVelikosti) {
  spust();
  const std::string akorat(prenos::NejdelsiSchranka, 'a');
  uZakaznika(akorat);
  koloZakaznika();
  EXPECT_EQ(vlozeno(technik_), akorat);

  uZakaznika(akorat + "b");
  koloZakaznika();
  EXPECT_EQ(zeZakaznika_, 1);
  EXPECT_EQ(vlozeno(technik_), akorat) << "the peer keeps what it had";
  auto radky = log_.radky();
  EXPECT_NE(std::find(radky.begin(), radky.end(), "schránka: 262145 B se neposílá, je nad stropem 262144 B\n"),
            radky.end());
}

TEST_F(Vymena, ObrazekSeNeposilaANectesePodruhe) {
  spust();
  koloZakaznika();
  const int pred = pz_->cteni;
  uZakaznika(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
  koloZakaznika();
  EXPECT_EQ(pz_->cteni, pred + 1);
  koloZakaznika();
  EXPECT_EQ(pz_->cteni, pred + 1) << "the counter is noted, so the picture is not looked at again";
  EXPECT_EQ(zeZakaznika_, 0);
}

TEST_F(Vymena, SledovaniNezrcadli) {
  sledovani_ = true;
  spust();
  EXPECT_EQ(pz_->cteni, 0) << "the customer's clipboard is not watched (a start reads it)";
  uZakaznika("zákazníkův text");
  koloTechnika();
  EXPECT_EQ(zeZakaznika_, 0);
  EXPECT_EQ(vlozeno(technik_), "");

  uTechnika("technikův text");
  koloTechnika();
  EXPECT_EQ(odTechnika_, 1);
  EXPECT_EQ(vlozeno(zakaznik_), "zákazníkův text");
  auto radky = log_.radky();
  EXPECT_NE(std::find(radky.begin(), radky.end(), "sledování: schránka se nezrcadlí\n"), radky.end());
  EXPECT_NE(std::find(radky.begin(), radky.end(), "sledování: schránka od technika se zahazuje\n"), radky.end());
}

TEST_F(Vymena, ZastavASpustZnovu) {
  spust();
  ASSERT_TRUE(zaklad::pockejNaSpici(hodinyZ_, 1));
  hz_.Zastav();
  hz_.Zastav();
  EXPECT_EQ(zaklad::spicich(hodinyZ_), 0) << "a stopped watcher does not poll";
  uZakaznika("během zastavení");
  // A new start takes a fresh snapshot: what was copied meanwhile is not sent.
  hz_.Spust();
  hz_.Spust();
  koloZakaznika();
  EXPECT_EQ(zeZakaznika_, 0);
  uZakaznika("po spuštění");
  koloZakaznika();
  EXPECT_EQ(vlozeno(technik_), "po spuštění");
  EXPECT_EQ(zeZakaznika_, 1);
}

}  // namespace
}  // namespace schranka
