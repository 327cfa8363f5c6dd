#pragma once
// The routes of the service, registered by subject.

#include <memory>

#include <httplib.h>

#include "server/requete_disposition.hpp"
#include "server/service.hpp"

namespace dorvane::serveur {

// What every route may use: the settings and the few shared records.
struct Contexte {
  ReglagesService reglages;
  CacheTaillesPage tailles_page;  // of the layout endpoint
};
using ContexteP = std::shared_ptr<Contexte>;

void ajouter_routes_plan(httplib::Server& serveur, const ContexteP& contexte);
void ajouter_routes_progression(httplib::Server& serveur, const ContexteP& contexte);
void ajouter_routes_lecture(httplib::Server& serveur, const ContexteP& contexte);
void ajouter_routes_disposition(httplib::Server& serveur, const ContexteP& contexte);
void ajouter_routes_finalisation(httplib::Server& serveur, const ContexteP& contexte);
void ajouter_routes_travail(httplib::Server& serveur, const ContexteP& contexte);
void ajouter_routes_controle(httplib::Server& serveur, const ContexteP& contexte);

}  // namespace dorvane::serveur
