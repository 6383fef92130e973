// The one executable: the first argument picks the role.
#include <cstdio>
#include <string>
#include <string_view>

#include "verze/verze.hpp"

int main(int argc, char** argv) {
  const std::string_view role = argc > 1 ? argv[1] : "";
  if (role == "verze") {
    std::printf("%s\n", verze::Popis().c_str());
    return 0;
  }
  std::fprintf(stderr, "vorlanex: role „%s“ tu zatím není\n", std::string(role).c_str());
  return 2;
}
