#pragma once
// The few error types of the system.

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace dorvane {

// A refusal at the HTTP boundary: thrown only by the service's routes and turned
// into {"detail": detail} with the status by one handler. `detail` is usually the
// French message shown to the user; a 422 carries the list of faulty fields.
struct ErreurHttp : std::runtime_error {
  int status;
  nlohmann::json detail;
  ErreurHttp(int status_, nlohmann::json detail_)
      : std::runtime_error(detail_.is_string() ? detail_.get<std::string>() : detail_.dump()),
        status(status_),
        detail(std::move(detail_)) {}
};

// The OCR engine is missing or one of its runs failed. The message contains the
// word "tesseract".
struct ErreurOcr : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A PDF that cannot be opened or a page operation that cannot be done.
struct ErreurPdf : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace dorvane
