// Local file operations of the file transfer, on both ends of a session: listings, places, steps
// through folders, delete, rename, reading, hashing, free space and size texts.
//
// Every operation reaches the disk through folder descriptors: a path is opened one component at a
// time from "/" without following symbolic links, and names are then used only relative to the
// opened folder. A name or path from the other side can therefore neither leave the folder it names
// nor pass through a link planted there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zaklad/chyba.hpp"

namespace soubory {

// Fixed error texts.
extern const zaklad::Chyba ErrNeznameMisto;     // "neznámé místo"
extern const zaklad::Chyba ErrNeniAdresar;      // "cesta nevede na adresář"
extern const zaklad::Chyba ErrKratsi;           // "soubor je kratší, než se čekalo"
extern const zaklad::Chyba ErrNikdoPrihlaseny;  // "u počítače není nikdo přihlášený"
extern const zaklad::Chyba ErrSlozkyNemazou;    // "složky se zatím nemažou, jen soubory"
extern const zaklad::Chyba ErrOdkazVCeste;      // a path component is a symbolic link

// The system's error number behind a failure (typed detail; zaklad::jako<ChybaSystemu>).
struct ChybaSystemu {
  int cislo = 0;
};
// "kontext: " and the Czech text of errno `cislo`, with the number as its detail.
zaklad::Chyba chybaSystemu(std::string_view kontext, int cislo);

// An owned file descriptor, closed at the end of its scope.
class Popisovac {
 public:
  Popisovac() = default;
  explicit Popisovac(int fd) : fd_(fd) {}
  ~Popisovac();
  Popisovac(Popisovac&& p) noexcept : fd_(std::exchange(p.fd_, -1)) {}
  Popisovac& operator=(Popisovac&& p) noexcept;
  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now; the close error's errno, 0 when it went well or nothing was open.
  int zavri();

 private:
  int fd_ = -1;
};

// One entry of a listing. Names are the raw bytes of the file system (not necessarily UTF-8).
struct Polozka {
  std::string Jmeno;
  bool Adresar = false;
  std::uint64_t Velikost = 0;  // 0 for folders, links and entries whose details cannot be read
  std::int64_t Zmeneno = 0;    // modification time, Unix seconds; 0 when unknown
  bool Skryty = false;         // the name begins with a dot
  bool Odkaz = false;          // a symbolic link (listed, never followed)
};

struct ObsahSlozky {
  std::vector<Polozka> polozky;
  bool useknuto = false;  // the folder had more entries than the cap
};

inline constexpr std::size_t MaxPolozek = 200'000;

// Lists a folder: folders first, then files, each by lower-cased name (Unicode), equal ones by bytes;
// at most `strop` entries (the first ones in that order). The folder is read as a stream and at most
// twice the cap is held at once. The empty path lists the disks (`Disky`).
zaklad::Vysledek<ObsahSlozky> Vypis(const std::string& cesta, bool skryte, std::size_t strop = MaxPolozek);

// The disks a user would name: "/" and the mount points of block devices, network shares and
// removable media, in path order; pseudo and system file systems are left out.
std::vector<Polozka> Disky();
// The mount points of such disks in the text of a mountinfo file.
std::vector<std::string> diskyZMountinfo(std::string_view obsah);

// One step of navigation: empty step = base; ".." = parent; from the empty path (the disks) the step
// is a disk's mount point; else base and step joined and cleaned.
std::string Krok(std::string_view zaklad, std::string_view krok);
// The parent folder, or the empty path above "/".
std::string Nadrazeny(std::string_view cesta);
// A path cleaned lexically: no repeated slashes, no "." and resolved ".." components.
std::string Vycisti(std::string_view cesta);

// The folder of a place: 0 the disks (empty path), 1 home, 2 Downloads, 3 Desktop, 4 Documents, 5 "/".
// Places 1-4 are those of the process's own user (HOME and XDG_CONFIG_HOME), root's too.
zaklad::Vysledek<std::string> Misto(int misto);
struct Uzivatel;
// The places of another user (its home from the user database); run it with that user's rights.
zaklad::Vysledek<std::string> MistoUzivatele(int misto, const Uzivatel& u);
// The folder of place 2-4 from the text of user-dirs.dirs and the home folder; the home folder
// joined with "Downloads", "Desktop" or "Documents" when the file does not name it.
std::string slozkaZUserDirs(std::string_view obsah, const std::string& domov, int misto);

// A name lower-cased character by character (Unicode); bytes that are not UTF-8 stay as they are.
// The order of listings and the panel's search use it.
std::string MalaPismena(std::string_view jmeno);

// Whether a name from the other side is one safe name in a folder: not empty, not "." or "..",
// no "/" or NUL, at most 255 bytes.
bool BezpecneJmeno(std::string_view jmeno);

// Opens a folder by its absolute path, component by component from "/", refusing symbolic links.
zaklad::Vysledek<Popisovac> OtevriSlozku(std::string_view cesta);

// Deletes one file (or link) in a folder; a folder is refused.
zaklad::Vysledek<void> Smaz(const std::string& slozka, std::string_view jmeno);
// Renames within a folder; an existing new name (of any kind, also a dangling link) is refused.
zaklad::Vysledek<void> Prejmenuj(const std::string& slozka, std::string_view stare, std::string_view nove);

// Opens an existing regular file for reading (not through a link; a pipe or device is refused).
zaklad::Vysledek<Popisovac> OtevriProCteni(const std::string& cesta);

using Sha256 = std::array<std::uint8_t, 32>;

// A running SHA-256.
class StavOtisku {
 public:
  StavOtisku();
  ~StavOtisku();
  StavOtisku(StavOtisku&& s) noexcept;
  StavOtisku& operator=(StavOtisku&& s) noexcept;
  void pridej(std::span<const std::uint8_t> data);
  // The hash of everything added so far (the state goes on).
  Sha256 hodnota() const;

 private:
  void* ctx_ = nullptr;  // EVP_MD_CTX
};
StavOtisku NovyOtisk();

// SHA-256 of the first n bytes of a file, read from its start; a shorter file gives ErrKratsi.
zaklad::Vysledek<Sha256> OtiskPredponyZe(int fd, std::uint64_t n);
zaklad::Vysledek<Sha256> OtiskPredpony(const std::string& cesta, std::uint64_t n);
// The same hash fed into `stav` (resume continues from it).
zaklad::Vysledek<void> nasypOtisk(int fd, std::uint64_t n, StavOtisku& stav);

// Bytes available to the caller on the file system of the path; (0, false) for the empty path or a
// failed query.
std::pair<std::uint64_t, bool> Volno(const std::string& cesta);

// Size text in decimal units: "999 B", "1,0 kB", "12,3 kB", "123 kB", "1000 kB".
std::string Velikost(std::uint64_t bajty);

}  // namespace soubory
