#pragma once
// The two screens the window shows before the service's page.

namespace dorvane::bureau {

// The start-up screen: a self-contained UTF-8 page following the system's
// colour scheme, the product name, an endless bar, and a status line in the
// web view's language (en, de, es, French otherwise).
extern const char* const ECRAN_DEMARRAGE;

// The error screen, an HTML fragment in French, shown when the service did not
// start in time.
extern const char* const ECRAN_ERREUR;

}  // namespace dorvane::bureau
