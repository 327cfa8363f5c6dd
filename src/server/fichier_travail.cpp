#include "server/fichier_travail.hpp"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "commun/archive_zip.hpp"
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

[[noreturn]] void illisible() { throw ErreurHttp(422, MESSAGE_TRAVAIL_ILLISIBLE); }

// The index of the entry named exactly `nom`, which must be a plain file: a
// folder or a link under that name is not one.
std::size_t entree_fichier(const ArchiveLue& archive, const char* nom) {
  const std::optional<std::size_t> index = archive.index(nom);
  if (!index || !archive.entrees()[*index].fichier_simple) illisible();
  return *index;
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
  const std::string work_json = texte_work_json(travail);
  // What reopening would refuse is never written: no saved work is unreadable.
  if (static_cast<long long>(work_json.size()) > WORK_JSON_MAX_OCTETS)
    throw ErreurHttp(422, MESSAGE_TRAVAIL_TROP_GROS);
  ecrire_archive(
      destination,
      {{ENTREE_PDF, {}, source_pdf, DEFLATE_DEFAUT}, {ENTREE_JSON, work_json, {}, DEFLATE_DEFAUT}},
      date);
}

Travail lire_fichier_travail(const fs::path& chemin, const fs::path& destination_pdf) {
  try {
    const ArchiveLue archive(chemin, ENTREES_MAX);
    const std::size_t pdf = entree_fichier(archive, ENTREE_PDF);
    const std::size_t json_index = entree_fichier(archive, ENTREE_JSON);
    Travail travail =
        travail_de_json(analyser_work_json(archive.lire_tout(json_index, WORK_JSON_MAX_OCTETS)));

    std::ofstream sortie(destination_pdf, std::ios::binary | std::ios::trunc);
    if (!sortie) throw std::runtime_error("work file: cannot create " + destination_pdf.string());
    archive.lire(pdf, SOURCE_MAX_OCTETS, [&](std::string_view piece) {
      sortie.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
    sortie.close();
    if (!sortie) throw std::runtime_error("work file: cannot write " + destination_pdf.string());
    return travail;
  } catch (const ErreurArchive&) {
    illisible();
  }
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
