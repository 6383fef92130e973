#include "platno/platno.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <unordered_map>

#include "platno/pisma.hpp"

namespace platno {

namespace {

// The system's fonts plus our own names for the design's fonts.
FcConfig* konfigurace() {
  static FcConfig* k = [] {
    FcConfig* c = FcInitLoadConfigAndFonts();
    FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(PismaConf), FcTrue);
    return c;
  }();
  return k;
}

// Pango's font maps are not to be shared between threads: each drawing thread has its own.
struct MapaPisem {
  PangoFontMap* mapa;
  MapaPisem() {
    mapa = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(mapa), konfigurace());
  }
  ~MapaPisem() { g_object_unref(mapa); }
};

PangoFontMap* mapaPisem() {
  thread_local MapaPisem m;
  return m.mapa;
}

// Laid-out texts of the last paints. A frame is drawn whole every time, mostly with the texts of
// the frame before, and shaping is most of a paint's cost: a text laid out once is drawn and
// measured again from here. Two generations: what the current one does not hold comes from the
// older one or is laid out anew; when the current one is full it becomes the older one and what
// was not used since goes.
class PametRozvrzeni {
 public:
  struct Klic {
    std::string text;
    std::string rodina;  // by content: a caller's family text may live no longer than its paint
    int vyska, vaha, sirka, zarovnani;
    bool operator==(const Klic&) const = default;
  };
  ~PametRozvrzeni() {
    vyprazdni(novy_);
    vyprazdni(stary_);
  }
  // The layout of the key, or null; it stays owned here.
  PangoLayout* najdi(const Klic& k) {
    if (auto i = novy_.find(k); i != novy_.end()) return i->second;
    auto i = stary_.find(k);
    if (i == stary_.end()) return nullptr;
    PangoLayout* l = i->second;
    stary_.erase(i);
    vloz(k, l);
    return l;
  }
  void vloz(const Klic& k, PangoLayout* l) {
    if (novy_.size() >= Generace) {
      vyprazdni(stary_);
      stary_.swap(novy_);
    }
    novy_.emplace(k, l);
  }

 private:
  static constexpr std::size_t Generace = 1024;
  struct Hash {
    std::size_t operator()(const Klic& k) const {
      std::size_t h = std::hash<std::string>{}(k.text);
      for (const std::size_t v : {std::hash<std::string>{}(k.rodina), std::size_t(k.vyska), std::size_t(k.vaha),
                                  std::size_t(k.sirka), std::size_t(k.zarovnani)})
        h = h * 1000003u ^ v;
      return h;
    }
  };
  using Mapa = std::unordered_map<Klic, PangoLayout*, Hash>;
  static void vyprazdni(Mapa& m) {
    for (auto& [k, l] : m) g_object_unref(l);
    m.clear();
  }
  Mapa novy_, stary_;
};

// A Pango context for one scale of drawing with the texts laid out in it. Pango lays every layout
// of a context out again whenever the context's scale changes, so each scale keeps its own; they
// belong to the drawing thread, not to a canvas, so a window that makes a canvas for every paint
// still finds the texts of its last paint.
struct KontextMerita {
  double xx, yx, xy, yy;
  PangoContext* kontext;
  PametRozvrzeni pamet;

  explicit KontextMerita(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    xx = m.xx, yx = m.yx, xy = m.xy, yy = m.yy;
    kontext = pango_font_map_create_context(mapaPisem());
    cairo_font_options_t* volby = cairo_font_options_create();
    cairo_font_options_set_antialias(volby, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(volby, CAIRO_HINT_STYLE_SLIGHT);
    // Widths must not follow the pixel grid: a text measured in design units keeps its width at
    // every scale, so layouts do not shift when the window changes its scale.
    cairo_font_options_set_hint_metrics(volby, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(kontext, volby);
    cairo_font_options_destroy(volby);
    pango_context_set_round_glyph_positions(kontext, FALSE);
    pango_context_set_language(kontext, pango_language_from_string("cs"));
    pango_cairo_update_context(cr, kontext);
  }
  // The layouts (destroyed after this) hold references of their own to the context.
  ~KontextMerita() { g_object_unref(kontext); }
  KontextMerita(const KontextMerita&) = delete;
  KontextMerita& operator=(const KontextMerita&) = delete;
};

// The drawing thread's contexts, the most recently used first; a few scales are in use at a time
// (main window, detached window, pixels of the overlay).
class KontextyVlakna {
 public:
  KontextMerita& pro(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    for (std::size_t i = 0; i < k_.size(); ++i)
      if (k_[i]->xx == m.xx && k_[i]->yx == m.yx && k_[i]->xy == m.xy && k_[i]->yy == m.yy) {
        if (i != 0)
          std::rotate(k_.begin(), k_.begin() + static_cast<std::ptrdiff_t>(i),
                      k_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return *k_[0];
      }
    if (k_.size() >= 4) k_.pop_back();
    k_.insert(k_.begin(), std::make_unique<KontextMerita>(cr));
    return *k_[0];
  }

 private:
  std::vector<std::unique_ptr<KontextMerita>> k_;
};

KontextMerita& kontextPro(cairo_t* cr) {
  thread_local KontextyVlakna k;
  return k.pro(cr);
}

class PlatnoCairo final : public Platno {
 public:
  explicit PlatnoCairo(cairo_t* cr) : cr_(cr) {}

  // ---- design units
  void transformace(float meritko, float dx, float dy) override {
    cairo_matrix_t m;
    cairo_matrix_init(&m, meritko, 0, 0, meritko, dx, dy);
    cairo_set_matrix(cr_, &m);
  }

  void uloz() override {
    cairo_save(cr_);
    pruhlednosti_.push_back(pruhlednost_);
  }

  void obnov() override {
    cairo_restore(cr_);
    if (!pruhlednosti_.empty()) pruhlednost_ = pruhlednosti_.back(), pruhlednosti_.pop_back();
  }

  void orez(const Obd& o) override {
    cairo_rectangle(cr_, o.l, o.t, o.sirka(), o.vyska());
    cairo_clip(cr_);
  }

  void pruhlednost(float a) override { pruhlednost_ = std::clamp(a, 0.0f, 1.0f); }

  void vymaz(Barva c) override {
    cairo_save(cr_);
    cairo_reset_clip(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

  void vyplnObd(const Obd& o, float polomer, Barva c) override {
    if (o.sirka() <= 0 || o.vyska() <= 0) return;
    zaoblenyObd(o, polomer);
    barvaF(c);
    cairo_fill(cr_);
  }

  void obrysObd(const Obd& o, float polomer, float tloustka, Barva c) override {
    if (o.sirka() <= 0 || o.vyska() <= 0 || tloustka <= 0) return;
    zaoblenyObd(o, polomer);
    barvaF(c);
    cairo_set_line_width(cr_, tloustka);
    cairo_stroke(cr_);
  }

  void vyplnKruh(float x, float y, float polomer, Barva c) override {
    if (polomer <= 0) return;
    cairo_new_path(cr_);
    cairo_arc(cr_, x, y, polomer, 0, 2 * std::numbers::pi);
    barvaF(c);
    cairo_fill(cr_);
  }

  void vyplnCestu(const Cesta& cesta, Barva c) override {
    cestaDoCaira(cesta);
    barvaF(c);
    cairo_fill(cr_);
  }

  void tahniCestu(const Cesta& cesta, float tloustka, Barva c) override {
    cestaDoCaira(cesta);
    barvaF(c);
    cairo_set_line_width(cr_, tloustka);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr_);
  }

  void textVObd(std::string_view s, const Obd& o, const Pismo& p, Barva c, Zarovnani z) override {
    if (s.empty() || o.sirka() <= 0) return;
    PangoLayout* l = rozvrzeniF(s, p, o.sirka(), z);
    PangoRectangle logicky;
    pango_layout_get_extents(l, nullptr, &logicky);
    const double vyska = static_cast<double>(logicky.height) / PANGO_SCALE;
    barvaF(c);
    cairo_move_to(cr_, o.l, o.t + (o.vyska() - vyska) / 2);
    pango_cairo_show_layout(cr_, l);
  }

  float zmer(std::string_view s, const Pismo& p, float maxSirka) override {
    if (s.empty()) return 0;
    PangoLayout* l = rozvrzeniF(s, p, maxSirka, Zarovnani::Vlevo);
    // The lines' logical widths leave trailing spaces out; their extents as laid out keep them.
    int nejsirsi = 0;
    for (GSList* r = pango_layout_get_lines_readonly(l); r; r = r->next) {
      PangoRectangle logicky;
      pango_layout_line_get_extents(static_cast<PangoLayoutLine*>(r->data), nullptr, &logicky);
      nejsirsi = std::max(nejsirsi, logicky.width);
    }
    return static_cast<float>(nejsirsi) / PANGO_SCALE;
  }

  float zmerVysku(std::string_view s, const Pismo& p, float sirka) override {
    if (s.empty() || sirka <= 0) return 0;
    PangoLayout* l = rozvrzeniF(s, p, sirka, Zarovnani::Vlevo);
    PangoRectangle logicky;
    pango_layout_get_extents(l, nullptr, &logicky);
    return static_cast<float>(logicky.height) / PANGO_SCALE;
  }

  // ---- whole pixels: drawn without the transform
  void vypln(const Rect& r, Barva c) override {
    Pixely px(cr_);
    barva(c);
    cairo_rectangle(cr_, r.l, r.t, r.sirka(), r.vyska());
    cairo_fill(cr_);
  }

  void ramecek(const Rect& r, Barva c) override {
    Pixely px(cr_);
    barva(c);
    cairo_set_line_width(cr_, 1.0);
    cairo_rectangle(cr_, r.l + 0.5, r.t + 0.5, r.sirka() - 1, r.vyska() - 1);
    cairo_stroke(cr_);
  }

  void text(std::string_view s, const Rect& r, const Pismo& p, Barva c, Zarovnani z) override {
    if (r.sirka() <= 0) return;
    Pixely px(cr_);
    PangoLayout* l = rozvrzeni(s, p);
    pango_layout_set_width(l, r.sirka() * PANGO_SCALE);
    pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(l, z == Zarovnani::NaStred  ? PANGO_ALIGN_CENTER
                                  : z == Zarovnani::Vpravo ? PANGO_ALIGN_RIGHT
                                                           : PANGO_ALIGN_LEFT);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(l, &w, &h);
    barva(c);
    cairo_move_to(cr_, r.l, r.t + (r.vyska() - h) / 2);
    pango_cairo_show_layout(cr_, l);
    g_object_unref(l);
  }

  int sirkaTextu(std::string_view s, const Pismo& p) override {
    PangoLayout* l = rozvrzeni(s, p);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(l, &w, &h);
    g_object_unref(l);
    return w;
  }

  std::string rodina(const Pismo& p) {
    PangoFontDescription* f = popis(p);
    PangoFont* pismo = pango_context_load_font(kontextPro(cr_).kontext, f);
    pango_font_description_free(f);
    if (!pismo) return {};
    PangoFontDescription* d = pango_font_describe(pismo);
    const char* r = pango_font_description_get_family(d);
    std::string vysledek = r ? r : "";
    pango_font_description_free(d);
    g_object_unref(pismo);
    return vysledek;
  }

  std::vector<std::string> rodinyTextu(std::string_view s, const Pismo& p) {
    PangoLayout* l = rozvrzeni(s, p);
    std::vector<std::string> rodiny;
    PangoLayoutIter* i = pango_layout_get_iter(l);
    do {
      PangoLayoutRun* beh = pango_layout_iter_get_run_readonly(i);
      if (!beh) continue;
      PangoFontDescription* d = pango_font_describe(beh->item->analysis.font);
      const char* r = pango_font_description_get_family(d);
      rodiny.emplace_back(r ? r : "");
      pango_font_description_free(d);
    } while (pango_layout_iter_next_run(i));
    pango_layout_iter_free(i);
    g_object_unref(l);
    return rodiny;
  }

  int chybiZnaku(std::string_view s, const Pismo& p) {
    PangoLayout* l = rozvrzeni(s, p);
    const int n = pango_layout_get_unknown_glyphs_count(l);
    g_object_unref(l);
    return n;
  }

 private:
  // The pixel calls' own state: identity transform, full opacity; put back afterwards.
  struct Pixely {
    cairo_t* cr;
    explicit Pixely(cairo_t* c) : cr(c) {
      cairo_save(cr);
      cairo_identity_matrix(cr);
    }
    ~Pixely() { cairo_restore(cr); }
  };

  void barva(Barva c) { cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0); }
  void barvaF(Barva c) {
    if (pruhlednost_ >= 1) return barva(c);
    cairo_set_source_rgba(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0, pruhlednost_);
  }

  void zaoblenyObd(const Obd& o, float polomer) {
    const double r = std::clamp<double>(polomer, 0, std::min(o.sirka(), o.vyska()) / 2.0);
    cairo_new_path(cr_);
    if (r <= 0) {
      cairo_rectangle(cr_, o.l, o.t, o.sirka(), o.vyska());
      return;
    }
    constexpr double pi = std::numbers::pi;
    cairo_arc(cr_, o.r - r, o.t + r, r, -pi / 2, 0);
    cairo_arc(cr_, o.r - r, o.b - r, r, 0, pi / 2);
    cairo_arc(cr_, o.l + r, o.b - r, r, pi / 2, pi);
    cairo_arc(cr_, o.l + r, o.t + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr_);
  }

  void cestaDoCaira(const Cesta& cesta) {
    cairo_new_path(cr_);
    for (const auto& b : cesta.body) switch (b.krok) {
        case Cesta::Krok::Presun: cairo_move_to(cr_, b.x, b.y); break;
        case Cesta::Krok::Cara: cairo_line_to(cr_, b.x, b.y); break;
        case Cesta::Krok::Uzavri: cairo_close_path(cr_); break;
      }
  }

  // A layout in design units, wrapped at words and then characters within `sirka`; owned by the
  // store of layouts (a change of scale makes Pango lay it out again by itself).
  PangoLayout* rozvrzeniF(std::string_view s, const Pismo& p, float sirka, Zarovnani z) {
    KontextMerita& km = kontextPro(cr_);
    PametRozvrzeni::Klic klic{
        std::string(s),     p.rodina ? p.rodina : "", p.vyska, p.vaha, static_cast<int>(sirka * PANGO_SCALE),
        static_cast<int>(z)};
    if (PangoLayout* l = km.pamet.najdi(klic)) return l;
    PangoLayout* l = pango_layout_new(km.kontext);
    pango_layout_set_alignment(l, z == Zarovnani::NaStred  ? PANGO_ALIGN_CENTER
                                  : z == Zarovnani::Vpravo ? PANGO_ALIGN_RIGHT
                                                           : PANGO_ALIGN_LEFT);
    PangoFontDescription* f = popis(p);
    pango_layout_set_font_description(l, f);
    pango_font_description_free(f);
    pango_layout_set_width(l, static_cast<int>(sirka * PANGO_SCALE));
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(l, s.data(), static_cast<int>(s.size()));
    km.pamet.vloz(std::move(klic), l);
    return l;
  }

  PangoLayout* rozvrzeni(std::string_view s, const Pismo& p) {
    PangoLayout* l = pango_layout_new(kontextPro(cr_).kontext);
    PangoFontDescription* f = popis(p);
    pango_layout_set_font_description(l, f);
    pango_font_description_free(f);
    pango_layout_set_single_paragraph_mode(l, TRUE);
    pango_layout_set_text(l, s.data(), static_cast<int>(s.size()));
    return l;
  }

  static PangoFontDescription* popis(const Pismo& p) {
    PangoFontDescription* f = pango_font_description_new();
    pango_font_description_set_family(f, p.rodina);
    pango_font_description_set_absolute_size(f, p.vyska * PANGO_SCALE);
    pango_font_description_set_weight(f, static_cast<PangoWeight>(p.vaha));
    return f;
  }

  cairo_t* cr_;
  float pruhlednost_ = 1;
  std::vector<float> pruhlednosti_;
};

}  // namespace

std::unique_ptr<Platno> platnoCairo(cairo_t* cr) { return std::make_unique<PlatnoCairo>(cr); }

Obraz::Obraz(int sirka, int vyska) : sirka_(sirka), vyska_(vyska) {
  povrch_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sirka, vyska);
  cr_ = cairo_create(povrch_);
  platno_ = platnoCairo(cr_);
}

Obraz::~Obraz() {
  platno_.reset();
  cairo_destroy(cr_);
  cairo_surface_destroy(povrch_);
}

const std::uint32_t* Obraz::radek(int y) {
  cairo_surface_flush(povrch_);
  const unsigned char* data = cairo_image_surface_get_data(povrch_);
  return reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(povrch_));
}

Barva Obraz::pixel(int x, int y) {
  const std::uint32_t p = radek(y)[x];
  return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)};
}

namespace zkouska {

std::string rodina(const Pismo& p) {
  Obraz o(1, 1);
  return static_cast<PlatnoCairo&>(o.platno()).rodina(p);
}

std::vector<std::string> rodinyTextu(std::string_view s, const Pismo& p) {
  Obraz o(1, 1);
  return static_cast<PlatnoCairo&>(o.platno()).rodinyTextu(s, p);
}

int chybiZnaku(std::string_view s, const Pismo& p) {
  Obraz o(1, 1);
  return static_cast<PlatnoCairo&>(o.platno()).chybiZnaku(s, p);
}

}  // namespace zkouska

}  // namespace platno
