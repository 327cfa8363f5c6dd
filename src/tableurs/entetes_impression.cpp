/*
 * Replaces the "_x000a_" escapes in the print headers and footers of a saved workbook by working
 * directly on its zip members. The whole archive is read into memory, the worksheet members are
 * patched there, and a new archive is written only when a patch changed something. The new archive
 * is built under a provisional name and renamed over the original as the last step, so a failure
 * before that leaves the original in place. The member buffers must stay alive and unmoved until
 * the archive is closed, because libzip reads them at that moment.
 */
#include "tableurs/entetes_impression.hpp"

#include <zip.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace dorvane {
namespace {

// ---- libzip handles

struct FermerZip {
  // zip_discard closes without writing, so a handle dropped by an exception saves nothing.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, FermerZip>;

struct FermerFichierZip {
  void operator()(zip_file_t* fichier) const { zip_fclose(fichier); }
};

struct Membre {
  std::string nom;
  std::string octets;
  time_t date = 0;
  std::int32_t compression = ZIP_CM_DEFLATE;
};

std::vector<Membre> lire_archive(const std::filesystem::path& chemin) {
  int code = 0;
  Archive archive(zip_open(chemin.c_str(), ZIP_RDONLY, &code));
  if (!archive) throw std::runtime_error("Classeur illisible : " + chemin.string());
  std::vector<Membre> membres;
  const zip_int64_t total = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < total; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t infos;
    zip_stat_init(&infos);
    if (zip_stat_index(archive.get(), index, 0, &infos) != 0) {
      throw std::runtime_error("Classeur illisible : " + chemin.string());
    }
    Membre membre;
    membre.nom = infos.name;
    membre.date = infos.mtime;
    membre.compression = static_cast<std::int32_t>(infos.comp_method);
    std::unique_ptr<zip_file_t, FermerFichierZip> fichier(zip_fopen_index(archive.get(), index, 0));
    if (!fichier) throw std::runtime_error("Classeur illisible : " + chemin.string());
    // The size is the uncompressed one, so the buffer receives the member's plain bytes. A read
    // that returns fewer bytes counts as a failure, and an empty member is not read.
    membre.octets.resize(static_cast<std::size_t>(infos.size));
    if (infos.size > 0 && zip_fread(fichier.get(), membre.octets.data(), infos.size) !=
                              static_cast<zip_int64_t>(infos.size)) {
      throw std::runtime_error("Classeur illisible : " + chemin.string());
    }
    membres.push_back(std::move(membre));
  }
  return membres;
}

void ecrire_archive(const std::filesystem::path& chemin, const std::vector<Membre>& membres) {
  // The provisional file sits in the same folder as the target, so the final rename stays on one
  // file system.
  std::filesystem::path provisoire = chemin;
  provisoire += ".reparation";
  int code = 0;
  Archive archive(zip_open(provisoire.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!archive) throw std::runtime_error("Écriture impossible : " + chemin.string());
  // Each failure after opening comes through here: the provisional file is removed without raising
  // a second error, then the exception unwinds and the handle is discarded if still owned.
  const auto echec = [&] {
    std::error_code ignore;
    std::filesystem::remove(provisoire, ignore);
    throw std::runtime_error("Écriture impossible : " + chemin.string());
  };
  for (const Membre& membre : membres) {
    zip_int64_t index = -1;
    // Zip marks a folder by a trailing slash; such a member has no data and is added as a
    // directory.
    if (!membre.nom.empty() && membre.nom.back() == '/') {
      index = zip_dir_add(archive.get(), membre.nom.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The last argument, 0, leaves the bytes owned by `membres`: libzip neither copies nor frees
      // them.
      zip_source_t* source =
          zip_source_buffer(archive.get(), membre.octets.data(), membre.octets.size(), 0);
      if (!source) echec();
      index = zip_file_add(archive.get(), membre.nom.c_str(), source, ZIP_FL_ENC_UTF_8);
      if (index < 0) {
        // zip_file_add takes over the source only when it succeeds, so a refused source is freed
        // here.
        zip_source_free(source);
        echec();
      }
      if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index),
                                   membre.compression, 0) != 0) {
        echec();
      }
    }
    if (index < 0 ||
        zip_file_set_mtime(archive.get(), static_cast<zip_uint64_t>(index), membre.date, 0) != 0) {
      echec();
    }
  }
  // zip_close writes the file; the handle is released by it on success only.
  if (zip_close(archive.get()) != 0) echec();
  static_cast<void>(archive.release());
  std::error_code erreur;
  std::filesystem::rename(provisoire, chemin, erreur);
  if (erreur) echec();
}

constexpr std::string_view ECHAPPEMENT_LF = "_x000a_";
// The tags are left open, without ">", so an element that carries attributes matches too.
constexpr std::string_view BALISES_ENTETE[] = {"<oddHeader", "<evenHeader", "<firstHeader",
                                               "<oddFooter", "<evenFooter", "<firstFooter"};

// Replaces the escapes inside each header or footer element's text, from its
// opening tag up to the next "<".
bool reparer_entetes(std::string& xml) {
  bool change = false;
  for (std::string_view balise : BALISES_ENTETE) {
    std::size_t debut = xml.find(balise);
    while (debut != std::string::npos) {
      // Starting one past `debut` skips the tag's own "<"; the next one is where the element's
      // text stops.
      std::size_t fin = xml.find('<', debut + 1);
      if (fin == std::string::npos) fin = xml.size();
      std::size_t p = xml.find(ECHAPPEMENT_LF, debut);
      while (p != std::string::npos && p + ECHAPPEMENT_LF.size() <= fin) {
        xml.replace(p, ECHAPPEMENT_LF.size(), "\n");
        // Seven characters become one, so the end of the text moves back by 6. Without this the
        // bound would reach into the markup that follows.
        fin -= ECHAPPEMENT_LF.size() - 1;
        change = true;
        p = xml.find(ECHAPPEMENT_LF, p + 1);
      }
      debut = xml.find(balise, fin);
    }
  }
  return change;
}

}  // namespace

namespace tableurs::detail {

void entete_impression_brut(const std::filesystem::path& chemin) {
  std::vector<Membre> membres = lire_archive(chemin);
  bool change = false;
  for (Membre& membre : membres) {
    if (membre.nom.starts_with("xl/worksheets/sheet") &&
        membre.octets.find(ECHAPPEMENT_LF) != std::string::npos) {
      // The call stands before `|| change`: the other way round, the short circuit would skip the
      // later sheets once one had changed.
      change = reparer_entetes(membre.octets) || change;
    }
  }
  if (change) ecrire_archive(chemin, membres);
}

}  // namespace tableurs::detail
}  // namespace dorvane
