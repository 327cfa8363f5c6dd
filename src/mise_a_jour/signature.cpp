// The manifest's signed content, its Ed25519 signature and version numbers.

#include "mise_a_jour/mise_a_jour.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <memory>

using nlohmann::json;

namespace dorvane::mise_a_jour {
namespace {

// Raw Ed25519 lengths in bytes. signature_valide turns away a decoded key or signature of any
// other length before OpenSSL sees it.
constexpr std::size_t TAILLE_CLE = 32;
constexpr std::size_t TAILLE_SIGNATURE = 64;

// Appends `texte` as a JSON string. The escapes must match the signer's byte for byte, since the
// signature covers this output: the short form where JSON has one, lower-case hexadecimal for the
// other control characters. A slash and byte 0x7f go out unescaped.
void ecrire_texte(const std::string& texte, std::string& sortie) {
  static constexpr char HEX[] = "0123456789abcdef";
  sortie += '"';
  for (const char c : texte) {
    // UTF-8 bytes from 0x80 up are negative where char is signed and would pass for control
    // characters in the test below; the unsigned copy prevents that.
    const auto octet = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        sortie += "\\\"";
        break;
      case '\\':
        sortie += "\\\\";
        break;
      case '\n':
        sortie += "\\n";
        break;
      case '\r':
        sortie += "\\r";
        break;
      case '\t':
        sortie += "\\t";
        break;
      case '\b':
        sortie += "\\b";
        break;
      case '\f':
        sortie += "\\f";
        break;
      default:
        if (octet < 0x20) {
          sortie += "\\u00";
          sortie += HEX[octet >> 4];
          sortie += HEX[octet & 0xF];
        } else {
          sortie += c;  // every other character as itself, UTF-8 included
        }
    }
  }
  sortie += '"';
}

// Recurses through objects and arrays, appending to a single string, so the layout of the received
// text has no effect: { "b": 1, "a": [true, "x"] } becomes {"a":[true,"x"],"b":1}.
void ecrire_canonique(const json& valeur, std::string& sortie) {
  switch (valeur.type()) {
    case json::value_t::object: {
      // Keys sorted by code point: for UTF-8 that is the order of the bytes as
      // unsigned values, which std::string's comparison gives.
      std::vector<std::string> triees;
      for (auto it = valeur.begin(); it != valeur.end(); ++it) triees.push_back(it.key());
      std::sort(triees.begin(), triees.end());
      sortie += '{';
      for (std::size_t i = 0; i < triees.size(); ++i) {
        if (i) sortie += ',';
        ecrire_texte(triees[i], sortie);
        sortie += ':';
        ecrire_canonique(valeur.at(triees[i]), sortie);
      }
      sortie += '}';
      return;
    }
    case json::value_t::array: {
      sortie += '[';
      bool premier = true;
      for (const json& element : valeur) {
        if (!premier) sortie += ',';
        premier = false;
        ecrire_canonique(element, sortie);
      }
      sortie += ']';
      return;
    }
    case json::value_t::string:
      ecrire_texte(valeur.get_ref<const std::string&>(), sortie);
      return;
    default:
      // Integers in decimal; reals in the shortest form that reads back to the
      // same value; true, false and null as such.
      sortie += valeur.dump();
  }
}

// A part of a version read as an integer: surrounding white space, an optional
// sign, decimal digits.
std::optional<detail::NombreVersion> lire_nombre(std::string partie) {
  auto blanc = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!partie.empty() && blanc(static_cast<unsigned char>(partie.back()))) partie.pop_back();
  std::size_t i = 0;
  while (i < partie.size() && blanc(static_cast<unsigned char>(partie[i]))) ++i;
  detail::NombreVersion nombre;
  // One sign at most: in "+-1" the second sign reaches the digit test and fails there.
  if (i < partie.size() && (partie[i] == '+' || partie[i] == '-'))
    nombre.negatif = partie[i++] == '-';
  // Nothing left after the blanks and the sign: "", " " and "-" are not numbers.
  if (i == partie.size()) return std::nullopt;
  for (std::size_t j = i; j < partie.size(); ++j)
    if (partie[j] < '0' || partie[j] > '9') return std::nullopt;
  // Leading zeros are cut because comparer_nombres takes length for magnitude: "007" becomes "7",
  // while "000" has no other digit and becomes "0".
  const std::size_t premier = partie.find_first_not_of('0', i);
  nombre.chiffres = premier == std::string::npos ? "0" : partie.substr(premier);
  // Without this, "-0" and "0" would compare as different.
  if (nombre.chiffres == "0") nombre.negatif = false;
  return nombre;
}

// Works on the digits as text, so no number is too large. Without leading zeros the longer one is
// the greater: "10" beats "9", which plain text order would reverse.
int comparer_nombres(const detail::NombreVersion& a, const detail::NombreVersion& b) {
  if (a.negatif != b.negatif) return a.negatif ? -1 : 1;
  int absolu = a.chiffres.size() != b.chiffres.size()
                   ? (a.chiffres.size() < b.chiffres.size() ? -1 : 1)
                   : a.chiffres.compare(b.chiffres);
  // std::string::compare promises only a sign, so the result is reduced to -1, 0 or 1. Between two
  // negatives the order then flips: for -3 and -2, `absolu` is 1 and the answer -1.
  absolu = absolu < 0 ? -1 : (absolu > 0 ? 1 : 0);
  return a.negatif ? -absolu : absolu;
}

// Lets unique_ptr free the OpenSSL key on every return path of signature_valide.
struct LibererCle {
  void operator()(EVP_PKEY* cle) const { EVP_PKEY_free(cle); }
};
struct LibererContexte {
  void operator()(EVP_MD_CTX* contexte) const { EVP_MD_CTX_free(contexte); }
};

}  // namespace

std::string contenu_signe(const json& manifeste) {
  json sans_signature = manifeste;
  // Only the top-level "signature" goes; a nested key of that name stays in the signed bytes.
  if (sans_signature.is_object()) sans_signature.erase("signature");
  std::string sortie;
  ecrire_canonique(sans_signature, sortie);
  return sortie;
}

namespace detail {

// Gathers six bits per character and emits a byte whenever eight are waiting. A 32-byte key takes
// 43 characters, 258 bits, whose last 2 are dropped. Empty text decodes to an empty string, not to
// nothing.
std::optional<std::string> decoder_base64(const std::string& texte) {
  // Padding is optional: trailing "=" are dropped and the groups completed.
  std::size_t fin = texte.size();
  while (fin > 0 && texte[fin - 1] == '=') --fin;
  std::string sortie;
  unsigned valeur = 0;
  int bits = 0;
  for (std::size_t i = 0; i < fin; ++i) {
    const char c = texte[i];
    int six;
    if (c >= 'A' && c <= 'Z')
      six = c - 'A';
    else if (c >= 'a' && c <= 'z')
      six = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      six = c - '0' + 52;
    else if (c == '-' || c == '+')
      six = 62;
    else if (c == '_' || c == '/')
      six = 63;
    else
      return std::nullopt;
    // High bits shifted out of `valeur` were already emitted; at most 12 low bits are still
    // needed.
    valeur = (valeur << 6) | static_cast<unsigned>(six);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      sortie += static_cast<char>((valeur >> bits) & 0xFF);
    }
  }
  if (bits >= 6) return std::nullopt;  // a lone character cannot end a group
  return sortie;
}

bool signature_valide(const json& manifeste, const std::string& cle_b64) {
  if (!manifeste.is_object()) return false;
  const auto signature_champ = manifeste.find("signature");
  // Stays empty when the field is missing: it then decodes to zero bytes and fails the length test
  // below.
  std::string signature_texte;
  if (signature_champ != manifeste.end()) {
    if (!signature_champ->is_string()) return false;
    signature_texte = signature_champ->get<std::string>();
  }
  const auto cle = decoder_base64(cle_b64);
  const auto signature = decoder_base64(signature_texte);
  if (!cle || !signature || cle->size() != TAILLE_CLE || signature->size() != TAILLE_SIGNATURE)
    return false;

  std::unique_ptr<EVP_PKEY, LibererCle> publique(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(cle->data()), cle->size()));
  std::unique_ptr<EVP_MD_CTX, LibererContexte> contexte(EVP_MD_CTX_new());
  if (!publique || !contexte) return false;
  // Ed25519 does its own hashing, so the digest argument must be null and the whole message goes
  // to one EVP_DigestVerify call.
  if (EVP_DigestVerifyInit(contexte.get(), nullptr, nullptr, nullptr, publique.get()) != 1)
    return false;
  const std::string contenu = contenu_signe(manifeste);
  // Only 1 means verified. Errors can be negative, which a plain truth test would accept.
  return EVP_DigestVerify(contexte.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                          signature->size(), reinterpret_cast<const unsigned char*>(contenu.data()),
                          contenu.size()) == 1;
}

std::vector<NombreVersion> version_tuple(const std::string& version) {
  std::vector<NombreVersion> nombres;
  std::size_t debut = 0;
  while (true) {
    const std::size_t point = version.find('.', debut);
    auto nombre = lire_nombre(
        version.substr(debut, point == std::string::npos ? std::string::npos : point - debut));
    // One unreadable part discards those already read: "1.2.x", "1." and "" all give the single
    // number 0.
    if (!nombre) return {NombreVersion{false, "0"}};
    nombres.push_back(*nombre);
    if (point == std::string::npos) return nombres;
    debut = point + 1;
  }
}

// The first differing part decides, so 1.10 is above 1.9; with none, length does, so "1.0" is
// above "1".
int comparer_versions(const std::vector<NombreVersion>& a, const std::vector<NombreVersion>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (int ordre = comparer_nombres(a[i], b[i])) return ordre;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace detail

}  // namespace dorvane::mise_a_jour
