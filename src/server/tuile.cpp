/*
 * Turns five text parameters into a bounded tile request, then renders that box of a PDF page as
 * PNG bytes; the rendering step relies on the limits checked while parsing.
 */
#include "server/tuile.hpp"

#include "commun/nombres.hpp"
#include "imagerie/png.hpp"
#include "pdfdoc/plan.hpp"

namespace dorvane::serveur {
namespace {

std::optional<double> nombre(const std::optional<std::string>& texte) {
  if (!texte) return std::nullopt;
  return lire_reel(*texte, {});
}

}  // namespace

std::optional<DemandeTuile> demande_tuile(const std::optional<std::string>& z,
                                          const std::optional<std::string>& x,
                                          const std::optional<std::string>& y,
                                          const std::optional<std::string>& w,
                                          const std::optional<std::string>& h) {
  const auto zoom = nombre(z), gauche = nombre(x), haut = nombre(y), largeur = nombre(w),
             hauteur = nombre(h);
  // Tests presence, not value: an x or y of 0 is accepted.
  if (!zoom || !gauche || !haut || !largeur || !hauteur) return std::nullopt;
  if (*zoom < TUILE_ZOOM_MIN || *zoom > TUILE_ZOOM_MAX) return std::nullopt;
  // Negated so that a NaN side, which fails every comparison, is refused too.
  if (!(*largeur > 0.0 && *hauteur > 0.0)) return std::nullopt;
  // Half a pixel of slack: the interface computes its boxes as points = pixels / z.
  const double cote_max = TUILE_COTE_MAX + 0.5;
  // The limit is on pixels, not points: 300 points at zoom 2 count as 600.
  if (*largeur * *zoom > cote_max || *hauteur * *zoom > cote_max) return std::nullopt;
  return DemandeTuile{*zoom, {*gauche, *haut, *largeur, *hauteur}};
}

std::vector<std::uint8_t> rendre_tuile(const std::filesystem::path& source_pdf, int pno,
                                       const DemandeTuile& demande) {
  Plan plan(source_pdf.string());
  const auto& [x, y, w, h] = demande.boite;
  // Origin and size become two corners: 10, 20, 300, 200 gives 10, 20, 310, 220.
  return encoder_png(plan.image_zone(pno, demande.z, {x, y, x + w, y + h}));
}

}  // namespace dorvane::serveur
