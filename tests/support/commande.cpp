/*
 * Runs a shell command through popen and collects everything it prints before asking for its exit
 * status.
 */
#include "support/commande.hpp"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace dorvane::test {

SortieCommande executer_commande(const std::string& commande) {
  std::unique_ptr<FILE, int (*)(FILE*)> flux(popen(commande.c_str(), "r"), pclose);
  if (!flux) throw std::runtime_error("cannot start: " + commande);
  SortieCommande resultat;
  char tampon[4096];
  size_t lus = 0;
  while ((lus = std::fread(tampon, 1, sizeof tampon, flux.get())) > 0)
    resultat.sortie.append(tampon, lus);
  // Ownership is released first, so the unique_ptr does not close the stream again after this
  // pclose, whose result is needed.
  resultat.statut = pclose(flux.release());
  return resultat;
}

std::string executer(const std::string& commande, int* statut) {
  SortieCommande resultat = executer_commande(commande + " 2>&1");
  *statut = resultat.statut;
  return resultat.sortie;
}

}  // namespace dorvane::test
