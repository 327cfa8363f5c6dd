#include "server/fichier_travail.hpp"

#include <zip.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "commun/erreurs.hpp"
#include "commun/utf8.hpp"
#include "server/champs.hpp"
#include "server/requetes.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::serveur {
namespace {

constexpr const char* ENTREE_PDF = "source.pdf";
constexpr const char* ENTREE_JSON = "work.json";
constexpr size_t PIECE_LECTURE = 64 * 1024;
// A regular file with mode 644, whatever the job file's own mode: the archive
// depends on its inputs only.
constexpr zip_uint32_t ATTRIBUTS_FICHIER = 0100644u << 16;
constexpr zip_uint32_t MODE_TYPE = 0170000u;
constexpr zip_uint32_t MODE_FICHIER = 0100000u;
constexpr zip_uint32_t ATTRIBUT_DOS_DOSSIER = 0x10u;
// End of central directory records: where libzip looks for them and their sizes.
constexpr size_t EOCD_TAILLE = 22;
constexpr size_t EOCD64_LOCALISATEUR_TAILLE = 20;
constexpr size_t EOCD64_TAILLE = 56;
constexpr size_t QUEUE_RECHERCHE = 0xFFFF + EOCD_TAILLE + EOCD64_LOCALISATEUR_TAILLE;

[[noreturn]] void illisible() { throw ErreurHttp(422, MESSAGE_TRAVAIL_ILLISIBLE); }

std::string utf8_de(const fs::path& chemin) {
  std::u8string u8 = chemin.u8string();
  return std::string(u8.begin(), u8.end());
}

// An open archive; closed without writing unless `fermer` succeeded.
class Archive {
 public:
  explicit Archive(zip_t* za) : za_(za) {}
  ~Archive() {
    if (za_) zip_discard(za_);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  zip_t* get() const { return za_; }
  // Writes the archive (libzip writes a temporary file and renames it).
  bool fermer() {
    if (zip_close(za_) != 0) return false;
    za_ = nullptr;
    return true;
  }

 private:
  zip_t* za_;
};

struct FermeEntree {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// ---- writing ----------------------------------------------------------------

void ajouter_entree(zip_t* za, const char* nom, zip_source_t* source, std::time_t date) {
  if (!source) throw std::runtime_error(std::string("work file: cannot read ") + nom);
  zip_int64_t index = zip_file_add(za, nom, source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    throw std::runtime_error(std::string("work file: cannot add ") + nom);
  }
  auto i = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 0) != 0 ||
      zip_file_set_mtime(za, i, date, 0) != 0 ||
      zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, ATTRIBUTS_FICHIER) != 0)
    throw std::runtime_error(std::string("work file: cannot set up ") + nom);
}

// ---- reading ----------------------------------------------------------------

uint64_t lire_le(const unsigned char* p, int octets) {
  uint64_t v = 0;
  for (int i = octets - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The largest entry count that any end-of-central-directory record of the file
// declares. libzip sizes its tables from these counts for every candidate record
// it finds, so they are checked before libzip sees the file. Nothing: no record.
std::optional<uint64_t> entrees_annoncees(const fs::path& chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  if (!flux) return std::nullopt;
  flux.seekg(0, std::ios::end);
  const auto taille = static_cast<uint64_t>(flux.tellg());
  if (taille < EOCD_TAILLE) return std::nullopt;
  const uint64_t debut = taille > QUEUE_RECHERCHE ? taille - QUEUE_RECHERCHE : 0;
  std::vector<unsigned char> queue(static_cast<size_t>(taille - debut));
  flux.seekg(static_cast<std::streamoff>(debut));
  flux.read(reinterpret_cast<char*>(queue.data()), static_cast<std::streamsize>(queue.size()));
  if (!flux) return std::nullopt;

  std::optional<uint64_t> plus_grand;
  auto retenir = [&](uint64_t n) { plus_grand = std::max(plus_grand.value_or(0), n); };
  for (size_t p = queue.size() - EOCD_TAILLE + 1; p-- > 0;) {
    const unsigned char* e = queue.data() + p;
    if (!(e[0] == 'P' && e[1] == 'K' && e[2] == 5 && e[3] == 6)) continue;
    retenir(std::max(lire_le(e + 8, 2), lire_le(e + 10, 2)));
    if (p < EOCD64_LOCALISATEUR_TAILLE) continue;
    const unsigned char* l = e - EOCD64_LOCALISATEUR_TAILLE;
    if (!(l[0] == 'P' && l[1] == 'K' && l[2] == 6 && l[3] == 7)) continue;
    const uint64_t position = lire_le(l + 8, 8);
    if (taille < EOCD64_TAILLE || position > taille - EOCD64_TAILLE) continue;
    std::array<unsigned char, EOCD64_TAILLE> z{};
    flux.seekg(static_cast<std::streamoff>(position));
    flux.read(reinterpret_cast<char*>(z.data()), static_cast<std::streamsize>(z.size()));
    if (!flux) return std::nullopt;
    if (z[0] == 'P' && z[1] == 'K' && z[2] == 6 && z[3] == 6)
      retenir(std::max(lire_le(z.data() + 24, 8), lire_le(z.data() + 32, 8)));
  }
  return plus_grand;
}

// The index of the entry named exactly `nom`, which must be a plain file: a
// folder or a link under that name is not one.
zip_uint64_t entree_fichier(zip_t* za, const char* nom) {
  zip_int64_t index = zip_name_locate(za, nom, 0);
  if (index < 0) illisible();
  auto i = static_cast<zip_uint64_t>(index);
  zip_uint8_t systeme = 0;
  zip_uint32_t attributs = 0;
  if (zip_file_get_external_attributes(za, i, 0, &systeme, &attributs) != 0) illisible();
  if (attributs & ATTRIBUT_DOS_DOSSIER) illisible();
  if (systeme == ZIP_OPSYS_UNIX) {
    zip_uint32_t type = (attributs >> 16) & MODE_TYPE;
    if (type != 0 && type != MODE_FICHIER) illisible();
  }
  return i;
}

// Decompresses an entry piece by piece, at most `max` bytes whatever its header
// announces; the CRC is checked by libzip at the end.
void lire_entree(zip_t* za, zip_uint64_t index, long long max,
                 const std::function<void(const char*, size_t)>& recevoir) {
  std::unique_ptr<zip_file_t, FermeEntree> entree(zip_fopen_index(za, index, 0));
  if (!entree) illisible();
  std::vector<char> piece(PIECE_LECTURE);
  long long total = 0;
  for (;;) {
    zip_int64_t lus = zip_fread(entree.get(), piece.data(), piece.size());
    if (lus < 0) illisible();
    if (lus == 0) break;
    total += lus;
    if (total > max) illisible();
    recevoir(piece.data(), static_cast<size_t>(lus));
  }
}

// Checks nesting and object width in one pass before anything is built: deep
// documents would exhaust the stack when written back, wide objects cost
// quadratic time to build. (A parser callback would do the same checks but
// rescans the partial document at each value: minutes for a million items.)
class ControleStructure : public nlohmann::json_sax<ordered_json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    membres_.push_back(0);
    return entrer();
  }
  bool key(string_t&) override { return ++membres_.back() <= MEMBRES_MAX; }
  bool end_object() override {
    membres_.pop_back();
    --profondeur_;
    return true;
  }
  bool start_array(std::size_t) override { return entrer(); }
  bool end_array() override {
    --profondeur_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool entrer() { return ++profondeur_ <= PROFONDEUR_MAX; }
  int profondeur_ = 0;
  std::vector<int> membres_;
};

// "work.json" parsed in linear time within its bounds of nesting and width.
ordered_json analyser_work_json(const std::string& texte) {
  ControleStructure controle;
  if (!ordered_json::sax_parse(texte, &controle)) illisible();
  ordered_json document = ordered_json::parse(texte, nullptr, false);
  if (document.is_discarded()) illisible();
  return document;
}

const ordered_json* membre(const ordered_json& document, const char* nom) {
  auto trouve = document.find(nom);
  return trouve == document.end() ? nullptr : &*trouve;
}

bool booleen(const ordered_json* valeur, bool defaut) {
  if (!valeur) return defaut;
  if (!valeur->is_boolean()) illisible();
  return valeur->get<bool>();
}

// The members of "work.json", the version first: a newer format may change any other.
Travail travail_de_json(const ordered_json& document) {
  if (!document.is_object()) illisible();
  Travail travail;
  if (const ordered_json* version = membre(document, "version")) {
    if (version->is_number_unsigned()) {
      if (version->get<uint64_t>() > static_cast<uint64_t>(DORV_VERSION))
        throw ErreurHttp(422, MESSAGE_TRAVAIL_RECENT);
    } else if (!version->is_number_integer()) {
      illisible();
    }
    travail.version = version->get<long long>();
  }

  if (const ordered_json* stem = membre(document, "stem")) {
    if (!stem->is_string()) illisible();
    travail.stem = stem_de_travail(stem->get<std::string>());
  }
  if (const ordered_json* saved_at = membre(document, "saved_at")) {
    if (saved_at->is_string())
      travail.saved_at = saved_at->get<std::string>();
    else if (!saved_at->is_null())
      illisible();
  }
  travail.ocr_used = booleen(membre(document, "ocr_used"), false);
  // Files written before `ocr_force` existed forced OCR exactly when it was used.
  travail.ocr_force = booleen(membre(document, "ocr_force"), travail.ocr_used);

  if (const ordered_json* items = membre(document, "items")) {
    if (!items->is_array()) illisible();
    for (const ordered_json& item : *items) {
      try {
        travail.items.push_back(item_depuis_json(valider(json(item), SCHEMA_ITEM)));
      } catch (const ErreurHttp&) {
        illisible();
      }
    }
  }
  if (const ordered_json* tailles = membre(document, "tailles")) {
    if (!tailles->is_null()) {
      if (!tailles->is_object()) illisible();
      for (const char* genre : {"num", "note"}) {
        const ordered_json* taille = membre(*tailles, genre);
        if (taille && !taille->is_number()) illisible();
      }
    }
    travail.tailles = *tailles;
  }
  if (const ordered_json* inspection = membre(document, "inspection")) {
    if (!inspection->is_null() && !inspection->is_object()) illisible();
    travail.inspection = *inspection;
  }
  return travail;
}

}  // namespace

ordered_json travail_vers_json(const Travail& travail) {
  ordered_json document = ordered_json::object();
  document["version"] = travail.version;
  document["stem"] = travail.stem;
  document["saved_at"] = travail.saved_at ? ordered_json(*travail.saved_at) : ordered_json(nullptr);
  document["ocr_used"] = travail.ocr_used;
  document["ocr_force"] = travail.ocr_force;
  document["items"] = ordered_json::array();
  for (const Item& item : travail.items) document["items"].push_back(item_vers_json(item));
  document["tailles"] = travail.tailles;
  if (travail.inspection.is_object()) document["inspection"] = travail.inspection;
  return document;
}

std::string texte_work_json(const Travail& travail) {
  return travail_vers_json(travail).dump(1, ' ', false, ordered_json::error_handler_t::replace);
}

void ecrire_fichier_travail(const fs::path& destination, const fs::path& source_pdf,
                            const Travail& travail, std::time_t date) {
  // libzip reads both sources when the archive is closed: the text lives until then.
  const std::string work_json = texte_work_json(travail);
  // What reopening would refuse is never written: no saved work is unreadable.
  if (static_cast<long long>(work_json.size()) > WORK_JSON_MAX_OCTETS)
    throw ErreurHttp(422, MESSAGE_TRAVAIL_TROP_GROS);
  int code = 0;
  Archive archive(zip_open(utf8_de(destination).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!archive.get()) throw std::runtime_error("work file: cannot create " + destination.string());
  ajouter_entree(archive.get(), ENTREE_PDF,
                 zip_source_file(archive.get(), utf8_de(source_pdf).c_str(), 0, -1), date);
  ajouter_entree(archive.get(), ENTREE_JSON,
                 zip_source_buffer(archive.get(), work_json.data(), work_json.size(), 0), date);
  if (!archive.fermer())
    throw std::runtime_error("work file: cannot write " + destination.string());
}

Travail lire_fichier_travail(const fs::path& chemin, const fs::path& destination_pdf) {
  std::optional<uint64_t> annoncees = entrees_annoncees(chemin);
  if (!annoncees || *annoncees > static_cast<uint64_t>(ENTREES_MAX)) illisible();

  int code = 0;
  Archive archive(zip_open(utf8_de(chemin).c_str(), ZIP_RDONLY, &code));
  if (!archive.get()) illisible();
  if (zip_get_num_entries(archive.get(), 0) > ENTREES_MAX) illisible();
  const zip_uint64_t pdf = entree_fichier(archive.get(), ENTREE_PDF);
  const zip_uint64_t json_index = entree_fichier(archive.get(), ENTREE_JSON);

  std::string texte;
  lire_entree(archive.get(), json_index, WORK_JSON_MAX_OCTETS,
              [&](const char* donnees, size_t taille) { texte.append(donnees, taille); });
  Travail travail = travail_de_json(analyser_work_json(texte));

  std::ofstream sortie(destination_pdf, std::ios::binary | std::ios::trunc);
  if (!sortie) throw std::runtime_error("work file: cannot create " + destination_pdf.string());
  lire_entree(archive.get(), pdf, SOURCE_MAX_OCTETS, [&](const char* donnees, size_t taille) {
    sortie.write(donnees, static_cast<std::streamsize>(taille));
  });
  sortie.close();
  if (!sortie) throw std::runtime_error("work file: cannot write " + destination_pdf.string());
  return travail;
}

std::string date_locale(std::time_t instant) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &instant);
#else
  localtime_r(&instant, &local);
#endif
  char texte[32];
  size_t n = std::strftime(texte, sizeof texte, "%Y-%m-%dT%H:%M:%S", &local);
  return std::string(texte, n);
}

}  // namespace dorvane::serveur
