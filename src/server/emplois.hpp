#pragma once
// Jobs: the jobs folder, job ids and the job check.

#include <filesystem>
#include <string>

namespace dorvane::serveur {

inline constexpr const char* NOM_DOSSIER_JOBS = "dorvane_manuel_jobs";

// The jobs folder inside the system temporary folder (TMPDIR, else /tmp).
std::filesystem::path dossier_jobs_par_defaut();

// 12 lowercase hexadecimal characters: the start of a fresh random (version 4)
// UUID's hexadecimal form, 48 random bits.
std::string nouvel_id_job();

// The job check: a non-empty id made of letters and digits only (of any script).
bool id_job_valide(const std::string& job_id);

// Creates `jobs`/`job_id` and returns it; fails (std::filesystem_error) when it
// already exists: a collision fails the request.
std::filesystem::path creer_dossier_job(const std::filesystem::path& jobs, const std::string& job_id);

// The plan's name stem stored in the job: trimmed "stem.txt", "plan" when blank or absent.
std::string lire_stem(const std::filesystem::path& dossier_job);

// The longest stem kept, in bytes: output names add a suffix of up to 15 bytes
// and must stay under the 255 bytes file systems allow.
inline constexpr size_t STEM_MAX_OCTETS = 120;

// The text cut to at most `octets` bytes, at a character boundary.
std::string tronquer_utf8(const std::string& texte, size_t octets);

// The stem of a client file name: the last path component (after the last "/"
// or "\") without its last extension, cut to STEM_MAX_OCTETS.
std::string stem_du_nom(const std::string& nom_client);

// True when `nom` ends with `extension` (ASCII, compared without regard to case).
bool finit_par(const std::string& nom, const std::string& extension);

}  // namespace dorvane::serveur
