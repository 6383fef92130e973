// A second overlay in its own process for tests: on until its standard input closes.
#include <unistd.h>

#include "ukazatel/ukazatel.hpp"

int main(int argc, char** argv) {
  ukazatel::Zapni(argc > 1 ? argv[1] : "Druhá relace", true);
  char c;
  while (read(0, &c, 1) > 0) {}
  ukazatel::Vypni();
  return 0;
}
