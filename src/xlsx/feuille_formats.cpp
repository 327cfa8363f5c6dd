// Shorthands that change one aspect of a cell's own format.

#include "xlsx/classeur.hpp"

#include "xlsx/paquet.hpp"

namespace dorvane::xlsx {

using namespace detail;

void Feuille::aligner(Adresse a, const Alignement& alignement) {
  definir_style(a, style_avec_alignement(*p_, style(a), alignement));
}

void Feuille::definir_police(Adresse a, const Police& police) {
  definir_style(a, style_avec_police(*p_, style(a), police));
}

void Feuille::remplir(Adresse a, const Remplissage& remplissage) {
  definir_style(a, style_avec_remplissage(*p_, style(a), remplissage));
}

void Feuille::encadrer(Adresse a, const Bordure& bordure) {
  definir_style(a, style_avec_bordure(*p_, style(a), bordure));
}

void Feuille::definir_format_nombre(Adresse a, std::string_view code) {
  definir_style(a, style_avec_format_nombre(*p_, style(a), code));
}

void Feuille::ecrire_date(Adresse a, const Date& date, std::string_view format) {
  ecrire(a, numero_de_serie(date));
  definir_format_nombre(a, format);
}

}  // namespace dorvane::xlsx
