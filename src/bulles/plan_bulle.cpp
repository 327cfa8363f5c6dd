#include "bulles/plan_bulle.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numeric>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "commun/erreurs.hpp"
#include "commun/utf8.hpp"
#include "pdfdoc/plan.hpp"

namespace dorvane {
namespace {

constexpr double DECALAGE_NUMERO = 0.36;  // baseline below the centre, in type sizes
constexpr double ASCENDANTE_NOTE = 0.82;  // first baseline below the margin, in type sizes

// A file beside the destination, removed unless it was renamed over it.
class FichierTemporaire {
 public:
  explicit FichierTemporaire(const std::filesystem::path& destination) {
    std::random_device alea;
    chemin_ = destination;
    chemin_ += ".tmp" + std::to_string(alea()) + std::to_string(alea());
  }
  ~FichierTemporaire() {
    std::error_code ignoree;
    if (!remplace_) std::filesystem::remove(chemin_, ignoree);
  }
  FichierTemporaire(const FichierTemporaire&) = delete;
  FichierTemporaire& operator=(const FichierTemporaire&) = delete;
  const std::filesystem::path& chemin() const { return chemin_; }
  void remplacer(const std::filesystem::path& destination) {
    std::filesystem::rename(chemin_, destination);
    remplace_ = true;
  }

 private:
  std::filesystem::path chemin_;
  bool remplace_ = false;
};

std::optional<Rect> boite(QPDFObjectHandle tableau) {
  if (!tableau.isArray() || tableau.getArrayNItems() != 4) return std::nullopt;
  std::array<double, 4> v{};
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle n = tableau.getArrayItem(i);
    if (!n.isNumber()) return std::nullopt;
    v[static_cast<size_t>(i)] = n.getNumericValue();
  }
  return Rect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
              std::max(v[1], v[3])};
}

// The CropBox within the MediaBox, as PDF viewers show the page.
Rect boite_visible(QPDFPageObjectHelper& page) {
  const Rect media = boite(page.getAttribute("/MediaBox", false)).value_or(Rect{0, 0, 612, 792});
  const std::optional<Rect> crop = boite(page.getAttribute("/CropBox", false));
  if (!crop) return media;
  const Rect r{std::max(crop->at(0), media[0]), std::max(crop->at(1), media[1]),
               std::min(crop->at(2), media[2]), std::min(crop->at(3), media[3])};
  return (r[2] > r[0] && r[3] > r[1]) ? r : media;
}

long long rotation(QPDFPageObjectHelper& page) {
  QPDFObjectHandle r = page.getAttribute("/Rotate", false);
  if (r.isInteger()) return r.getIntValue();
  if (r.isNumber()) return std::llround(r.getNumericValue());
  return 0;
}

QPDFObjectHandle police_standard(QPDF& pdf, const char* nom) {
  QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
  d.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
  d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
  d.replaceKey("/BaseFont", QPDFObjectHandle::newName(std::string("/") + nom));
  d.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
  return pdf.makeIndirectObject(d);
}

std::string nom_libre(QPDFObjectHandle polices, const std::string& base) {
  for (int i = 0;; ++i) {
    std::string nom = base + (i ? std::to_string(i) : "");
    if (!polices.hasKey("/" + nom)) return nom;
  }
}

// A copy of a direct object and of every direct object inside it; indirect
// objects are referenced. qpdf does not allow one direct object in two places.
QPDFObjectHandle copie_directe(QPDFObjectHandle h) {
  if (h.isIndirect()) return h;
  if (h.isDictionary()) {
    QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
    for (const auto& [cle, valeur] : h.getDictAsMap()) d.replaceKey(cle, copie_directe(valeur));
    return d;
  }
  if (h.isArray()) {
    QPDFObjectHandle a = QPDFObjectHandle::newArray();
    for (const auto& valeur : h.getArrayAsVector()) a.appendItem(copie_directe(valeur));
    return a;
  }
  return h.shallowCopy();
}

// Gives the page its own resource dictionary with the two fonts added under
// names not yet taken; shared or inherited dictionaries are left as they were.
std::pair<std::string, std::string> ajouter_polices(QPDFPageObjectHelper& page,
                                                    const QPDFObjectHandle& helvetica,
                                                    const QPDFObjectHandle& helvetica_bold) {
  QPDFObjectHandle ressources = QPDFObjectHandle::newDictionary();
  QPDFObjectHandle anciennes = page.getAttribute("/Resources", false);
  if (anciennes.isDictionary())
    for (const auto& [cle, valeur] : anciennes.getDictAsMap())
      ressources.replaceKey(cle, copie_directe(valeur));
  QPDFObjectHandle polices = QPDFObjectHandle::newDictionary();
  QPDFObjectHandle anciennes_polices = ressources.getKey("/Font");
  if (anciennes_polices.isDictionary())
    for (const auto& [cle, valeur] : anciennes_polices.getDictAsMap())
      polices.replaceKey(cle, copie_directe(valeur));
  const std::string nom = nom_libre(polices, "DzHelv");
  polices.replaceKey("/" + nom, helvetica);
  const std::string nom_gras = nom_libre(polices, "DzHelvB");
  polices.replaceKey("/" + nom_gras, helvetica_bold);
  ressources.replaceKey("/Font", polices);
  page.getObjectHandle().replaceKey("/Resources", ressources);
  return {nom, nom_gras};
}

// True for a stream whose only filter is FlateDecode without parameters, the
// form of nearly every drawing's content, which libdeflate inflates about
// twice as fast as zlib through qpdf.
bool flate_simple(QPDFObjectHandle flux) {
  QPDFObjectHandle dico = flux.getDict();
  QPDFObjectHandle filtre = dico.getKey("/Filter");
  if (filtre.isArray() && filtre.getArrayNItems() == 1) filtre = filtre.getArrayItem(0);
  QPDFObjectHandle parametres = dico.getKey("/DecodeParms");
  return filtre.isNameAndEquals("/FlateDecode") && parametres.isNull();
}

// The most an inflated stream may take before qpdf decodes it instead.
constexpr size_t INFLATE_MAX = size_t{256} << 20;
// The first room given to an inflated stream, in times its compressed size:
// drawings' content deflates about tenfold. The room is never filled before
// use, so a generous guess costs nothing.
constexpr size_t INFLATE_FACTEUR = 16;

// Room for inflated streams, reused from one stream to the next.
struct Tampon {
  std::unique_ptr<char[]> octets;
  size_t taille = 0;
};

// Inflates zlib data into `tampon`; nothing when libdeflate refuses it
// (damaged, truncated, larger than INFLATE_MAX), which qpdf then decodes as it
// always would.
std::optional<std::string_view> inflater(libdeflate_decompressor* d, const unsigned char* brut,
                                         size_t longueur, Tampon& tampon) {
  for (size_t taille = std::max(tampon.taille, longueur * INFLATE_FACTEUR + 4096);
       taille <= INFLATE_MAX; taille *= 2) {
    if (taille > tampon.taille) {
      tampon.octets = std::make_unique_for_overwrite<char[]>(taille);
      tampon.taille = taille;
    }
    size_t ecrits = 0;
    const libdeflate_result r =
        libdeflate_zlib_decompress(d, brut, longueur, tampon.octets.get(), taille, &ecrits);
    if (r == LIBDEFLATE_SUCCESS) return std::string_view(tampon.octets.get(), ecrits);
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE) return std::nullopt;
  }
  return std::nullopt;
}

// How the page's content leaves the graphics-state stack, its whole content
// decoded by qpdf and counted as one; taken as balanced when qpdf cannot decode
// it (viewers then show it in part or not at all). Counting the streams one by
// one and enchaining their balances gives the same, when each ends whole.
bulles::detail::PileGraphique pile_du_contenu(QPDFPageObjectHelper& page) {
  try {
    std::string tout;
    for (QPDFObjectHandle flux : page.getPageContents()) {
      auto donnees = flux.getStreamData(qpdf_dl_generalized);
      tout.append(reinterpret_cast<const char*>(donnees->getBuffer()), donnees->getSize());
      tout += '\n';  // streams divide the content at token boundaries
    }
    return bulles::detail::pile_graphique(tout);
  } catch (const std::exception&) {
    return {};
  }
}

// A page's content as its balance is counted away from qpdf: the zlib bytes of
// each plain Flate stream, the bytes qpdf decodes of any other.
struct FluxBrut {
  std::shared_ptr<Buffer> octets;
  bool comprime = false;
};
struct ContenuBrut {
  std::vector<FluxBrut> flux;
  bool lu = true;  // false when qpdf failed on it: `pile_du_contenu` then decides
};

ContenuBrut contenu_brut(QPDFPageObjectHelper& page) {
  ContenuBrut contenu;
  try {
    for (QPDFObjectHandle flux : page.getPageContents()) {
      const bool comprime = flate_simple(flux);
      contenu.flux.push_back(
          {comprime ? flux.getRawStreamData() : flux.getStreamData(qpdf_dl_generalized), comprime});
    }
  } catch (const std::exception&) {
    contenu.lu = false;
  }
  return contenu;
}

// The balance `pile_du_contenu` gives, from the bytes alone; nullopt when it
// needs qpdf after all (a stream libdeflate refuses, a stream that does not end
// whole, bytes qpdf could not give), which `pile_du_contenu` then counts.
std::optional<bulles::detail::PileGraphique> compter(const ContenuBrut& contenu,
                                                     libdeflate_decompressor* d, Tampon& tampon) {
  if (!contenu.lu || !d) return std::nullopt;
  try {
    bulles::detail::PileGraphique pile;
    for (const FluxBrut& flux : contenu.flux) {
      const Buffer& octets = *flux.octets;
      std::optional<std::string_view> texte =
          flux.comprime ? inflater(d, octets.getBuffer(), octets.getSize(), tampon)
                        : std::string_view(reinterpret_cast<const char*>(octets.getBuffer()),
                                           octets.getSize());
      if (!texte) return std::nullopt;
      const bulles::detail::BilanFlux bilan = bulles::detail::bilan_flux(*texte);
      if (!bilan.entier) return std::nullopt;
      pile = bulles::detail::enchainer(pile, bilan);
    }
    return pile;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Counts the contents' balances into `piles` on at most one thread per core;
// the threads end when the returned ones are destroyed. Neither the contents
// nor `piles` may change or go meanwhile.
std::vector<std::jthread> compter_en_parallele(
    const std::vector<ContenuBrut>& contenus,
    std::vector<std::optional<bulles::detail::PileGraphique>>& piles) {
  piles.assign(contenus.size(), std::nullopt);
  auto suivant = std::make_shared<std::atomic<size_t>>(0);
  const size_t fils =
      std::min<size_t>(contenus.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::jthread> compteurs;
  for (size_t f = 0; f < fils; ++f)
    compteurs.emplace_back([&contenus, &piles, suivant] {
      std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> d(
          libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
      Tampon tampon;
      for (size_t k = (*suivant)++; k < contenus.size(); k = (*suivant)++)
        piles[k] = compter(contenus[k], d.get(), tampon);
    });
  return compteurs;
}

// The balance counted away from qpdf, or qpdf's own count when it could not be.
bulles::detail::PileGraphique pile_comptee(const std::optional<bulles::detail::PileGraphique>& comptee,
                                           QPDFPageObjectHelper& page) {
  return comptee ? *comptee : pile_du_contenu(page);
}

// A page that receives balloons, with what its overlay needs.
struct PageBullee {
  size_t index = 0;
  const std::vector<Repere>* items = nullptr;
  Rect visible{};
  long long rotate = 0;
  std::string nom, nom_gras;  // the fonts' names in its resources
  std::string calque;         // its overlay's content
};

std::string repete(std::string_view motif, long long fois) {
  std::string s;
  for (long long i = 0; i < fois; ++i) s += motif;
  return s;
}

bool a_une_note(const std::vector<Repere>& items) {
  return std::any_of(items.begin(), items.end(),
                     [](const Repere& r) { return !sans_espaces_autour(r.note).empty(); });
}

// The displayed size as PDFium reports it to the screen: the visible box turned
// by /Rotate, computed in single precision as PDFium does, so that the layout
// gets exactly the size the layout endpoint got from Plan::taille, without
// PDFium parsing the whole page for it.
std::pair<double, double> taille_comme_pdfium(const Rect& visible, long long rotate) {
  const float l = static_cast<float>(visible[0]), b = static_cast<float>(visible[1]);
  const float r = static_cast<float>(visible[2]), t = static_cast<float>(visible[3]);
  const double w = static_cast<double>(r - l), h = static_cast<double>(t - b);
  const long long quart = ((rotate % 360) + 360) % 360;
  if (quart == 90 || quart == 270) return {h, w};
  return {w, h};
}

// The page texts that were not given, read from the PDF for the pages with notes.
std::map<int, std::vector<Rect>> textes_manquants(
    const std::filesystem::path& source, const std::map<int, std::vector<Repere>>& reperes_par_page,
    const std::optional<std::map<int, std::vector<Rect>>>& mots_par_page) {
  std::map<int, std::vector<Rect>> mots;
  if (mots_par_page) mots = *mots_par_page;
  std::vector<int> a_lire;
  for (const auto& [pno, items] : reperes_par_page)
    if (!mots.count(pno) && a_une_note(items)) a_lire.push_back(pno);
  if (a_lire.empty()) return mots;
  Plan plan(source.string());
  for (int pno : a_lire) {
    if (pno < 0 || pno >= plan.page_count()) continue;
    std::vector<Rect> rects;
    try {
      for (const MotSimple& m : plan.mots(pno)) rects.push_back({m.x0, m.y0, m.x1, m.y1});
    } catch (const std::exception&) {
      // Notes are then laid out without text to avoid.
      rects.clear();
    }
    mots[pno] = std::move(rects);
  }
  plan.close();
  return mots;
}

std::string calque(const std::vector<Repere>& items, const MatriceCalque& m,
                   const std::pair<double, double>& taille_affichee, const std::vector<Rect>& mots,
                   double taille_num, double taille_note, const std::string& nom,
                   const std::string& nom_gras) {
  const std::vector<Disposition> dispo =
      disposer(items, taille_affichee.first, taille_affichee.second, mots, taille_num, taille_note);
  std::vector<size_t> ordre(items.size());
  std::iota(ordre.begin(), ordre.end(), size_t{0});
  std::stable_sort(ordre.begin(), ordre.end(),
                   [&items](size_t a, size_t b) { return items[a].num < items[b].num; });

  CanevasPdf c(nom, nom_gras);
  c.sauver();
  c.transformer(m.matrice);
  for (size_t i : ordre) bulles::detail::dessiner_disposition(c, dispo[i], items[i].num, m.H);
  for (size_t i : ordre)
    if (dispo[i].note) bulles::detail::dessiner_note_disposee(c, *dispo[i].note, m.H);
  c.restaurer();
  return c.contenu();
}

}  // namespace

namespace bulles::detail {

MatriceCalque matrice_calque(const Rect& visible, long long rotate) {
  const auto [gauche, bas, droite, haut] = visible;
  const double w = droite - gauche, h = haut - bas;
  switch (((rotate % 360) + 360) % 360) {
    case 90:
      return {h, w, {0, 1, -1, 0, droite, bas}};
    case 180:
      return {w, h, {-1, 0, 0, -1, droite, haut}};
    case 270:
      return {h, w, {0, -1, 1, 0, gauche, haut}};
    default:
      return {w, h, {1, 0, 0, 1, gauche, bas}};
  }
}

std::vector<std::pair<double, double>> tailles_affichees(const std::filesystem::path& pdf) {
  QPDF document;
  document.setSuppressWarnings(true);
  document.processFile(pdf.string().c_str());
  std::vector<std::pair<double, double>> tailles;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages())
    tailles.push_back(taille_comme_pdfium(boite_visible(page), rotation(page)));
  return tailles;
}

std::vector<PileGraphique> piles_des_pages(const std::filesystem::path& pdf) {
  QPDF document;
  document.setSuppressWarnings(true);
  document.processFile(pdf.string().c_str());
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
  std::vector<ContenuBrut> contenus;
  for (QPDFPageObjectHelper& page : pages) contenus.push_back(contenu_brut(page));
  std::vector<std::optional<PileGraphique>> comptees;
  compter_en_parallele(contenus, comptees);  // the threads are joined here
  std::vector<PileGraphique> piles;
  for (size_t p = 0; p < pages.size(); ++p) piles.push_back(pile_comptee(comptees[p], pages[p]));
  return piles;
}

void dessiner_disposition(CanevasPdf& c, const Disposition& d, long long numero, double H) {
  const auto [x0, y0, x1, y1] = d.cadre;
  c.couleur_trait(ROUGE);
  c.epaisseur(EPAISSEUR_CADRE);
  if (d.rot != 0.0) {
    c.sauver();
    c.translater((x0 + x1) / 2, H - (y0 + y1) / 2);
    c.tourner(-d.rot);
    c.rectangle(-(x1 - x0) / 2, -(y1 - y0) / 2, x1 - x0, y1 - y0, Peinture::trait);
    c.restaurer();
  } else {
    c.rectangle(x0, H - y1, x1 - x0, y1 - y0, Peinture::trait);
  }
  if (d.bulle.trait) {
    const Rect& t = *d.bulle.trait;
    c.ligne(t[0], H - t[1], t[2], H - t[3]);
  }
  const double t = d.bulle.t;
  const auto [cx, cy] = d.bulle.c;
  c.couleur_fond(BLANC);
  c.epaisseur(EPAISSEUR_BULLE * t / TAILLE_NUM);
  c.cercle(cx, H - cy, d.bulle.r, Peinture::trait_et_fond);
  c.couleur_fond(ROUGE);
  const std::string texte = std::to_string(numero);
  c.texte(Police::helvetica_bold, t, cx - largeur_texte(texte, t) / 2, H - cy - DECALAGE_NUMERO * t,
          texte);
}

void dessiner_note_disposee(CanevasPdf& c, const NoteDisposee& n, double H) {
  const auto [x0, y0, x1, y1] = n.rect;
  const auto [px, py, qx, qy] = n.trait;
  c.couleur_trait(ROUGE);
  c.epaisseur(EPAISSEUR_NOTE);
  c.ligne(px, H - py, qx, H - qy);
  c.couleur_fond(ROUGE);
  c.cercle(qx, H - qy, RAYON_POINT_NOTE, Peinture::fond);
  c.couleur_fond(JAUNE_NOTE);
  c.rectangle_arrondi(x0, H - y1, x1 - x0, y1 - y0, RAYON_COIN_NOTE, Peinture::trait_et_fond);

  const double x = x0 + n.marge;
  double y = y0 + n.marge + ASCENDANTE_NOTE * n.t;
  c.couleur_fond(ROUGE);
  c.texte(Police::helvetica_bold, n.t, x, H - y, n.prefixe);
  c.couleur_fond(ENCRE_NOTE);
  for (size_t i = 0; i < n.lignes.size(); ++i) {
    if (i > 0) y += n.interligne;
    const double debut = i == 0 ? x + largeur_texte(n.prefixe, n.t) : x;
    c.texte(Police::helvetica, n.t, debut, H - y, n.lignes[i]);
  }
}

}  // namespace bulles::detail

void ecrire_plan_bulle(const std::filesystem::path& source,
                       const std::filesystem::path& destination,
                       const std::map<int, std::vector<Repere>>& reperes_par_page,
                       double taille_num, double taille_note,
                       const std::optional<std::map<int, std::vector<Rect>>>& mots_par_page) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  try {
    pdf.processFile(source.string().c_str());
  } catch (const std::exception& e) {
    throw ErreurPdf(std::string("PDF illisible : ") + e.what());
  }

  const std::map<int, std::vector<Rect>> textes =
      textes_manquants(source, reperes_par_page, mots_par_page);

  try {
    // What the overlays need from qpdf is taken first: the fonts, the visible
    // box, the turn and the bytes of the content. The content's balances are
    // then counted on other threads while the overlays are laid out and drawn
    // here, neither touching qpdf; the pages get their overlays in page order.
    QPDFObjectHandle helvetica, helvetica_bold;
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    std::vector<PageBullee> bullees;
    std::vector<ContenuBrut> contenus;  // one per page of `bullees`
    for (size_t i = 0; i < pages.size(); ++i) {
      const int pno = static_cast<int>(i);
      auto items = reperes_par_page.find(pno);
      if (items == reperes_par_page.end() || items->second.empty()) continue;
      if (!helvetica.isInitialized()) {
        helvetica = police_standard(pdf, POLICE_NOTE);
        helvetica_bold = police_standard(pdf, POLICE);
      }
      PageBullee b;
      b.index = i;
      b.items = &items->second;
      b.visible = boite_visible(pages[i]);
      b.rotate = rotation(pages[i]);
      std::tie(b.nom, b.nom_gras) = ajouter_polices(pages[i], helvetica, helvetica_bold);
      bullees.push_back(std::move(b));
      contenus.push_back(contenu_brut(pages[i]));
    }
    std::vector<std::optional<bulles::detail::PileGraphique>> piles;
    {
      const std::vector<std::jthread> compteurs = compter_en_parallele(contenus, piles);

      for (PageBullee& b : bullees) {
        const MatriceCalque m = bulles::detail::matrice_calque(b.visible, b.rotate);
        auto mots = textes.find(static_cast<int>(b.index));
        b.calque = calque(*b.items, m, taille_comme_pdfium(b.visible, b.rotate),
                          mots != textes.end() ? mots->second : std::vector<Rect>{}, taille_num,
                          taille_note, b.nom, b.nom_gras);
      }
    }

    for (size_t k = 0; k < bullees.size(); ++k) {
      QPDFPageObjectHelper& page = pages[bullees[k].index];
      // One save of our own, and one more for each orphan restore of the page
      // to consume, then as many restores as are open at the end of the page:
      // the overlay starts from the page's initial state whatever the content.
      // An orphan restore thus returns the page to its initial state, where a
      // viewer would ignore it: the first one did so with a single save too.
      const bulles::detail::PileGraphique pile = pile_comptee(piles[k], page);
      page.addPageContents(QPDFObjectHandle::newStream(&pdf, repete("q\n", 1 + pile.orphelins)),
                           true);
      // A text object or marked-content sequence left open would swallow the
      // overlay (drawing operators are not allowed in a text object, and an
      // optional-content mark may hide it): they are closed first.
      const std::string fermeture = std::string(pile.texte_ouvert ? "ET\n" : "") +
                                    repete("EMC\n", pile.marques_ouvertes) +
                                    repete("Q\n", 1 + pile.ouverts);
      page.addPageContents(QPDFObjectHandle::newStream(&pdf, fermeture + bullees[k].calque), false);
    }

    FichierTemporaire temporaire(destination);
    {
      QPDFWriter ecrivain(pdf, temporaire.chemin().string().c_str());
      ecrivain.setStreamDataMode(qpdf_s_preserve);
      ecrivain.setObjectStreamMode(qpdf_o_preserve);
      if (!pdf.isEncrypted()) ecrivain.setDeterministicID(true);
      ecrivain.write();
    }
    temporaire.remplacer(destination);
  } catch (const ErreurPdf&) {
    throw;
  } catch (const std::exception& e) {
    throw ErreurPdf(std::string("Écriture du PDF impossible : ") + e.what());
  }
}

}  // namespace dorvane
