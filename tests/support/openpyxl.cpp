/*
 * Runs Python through the shell and turns what it prints into values for tests. Both entry points
 * quote their arguments, merge standard error into the output and share one runner that throws on
 * a non-zero status, so the exception carries the Python traceback.
 */
#include "support/openpyxl.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/commande.hpp"

namespace dorvane::test {
namespace {

// Debian's interpreter, where python3-openpyxl is installed, whatever PATH says.
constexpr const char* PYTHON = "/usr/bin/python3";

// Single quotes stop all shell expansion; an inner quote closes the string, adds an escaped quote
// and reopens it, so it's becomes 'it'\''s'.
std::string cite(const std::string& texte) {
  std::string s = "'";
  for (char ch : texte) s += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return s + "'";
}

std::string executer(const std::string& commande) {
  SortieCommande resultat = executer_commande(commande);
  if (resultat.statut != 0) throw std::runtime_error("python: " + resultat.sortie);
  return resultat.sortie;
}

}  // namespace

nlohmann::json lire_avec_openpyxl(const std::filesystem::path& classeur) {
  std::filesystem::path script =
      std::filesystem::path(DORVANE_SOURCE_DIR) / "tests" / "support" / "openpyxl_lecture.py";
  std::string sortie = executer(std::string(PYTHON) + " " + cite(script.string()) + " " +
                                cite(classeur.string()) + " 2>&1");
  // Warnings of the reader may precede the description on its own last line.
  auto debut = sortie.rfind("\n{");
  // The search takes the last line starting with a brace, and the + 1 skips its newline. With no
  // such match, the output is parsed whole.
  return nlohmann::json::parse(debut == std::string::npos ? sortie : sortie.substr(debut + 1));
}

nlohmann::json cellule(const nlohmann::json& feuille, const std::string& adresse) {
  const auto cellules = feuille.find("cells");
  if (cellules == feuille.end() || !cellules->contains(adresse)) return {{"v", nullptr}};
  return (*cellules)[adresse];
}

std::string sans_dollars(const nlohmann::json& texte) {
  // A non-string value is compared through its JSON text, so null becomes "null".
  std::string s = texte.is_string() ? texte.get<std::string>() : texte.dump();
  std::erase(s, '$');
  return s;
}

std::string executer_python(const std::string& script, const std::vector<std::string>& arguments) {
  std::string commande = std::string(PYTHON) + " -c " + cite(script);
  for (const auto& a : arguments) commande += " " + cite(a);
  return executer(commande + " 2>&1");
}

}  // namespace dorvane::test
