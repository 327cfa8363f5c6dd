#pragma once
// Reception of an uploaded file into a new job folder.

#include <filesystem>
#include <map>
#include <string>

#include "server/http.hpp"

namespace dorvane::serveur {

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
// gives 422. Throws ErreurHttp.
// REQUIRES: a streamed request (`lire_parties` and `lire_corps` set).
Reception recevoir_envoi(const Requete& requete, const std::filesystem::path& jobs,
                         const FormulaireEnvoi& formulaire);

}  // namespace dorvane::serveur
