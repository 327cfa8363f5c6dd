#include "server/routes.hpp"

namespace dorvane::serveur {

void ajouter_routes_controle(httplib::Server&, const ContexteP&) {}

}  // namespace dorvane::serveur
