#pragma once
// Jobs: the jobs folder, job ids, the job check, and the files of a job folder
// (their names are used nowhere else).

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lecture/jeton.hpp"

namespace dorvane::serveur {

inline constexpr const char* NOM_DOSSIER_JOBS = "dorvane_manuel_jobs";

// The jobs folder inside the system temporary folder (TMPDIR, else /tmp).
std::filesystem::path dossier_jobs_par_defaut();

// Makes `jobs` ready for this user alone: creates it with mode 0700 when it is
// missing and narrows an existing one of ours to 0700. Throws
// std::runtime_error, with a message for the user, when it is a symbolic link,
// not a folder, or owned by another user: the temporary folder is shared, and
// another local user could otherwise read or plant job files.
void preparer_dossier_jobs(const std::filesystem::path& jobs);

// Makes every file and folder the process creates from now on private to its
// user (umask 077: files 0600, folders 0700). The service's job files live in
// the shared temporary folder, and they are written by several libraries
// (PNG, PDF, ZIP writers) that all take the process's default modes.
void fichiers_prives_au_processus();

// 12 lowercase hexadecimal characters: the start of a fresh random (version 4)
// UUID's hexadecimal form, 48 random bits.
std::string nouvel_id_job();

// The job check: a non-empty id made of letters and digits only (of any script).
bool id_job_valide(const std::string& job_id);

// The folder of job `job_id` in `jobs`; throws ErreurHttp 404 "Session
// introuvable." when the id fails the job check or the folder does not exist.
std::filesystem::path dossier_du_job(const std::filesystem::path& jobs, const std::string& job_id);

// Creates `jobs`/`job_id` with mode 0700 and returns it; fails
// (std::filesystem_error) when it already exists: a collision fails the request.
std::filesystem::path creer_dossier_job(const std::filesystem::path& jobs,
                                        const std::string& job_id);

// The files of a job folder.
inline constexpr const char* FICHIER_SOURCE = "source.pdf";         // the uploaded plan
inline constexpr const char* FICHIER_STEM = "stem.txt";             // the plan's name stem
inline constexpr const char* FICHIER_OCR = "ocr.flag";              // some page was read by OCR
inline constexpr const char* FICHIER_OCR_FORCE = "ocr_force.flag";  // OCR asked for every page
inline constexpr const char* FICHIER_TRAVAIL_RECU = "upload.dorv";  // a work file being reopened

// "mots_{pno}.json" (the page's tokens) and "page_{pno}.png" (its image).
std::filesystem::path chemin_mots(const std::filesystem::path& dossier_job, long long pno);
std::filesystem::path chemin_image(const std::filesystem::path& dossier_job, long long pno);

// "traits_{pno}.bin": the display-frame boxes of a native page's strokes
// (Plan::traits), four 32-bit floats each in the machine's order, written at
// the opening so that a click never loads the page to know where ink stands.
std::filesystem::path chemin_traits(const std::filesystem::path& dossier_job, long long pno);
void ecrire_traits(const std::filesystem::path& dossier_job, long long pno,
                   const std::vector<std::array<double, 4>>& traits);
// nullopt when the file is missing, unreadable or not a whole number of boxes.
std::optional<std::vector<std::array<double, 4>>> lire_traits(
    const std::filesystem::path& dossier_job, long long pno);

// The plan's name stem stored in the job: "stem.txt" made usable as
// stem_de_travail makes it, "plan" when blank or absent.
std::string lire_stem(const std::filesystem::path& dossier_job);

// The tokens of one page as stored in "mots_{pno}.json", each completed into a
// full token (`completer`), and whether they come from OCR.
struct MotsDePage {
  std::vector<Jeton> jetons;
  bool ocr = false;
};
// Throws when the file is missing or unreadable (std::runtime_error,
// nlohmann::json::exception, std::invalid_argument for a malformed token).
MotsDePage lire_mots(const std::filesystem::path& dossier_job, long long pno);

// The longest stem kept, in bytes: output names add a suffix of up to 15 bytes
// and must stay under the 255 bytes file systems allow.
inline constexpr size_t STEM_MAX_OCTETS = 120;

// The stem of a client file name: the last path component (after the last "/"
// or "\") without its last extension, made usable as stem_de_travail makes it.
std::string stem_du_nom(const std::string& nom_client);

// A stem made usable as the start of a file name in the job folder: the
// text after its last "/" or "\", trimmed, cut to STEM_MAX_OCTETS at a character
// boundary; "plan" when nothing usable is left (empty, only dots, control
// characters, characters that some systems refuse in names: < > : " | ? *).
std::string stem_de_travail(const std::string& stem);

}  // namespace dorvane::serveur
