// Tests that need a network of their own: the test program runs the one test again inside new
// network and mount namespaces (unshare), where nothing reaches the outside, host names cannot be
// looked up (resolv.conf points at a loopback address where nothing answers) and the test may add
// interfaces and routes.
//
//   TEST(Sit, Neco) {
//     if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();  // the outer run
//     ... the test itself, inside ...
//   }
#pragma once

#include <initializer_list>
#include <string>

namespace testy {

// True in the copy of the program started inside the namespaces (prepared on first call).
bool vOddelenemProstoru();
// Runs the current test in the namespaces and reports its outcome as this test's. Making them needs
// root (the tests run as root): without it the test fails, it is never skipped.
void spustVOddelenemProstoru();

// Runs a program (looked up on PATH, e.g. "ip") with the arguments and waits; its exit code, or -1.
int spustPrikaz(std::initializer_list<const char*> argumenty);

// A veth pair `jmeno`0 – `jmeno`1, both up, with `adresa` ("10.0.0.1/24") on `jmeno`0: inside the
// namespaces, the one address ICE and broadcasts use. Returns once both ends carry packets; false
// when a step failed.
bool vethPar(const std::string& jmeno, const std::string& adresa);

}  // namespace testy
