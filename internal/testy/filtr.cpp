/*
 * Puts a unit file's system call deny list on the running test process, so that a test meets the
 * same limits as the service. The groups on the line are expanded to call names through
 * systemd-analyze, and libseccomp turns the names into a filter. An empty result means that the
 * filter is loaded, any other text says what failed.
 */
#include "testy/filtr.hpp"

#include <seccomp.h>
#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <vector>

namespace testy {

namespace {

// The calls of the groups (nested groups expanded) as `systemd-analyze syscall-filter` lists them.
std::string vyjmenuj(std::vector<std::string> skupiny, std::set<std::string>& volani) {
  // Groups already asked for. Without it, groups that contain each other would keep the loop
  // running forever.
  std::set<std::string> hotove;
  // Each round asks for all pending groups in one command and collects the nested ones for the
  // next round.
  while (!skupiny.empty()) {
    std::string prikaz = "systemd-analyze syscall-filter --no-pager";
    for (const auto& s : skupiny) {
      hotove.insert(s);
      prikaz += " '" + s + "'";
    }
    skupiny.clear();
    FILE* p = ::popen(prikaz.c_str(), "r");
    if (!p) return "systemd-analyze nejde spustit";
    std::string vystup;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) vystup.append(buf, n);
    const int stav = ::pclose(p);
    if (!WIFEXITED(stav) || WEXITSTATUS(stav) != 0) return "systemd-analyze syscall-filter selhal: " + vystup;
    std::istringstream radky(vystup);
    for (std::string r; std::getline(radky, r);) {
      // Group headings start the line; their calls and comments are indented.
      if (!r.starts_with("    ")) continue;
      const std::string jmeno = r.substr(r.find_first_not_of(' '));
      if (jmeno.empty() || jmeno.front() == '#') continue;
      if (jmeno.front() == '@') {
        if (!hotove.contains(jmeno)) skupiny.push_back(jmeno);
      } else {
        volani.insert(jmeno);
      }
    }
  }
  return {};
}

}  // namespace

std::string pouzijFiltrJednotky(std::string_view textJednotky) {
  // The leading newline ties the key to the start of a line, so a commented-out setting doesn't
  // match. Only the first such line is used.
  constexpr std::string_view klic = "\nSystemCallFilter=~";
  const auto kde = textJednotky.find(klic);
  if (kde == std::string_view::npos) return "jednotka nemá SystemCallFilter=~";
  std::string_view radek = textJednotky.substr(kde + klic.size());
  radek = radek.substr(0, radek.find('\n'));
  std::vector<std::string> skupiny;
  std::set<std::string> volani;
  std::istringstream slova{std::string(radek)};
  // Words with @ are groups still to expand; the rest are call names already.
  for (std::string s; slova >> s;) (s.front() == '@' ? skupiny.push_back(s) : (void)volani.insert(s));
  if (auto chyba = vyjmenuj(std::move(skupiny), volani); !chyba.empty()) return chyba;
  if (volani.empty()) return "filtr nezakazuje žádné volání";

  // Everything is allowed except the listed calls, which kill the whole process.
  scmp_filter_ctx f = ::seccomp_init(SCMP_ACT_ALLOW);
  if (!f) return "seccomp_init selhal";
  std::string chyba;
  for (const auto& v : volani) {
    const int cislo = ::seccomp_syscall_resolve_name(v.c_str());
    if (cislo == __NR_SCMP_ERROR) continue;  // not on this architecture
    if (::seccomp_rule_add(f, SCMP_ACT_KILL_PROCESS, cislo, 0) < 0) chyba = "pravidlo pro " + v + " nejde přidat";
  }
  // TSYNC puts the filter on all threads of the process, not just the calling one, and must be set
  // before loading.
  if (chyba.empty() && ::seccomp_attr_set(f, SCMP_FLTATR_CTL_TSYNC, 1) < 0) chyba = "TSYNC nejde zapnout";
  // A loaded filter can't be taken off again, so it stays until the process ends.
  if (chyba.empty() && ::seccomp_load(f) < 0) chyba = "filtr nejde nahrát";
  ::seccomp_release(f);
  return chyba;
}

}  // namespace testy
