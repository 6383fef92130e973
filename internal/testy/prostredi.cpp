/*
 * Scoped changes to the environment: a constructor saves or creates, the destructor puts back or
 * deletes, so objects on the same variable must end in reverse order.
 */
#include "testy/prostredi.hpp"

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace testy {

Promenna::Promenna(std::string jmeno, std::optional<std::string> hodnota) : jmeno_(std::move(jmeno)) {
  if (const char* p = std::getenv(jmeno_.c_str())) puvodni_ = p;
  if (hodnota) ::setenv(jmeno_.c_str(), hodnota->c_str(), 1);
  else ::unsetenv(jmeno_.c_str());
}

Promenna::~Promenna() {
  if (puvodni_) ::setenv(jmeno_.c_str(), puvodni_->c_str(), 1);
  else ::unsetenv(jmeno_.c_str());
}

Pasmo::Pasmo(const std::string& pasmo) {
  tz_.emplace("TZ", pasmo);
  ::tzset();
}

Pasmo::~Pasmo() {
  // TZ has to be restored before tzset reads it, so the member is reset by hand here.
  tz_.reset();
  ::tzset();
}

DocasnaSlozka::DocasnaSlozka() {
  char vzor[] = "/tmp/vorlanex-test-XXXXXX";
  if (::mkdtemp(vzor) == nullptr) std::abort();
  cesta_ = vzor;
}

DocasnaSlozka::~DocasnaSlozka() {
  std::error_code e;
  std::filesystem::remove_all(cesta_, e);
}

}  // namespace testy
