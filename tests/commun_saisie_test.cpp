#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "commun/saisie.hpp"

namespace dorvane {
namespace {

using nlohmann::json;

// What a value given as JSON becomes, and the JSON it is written back as: the
// work file and the workbooks keep a number a number and a text a text.
TEST(Saisie, JsonFormsKeepTheirKind) {
  struct Cas {
    json donne;
    Saisie lu;
    json reecrit;
    const char* raison;
  };
  const Cas cas[] = {
      {nullptr, Saisie{}, nullptr, "absent"},
      {10, Saisie{std::int64_t{10}}, 10, "an integer stays an integer"},
      {10.0, Saisie{10.0}, 10.0, "a real stays a real, even a whole one"},
      {"9,9", Saisie{std::string("9,9")}, "9,9", "a text stays the text given"},
      {true, Saisie{std::string("true")}, "true", "anything else is its JSON text"},
      {json::array({1}), Saisie{std::string("[1]")}, "[1]", "an array too"},
  };
  for (const Cas& c : cas) {
    const Saisie lu = saisie_depuis_json(c.donne);
    EXPECT_EQ(lu, c.lu) << c.raison;
    const json reecrit = saisie_vers_json(lu);
    EXPECT_EQ(reecrit, c.reecrit) << c.raison;
    EXPECT_EQ(reecrit.is_number_integer(), c.reecrit.is_number_integer()) << c.raison;
  }
}

}  // namespace
}  // namespace dorvane
