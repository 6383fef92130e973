#include "okno/skorapka/relace_x11.hpp"

#include <utility>

#include "okno/skorapka/tvar_x11.hpp"
#include "x11/spojeni.hpp"

namespace okno {

PlochyRelaci::PlochyRelaci(Display* d, Window rodic, std::function<bool()> smiVidet)
    : d_(d), rodic_(rodic), smiVidet_(std::move(smiVidet)) {
  sledujPotomky(d_, rodic_);
}

void PlochyRelaci::posad() {
  const bool skryt = !smiVidet_();
  if (skryt && !skryto_) {
    Window koren = None, nad = None, *deti = nullptr;
    unsigned pocet = 0;
    x11::ZachytChyb past(d_);  // a view may be gone between the listing and its unmapping
    if (XQueryTree(d_, rodic_, &koren, &nad, &deti, &pocet)) {
      for (unsigned i = 0; i < pocet; ++i) {
        if (!drzenoNahore(deti[i])) XUnmapWindow(d_, deti[i]);
      }
      if (deti) XFree(deti);
    }
    XSync(d_, False);
  }
  skryto_ = skryt;
}

void PlochyRelaci::udalost(const XEvent& e) {
  // The window's own map comes with the same event window: only its children's are views.
  if (e.type != MapNotify || e.xmap.event != rodic_ || e.xmap.window == rodic_ || drzenoNahore(e.xmap.window) ||
      smiVidet_())
    return;
  x11::ZachytChyb past(d_);
  XUnmapWindow(d_, e.xmap.window);
  XSync(d_, False);
}

}  // namespace okno
