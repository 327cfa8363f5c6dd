// The number reader in each form the system reads: what each accepts and
// refuses is what its reader did before they became one.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "commun/nombres.hpp"

namespace dorvane {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
// The expected result for a text that a form must refuse.
const std::optional<double> RIEN = std::nullopt;

// Equal values, NaN equal to NaN, and the sign of a zero kept.
bool memes(const std::optional<double>& a, const std::optional<double>& b) {
  // Two refusals match, while a refusal and a number do not. Returning here also ensures that the
  // lines below dereference optionals that hold a value.
  if (!a || !b) return !a && !b;
  // NaN compares unequal even to itself, so the plain equality below would reject a correct NaN.
  if (std::isnan(*a) || std::isnan(*b)) return std::isnan(*a) && std::isnan(*b);
  // -0.0 == 0.0 is true in floating point, so the sign bit is compared too. Without it the "-0"
  // row would pass for a reader that lost the sign.
  return *a == *b && std::signbit(*a) == std::signbit(*b);
}

// Serves the failure messages only. std::to_string prints six decimals, so two values that differ
// further down can look the same there while memes tells them apart.
std::string montrer(const std::optional<double>& x) {
  return x ? std::to_string(*x) : std::string("nothing");
}

// One text is read in five forms, because a change that suits one form can silently widen or
// narrow another.
TEST(LireReel, EachFormAcceptsWhatItsReaderAccepted) {
  struct Cas {
    std::string texte;
    // The rows below are filled by position, so this order fixes which form each column describes.
    // Swapping two fields would still compile and test the wrong forms.
    std::optional<double> cote, saisie, xml, gac, taille;
    const char* raison;
  };
  // A refusal covers the whole text: "1.5.2" gives nothing rather than 1.5. Overflow is also a
  // refusal, so "1e400" does not become infinity even in the forms that accept "inf". In the typed
  // form "1,5" becomes 1.5, but "1,000.5" would turn into "1.000.5" and is refused.
  const std::vector<Cas> cas = {
      {"12.5", 12.5, 12.5, 12.5, 12.5, 12.5, "a decimal number"},
      {"-0.05", -0.05, -0.05, -0.05, -0.05, -0.05, "a negative one"},
      {".5", 0.5, 0.5, 0.5, 0.5, 0.5, "no digit before the point"},
      {"5.", 5.0, 5.0, 5.0, 5.0, 5.0, "no digit after the point"},
      {"1.5E-3", 0.0015, 0.0015, 0.0015, 0.0015, 0.0015, "an exponent"},
      {"-0", -0.0, -0.0, -0.0, -0.0, -0.0, "a negative zero stays negative"},
      {"+5", 5.0, 5.0, RIEN, 5.0, 5.0, "a leading plus, except in the workbook XML"},
      {"+-5", RIEN, RIEN, RIEN, -5.0, -5.0, "a minus after the plus: GAC limits and sizes only"},
      {"-+5", RIEN, RIEN, RIEN, RIEN, RIEN, "a plus after the minus: nowhere"},
      {"--5", RIEN, RIEN, RIEN, RIEN, RIEN, "two minus signs"},
      {"++5", RIEN, RIEN, RIEN, RIEN, RIEN, "two plus signs"},
      {"+", RIEN, RIEN, RIEN, RIEN, RIEN, "a sign alone"},
      {"-", RIEN, RIEN, RIEN, RIEN, RIEN, "a sign alone"},
      {"", RIEN, RIEN, RIEN, RIEN, RIEN, "nothing"},
      {".", RIEN, RIEN, RIEN, RIEN, RIEN, "a point alone"},
      {"e5", RIEN, RIEN, RIEN, RIEN, RIEN, "an exponent alone"},
      {"1e", RIEN, RIEN, RIEN, RIEN, RIEN, "an exponent without digits"},
      {"1.5.2", RIEN, RIEN, RIEN, RIEN, RIEN, "two points"},
      {"0x10", RIEN, RIEN, RIEN, RIEN, RIEN, "no hexadecimal"},
      {"1e400", RIEN, RIEN, RIEN, RIEN, RIEN, "past the range of a double"},
      {" 7 ", RIEN, 7.0, RIEN, RIEN, 7.0, "blanks around: typed values and sizes"},
      {"\u00A07\u2003", RIEN, 7.0, RIEN, RIEN, 7.0, "Unicode spaces around count as blanks"},
      {"1 000", RIEN, RIEN, RIEN, RIEN, RIEN, "a blank inside"},
      {"1,5", RIEN, 1.5, RIEN, RIEN, RIEN, "a decimal comma: typed values only"},
      {"1,000.5", RIEN, RIEN, RIEN, RIEN, RIEN, "a comma read as a point makes two points"},
      {"inf", RIEN, RIEN, INF, RIEN, INF, "infinity: workbook XML and sizes"},
      {"-inf", RIEN, RIEN, -INF, RIEN, -INF, "negative infinity"},
      {"+inf", RIEN, RIEN, RIEN, RIEN, INF, "the XML form takes no plus"},
      {"Infinity", RIEN, RIEN, INF, RIEN, INF, "spelt out, any case"},
      {"nan", RIEN, RIEN, NAN_, RIEN, NAN_, "not a number"},
      {"NaN", RIEN, RIEN, NAN_, RIEN, NAN_, "any case"},
      {"\u0661\u0662", RIEN, RIEN, RIEN, RIEN, RIEN, "digits of another script"},
  };
  for (const Cas& c : cas) {
    // Pairs each form with its column and a name for the message. A new form needs a field in Cas,
    // a value in each row and a tuple here.
    for (const auto& [forme, attendu, nom] :
         {std::tuple{FORME_COTE, c.cote, "dimension"}, std::tuple{FORME_SAISIE, c.saisie, "typed"},
          std::tuple{FORME_XML, c.xml, "xml"}, std::tuple{FORME_GAC, c.gac, "gac"},
          std::tuple{FORME_TAILLE, c.taille, "size"}}) {
      const std::optional<double> lu = lire_reel(c.texte, forme);
      // memes replaces EXPECT_EQ because the table contains NaN and negative zero. The message
      // spells out text, form and both values, since the check itself would only report false.
      EXPECT_TRUE(memes(lu, attendu))
          << "\"" << c.texte << "\" in the " << nom << " form: read " << montrer(lu)
          << ", expected " << montrer(attendu) << " (" << c.raison << ")";
    }
  }
}

// The same form constants drive the integer reader, so the rule on signs must agree with the one
// for reals: "+-7" gives -7 in the GAC form and nothing in the XML form.
TEST(LireEntier, TheWorkbookAndGacFormsAcceptWhatTheirReadersAccepted) {
  constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
  struct Cas {
    std::string texte;
    std::optional<std::int64_t> xml, gac;
    const char* raison;
  };
  // The smallest value has a magnitude one above the largest, so reading its digits as a positive
  // 64-bit number and negating afterwards would overflow. "7.0" and "1e3" are refused although
  // their values are whole.
  const std::vector<Cas> cas = {
      {"7", 7, 7, "digits"},
      {"007", 7, 7, "leading zeros"},
      {"-7", -7, -7, "a minus"},
      {"+7", std::nullopt, 7, "a plus: GAC only"},
      {"+-7", std::nullopt, -7, "a minus after the plus: GAC only"},
      {"9223372036854775807", MAX, MAX, "the largest"},
      {"-9223372036854775808", MIN, MIN, "the smallest"},
      {"9223372036854775808", std::nullopt, std::nullopt, "past 64 bits"},
      {"7.0", std::nullopt, std::nullopt, "a point"},
      {"1e3", std::nullopt, std::nullopt, "an exponent"},
      {" 7", std::nullopt, std::nullopt, "a blank (GAC limits come trimmed)"},
      {"-", std::nullopt, std::nullopt, "a sign alone"},
      {"", std::nullopt, std::nullopt, "nothing"},
  };
  for (const Cas& c : cas) {
    // Optionals of integers have no NaN or signed zero, so plain equality is enough here.
    EXPECT_EQ(lire_entier(c.texte, FORME_XML), c.xml) << c.texte << ": " << c.raison;
    EXPECT_EQ(lire_entier(c.texte, FORME_GAC), c.gac) << c.texte << ": " << c.raison;
  }
}

}  // namespace
}  // namespace dorvane
