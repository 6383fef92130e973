// Every decoder of the data channels' messages. The first byte picks the decoder, the
// rest is the message. Whatever a decoder accepts must survive being packed again, and
// where the format has one spelling only, packing gives back the very same bytes.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "vyber.hpp"
#include "prenos/zpravy.hpp"
#include "prenos/zpravy_ovladani.hpp"

namespace {

using namespace prenos;

using vyber::over;
using vyber::stejne;

// Packing what was read gives the same bytes.
template <class F, class Z>
void bajtPoBajtu(Pohled m, F rozbal, Z zabal) {
  // A refused message ends here unchecked. An accepted one must come back whole, length included,
  // since stejne compares sizes before contents.
  if (auto v = rozbal(m)) over(stejne(zabal(*v), m));
}

// The case is druh % 24, the same remainder by which sTagem picks from the 24 entries of Tagy, so
// tag and decoder agree only while both counts and their order match. Selector 27 gives 27 % 24 =
// 3 and "SR" in front; 128 gives case 8 with no tag added.
void zkus(std::uint8_t druh, Pohled m) {
  // A constant present, not the clock, so that an input which once failed fails again when
  // replayed.
  constexpr std::int64_t ted = 1'700'000'000'000'000'000;
  switch (druh % 24) {
    case 0: {
      auto s = Rozbal(m);
      if (s) {
        over(s->Hlavicka.Delka == s->Data.size());
        // Data is a view into m, not a copy: it starts right behind the header and is valid only
        // as long as m is.
        over(s->Data.data() == m.data() + DelkaHlavicky);
        const Bajty znovu = Zabal(s->Hlavicka.Poradi, s->Hlavicka.Odeslano, s->Hlavicka.Klicovy, s->Data);
        auto z = Rozbal(znovu);
        over(z && z->Hlavicka == s->Hlavicka && stejne(z->Data, s->Data));
        (void)s->Hlavicka.Zpozdeni(ted);
      } else if (const Hlavicka* h = zaklad::jako<Hlavicka>(s.error())) {
        // A refusal that carries the header must come from a length that disagrees with the bytes
        // present; equal lengths here would mean a well-formed message was turned away.
        over(h->Delka != m.size() - DelkaHlavicky);
      }
      break;
    }
    case 1: {
      const DavkaZvuku d = RozbalDavkuZvuku(m);
      // This decoder has no refusal: what it does not take as numbered must come through as
      // samples with no byte lost.
      if (d.Cislovana) over(stejne(ZabalDavkuZvuku(d.Poradi, d.Vzorky), m));
      else over(stejne(d.Vzorky, m));
      break;
    }
    case 2:
      if (auto r = RozbalPulz(m, ted)) {
        // Gets the sent stamp back from the elapsed time: for a stamp of 5 the count is ted - 5,
        // and ted - (ted - 5) = 5. The unsigned types let extreme stamps wrap, where signed
        // overflow would be undefined.
        const auto nesl = static_cast<std::uint64_t>(ted) - static_cast<std::uint64_t>(r->count());
        over(stejne(ZabalPulz(static_cast<std::int64_t>(nesl)), m));
      }
      break;
    case 3:
      // ZabalOhlaseni takes no version, so the bytes can be compared only when the message
      // announces this build's own.
      if (auto v = RozbalOhlaseni(m); v == VerzeOvladani) over(stejne(ZabalOhlaseni(), m));
      break;
    case 4: bajtPoBajtu(m, RozbalTechnika, [](const std::string& s) { return *ZabalTechnika(s); }); break;
    case 5: bajtPoBajtu(m, RozbalUmimKodeky, ZabalUmimKodeky); break;
    case 6: bajtPoBajtu(m, RozbalKvalitu, ZabalKvalitu); break;
    case 7: bajtPoBajtu(m, RozbalPraniZvuku, ZabalPraniZvuku); break;
    case 8: bajtPoBajtu(m, RozbalVyberMonitoru, ZabalVyberMonitoru); break;
    case 9: bajtPoBajtu(m, RozbalTelemetrii, ZabalTelemetrii); break;
    case 10: bajtPoBajtu(m, RozbalZadostOKlicovy, ZabalZadostOKlicovy); break;
    case 11:
      if (RozbalKonecRelace(m)) over(stejne(ZabalKonecRelace(), m));
      break;
    case 12: bajtPoBajtu(m, RozbalNahravani, ZabalNahravani); break;
    case 13:
      if (auto t = RozbalSchranku(m)) {
        if (t->empty()) over(!ZabalSchranku(*t));  // readable, but never sent
        else over(stejne(*ZabalSchranku(*t), m));
      }
      break;
    case 14: {
      auto u = RozbalUdalost(m);
      if (u) over(RozbalUdalost(ZabalUdalost(*u)) == *u);
      // Testing u first also guards the index, as a refused message may be shorter than eight
      // bytes. Other values of byte 7 can be accepted too, but packing need not repeat them, so
      // those get the comparison by value alone.
      if (u && (m[7] == 0 || m[7] == 1)) over(stejne(ZabalUdalost(*u), m));
      if (u) {
        if (auto z = ZnakZUdalosti(*u)) over(*z > 0 && *z <= 0x10FFFF);
        // The widest rectangle of the 16-bit range: -32768 + 65535 = 32767, so a result one step
        // outside would no longer fit a signed 16-bit coordinate.
        auto [x, y] = u->NaBodyVeVyrezu(-32768, -32768, 65535, 65535);
        over(x >= -32768 && x <= 32767 && y >= -32768 && y <= 32767);
      }
      break;
    }
    case 15: bajtPoBajtu(m, RozbalKolegy, [](std::uint8_t n) { return ZabalKolegy(n); }); break;
    case 16: bajtPoBajtu(m, RozbalKonecOdpoved, ZabalKonecOdpoved); break;
    case 17: bajtPoBajtu(m, RozbalOdpovedNahravani, ZabalOdpovedNahravani); break;
    case 18:
      if (auto t = RozbalHlasku(m)) {
        over(t->size() <= NejdelsiHlaska);
        over(RozbalHlasku(ZabalHlasku(*t)) == *t);
      }
      break;
    case 19:
      if (auto s = RozbalSeznamMonitoru(m)) {
        over(RozbalSeznamMonitoru(ZabalSeznamMonitoru(*s)) == *s);
        bool jenNulyAJednicky = true;
        // Walks the raw records beside the decoded list: the first starts at byte 3, and each
        // takes 11 bytes plus the length held in its byte 10. With a length of 4, i goes from 3 to
        // 18. No bounds are checked here, because the decoder has already accepted this layout.
        for (std::size_t i = 3, k = 0; k < s->size(); ++k) {
          jenNulyAJednicky = jenNulyAJednicky && m[i + 1] <= 1;
          i += 11 + m[i + 10];
        }
        // A byte above 1 need not be packed back as it came, so such lists are held only to the
        // comparison by value above.
        if (jenNulyAJednicky) over(stejne(ZabalSeznamMonitoru(*s), m));
      }
      break;
    case 20: bajtPoBajtu(m, RozbalStavKvality, ZabalStavKvality); break;
    // Nothing to compare: any byte, known codec or not, must merely get through the call.
    case 21: (void)PopisKodeku(m.empty() ? 0 : m[0]); break;
    case 22:
      // Untagged input events only towards the machine, and only of their exact length.
      for (const Smer smer : {Smer::KeStroji, Smer::KTechnikovi}) {
        const ZpravaOvladani z = RozbalOvladani(m, smer);
        if (std::holds_alternative<Udalost>(z)) over(smer == Smer::KeStroji && m.size() == DelkaUdalosti);
      }
      break;
    case 23:
      if (auto p = RozbalPraniPrenosu(m)) {
        over(p->Rezim < 3);
        over(RozbalPraniPrenosu(ZabalPraniPrenosu(p->Rezim, p->Obraz)) == p);
      }
      break;
  }
}

// The tag each decoder expects.
constexpr const char* Tagy[24] = {"",   "ZD", "", "SR", "ST", "SK", "SQ", "SZ", "SV", "SL", "KS", "SU",
                                  "NZ", "SC", "", "SN", "SU", "NS", "SH", "SM", "SP", "",   "",   "SO"};

}  // namespace

// The buffer that zkus sees lives for that one call, and nothing is kept between inputs. An empty
// input never reaches zkus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vyber::sTagem(data, size, Tagy, zkus);
  return 0;
}
