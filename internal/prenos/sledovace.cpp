/*
 * Keeps the receiver's state between arrivals and decides what each one leads to. Prijat records a
 * video frame in a bitmap, settles the numbers that have become too old, and lets zadej pace the
 * request a fresh loss causes. Prijmi compares a sound batch with the last number it accepted.
 * Prisel holds back a mouse move that comes too soon, and Dozralo must be polled to release it.
 * Times come from the caller, and only the sound tracker locks.
 */
#include "prenos/sledovace.hpp"

namespace prenos {

using zaklad::Okamzik;

namespace {
constexpr std::size_t NejvicDob = 1000;
constexpr std::uint64_t SirkaOkna = 64;
}  // namespace

PrijetiSnimku SledovacPoradi::Prijat(std::uint32_t n, bool klicovy, Okamzik ted) {
  if (!zapocato_) {
    zapocato_ = true;
    nejvyssi_ = uzavreno_ = n;
    okno_ = 1;
    if (klicovy) {
      zapisKlicovy(n, ted);
      return {};
    }
    // Nothing decodes until a key frame arrives.
    rozbito_ = true;
    rozbitoOd_ = ted;
    return {n, zadej(ted)};
  }

  zapisPrijeti(n);
  sledujDiru(ted);
  // Recorded before the gaps are settled, so a loss below this key frame asks for nothing. An
  // older key frame arriving late must not move the mark back.
  if (klicovy && (!melKlicovy_ || n > posledniKlicovy_)) zapisKlicovy(n, ted);

  const std::optional<std::uint32_t> ztracene = uzavriMezery();
  if (!ztracene || (melKlicovy_ && posledniKlicovy_ >= *ztracene)) return {};
  if (!rozbito_) {
    rozbito_ = true;
    // Backdated to when the gap opened: with 3 missing, the time of frame 4 counts, not that of
    // frame 6, which settles the loss.
    rozbitoOd_ = diraCeka_ ? diraOd_ : ted;
  }
  return {*ztracene, zadej(ted)};
}

void SledovacPoradi::zapisPrijeti(std::uint32_t n) {
  if (n > nejvyssi_) {
    const std::uint64_t posun = n - nejvyssi_;
    // Bit k stands for number nejvyssi_ - k: after 0, 1, 2, 4 the low bits are 11101. A shift by
    // 64 or more would be undefined, hence the zero.
    okno_ = posun >= SirkaOkna ? 0 : okno_ << posun;
    okno_ |= 1;
    nejvyssi_ = n;
  } else if (nejvyssi_ - n < SirkaOkna) {
    okno_ |= std::uint64_t{1} << (nejvyssi_ - n);
  }
}

bool SledovacPoradi::plnoOdUzavreni() const {
  const std::uint64_t d = nejvyssi_ - uzavreno_;
  if (d == 0) return true;
  if (d > SirkaOkna) return false;
  const std::uint64_t maska = d == SirkaOkna ? ~std::uint64_t{0} : (std::uint64_t{1} << d) - 1;
  return (okno_ & maska) == maska;
}

void SledovacPoradi::sledujDiru(Okamzik ted) {
  if (plnoOdUzavreni()) {
    diraCeka_ = false;
  } else if (!diraCeka_) {
    diraCeka_ = true;
    diraOd_ = ted;
  }
}

// Settles every number more than Tolerance below the highest; returns the first one lost.
std::optional<std::uint32_t> SledovacPoradi::uzavriMezery() {
  const std::uint64_t nejvyssi = nejvyssi_;
  if (nejvyssi < std::uint64_t{Tolerance} + 1) return std::nullopt;
  const std::uint64_t mez = nejvyssi - Tolerance;
  std::uint64_t od = std::uint64_t{uzavreno_} + 1;
  if (od >= mez) return std::nullopt;

  std::optional<std::uint32_t> prvni;
  // Numbers beyond the bitmap's reach are lost without looking.
  if (mez - od > SirkaOkna) {
    prvni = static_cast<std::uint32_t>(od);
    ztraceno_ += static_cast<std::int64_t>(mez - od - SirkaOkna);
    od = mez - SirkaOkna;
  }
  for (std::uint64_t m = od; m < mez; ++m) {
    const std::uint64_t k = nejvyssi - m;
    // With a jump from 0 to 200 and Tolerance 2, 133 numbers are counted unseen and the loop takes
    // 134 to 197, together 197. There k starts at 66, beyond the bitmap, so the range test must
    // precede the shift.
    if (k >= SirkaOkna || (okno_ & (std::uint64_t{1} << k)) == 0) {
      ++ztraceno_;
      if (!prvni) prvni = static_cast<std::uint32_t>(m);
    }
  }
  uzavreno_ = static_cast<std::uint32_t>(mez - 1);
  return prvni;
}

void SledovacPoradi::zapisKlicovy(std::uint32_t n, Okamzik ted) {
  melKlicovy_ = true;
  posledniKlicovy_ = n;
  cekamNaKlicovy_ = false;
  if (rozbito_) {
    if (doby_.size() >= NejvicDob) doby_.pop_front();
    doby_.push_back(ted - rozbitoOd_);
    rozbito_ = false;
  }
}

bool SledovacPoradi::zadej(Okamzik ted) {
  if (cekamNaKlicovy_ && ted - zadanoV_ < Prodleva) return false;
  cekamNaKlicovy_ = true;
  zadanoV_ = ted;
  ++zadosti_;
  return true;
}

std::optional<DavkaZvuku> SledovacZvuku::Prijmi(Pohled zprava) {
  const DavkaZvuku d = RozbalDavkuZvuku(zprava);
  std::lock_guard lock(zamek_);
  if (!d.Cislovana) {
    ++stav_.Neznaceno;
  } else if (!zna_) {
    zna_ = true;
    posledni_ = d.Poradi;
  } else if (static_cast<std::uint32_t>(d.Poradi + 500) < posledni_) {
    ++stav_.Restartu;
    posledni_ = d.Poradi;
  } else if (d.Poradi <= posledni_) {
    ++stav_.Zahozeno;
    return std::nullopt;
  } else {
    posledni_ = d.Poradi;
  }
  ++stav_.Prehrano;
  return d;
}

StavZvuku SledovacZvuku::Stav() const {
  std::lock_guard lock(zamek_);
  return stav_;
}

SlucovacPohybu NovySlucovacPohybu() { return SlucovacPohybu{}; }

std::vector<Udalost> SlucovacPohybu::Prisel(Okamzik ted, bool zahlceno, const Udalost& u) {
  if (u.Druh == UdalostPohyb) {
    if (zahlceno) {
      cekaPohyb_ = false;
      return {};
    }
    if (ted - naposledy_ < odstup_) {
      cekaPohyb_ = true;
      pohyb_ = u;
      return {};
    }
    cekaPohyb_ = false;
    naposledy_ = ted;
    return {u};
  }
  if (u.Druh == UdalostTlacitko) {
    // The button event carries its own position.
    cekaPohyb_ = false;
    return {u};
  }
  if (cekaPohyb_) {
    cekaPohyb_ = false;
    // Sending the held move restarts the spacing for the next one.
    naposledy_ = ted;
    return {pohyb_, u};
  }
  return {u};
}

std::optional<Udalost> SlucovacPohybu::Dozralo(Okamzik ted) {
  if (!cekaPohyb_ || ted - naposledy_ < odstup_) return std::nullopt;
  cekaPohyb_ = false;
  naposledy_ = ted;
  return pohyb_;
}

}  // namespace prenos
