// Helpers shared by the package's own files.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace soubory {

// Moves a name within or between opened folders without replacing anything; 0 or the errno
// (EEXIST when the target name is taken, also by a dangling link). Where the file system does not
// know the no-replace rename, a hard link and an unlink of the old name do the same for files.
int presunBezNahrazeni(int zeSlozky, const std::string& stare, int doSlozky, const std::string& nove);

// A cleaned absolute path split into its folder and last name ("/a/b" → "/a", "b"; "/" → "/", "").
std::pair<std::string, std::string> rozdel(std::string_view cesta);

}  // namespace soubory
