// The local user's hand on a private Xvfb: pointer and keys through the server's own mouse and
// keyboard devices ("Xvfb mouse", "Xvfb keyboard"), not through XTEST's. A window reading XInput2
// sees them come from a device that is no XTEST one, as a person's input comes; xdotool's input
// comes from the XTEST devices and stands for injected input.
#pragma once

#include <string>

struct _XDisplay;

namespace testy {

class Ruka {
 public:
  explicit Ruka(const std::string& displej);
  ~Ruka();
  Ruka(const Ruka&) = delete;
  Ruka& operator=(const Ruka&) = delete;

  // Both devices found and opened.
  bool funguje() const { return mys_ && klavesnice_; }
  // The pointer to (x, y) of window `okno`.
  void presun(unsigned long okno, int x, int y);
  // Button `tlacitko` (1 left, 4 and 5 the wheel) down or up where the pointer is.
  void tlacitko(int tlacitko, bool dolu);
  void klikni(unsigned long okno, int x, int y, int tlacitko = 1);
  // The key of X keysym `znak`, pressed and let go.
  void klavesa(unsigned long znak);

 private:
  _XDisplay* d_ = nullptr;
  void* mys_ = nullptr;  // XDevice*, as XOpenDevice gives them
  void* klavesnice_ = nullptr;
};

}  // namespace testy
