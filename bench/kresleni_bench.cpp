// Paint time of a full technician frame (1920×1080 at 96 DPI) through the frame entry:
//   bench_kresleni obraz [--snimku N]     into an image surface in memory
//   bench_kresleni pixmapa [--snimku N]   into an X pixmap of $DISPLAY (each paint waits for the
//                                         server to finish drawing it)
//   bench_kresleni najeti [--pohybu N]    one motion event = hit test + hover update, and a repaint
//                                         when the hover changed, as the window loop does
//   bench_kresleni soubory [--snimku N] [--radku N]
//                                         the files tab through the console's painter, both panes
//                                         listing N rows (10,000 unless given) scrolled to the middle,
//                                         a selection, a running transfer; into an image
// The frame is the console itself (kresliTechnika) over 600 machines in 20 groups and 100 sessions,
// 100 to a page, section --sekce N (0 overview, 1 machines, 2 sessions, 3 settings; default 1),
// with the open menu of its first chip.
#include <cairo-xlib.h>
#include <cairo.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "mereni.hpp"
#include "okno/obrazovky/kresleni.hpp"
#include "okno/obrazovky/technik.hpp"
#include "okno/zasahy/idy.hpp"
#include "platno/platno.hpp"
#include "zaklad/cas.hpp"

namespace {

using namespace mereni;
using namespace okno;

constexpr int Sirka = 1920, Vyska = 1080, Stroju = 600, Relaci = 100, Skupin = 20;

// The rows as the application hands them over; the state copies the texts.
void naplnKonzoli(StavKresleni& s, int sekce) {
  std::vector<std::string> texty;
  texty.reserve(4 * Stroju + 2 * Relaci);
  const auto text = [&](std::string t) -> std::string_view { return texty.emplace_back(std::move(t)); };
  std::vector<StrojProOkno> stroje;
  for (int i = 0; i < Stroju; ++i) {
    const bool online = i % 3 != 0;
    stroje.push_back({.nazev = text(fmt::format("PC-KANCELAR-{:03}", i)),
                      .popis = "Účetní oddělení, druhé patro, u okna vedle tiskárny",
                      .pocitac = text(fmt::format("kancelar-{:03}.firma.local", i)),
                      .system = "Debian 12",
                      .typ = i % 2 ? "Notebook" : "Stolní",
                      .zakaznik = text(fmt::format("Firma {:02} s.r.o.", i % Skupin)),
                      .naposledy = online ? "právě teď" : "před 3 h",
                      .technici = "Jana Nováková\nPetr Svoboda\nEva Malá",
                      .glyf = online ? "●" : "○",
                      .skupina = online ? "online" : "offline",
                      .stavText = online ? "Připraven" : "Nedostupný",
                      .akce = online ? "Připojit" : "Probudit",
                      .bublina = "Stroj spí, zkusíme ho probudit",
                      .verze = "1.4.2",
                      .druhVerze = i % 7 == 0 ? 2 : 1,
                      .podStavem = online ? "" : "naposledy včera 16:02",
                      .disk = "120 GB volných z 512 GB",
                      .id = 1000 + i,
                      .dostupny = online});
  }
  s.kresleniNastavStrojeZ(stroje);
  std::vector<RelaceProOkno> relace;
  for (int i = 0; i < Relaci; ++i)
    relace.push_back({.nazev = text(fmt::format("PC-KANCELAR-{:03}", i * 5)),
                      .stav = i < 2 ? "running" : "ended",
                      .zakaznik = text(fmt::format("Firma {:02} s.r.o.", i % Skupin)),
                      .kdy = "včera 14:05",
                      .trvani = i < 2 ? "" : "12 min",
                      .druh = "Podpora",
                      .glyf = i < 2   ? "◐"
                              : i % 5 ? "✓"
                                      : "✕",
                      .stavText = i < 2   ? "Probíhá"
                                  : i % 5 ? "Dokončeno"
                                          : "Nepovedlo se",
                      .akce = i < 2 ? "Připojit se" : "Otevřít",
                      .technik = i % 2 ? "Jana Nováková" : "Petr Svoboda",
                      .dni = i / 20,
                      .strojId = 1000 + i * 5});
  s.kresleniNastavRelaceZ(relace);
  std::vector<std::int32_t> posledni;
  for (int i = 0; i < MaxPosledni; ++i) posledni.push_back(1000 + 7 * i);
  s.kresleniPosledniStroje(posledni.data(), static_cast<int>(posledni.size()));
  s.kresleniUcet("Jana Nováková", "Servis Morava s.r.o. · Brno · správce organizace");
  s.kresleniKod("482 913 507");
  s.kresleniSpravce(true);
  s.kresleniStrojeNaStrance(100);
  s.kresleniRelaceNaStrance(100);
  s.sekce = sekce;
  s.kresleniOtevriNabidku(sekce == 2 ? idy::KotvyNabidek(3) : idy::KotvyNabidek(1));
}

struct Stroj {
  zaklad::FalesneHodiny hodiny;
  StavKresleni s{hodiny};
  Zasahy z{s};
  Kresleni k;
  explicit Stroj(int sekce) {
    s.kresleniPripojOkno(1);
    s.obrazovka = obrazovka::Technik;
    s.dpi = 96;
    k.nastavMalire(obrazovka::Technik, [](Snimek& k) { kresliTechnika(k, k.s.sirkaObsahu, k.s.vyskaObsahu); });
    naplnKonzoli(s, sekce);
  }
};

struct Souhrn {
  double median, p95, nejvic;
};
Souhrn souhrn(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back()};
}

int snimky(cairo_t* cr, cairo_surface_t* povrch, Display* d, long n, const char* kam, int sekce) {
  Stroj st(sekce);
  std::vector<double> casy;
  double prvni = 0;
  for (long i = 0; i < n + 5; ++i) {
    const auto t0 = Hodiny::now();
    // A canvas for every paint, as the window makes one over its back buffer.
    st.k.kresleniKresli(st.s, st.z, *platno::platnoCairo(cr), Sirka, Vyska);
    cairo_surface_flush(povrch);
    if (d) {
      // A one-pixel read makes the server finish every request before it.
      XImage* obr = XGetImage(d, cairo_xlib_surface_get_drawable(povrch), 0, 0, 1, 1, AllPlanes, ZPixmap);
      if (obr) XDestroyImage(obr);
    }
    // The first paint loads the fonts and lays every text out; later ones find most texts laid out.
    if (i == 0) prvni = ms(Hodiny::now() - t0);
    if (i >= 5) casy.push_back(ms(Hodiny::now() - t0));
  }
  const Souhrn c = souhrn(casy);
  std::printf(
      "konzole, sekce %d, %dx%d do %s, %ld snímků: medián %.2f ms, 95. percentil %.2f ms, nejvíc %.2f ms; první %.1f ms\n",
      sekce, Sirka, Vyska, kam, n, c.median, c.p95, c.nejvic, prvni);
  return 0;
}

int obraz(long n, int sekce) {
  platno::Obraz o(Sirka, Vyska);
  cairo_t* cr = cairo_create(o.povrch());
  const int r = snimky(cr, o.povrch(), nullptr, n, "obrazu v paměti", sekce);
  cairo_destroy(cr);
  return r;
}

int pixmapa(long n, int sekce) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fputs("✗ bez X serveru (DISPLAY)\n", stderr);
    return 1;
  }
  const int obr = DefaultScreen(d);
  const Pixmap p = XCreatePixmap(d, RootWindow(d, obr), Sirka, Vyska, static_cast<unsigned>(DefaultDepth(d, obr)));
  cairo_surface_t* povrch = cairo_xlib_surface_create(d, p, DefaultVisual(d, obr), Sirka, Vyska);
  cairo_t* cr = cairo_create(povrch);
  const int r = snimky(cr, povrch, d, n, "pixmapy X", sekce);
  cairo_destroy(cr);
  cairo_surface_destroy(povrch);
  XFreePixmap(d, p);
  XCloseDisplay(d);
  return r;
}

int najeti(long pohybu, int sekce) {
  Stroj st(sekce);
  platno::Obraz o(Sirka, Vyska);
  st.k.kresleniKresli(st.s, st.z, o.platno(), Sirka, Vyska);
  std::vector<double> casy;
  long prekresleni = 0;
  for (long i = 0; i < pohybu; ++i) {
    // Down the rows and back across the content, two pixels a step, as a hand moves the mouse.
    const int x = 200 + static_cast<int>((i * 7) % 1600);
    const int y = 62 + static_cast<int>((i * 2) % 960);
    const auto t0 = Hodiny::now();
    if (st.z.kresleniNastavNad(x, y, false, false)) {
      st.k.kresleniKresli(st.s, st.z, o.platno(), Sirka, Vyska);
      ++prekresleni;
    }
    casy.push_back(ms(Hodiny::now() - t0));
  }
  const Souhrn c = souhrn(casy);
  std::printf("najetí: %ld pohybů, %ld překreslení; na pohyb medián %.3f ms, 95. percentil %.2f ms, nejvíc %.2f ms\n",
              pohybu, prekresleni, c.median, c.p95, c.nejvic);
  return 0;
}

// The files tab over two listings of n rows.
int soubory(long snimku, long radku) {
  Stroj st(1);
  st.s.kresleniZavriNabidku();
  const ZalozkaProOkno zalozka{.nazev = "PC-KANCELAR-001", .soubory = true};
  st.s.kresleniZalozky(std::span(&zalozka, 1), 0);
  st.s.kresleniSouboryOtevri("PC-KANCELAR-001");
  std::string text = "a\t..\t\t\n";
  for (long i = 0; i < radku; ++i)
    text += fmt::format("{}\tfaktura-{:06}-prijata-od-dodavatele.pdf\t{} kB\t{}. 2. 2026 10:{:02}\n",
                        i % 10 == 0 ? 'a' : 's', i, 10 + i % 900, 1 + i % 28, i % 60);
  const auto t0 = Hodiny::now();
  VypisPanelu vypis = VypisPanelu::rozeber(text);
  const double rozbor = ms(Hodiny::now() - t0);
  for (int panel = 0; panel < 2; ++panel) {
    st.s.kresleniSouboryPanel(panel, "/home/jana/Dokumenty/Faktury/2026", VypisPanelu::rozeber(text), "");
    st.s.panely[panel].posun = static_cast<float>(radku) * VyskaRadkuSouboru / 2;
    for (long i = radku / 2; i < radku / 2 + 5 && i < radku; ++i) st.s.panely[panel].vypis.radek(i).vybrano = true;
  }
  st.s.kresleniPrenos("faktura-000123-prijata-od-dodavatele.pdf", "1,2 MB/s · 40 %", 400);
  st.s.kresleniStavPrenosu(1, true);
  platno::Obraz o(Sirka, Vyska);
  std::vector<double> casy;
  for (long i = 0; i < snimku + 5; ++i) {
    const auto t = Hodiny::now();
    st.k.kresleniKresli(st.s, st.z, o.platno(), Sirka, Vyska);
    if (i >= 5) casy.push_back(ms(Hodiny::now() - t));
  }
  const Souhrn c = souhrn(casy);
  std::printf(
      "záložka souborů %dx%d, dva panely po %ld řádcích (%zu po rozboru), %ld snímků: medián %.2f ms, "
      "95. percentil %.2f ms, nejvíc %.2f ms; rozbor výpisu %.1f ms\n",
      Sirka, Vyska, radku, vypis.pocet(), snimku, c.median, c.p95, c.nejvic, rozbor);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view co = argc > 1 ? argv[1] : "";
  const long n = std::max(1L, argument(argc, argv, "--snimku", 200));
  const int sekce = static_cast<int>(std::clamp(argument(argc, argv, "--sekce", 1), 0L, 3L));
  if (co == "obraz") return obraz(n, sekce);
  if (co == "pixmapa") return pixmapa(n, sekce);
  if (co == "najeti") return najeti(std::max(1L, argument(argc, argv, "--pohybu", 2000)), sekce);
  if (co == "soubory") return soubory(n, std::max(1L, argument(argc, argv, "--radku", 10000)));
  std::fputs(
      "použití: bench_kresleni obraz|pixmapa [--snimku N] [--sekce N] | najeti [--pohybu N] [--sekce N] | "
      "soubory [--snimku N] [--radku N]\n",
      stderr);
  return 2;
}
