#include "platno/platno.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <mutex>
#include <string>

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

class PlatnoCairo final : public Platno {
 public:
  explicit PlatnoCairo(cairo_t* cr) : cr_(cr) {
    kontext_ = pango_font_map_create_context(mapaPisem());
    cairo_font_options_t* volby = cairo_font_options_create();
    cairo_font_options_set_antialias(volby, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(volby, CAIRO_HINT_STYLE_SLIGHT);
    pango_cairo_context_set_font_options(kontext_, volby);
    cairo_font_options_destroy(volby);
    pango_context_set_language(kontext_, pango_language_from_string("cs-cz"));
  }
  ~PlatnoCairo() override { g_object_unref(kontext_); }

  void vypln(const Rect& r, Barva c) override {
    barva(c);
    cairo_rectangle(cr_, r.l, r.t, r.sirka(), r.vyska());
    cairo_fill(cr_);
  }

  void ramecek(const Rect& r, Barva c) override {
    barva(c);
    cairo_set_line_width(cr_, 1.0);
    cairo_rectangle(cr_, r.l + 0.5, r.t + 0.5, r.sirka() - 1, r.vyska() - 1);
    cairo_stroke(cr_);
  }

  void text(std::string_view s, const Rect& r, const Pismo& p, Barva c, Zarovnani z) override {
    if (r.sirka() <= 0) return;
    PangoLayout* l = rozvrzeni(s, p);
    pango_layout_set_width(l, r.sirka() * PANGO_SCALE);
    pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(l, z == Zarovnani::NaStred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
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
    pango_cairo_update_context(cr_, kontext_);
    PangoFontDescription* f = popis(p);
    PangoFont* pismo = pango_context_load_font(kontext_, f);
    pango_font_description_free(f);
    if (!pismo) return {};
    PangoFontDescription* d = pango_font_describe(pismo);
    const char* r = pango_font_description_get_family(d);
    std::string vysledek = r ? r : "";
    pango_font_description_free(d);
    g_object_unref(pismo);
    return vysledek;
  }

  int chybiZnaku(std::string_view s, const Pismo& p) {
    PangoLayout* l = rozvrzeni(s, p);
    const int n = pango_layout_get_unknown_glyphs_count(l);
    g_object_unref(l);
    return n;
  }

 private:
  void barva(Barva c) { cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

  PangoLayout* rozvrzeni(std::string_view s, const Pismo& p) {
    pango_cairo_update_context(cr_, kontext_);
    PangoLayout* l = pango_layout_new(kontext_);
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
  PangoContext* kontext_;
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

bool Obraz::ulozPng(const char* cesta) {
  cairo_surface_flush(povrch_);
  return cairo_surface_write_to_png(povrch_, cesta) == CAIRO_STATUS_SUCCESS;
}

namespace zkouska {

std::string rodina(const Pismo& p) {
  Obraz o(1, 1);
  return static_cast<PlatnoCairo&>(o.platno()).rodina(p);
}

int chybiZnaku(std::string_view s, const Pismo& p) {
  Obraz o(1, 1);
  return static_cast<PlatnoCairo&>(o.platno()).chybiZnaku(s, p);
}

}  // namespace zkouska

}  // namespace platno
