/*
 * Turns a token into its stored JSON record or its flat word form; a missing id is left out of the
 * first but becomes 0 in the second.
 */
#include "lecture/jeton.hpp"

namespace dorvane {

nlohmann::ordered_json jeton_vers_json(const Jeton& jeton) {
  nlohmann::ordered_json objet;
  objet["text"] = jeton.text;
  objet["bbox"] = jeton.bbox;
  objet["a"] = jeton.a;
  objet["s"] = jeton.s;
  objet["c"] = jeton.c;
  objet["l"] = jeton.l;
  if (jeton.id) objet["id"] = *jeton.id;
  return objet;
}

MotSimple mot_simple(const Jeton& jeton) {
  return MotSimple{jeton.id.value_or(0), jeton.bbox[0], jeton.bbox[1], jeton.bbox[2],
                   jeton.bbox[3], jeton.text};
}

}  // namespace dorvane
