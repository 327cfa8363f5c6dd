/*
 * Reads a form body whose pieces may be cut anywhere. `recevoir` adds each piece to one buffer,
 * and `avancer` moves through the phases, taking out what is complete and leaving what cannot be
 * decided yet. Each part's head goes to the first receiver before its content goes to the second.
 * A refusal by a receiver or a malformed form leads to a stop that is final.
 */
#include "server/multipart.hpp"

#include <cctype>

namespace dorvane::serveur {
namespace {

// The head of one part: a disposition and a type line.
constexpr std::size_t ENTETES_PARTIE_MAX = 16 * 1024;
// In bytes. It also bounds the content held back between two calls: a boundary of 200 makes a
// delimiter of 204, so at most 203 bytes wait.
constexpr std::size_t LIMITE_MAX = 200;

std::string minuscules(std::string texte) {
  // The cast to unsigned char is needed because tolower is undefined for the negative values that
  // bytes above 0x7F may have as char.
  for (char& c : texte) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return texte;
}

std::string sans_blancs(const std::string& texte) {
  const std::size_t debut = texte.find_first_not_of(" \t");
  if (debut == std::string::npos) return "";
  return texte.substr(debut, texte.find_last_not_of(" \t") - debut + 1);
}

// The value of parameter `nom` in a header value such as
// `form-data; name="a"; filename="b"`; quotes removed, raw bytes kept.
std::optional<std::string> parametre_entete(const std::string& valeur, const std::string& nom) {
  std::size_t position = 0;
  while (position < valeur.size()) {
    std::size_t fin = position;
    bool cite = false;
    // A semicolon inside quotes does not end the parameter: `name="a;b"` stays whole. An unclosed
    // quote runs to the end of the value.
    while (fin < valeur.size() && (cite || valeur[fin] != ';')) {
      if (valeur[fin] == '"') cite = !cite;
      ++fin;
    }
    const std::string partie = sans_blancs(valeur.substr(position, fin - position));
    const std::size_t egal = partie.find('=');
    // Only the header's side is lowered, so `nom` must be given in lower case. The first match
    // wins.
    if (egal != std::string::npos && minuscules(sans_blancs(partie.substr(0, egal))) == nom) {
      std::string texte = sans_blancs(partie.substr(egal + 1));
      if (texte.size() >= 2 && texte.front() == '"' && texte.back() == '"')
        texte = texte.substr(1, texte.size() - 2);
      return texte;
    }
    position = fin + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> limite_multipart(const std::string& type_contenu) {
  const std::size_t point_virgule = type_contenu.find(';');
  if (minuscules(sans_blancs(type_contenu.substr(0, point_virgule))) != "multipart/form-data" ||
      point_virgule == std::string::npos)
    return std::nullopt;
  std::optional<std::string> limite =
      parametre_entete(type_contenu.substr(point_virgule + 1), "boundary");
  // An empty boundary is refused, since the delimiter would then be a bare line break and two
  // dashes, which content may well contain.
  if (!limite || limite->empty() || limite->size() > LIMITE_MAX) return std::nullopt;
  return limite;
}

LecteurMultipart::LecteurMultipart(std::string limite, RecepteurEntete entete,
                                   RecepteurDonnees donnees)
    : delimiteur_("\r\n--" + limite), entete_(std::move(entete)), donnees_(std::move(donnees)) {}

// True means only that nothing is wrong so far; whether the form came whole is for `complet` to
// say after the last piece.
bool LecteurMultipart::recevoir(const char* octets, std::size_t taille) {
  if (phase_ == Phase::arret) return false;
  if (phase_ == Phase::fin) return true;  // the epilogue is ignored
  tampon_.append(octets, taille);
  if (avancer()) return true;
  phase_ = Phase::arret;
  return false;
}

bool LecteurMultipart::commencer_partie(const std::string& entetes) {
  std::string disposition;
  std::size_t debut = 0;
  while (debut < entetes.size()) {
    std::size_t fin = entetes.find("\r\n", debut);
    // The block comes without its closing blank line, so its last line has no line break to find.
    if (fin == std::string::npos) fin = entetes.size();
    const std::string ligne = entetes.substr(debut, fin - debut);
    const std::size_t deux_points = ligne.find(':');
    if (deux_points != std::string::npos &&
        minuscules(sans_blancs(ligne.substr(0, deux_points))) == "content-disposition")
      disposition = ligne.substr(deux_points + 1);
    debut = fin + 2;
  }
  // A part without a disposition or a name is still announced, with empty strings; the receiver's
  // answer decides whether reading goes on.
  return entete_(EntetePartie{parametre_entete(disposition, "name").value_or(""),
                              parametre_entete(disposition, "filename").value_or("")});
}

// Consumes what the buffer allows; false when the form is malformed or a
// receiver stopped.
bool LecteurMultipart::avancer() {
  // Each pass either changes phase and goes on or returns to wait for more bytes, so one call can
  // cross several parts.
  for (;;) {
    switch (phase_) {
      case Phase::preambule: {
        // The first delimiter starts the body without the line break before it.
        const std::string_view premier = std::string_view(delimiteur_).substr(2);
        const std::size_t trouve = tampon_.find(premier);
        if (trouve == std::string::npos) {
          // The preamble is dropped except for a tail as long as the delimiter, so that one cut
          // between two pieces is still found.
          if (tampon_.size() > premier.size()) tampon_.erase(0, tampon_.size() - premier.size());
          return true;
        }
        tampon_.erase(0, trouve + premier.size());
        phase_ = Phase::apres_delimiteur;
        break;
      }
      case Phase::apres_delimiteur:
        // Two bytes tell the closing "--" from the line break that opens a part; with only one,
        // the choice waits.
        if (tampon_.size() < 2) return true;
        if (tampon_.compare(0, 2, "--") == 0) {
          phase_ = Phase::fin;
          tampon_.clear();
          return true;
        }
        if (tampon_.compare(0, 2, "\r\n") != 0) return false;
        tampon_.erase(0, 2);
        phase_ = Phase::entetes;
        break;
      case Phase::entetes: {
        const std::size_t fin = tampon_.find("\r\n\r\n");
        // The limit is tested while the blank line is still awaited, which keeps an endless head
        // from filling the buffer.
        if (fin == std::string::npos) return tampon_.size() <= ENTETES_PARTIE_MAX;
        if (!commencer_partie(tampon_.substr(0, fin))) return false;
        tampon_.erase(0, fin + 4);
        phase_ = Phase::contenu;
        break;
      }
      case Phase::contenu: {
        const std::size_t trouve = tampon_.find(delimiteur_);
        if (trouve == std::string::npos) {
          // All but a tail that could be the start of the delimiter is content.
          if (tampon_.size() >= delimiteur_.size()) {
            // With boundary "X" the delimiter has 5 bytes: of 12 buffered, 8 are passed on and 4
            // wait.
            const std::size_t sur = tampon_.size() - (delimiteur_.size() - 1);
            if (!donnees_(tampon_.data(), sur)) return false;
            tampon_.erase(0, sur);
          }
          return true;
        }
        // An empty part has its delimiter at position 0 and causes no data call.
        if (trouve > 0 && !donnees_(tampon_.data(), trouve)) return false;
        tampon_.erase(0, trouve + delimiteur_.size());
        phase_ = Phase::apres_delimiteur;
        break;
      }
      case Phase::fin:
      case Phase::arret:
        return true;
    }
  }
}

}  // namespace dorvane::serveur
