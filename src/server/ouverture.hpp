#pragma once
// Opening a plan: preparation of every page (native text, OCR, image, zone grid)
// into the job folder, and the page descriptions sent to the interface.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ocr/moteur.hpp"
#include "pdfdoc/plan.hpp"
#include "progression/progression.hpp"

namespace dorvane::serveur {

struct PagesPreparees {
  std::vector<nlohmann::ordered_json> descriptions;  // one DescriptionPage per page
  bool ocr_utilise = false;  // some page's tokens come from OCR
  bool ocr_echoue = false;   // some page needed OCR and the engine failed
};

struct PagePreparee {
  nlohmann::ordered_json description;
  bool ocr_utilise = false;
  bool ocr_echoue = false;
};

// One page, in its progress segment (none: nothing is published).
PagePreparee preparer_page(const Plan& plan, const std::filesystem::path& dossier,
                           const std::string& job_id, int pno, bool ocr_force,
                           const std::optional<Segment>& segment, const ocr::ParametresOcr& ocr);

// Asked between pages: false once nobody waits for the pages any more.
using EncoreVoulu = std::function<bool()>;

// Thrown by a preparation that stops because its client has gone.
struct ClientParti : std::runtime_error {
  ClientParti() : std::runtime_error("client disconnected") {}
};

// Every page, sharing the bar from `debut` to 98. Before each page,
// `encore_voulu` (when set) is asked; false throws ClientParti.
PagesPreparees preparer_pages(const Plan& plan, const std::filesystem::path& dossier,
                              const std::string& job_id, bool ocr_force, const std::string& suivi,
                              double debut, const ocr::ParametresOcr& ocr,
                              const EncoreVoulu& encore_voulu = {});

// The whole opening of "source.pdf" of a new job; returns the load answer.
// Throws ClientParti as preparer_pages does.
nlohmann::ordered_json ouvrir_plan(const std::filesystem::path& dossier, const std::string& job_id,
                                   const std::filesystem::path& source, const std::string& nom_client,
                                   bool force_ocr, const std::string& suivi,
                                   const ocr::ParametresOcr& ocr,
                                   const EncoreVoulu& encore_voulu = {});

}  // namespace dorvane::serveur
