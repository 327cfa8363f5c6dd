#pragma once
// Opening a plan: preparation of every page (native text, OCR, image, zone grid)
// into the job folder, and the page descriptions sent to the interface.

#include <cstddef>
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

// Every byte the rasters of the pages being prepared may hold at once, for all
// the plans being opened: three A1 sheets at ZOOM (58 MB each in RGB) are
// prepared at once, and a plan of any page count never holds more.
inline constexpr std::size_t BUDGET_RASTERS = 192u << 20;

// How many pages of a plan are prepared at once: one per core.
int pages_simultanees_par_defaut();

// Every page, sharing the bar from `debut` to 98, `simultanees` pages at a time
// (1: one after the other). Only PDFium's own work is serialised; the page
// images of the pages in flight stay within one memory budget of the process.
// Before each page is started, `encore_voulu` (when set, callable from any
// thread) is asked; false fails that page with ClientParti. The result, every
// file written and every progress publication and usage event, in its order,
// are those of the pages prepared one after the other; so is the failure
// thrown, the first in page order, after which no later page is started and no
// later page's publication is made.
PagesPreparees preparer_pages(const Plan& plan, const std::filesystem::path& dossier,
                              const std::string& job_id, bool ocr_force, const std::string& suivi,
                              double debut, const ocr::ParametresOcr& ocr,
                              const EncoreVoulu& encore_voulu = {},
                              int simultanees = pages_simultanees_par_defaut());

// The whole opening of "source.pdf" of a new job; returns the load answer.
// Throws ClientParti as preparer_pages does.
nlohmann::ordered_json ouvrir_plan(const std::filesystem::path& dossier, const std::string& job_id,
                                   const std::filesystem::path& source, const std::string& nom_client,
                                   bool force_ocr, const std::string& suivi,
                                   const ocr::ParametresOcr& ocr,
                                   const EncoreVoulu& encore_voulu = {});

}  // namespace dorvane::serveur
