#pragma once
// Reception of an uploaded file into a new job folder.

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "server/http.hpp"

namespace dorvane::serveur {

// A body that ends before its announced length, or a form cut off before its
// closing boundary: 400, and nothing of it is kept.
inline constexpr const char* MESSAGE_ENVOI_INCOMPLET = "Envoi incomplet.";

// What the form of an upload declares: the file field's client name must end in
// `extension` (any case), else 400 `message_extension` before anything is created.
struct FormulaireEnvoi {
  std::string extension;          // ".pdf" or ".dorv"
  std::string message_extension;  // the 400 refusal
  std::string nom_stocke;         // "source.pdf" or "upload.dorv"
};

struct Reception {
  std::filesystem::path dossier;  // the new job folder
  std::string job_id;
  std::string nom_client;                     // the client file name
  std::map<std::string, std::string> champs;  // the other form fields
};

// Reads a multipart form with its `file` field streamed into a new job folder,
// in pieces of 1 MiB. Past MAX_OCTETS the folder is deleted and the request is
// refused with 413 at once, without reading the rest. A form without `file`
// gives 422, a form cut off 400 MESSAGE_ENVOI_INCOMPLET (the folder deleted).
// Throws ErreurHttp.
// REQUIRES: a streamed request (`lire_parties` and `lire_corps` set).
Reception recevoir_envoi(const Requete& requete, const std::filesystem::path& jobs,
                         const FormulaireEnvoi& formulaire);

// A small upload held in memory: the `file` field of a multipart form.
struct EnvoiEnMemoire {
  std::string nom_client;
  std::string octets;
  std::map<std::string, std::string> champs;  // the other form fields, each at most 64 KiB
};

// What the form of a small upload declares: `accepte` judges the client name
// from the part's header, before its content is read (else 422
// `message_extension`); past `taille_max` bytes, 422 `message_taille` at once.
struct FormulaireEnMemoire {
  std::function<bool(const std::string&)> accepte;
  std::string message_extension;
  long long taille_max = 0;
  std::string message_taille;
};

// Reads the `file` field of a multipart form into memory, stopping at the first
// refusal. A form without `file` gives 422, a form cut off 400
// MESSAGE_ENVOI_INCOMPLET, a longer other field 422 naming it. Throws ErreurHttp.
// REQUIRES: a streamed request.
EnvoiEnMemoire recevoir_en_memoire(const Requete& requete, const FormulaireEnMemoire& formulaire);

}  // namespace dorvane::serveur
