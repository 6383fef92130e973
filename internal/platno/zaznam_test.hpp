// A canvas that records instead of drawing, for layout tests: every character is as wide as a fixed
// share of its font's size, so widths are known in advance and do not depend on installed fonts.
#pragma once

#include <string>
#include <vector>

#include "platno/platno.hpp"

namespace platno {

class Zaznam final : public Platno {
 public:
  enum class Druh { Vymaz, Vypln, Obrys, Kruh, VyplnCesty, TahCesty, Text };
  struct Tah {
    Druh druh;
    Obd obd;  // rectangle or layout box; a circle's bounding box
    Barva barva;
    float pruhlednost = 1;
    float polomer = 0;   // corners, circle
    float tloustka = 0;  // line width of outlines and stroked paths
    std::string text;
    Pismo pismo;
    Zarovnani zarovnani = Zarovnani::Vlevo;
    Cesta cesta;
    float meritko = 1, dx = 0, dy = 0;  // transform in place
  };

  // Characters are `podil` × font size wide (the default makes a 14-unit font's character 7 wide).
  explicit Zaznam(float podil = 0.5f) : podil_(podil) {}

  std::vector<Tah> tahy;
  // The texts drawn, in order.
  std::vector<std::string> texty() const;
  // The first text drawn that equals s; null when none.
  const Tah* najdiText(std::string_view s) const;

  float sirkaZnaku(const Pismo& p) const { return podil_ * static_cast<float>(p.vyska); }

  void transformace(float meritko, float dx, float dy) override { m_ = meritko, dx_ = dx, dy_ = dy; }
  void uloz() override { zasobnik_.push_back({m_, dx_, dy_, a_}); }
  void obnov() override;
  void orez(const Obd&) override {}
  void pruhlednost(float a) override { a_ = a; }
  void vymaz(Barva c) override { pridej({Druh::Vymaz, {}, c}); }
  void vyplnObd(const Obd& o, float polomer, Barva c) override;
  void obrysObd(const Obd& o, float polomer, float tloustka, Barva c) override;
  void vyplnKruh(float x, float y, float polomer, Barva c) override;
  void vyplnCestu(const Cesta& cesta, Barva c) override;
  void tahniCestu(const Cesta& cesta, float tloustka, Barva c) override;
  void textVObd(std::string_view s, const Obd& o, const Pismo& p, Barva c, Zarovnani z) override;
  float zmer(std::string_view s, const Pismo& p, float maxSirka = SirkaMereni) override;
  // Characters wrap where the width is full, each line as high as the font's size.
  float zmerVysku(std::string_view s, const Pismo& p, float sirka) override;

  void vypln(const Rect& r, Barva c) override;
  void ramecek(const Rect& r, Barva c) override;
  void text(std::string_view s, const Rect& r, const Pismo& p, Barva c, Zarovnani z) override;
  int sirkaTextu(std::string_view s, const Pismo& p) override;

 private:
  void pridej(Tah t);
  struct Stav {
    float m, dx, dy, a;
  };
  float podil_;
  float m_ = 1, dx_ = 0, dy_ = 0, a_ = 1;
  std::vector<Stav> zasobnik_;
};

}  // namespace platno
