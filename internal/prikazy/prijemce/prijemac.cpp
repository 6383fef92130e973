// The console receiver's role and its default surface.
#include "prikazy/prijemce/prijemac.hpp"

#include <cstdlib>

#include "prikazy/soubory/technik_soubory.hpp"
#include "prikazy/spolecne/prepinace_spojeni.hpp"
#include "zaklad/log.hpp"
#include "zaklad/prepinace.hpp"
#include "zobrazovac/plocha.hpp"
#include "zvuk/zvuk.hpp"

namespace prikazy {

namespace {

zobrazovac::NaVyber naVyber(NaVolbu obsluha) {
  if (!obsluha) return {};
  return [o = std::move(obsluha)](int v) { o(v); };
}

}  // namespace

std::expected<VolbyPrijemce, int> VolbyPrijemace(const std::vector<std::string>& argumenty) {
  VolbyPrijemce v;
  zaklad::Prepinace p("prijemac");
  pridejPrepinaceSpojeni(p, {&v.Adresar, &v.Sluzba, &v.Relace, &v.Klic, &v.Cekat, &v.JenIPv4, &v.JenRelay});
  p.logicky("okno", &v.Oknem, false, "ukazovat vzdálenou plochu v okně");
  p.logicky("zkouska-vstupu", &v.Zkouska, false, "poslat naskriptované vstupy místo skutečné myši");
  p.cele("zahodit", &v.Zahodit, 0, "zahodit každý N-tý snímek (zkouška srovnání obrazu na lince, která neztrácí)");
  p.logicky("bez-zadosti", &v.BezZadosti, false,
            "nežádat o klíčový snímek (na porovnání, jak dlouho obraz zůstane rozbitý)");
  if (auto kod = p.zpracuj(argumenty)) return std::unexpected(*kod);
  if (const char* k = std::getenv("SEZNAMENI_KLIC"); k && *k) v.Klic = k;
  return v;
}

int Prijemac(const std::vector<std::string>& argumenty) {
  auto v = VolbyPrijemace(argumenty);
  if (!v) return v.error();
  // Every session without a surface of its own gets a new default one (one window per process).
  NastavVychoziPlochu([] { return std::make_shared<vychoziPlocha>(); });
  // On the calling (main) thread: with -okno the window's loop runs inside the session.
  if (auto r = PrijmiSVolbami(*v); !r) {
    zaklad::chyby().pis(fmt::format("✗ {}", r.error()));
    return 1;
  }
  return 0;
}

// ---- default surface ----

void vychoziPlocha::Cekani(std::string_view text, std::int64_t krok) {
  zobrazovac::VychoziPlocha()->Cekani(text, static_cast<int>(krok));
}

vychoziPlocha::~vychoziPlocha() {
  if (auto k = kanal_.lock()) OdpojKanalSouboru(*soubory_, k);
}

// The console receiver has one session: its file channel is the current one at once.
void vychoziPlocha::KanalSouboru(std::shared_ptr<webrtc::DataChannel> kanal) {
  {
    std::lock_guard l(zamek_);
    kanal_ = kanal;
  }
  zapojKanalSouboru(*soubory_, std::move(kanal));
}

void vychoziPlocha::NastavMonitory(const std::vector<zobrazovac::Monitor>& monitory) {
  zobrazovac::VychoziPlocha()->NastavMonitory(monitory);
}

void vychoziPlocha::Otevri(zobrazovac::OknoId rodic, std::int64_t x, std::int64_t y, std::int64_t sirka,
                           std::int64_t vyska) {
  const zobrazovac::PlochaPtr p = zobrazovac::VychoziPlocha();
  {
    std::lock_guard l(zamek_);
    if (zavreno_) return;
  }
  if (rodic != 0) {
    zobrazovac::DoOkna(rodic, static_cast<int>(x), static_cast<int>(y), static_cast<int>(sirka),
                       static_cast<int>(vyska));
  }
  p->Priprav("Vzdálená plocha", 1280, 800);
  {
    // The window takes a close only once it exists; one that came while it was being made is
    // passed on now, and the loop below ends at once.
    std::lock_guard l(zamek_);
    if (zavreno_) p->Zavri();
  }
  p->Bez();
}

void vychoziPlocha::PosilejVstupy(NaVstup obsluha) { zobrazovac::VychoziPlocha()->PosilejVstupy(std::move(obsluha)); }

void vychoziPlocha::Prehraj(zaklad::Pohled pcm) {
  std::call_once(zvukJednou, [this] {
    if (auto r = zvuk::Prehravej(); !r) {
      zaklad::chyby().pis(fmt::format("⚠ zvuk nejde přehrát: {}", r.error()));
      zvukChyba = r.error();
    }
  });
  if (!zvukChyba) zvuk::Prehraj(pcm);
}

void vychoziPlocha::PrestanPrehravat() { zvuk::PrestanPrehravat(); }

void vychoziPlocha::PriVyberuKvality(NaVolbu obsluha) {
  zobrazovac::VychoziPlocha()->PriVyberuKvality(naVyber(std::move(obsluha)));
}

void vychoziPlocha::PriVyberuMonitoru(NaVolbu obsluha) {
  zobrazovac::VychoziPlocha()->PriVyberuMonitoru(naVyber(std::move(obsluha)));
}

void vychoziPlocha::PriVyberuZvuku(NaVolbu obsluha) {
  zobrazovac::VychoziPlocha()->PriVyberuZvuku(naVyber(std::move(obsluha)));
}

void vychoziPlocha::Ukaz(zaklad::Pohled snimek, bool klicovy) { zobrazovac::VychoziPlocha()->Ukaz(snimek, klicovy); }

void vychoziPlocha::Ukazatel(std::string_view text) { zobrazovac::VychoziPlocha()->Ukazatel(text); }

void vychoziPlocha::Zavri() {
  {
    std::lock_guard l(zamek_);
    zavreno_ = true;
  }
  zobrazovac::VychoziPlocha()->Zavri();
}

// ---- the same without a window ----

void plochaBezOkna::Otevri(zobrazovac::OknoId, std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
  std::unique_lock l(zamekBezOkna_);
  zavrena_.wait(l, [&] { return zavreno_; });
}

void plochaBezOkna::Ukaz(zaklad::Pohled, bool) {}

void plochaBezOkna::Zavri() {
  std::lock_guard l(zamekBezOkna_);
  zavreno_ = true;
  zavrena_.notify_all();
}

}  // namespace prikazy
