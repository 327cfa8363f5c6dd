#pragma once
// A multipart/form-data body read as it comes: each part's head, then its
// content in pieces, without holding the body.

#include <cstddef>
#include <optional>
#include <string>

#include "server/http.hpp"

namespace dorvane::serveur {

// The boundary of a "multipart/form-data; boundary=..." media type; nothing for
// any other type.
std::optional<std::string> limite_multipart(const std::string& type_contenu);

class LecteurMultipart {
 public:
  LecteurMultipart(std::string limite, RecepteurEntete entete, RecepteurDonnees donnees);

  // Takes the next bytes of the body. False once a receiver stopped the reading
  // or the form is malformed; nothing more is taken then.
  bool recevoir(const char* octets, std::size_t taille);
  // The closing boundary has come: the form is whole.
  bool complet() const { return phase_ == Phase::fin; }

 private:
  enum class Phase { preambule, apres_delimiteur, entetes, contenu, fin, arret };
  bool avancer();
  bool commencer_partie(const std::string& entetes);

  std::string delimiteur_;  // "\r\n--" + boundary
  RecepteurEntete entete_;
  RecepteurDonnees donnees_;
  Phase phase_ = Phase::preambule;
  std::string tampon_;
};

}  // namespace dorvane::serveur
