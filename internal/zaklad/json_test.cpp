/*
 * Tests decoding JSON into records, encoding values as JSON, and reading and writing RFC 3339
 * times. A sample record with a field for each kind of value the reader supports is filled from
 * short texts, and the reader finds its dekoduj and zJsonu functions by argument-dependent lookup
 * in their namespace. Failure cases check both the message and that a good field was still read.
 * One test changes the time zone of the whole process and restores it at the end.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "zaklad/json.hpp"

using namespace zaklad;

namespace zkouska {

struct Vnoreny {
  std::string Nazev;
  // Unsigned and 64 bits wide, so the tests can check both the largest value and the refusal of
  // -1.
  std::uint64_t Poradi = 0;
};
void dekoduj(JsonCtenar& r, Vnoreny& v) { r.pole("nazev", v.Nazev).pole("poradi", v.Poradi); }
// The order of this list is the order of keys in the output, which ZapisVPoradiPoli relies on.
void to_json(Json& j, const Vnoreny& v) { j = Json{{"nazev", v.Nazev}, {"poradi", v.Poradi}}; }

// A tolerant integer (a number or a text holding one).
struct Cislo {
  std::int64_t v = 0;
};
Vysledek<void> zJsonu(const Json& j, Cislo& c) {
  // Also true for the unsigned kind the parser gives to a plain 42. A failure returned from here
  // gets the path put in front by the reader, as in "json: id: ...".
  if (j.is_number_integer()) {
    c.v = j.get<std::int64_t>();
    return ok();
  }
  return selhani("čekalo se celé číslo");
}

// Together the fields reach every branch of JsonCtenar::hodnota, so a newly supported type
// deserves a field here as well.
struct Zaznam {
  std::string Jmeno;
  bool Admin = false;
  std::int64_t Velikost = 0;
  // Narrower than the numbers JSON can carry, so that 3000000000 parses but does not fit.
  std::int32_t Male = 0;
  double Podil = 0;
  std::vector<std::string> Seznam;
  std::map<std::string, bool> Prava;
  std::optional<Vnoreny> Volitelny;
  std::optional<bool> Mozna;
  std::vector<Vnoreny> Vnorene;
  Cislo Id;
  Cas Kdy;
  Json Data;
};
// Fields are read in the order of these calls, not in the order of keys in the text; with several
// bad values, this order decides which failure is reported.
void dekoduj(JsonCtenar& r, Zaznam& z) {
  r.pole("jmeno", z.Jmeno)
      .pole("admin", z.Admin)
      .pole("velikost", z.Velikost)
      .pole("male", z.Male)
      .pole("podil", z.Podil)
      .pole("seznam", z.Seznam)
      .pole("prava", z.Prava)
      .pole("volitelny", z.Volitelny)
      .pole("mozna", z.Mozna)
      .pole("vnorene", z.Vnorene)
      .pole("id", z.Id)
      .pole("kdy", z.Kdy)
      .pole("data", z.Data);
}

}  // namespace zkouska

using zkouska::Zaznam;

TEST(Json, LenientniCteni) {
  Zaznam z;
  z.Admin = true;  // an absent key leaves the value alone
  // The text mixes letter case, carries an unknown key with nested content, and leaves out "admin"
  // and "mozna".
  ASSERT_TRUE(dekodujJson(R"({"JMENO":"Eva","neznamy":{"x":[1,2]},"velikost":-5,"male":7,"podil":0.5,
      "seznam":["a","b"],"prava":{"smi_soubory":true},"volitelny":{"Nazev":"n","PORADI":18446744073709551615},
      "vnorene":[{"nazev":"x"},{}],"id":42,"kdy":"2026-09-03T15:04:05+02:00","data":{"k":[1]}})",
                          z));
  EXPECT_EQ(z.Jmeno, "Eva");
  EXPECT_TRUE(z.Admin);
  EXPECT_EQ(z.Velikost, -5);
  EXPECT_EQ(z.Male, 7);
  EXPECT_EQ(z.Podil, 0.5);
  EXPECT_EQ(z.Seznam, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(z.Prava.at("smi_soubory"), true);
  ASSERT_TRUE(z.Volitelny);
  EXPECT_EQ(z.Volitelny->Nazev, "n");
  // Would be lost if the value passed through a signed 64-bit integer.
  EXPECT_EQ(z.Volitelny->Poradi, UINT64_MAX);
  EXPECT_FALSE(z.Mozna);
  // The empty object still counts as an element and yields a record with default values.
  ASSERT_EQ(z.Vnorene.size(), 2u);
  EXPECT_EQ(z.Vnorene[0].Nazev, "x");
  EXPECT_EQ(z.Id.v, 42);
  EXPECT_EQ(rfc3339(z.Kdy), "2026-09-03T13:04:05Z");
  EXPECT_EQ(z.Data, Json::parse(R"({"k":[1]})"));
}

TEST(Json, PresnaShodaKliceMaPrednost) {
  Zaznam z;
  ASSERT_TRUE(dekodujJson(R"({"jmeno":"presne","Jmeno":"jinak"})", z));
  EXPECT_EQ(z.Jmeno, "presne");
  // Neither key matches exactly, so the later of the two inexact matches is taken.
  ASSERT_TRUE(dekodujJson(R"({"JMENO":"prvni","Jmeno":"posledni"})", z));
  EXPECT_EQ(z.Jmeno, "posledni");
}

TEST(Json, NullNechavaHodnotuVolitelnouMaze) {
  Zaznam z;
  z.Jmeno = "zustane";
  z.Mozna = true;
  z.Seznam = {"x"};
  // One null, three outcomes: the plain text keeps its value, the optional is reset and the list
  // is emptied.
  ASSERT_TRUE(dekodujJson(R"({"jmeno":null,"mozna":null,"seznam":null})", z));
  EXPECT_EQ(z.Jmeno, "zustane");
  EXPECT_FALSE(z.Mozna);
  EXPECT_TRUE(z.Seznam.empty());
  ASSERT_TRUE(dekodujJson("null", z));  // a null document changes nothing and is fine
  EXPECT_EQ(z.Jmeno, "zustane");
}

// An unset time as encoders write it (their zero time, or any day before 1900) reads as unset and
// the rest of the record with it; a time past 2189 still fails, with a reason that says why.
TEST(Json, CasPred1900JeNenastaveny) {
  // The last text is after 1900 only by its local clock: 00:30 at +01:00 is 23:30 UTC on 31
  // December 1899.
  for (const char* text :
       {"0001-01-01T00:00:00Z", "0000-01-01T00:00:00Z", "1899-12-31T23:59:59.5Z", "1900-01-01T00:30:00+01:00"}) {
    Zaznam z;
    // Starts from a set time, so the check below proves that the field was really reset and not
    // merely left alone.
    z.Kdy = Cas(std::chrono::seconds(1));
    ASSERT_TRUE(dekodujJson(fmt::format(R"({{"kdy":"{}","jmeno":"Eva"}})", text), z)) << text;
    EXPECT_EQ(z.Kdy, Cas{}) << text;
    EXPECT_EQ(z.Jmeno, "Eva") << text;
  }
  Zaznam z;
  auto r = dekodujJson(R"({"kdy":"2190-01-01T00:00:00Z"})", z);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("mimo rozsah"), std::string::npos) << r.error().text();
}

// Each text pairs one bad value with a good "jmeno"; `chyba` is a fragment that must occur in the
// message. The nested cases check that the path names the exact place, such as "vnorene[0].nazev".
TEST(Json, SpatneTypySelzouAleOstatniPoleSeNactou) {
  struct Pripad {
    const char* text;
    const char* chyba;
  } pripady[] = {
      {R"({"admin":"ano","jmeno":"Eva"})", "json: u klíče \"admin\" se čekal pravdivostní hodnota, přišel text"},
      {R"({"velikost":4.5,"jmeno":"Eva"})", "celé číslo"},
      {R"({"male":3000000000,"jmeno":"Eva"})", "menší celé číslo"},
      {R"({"volitelny":{"poradi":-1},"jmeno":"Eva"})", "volitelny.poradi"},
      {R"({"vnorene":[{"nazev":1}],"jmeno":"Eva"})", "vnorene[0].nazev"},
      {R"({"kdy":"3. 9. 2026","jmeno":"Eva"})", "RFC 3339"},
      {R"({"id":"x","jmeno":"Eva"})", "json: id: čekalo se celé číslo"},
      {R"({"seznam":"a","jmeno":"Eva"})", "se čekal seznam"},
  };
  for (const auto& p : pripady) {
    // A new record for each case, so that "Eva" cannot be left over from the previous one.
    Zaznam z;
    auto r = dekodujJson(p.text, z);
    ASSERT_FALSE(r) << p.text;
    EXPECT_NE(r.error().text().find(p.chyba), std::string::npos) << r.error().text();
    EXPECT_EQ(z.Jmeno, "Eva") << p.text;
  }
}

TEST(Json, NeplatnyDokument) {
  Zaznam z;
  // "[1,2]" and "\"text\"" are valid JSON and fail only because a record needs an object; the
  // others already fail in parsing.
  for (const char* t : {"", "  ", "{", "{} x", "[1,2]", "\"text\"", "<html>"}) { EXPECT_FALSE(dekodujJson(t, z)) << t; }
}

TEST(Json, ZapisVPoradiPoli) {
  // The byte 0xFF is never valid in UTF-8, so the output must hold U+FFFD (EF BF BD) in its place.
  zkouska::Vnoreny v{"a\xff", 3};
  EXPECT_EQ(zakodujJson(v), "{\"nazev\":\"a\xEF\xBF\xBD\",\"poradi\":3}");
  EXPECT_EQ(zakodujJson(v, 2), "{\n  \"nazev\": \"a\xEF\xBF\xBD\",\n  \"poradi\": 3\n}");
  // A std::map is sorted by key, so "a" comes out first although "b" was listed first.
  EXPECT_EQ(zakodujJson(std::map<std::string, bool>{{"b", true}, {"a", false}}), R"({"a":false,"b":true})");
}

// Accepted texts are compared after conversion to UTC: 15:04:05-01:30 becomes 16:34:05Z.
TEST(Rfc3339, CteniAZapis) {
  struct {
    const char* text;
    const char* utc;  // nullptr = refused
  } pripady[] = {
      {"2026-09-03T15:04:05Z", "2026-09-03T15:04:05Z"},
      {"2026-09-03t15:04:05.123456789z", "2026-09-03T15:04:05Z"},
      {"2026-09-03T15:04:05-01:30", "2026-09-03T16:34:05Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
      {"2023-02-29T00:00:00Z", nullptr},
      {"2026-09-03 15:04:05Z", nullptr},
      {"2026-09-03T15:04:05", nullptr},
      {"2026-09-03T15:04:05.Z", nullptr},
      {"2026-13-03T15:04:05Z", nullptr},
      {"2026-09-03T24:00:00Z", nullptr},
      {"2026-09-03T15:04:05+0200", nullptr},
      {"", nullptr},
      // Only times from 1900 to 2189: a Cas holds ±292 years, and the difference of two read times
      // (or of one and now) must fit in it.
      {"1900-01-01T00:00:00Z", "1900-01-01T00:00:00Z"},
      {"2189-12-31T23:59:59Z", "2189-12-31T23:59:59Z"},
      {"1900-01-01T00:30:00+01:00", nullptr},
      {"2190-01-01T00:00:00Z", nullptr},
      {"9999-12-31T23:59:59Z", nullptr},
      // An encoder's zero time is no time here either; a record's time field reads it as unset
      // (Json.CasPred1900JeNenastaveny).
      {"0001-01-01T00:00:00Z", nullptr},
  };
  for (const auto& p : pripady) {
    auto c = ctiRfc3339(p.text);
    ASSERT_EQ(c.has_value(), p.utc != nullptr) << p.text;
    if (c) { EXPECT_EQ(rfc3339(*c), p.utc) << p.text; }
  }
  // rfc3339 writes whole seconds only, so the fraction has to be checked on the time value itself.
  auto zlomek = ctiRfc3339("2026-09-03T15:04:05.5Z");
  ASSERT_TRUE(zlomek);
  EXPECT_EQ(zlomek->time_since_epoch().count() % 1'000'000'000, 500'000'000);
}

TEST(Rfc3339, MistniPosun) {
  const char* puvodni = std::getenv("TZ");
  // Copied because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  const std::string zaloha = puvodni ? puvodni : "";
  setenv("TZ", "Europe/Prague", 1);
  // Makes the C library take over the new TZ; localtime_r is not required to do so by itself.
  tzset();
  // Prague is at +02:00 in September and +01:00 in January, so the offset must come from the time
  // being written, not from today.
  EXPECT_EQ(rfc3339(*ctiRfc3339("2026-09-03T13:04:05Z"), true), "2026-09-03T15:04:05+02:00");
  EXPECT_EQ(rfc3339(*ctiRfc3339("2026-01-03T13:04:05Z"), true), "2026-01-03T14:04:05+01:00");
  setenv("TZ", "UTC", 1);
  tzset();
  // Local time with a zero offset is written with "Z", not "+00:00".
  EXPECT_EQ(rfc3339(*ctiRfc3339("2026-01-03T13:04:05Z"), true), "2026-01-03T13:04:05Z");
  // A variable that was unset must be unset again, since an empty TZ is not the same as none.
  if (puvodni) setenv("TZ", zaloha.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}
