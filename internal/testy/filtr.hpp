// A unit's system-call deny-list (its SystemCallFilter=~… line, the groups expanded by
// systemd-analyze) put on this process and everything it starts from then on, as systemd puts it on
// the service. A denied call kills the process (systemd makes it fail with EPERM): a test then
// cannot pass while the work quietly loses a call it needs.
#pragma once

#include <string>
#include <string_view>

namespace testy {

// Empty when the filter is in place, else why not. Applies to every thread of the process.
std::string pouzijFiltrJednotky(std::string_view textJednotky);

}  // namespace testy
