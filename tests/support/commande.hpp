#pragma once
// Running an outside program from a test (pdftoppm, qpdf, python3, libreoffice).

#include <string>

namespace dorvane::test {

struct SortieCommande {
  std::string sortie;  // what the command printed on its standard output
  int statut = -1;     // as pclose gives it; 0 for success
};

// Runs `commande` through the shell. Throws std::runtime_error when it cannot start.
SortieCommande executer_commande(const std::string& commande);

// Runs `commande` with its standard error joined to its output, which it
// returns; `*statut` receives the status.
std::string executer(const std::string& commande, int* statut);

}  // namespace dorvane::test
