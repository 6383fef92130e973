// The one executable: the first argument picks the role.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "prikazy/prijemce/prijemac.hpp"
#include "prikazy/sluzba/sluzba.hpp"
#include "prikazy/vysilac/vysilac.hpp"
#include "verze/verze.hpp"

int main(int argc, char** argv) {
  const std::string_view role = argc > 1 ? argv[1] : "";
  const std::vector<std::string> argumenty(argv + (argc > 1 ? 2 : 1), argv + argc);
  if (role == "verze") {
    std::printf("%s\n", verze::Popis().c_str());
    return 0;
  }
  // The session runs here, on the main thread, so the window's loop does too.
  if (role == "prijemac") return prikazy::Prijemac(argumenty);
  if (role == "vysilac") return prikazy::Vysilac(argumenty);
  if (role == "sluzba") return prikazy::Sluzba(argumenty);
  std::fprintf(stderr, "vorlanex: role „%s“ tu zatím není\n", std::string(role).c_str());
  return 2;
}
