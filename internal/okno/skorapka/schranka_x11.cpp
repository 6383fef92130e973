/*
 * Keeps a cleaned copy of the text in text_ and the flag vlastnim_, which tells whether the window
 * still holds the selection. While it does, vloz answers from the copy; otherwise it stores the
 * callback in ceka_, and the transfer ends only when the window's SelectionNotify is passed to
 * udalost. The same method serves text_ to other clients and drops the flag once another one takes
 * over.
 */
#include "okno/skorapka/schranka_x11.hpp"

#include <X11/Xatom.h>

#include "x11/atomy.hpp"
#include "x11/vyber.hpp"

namespace okno {

namespace {
constexpr std::size_t NejvicVlozeni = 1 << 20;
}

SchrankaOkna::SchrankaOkna(Display* d, Window okno) : d_(d), okno_(okno) {
  x11::atomy(d, {{"CLIPBOARD", &clipboard_},
                 {"UTF8_STRING", &utf8_},
                 {"TARGETS", &targets_},
                 {"TEXT", &text_atom_},
                 {"VORLANEX_VLOZENI", &vlastnost_}});
}

bool SchrankaOkna::nastav(std::string_view text) {
  text_ = x11::ocisti(text);
  // Xlib reports no refusal here, so the owner is read back; that round trip decides vlastnim_.
  XSetSelectionOwner(d_, clipboard_, okno_, CurrentTime);
  vlastnim_ = XGetSelectionOwner(d_, clipboard_) == okno_;
  return vlastnim_;
}

void SchrankaOkna::vloz(std::function<void(std::string)> hotovo) {
  if (vlastnim_) {  // our own text: no round trip through the server
    // Here the callback runs before vloz returns, unlike on the path through the server.
    hotovo(text_);
    return;
  }
  ceka_ = std::move(hotovo);
  XConvertSelection(d_, clipboard_, utf8_, vlastnost_, okno_, CurrentTime);
}

bool SchrankaOkna::udalost(const XEvent& e) {
  switch (e.type) {
    case SelectionRequest: {
      const XSelectionRequestEvent& z = e.xselectionrequest;
      if (z.owner != okno_ || z.selection != clipboard_ || !vlastnim_) return false;
      const Atom kam = z.property != None ? z.property : z.target;  // obsolete clients name no property
      if (z.target == targets_) {
        const Atom cile[] = {targets_, utf8_, XA_STRING, text_atom_};
        XChangeProperty(d_, z.requestor, kam, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(cile), 4);
        x11::odpovez(d_, z, kam);
      } else if (z.target == utf8_ || z.target == text_atom_ || z.target == XA_STRING) {
        XChangeProperty(d_, z.requestor, kam, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
        x11::odpovez(d_, z, kam);
      } else {
        // A property of None tells the requestor that this target is refused.
        x11::odpovez(d_, z, None);
      }
      return true;
    }
    case SelectionClear:
      if (e.xselectionclear.window != okno_ || e.xselectionclear.selection != clipboard_) return false;
      vlastnim_ = false;
      return true;
    case SelectionNotify: {
      if (e.xselection.requestor != okno_ || e.xselection.selection != clipboard_) return false;
      // Moved out before the call, so the callback may start another vloz without its new ceka_
      // being overwritten.
      auto hotovo = std::move(ceka_);
      ceka_ = nullptr;
      std::string text;
      // None means no owner or a refused conversion; the callback still runs, with an empty text.
      if (e.xselection.property != None) {
        if (auto h = x11::vezmiVlastnost(d_, okno_, e.xselection.property, NejvicVlozeni)) text = x11::textHodnoty(*h);
      }
      if (hotovo) hotovo(std::move(text));
      return true;
    }
    default: return false;
  }
}

}  // namespace okno
