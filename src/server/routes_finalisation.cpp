#include "server/routes.hpp"

namespace dorvane::serveur {

void ajouter_routes_finalisation(httplib::Server&, const ContexteP&) {}

}  // namespace dorvane::serveur
