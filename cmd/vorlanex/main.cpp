#include <cstdio>
#include <string>
#include <string_view>

#include "sestaveni.hpp"

int main(int argc, char** argv) {
  const std::string_view role = argc > 1 ? argv[1] : "";
  if (role == "verze") {
    std::string text = VORLANEX_VERZE;
    if (std::string_view(VORLANEX_COMMIT).empty()) text += " · vývojová";
    else text = text + " · " + VORLANEX_COMMIT + " · " + VORLANEX_POSTAVENO;
    std::printf("%s\n", text.c_str());
    return 0;
  }
  std::fprintf(stderr, "vorlanex: role %s tu zatím není\n", std::string(role).c_str());
  return 2;
}
