// The receiving writer: one incoming file goes into a hidden part file beside its final place
// (".<name>.<number>.cast"), with the count of bytes and a running SHA-256, and only a complete file
// is moved to a free final name. A part file can be reopened to resume.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "soubory/soubory.hpp"
#include "zaklad/chyba.hpp"

namespace soubory {

extern const zaklad::Chyba ErrMimoSlozku;  // "rozepsaný soubor neleží v cílové složce"

// Candidate n (n >= 2) of a name: "stem (n)ext", the stem cut (at a character boundary in UTF-8
// names) so that the whole stays within 255 bytes.
std::string kandidat(std::string_view jmeno, int n);
// Whether a file name is one of our part files: ".", a rest with a dot at other than its first
// position followed only by decimal digits, and ".cast".
bool jeNaseCast(std::string_view jmeno);

struct Dokonceno {
  std::string jmeno;        // the name the file got
  std::uint64_t chybi = 0;  // announced bytes that never came
};

class Zapis {
 public:
  // A new part file for the free name in `kde` (Jmeno): the wanted one when nothing of that name
  // exists (a dangling link counts as existing), else "stem (n)ext" for n = 2..999; the wanted name
  // when all are taken. Long names are shortened so that every candidate fits in 255 bytes.
  static zaklad::Vysledek<Zapis> ZaloziZapis(const std::string& kde, std::string_view jmeno, std::uint64_t velikost);
  static zaklad::Vysledek<Zapis> ZaloziZapisSOtiskem(const std::string& kde, std::string_view jmeno,
                                                     std::uint64_t velikost);
  // Reopens a part file (directly in `kde`) and continues at `offset`: the file is cut to it and the
  // kept prefix is hashed again.
  static zaklad::Vysledek<Zapis> NavazZapis(const std::string& kde, std::string_view jmeno, const std::string& docasny,
                                            std::uint64_t velikost, std::uint64_t offset);

  Zapis(Zapis&&) noexcept = default;
  Zapis& operator=(Zapis&&) noexcept = default;
  // A writer dropped without an end only closes its file: the part file stays.
  ~Zapis() = default;

  // Appends the bytes. On any failure nothing counts and the part file is cut back to `Zapsano`,
  // so it stays a valid prefix for a resume.
  zaklad::Vysledek<void> Kus(std::span<const std::uint8_t> data);
  zaklad::Vysledek<void> KusNaOffsetu(std::uint64_t offset, std::span<const std::uint8_t> data);
  bool SediOtisk(const Sha256& o) const;

  // Flushes the part file to disk and moves it to the final name without replacing anything; a name
  // taken in the meantime gives the next free one. On failure the part file is deleted.
  zaklad::Vysledek<Dokonceno> Dokonci();
  // The same, but replaces a file of the wanted name (the caller chose to overwrite it); a folder
  // of that name is never replaced, the file then takes a free name.
  zaklad::Vysledek<Dokonceno> DokonciNahrazenim();
  // Closes and deletes the part file; errors are ignored.
  void Zahod();
  // Closes the part file and leaves it for a later resume; its path.
  std::string Ponech();

  const std::string& Docasny() const { return docasny_; }
  const std::string& Jmeno() const { return jmeno_; }
  std::uint64_t Zapsano() const { return zapsano_; }
  std::uint64_t Velikost() const { return velikost_; }

 private:
  Zapis() = default;
  static zaklad::Vysledek<Zapis> zaloz(const std::string& kde, std::string_view jmeno, std::uint64_t velikost,
                                       bool sOtiskem);
  zaklad::Vysledek<Dokonceno> dokonci(bool nahradit);
  void odesliNaDisk(std::uint64_t konec);

  // Written data go to the disk in blocks of this many bytes while the file comes.
  static constexpr std::uint64_t BlokZapisu = 8 * 1024 * 1024;

  Popisovac slozka_;  // the target folder
  Popisovac soubor_;  // the part file
  std::string kde_;
  std::string zadane_;  // the name asked for (replaced by DokonciNahrazenim)
  std::string jmeno_;   // the final name
  std::string cast_;    // the part file's name in the folder
  std::string docasny_;
  std::uint64_t zapsano_ = 0;
  std::uint64_t velikost_ = 0;
  std::optional<StavOtisku> otisk_;
};

}  // namespace soubory
