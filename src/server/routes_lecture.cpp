#include "server/routes.hpp"

namespace dorvane::serveur {

void ajouter_routes_lecture(httplib::Server&, const ContexteP&) {}

}  // namespace dorvane::serveur
