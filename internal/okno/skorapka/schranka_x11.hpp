// The clipboard of the main window: the window thread owns CLIPBOARD with the text it copied and
// answers other clients' requests; pasting asks the owner and finishes when the answer comes.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <string_view>

namespace okno {

class SchrankaOkna {
 public:
  SchrankaOkna(Display* d, Window okno);
  // Owns CLIPBOARD with `text` (cleaned for a selection); false when the server did not give it.
  bool nastav(std::string_view text);
  // Asks for the clipboard's text; `hotovo` gets it later (empty when there is none).
  void vloz(std::function<void(std::string)> hotovo);
  // Takes the selection events of the window; true when it took one.
  bool udalost(const XEvent& e);
  const std::string& text() const { return text_; }

 private:
  Display* d_;
  Window okno_;
  Atom clipboard_ = None, utf8_ = None, targets_ = None, text_atom_ = None, vlastnost_ = None;
  std::string text_;
  bool vlastnim_ = false;
  std::function<void(std::string)> ceka_;
};

}  // namespace okno
