#include "instalace/brana.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "zaklad/json.hpp"
#include "zaklad/proces.hpp"
#include "zaklad/text.hpp"

namespace instalace {

namespace {

constexpr const char* Oddelovac = " | ";

struct Pravidlo {
  std::int64_t handle = 0;
  std::string jmeno;
  std::string program;
};

// The chain's rules. A table or chain that is not there (or an output that is no
// listing) holds none.
std::vector<Pravidlo> pravidla(const Brana& b) {
  const auto p = b.spust({"nft", "-j", "list", "chain", "inet", TabulkaBrany, RetezBrany});
  std::vector<Pravidlo> v;
  auto j = zaklad::ctiJson(p.vystup);
  if (!j || !j->is_object() || !j->contains("nftables") || !(*j)["nftables"].is_array()) return v;
  for (const auto& prvek : (*j)["nftables"]) {
    if (!prvek.is_object() || !prvek.contains("rule")) continue;
    const auto& r = prvek["rule"];
    if (!r.is_object() || !r.contains("handle") || !r["handle"].is_number_integer()) continue;
    Pravidlo p{r["handle"].get<std::int64_t>(), "", ""};
    // Someone else's rule in our chain (no comment of ours) keeps an empty name: it is never ours to
    // delete, but it keeps the table.
    if (r.contains("comment") && r["comment"].is_string()) {
      const auto k = r["comment"].get<std::string>();
      if (const auto i = k.find(Oddelovac); i != std::string::npos) {
        p.jmeno = k.substr(0, i);
        p.program = k.substr(i + std::string_view(Oddelovac).size());
      }
    }
    v.push_back(std::move(p));
  }
  return v;
}

// One nft run deleting the rules by handle (a batch: all or nothing).
Prikaz smazHandly(const Brana& b, const std::vector<std::int64_t>& handly) {
  std::vector<std::string> a{"nft"};
  for (auto h : handly) {
    if (a.size() > 1) a.push_back(";");
    for (const char* s : {"delete", "rule", "inet", TabulkaBrany, RetezBrany, "handle"}) a.push_back(s);
    a.push_back(std::to_string(h));
  }
  return b.spust(a);
}

// The host-wide lock, held for one whole edit. Root makes it 0600 in /run/lock, where anyone may
// create files: what is found under the name must be root's own plain file, else the edit goes on
// without it, as after a wait that ran out.
class ZamekBrany {
 public:
  explicit ZamekBrany(const Brana& b) {
    fd_ = ::open(b.zamek.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    struct stat s {};
    if (::fstat(fd_, &s) != 0 || !S_ISREG(s.st_mode) || s.st_uid != ::geteuid() || s.st_nlink != 1 ||
        (s.st_mode & 077) != 0) {
      pust();
      return;
    }
    const auto konec = std::chrono::steady_clock::now() + b.cekaniNaZamek;
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= konec) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pust();
  }
  ~ZamekBrany() { pust(); }
  ZamekBrany(const ZamekBrany&) = delete;
  ZamekBrany& operator=(const ZamekBrany&) = delete;

 private:
  void pust() {
    if (fd_ >= 0) ::close(fd_);  // closing lets the flock go
    fd_ = -1;
  }
  int fd_ = -1;
};

Prikaz spustNft(const std::vector<std::string>& argv) {
  auto b = zaklad::spustSLimitem(argv, std::chrono::seconds(30));
  if (!b) return {"", b.error()};
  Prikaz p{std::string(zaklad::orizniMezery(b->vystup)), std::nullopt};
  if (b->vyprselo) p.chyba = zaklad::Chyba("nft nedoběhl do 30 s");
  else p.chyba = zaklad::selhaniBehu(*b);
  return p;
}

}  // namespace

Brana vychoziBrana() {
  return Brana{spustNft, "/run/lock/cz.morvak.vorlanex.brana", std::chrono::seconds(10), &zaklad::chyby()};
}

void SmazPravidlaBrany(const std::string& program) { SmazPravidlaBrany(vychoziBrana(), program); }

void SmazPravidlaBrany(const Brana& b, const std::string& program) {
  ZamekBrany zamek(b);
  const auto vsechna = pravidla(b);
  for (const std::string jmeno : {PravidloTcp, PravidloUdp}) {
    std::vector<std::int64_t> h;
    for (const auto& p : vsechna) {
      if (p.jmeno == jmeno && p.program == program) h.push_back(p.handle);
    }
    if (h.empty()) continue;
    if (auto p = smazHandly(b, h); p.chyba) {
      (*b.log)("pravidlo brány {} se při odinstalaci nepodařilo smazat: {} — {}", jmeno, *p.chyba, p.vystup);
    }
  }
  // The last of our rules gone: the table goes too, so uninstallation leaves nothing behind.
  if (!vsechna.empty() && pravidla(b).empty()) (void)b.spust({"nft", "delete", "table", "inet", TabulkaBrany});
}

}  // namespace instalace
