/*
 * Writes a shell script that plays systemctl and steers it through small files in the same folder.
 * The methods leave flags, counters and paths there, which the script reads afresh on each call;
 * the script leaves process ids, the call record and the deployment copy for the methods to read
 * back. The object itself holds only the folder's path.
 */
#include "testy/spravce.hpp"

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testy {

namespace {

// A file that is missing or can't be opened reads as "", which the callers take as "nothing
// there".
std::string precti(const std::string& cesta) {
  std::ifstream in(cesta, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The script finds its folder from `$0`, so it must be called by a path with a slash. A call is
// recorded before a planned failure can end it, so failed calls show in the record too. A counter
// of 2 is rewritten as 1, then 0, failing two runs. In restart mode "stop" kills the loop in
// `dozor` before the program in `pid`, or the loop would start the program again.
constexpr const char* Skript = R"SH(#!/bin/sh
d=${0%/*}
echo "$*" >> "$d/prikazy"
# A process that ended is stopped even while nobody has reaped it yet (systemd notices at once).
bezi() { [ -f "$d/pid" ] && read -r p < "$d/pid" && kill -0 "$p" 2>/dev/null && ! grep -q '^[0-9]* (.*) Z' "/proc/$p/stat"; }
n=0; [ -f "$d/selze-$1" ] && read -r n < "$d/selze-$1"
if [ "$n" -gt 0 ]; then
  echo $((n - 1)) > "$d/selze-$1"
  echo "Failed to $1: Connection timed out" >&2; exit 1
fi
case "$1" in
  start) k=; [ -f "$d/koren" ] && k=$(cat "$d/koren")
         if [ -n "$k" ] && [ ! -f "$k/etc/systemd/system/$2.service" ]; then
           echo "Failed to start $2.service: Unit $2.service not found." >&2; exit 5
         fi
         # What the service reads as it starts, over its unit's Environment=.
         cat "$k/etc/default/vorlanex" > "$d/nasazeni" 2>/dev/null || : > "$d/nasazeni"
         if [ -f "$d/znovu" ]; then
           setsid sh -c 'while :; do "$1" </dev/null >/dev/null 2>&1 & echo $! > "$2/pid"; wait $!; sleep 0.2; done' \
             sh "$(cat "$d/program")" "$d" </dev/null >/dev/null 2>&1 &
           echo $! > "$d/dozor"
         else
           setsid "$(cat "$d/program")" </dev/null >/dev/null 2>&1 & echo $! > "$d/pid"
         fi ;;
  stop) [ -f "$d/zaseknuti" ] && exec sleep 100
        [ -f "$d/dozor" ] && kill "$(cat "$d/dozor")" 2>/dev/null
        [ -f "$d/pid" ] && kill "$(cat "$d/pid")" 2>/dev/null ;;
  is-active) if [ -f "$d/zaseknuti" ]; then echo deactivating; elif bezi; then echo active; else echo inactive; exit 3; fi ;;
  show) if bezi; then cat "$d/pid"; else echo 0; fi ;;
  enable|disable|is-enabled) if [ -f "$d/koren" ]; then exec /usr/bin/systemctl --root="$(cat "$d/koren")" "$@"; fi ;;
esac
)SH";

}  // namespace

SpravceSluzeb::SpravceSluzeb(const std::string& slozka, const std::string& program) : slozka_(slozka) {
  std::filesystem::create_directories(slozka_);
  std::ofstream(slozka_ + "/program") << program;
  std::ofstream(nastroj()) << Skript;
  std::filesystem::permissions(nastroj(), std::filesystem::perms::owner_all);
}

SpravceSluzeb::~SpravceSluzeb() {
  // The restart loop goes first here too. The signals are sent directly, so this works even after
  // `zasekni` has made "stop" hang.
  for (const char* soubor : {"/dozor", "/pid"}) {
    const std::string pid = precti(slozka_ + soubor);
    // An empty text would become process id 0, and killing 0 hits the test's own process group.
    if (!pid.empty()) ::kill(std::atoi(pid.c_str()), SIGKILL);
  }
}

bool SpravceSluzeb::prikaz(const std::string& co) const {
  // The trailing "x" stands as the unit name. These calls are recorded and use up planned failures
  // like any other, including the "is-active" that `bezi` makes.
  return std::system((nastroj() + " " + co + " x >/dev/null").c_str()) == 0;
}

std::string SpravceSluzeb::zaznam() const { return precti(slozka_ + "/prikazy"); }

std::string SpravceSluzeb::nasazeniPriStartu() const { return precti(slozka_ + "/nasazeni"); }

std::string SpravceSluzeb::bezi() const {
  const std::string pid = precti(slozka_ + "/pid");
  // The pid file outlives its process, so its presence alone does not show that the service runs.
  if (pid.empty() || !prikaz("is-active")) return "";
  return precti("/proc/" + std::to_string(std::atoi(pid.c_str())) + "/cmdline");
}

void SpravceSluzeb::zasekni() const { std::ofstream(slozka_ + "/zaseknuti") << ""; }

void SpravceSluzeb::selze(const std::string& prikaz, int kolikrat) const {
  std::ofstream(slozka_ + "/selze-" + prikaz) << kolikrat;
}
void SpravceSluzeb::spoustejZnovu() const { std::ofstream(slozka_ + "/znovu") << ""; }

void SpravceSluzeb::koren(const std::string& koren) const { std::ofstream(slozka_ + "/koren") << koren; }

}  // namespace testy
