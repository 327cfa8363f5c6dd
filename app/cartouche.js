// The general tolerance printed in the page's title block, offered to the
// inspector: never applied until accepted, one undoable step when it is.

import { etat, modifier } from "./etat.js";
import { t } from "./i18n.js";

let bandeau;
const refusees = new Set(); // pages whose offer the inspector declined, for this job
let accepteeUneFois = false; // an offer of this job was accepted

export function initialiser(racine) {
  bandeau = racine;
  bandeau.querySelector("[data-action=cartouche-oui]").addEventListener("click", accepter);
  bandeau.querySelector("[data-action=cartouche-non]").addEventListener("click", () => {
    refusees.add(etat.page);
    afficher();
  });
}

export function oublier() {
  refusees.clear();
  accepteeUneFois = false;
}

const lue = () => etat.job?.pages[etat.page]?.tolerance_lue || null;

// What travels back in requests: the table alone, without where it was read.
function tableDe(l) {
  return { genre: l.genre, lignes: l.lignes || [] };
}

function appliquee(l, r) {
  if (l.genre === "iso2768") return r.cls === l.classe;
  if (l.genre === "custom") return r.cls === "custom" && r.tol_plus === l.tol_plus && r.tol_minus === l.tol_minus;
  return JSON.stringify(r.tolerance_lue) === JSON.stringify(tableDe(l));
}

function libelle(l) {
  if (l.genre === "iso2768") return "ISO 2768-" + l.classe + (l.classe_geometrique || "");
  return t("cart.table", { textes: (l.textes || []).join(" / ") });
}

export function afficher() {
  const l = lue();
  // A class the settings hold by default is still offered: the inspector confirms it.
  // Once accepted (here, or in the reopened work file) it is not asked again.
  const confirmee = accepteeUneFois || /\.dorv$/i.test(etat.job?.nom || "");
  bandeau.hidden = !l || refusees.has(etat.page) || (confirmee && appliquee(l, etat.reglages));
  if (!bandeau.hidden) bandeau.querySelector(".texte").textContent = t("cart.offre", { tolerance: libelle(l) });
}

function accepter() {
  const l = lue();
  if (!l) return;
  accepteeUneFois = true;
  modifier(() => {
    const r = etat.reglages;
    if (l.genre === "iso2768") r.cls = l.classe;
    else if (l.genre === "custom") {
      r.cls = "custom";
      r.tol_plus = l.tol_plus;
      r.tol_minus = l.tol_minus;
    } else r.tolerance_lue = tableDe(l);
  }, "reglages");
  afficher(); // an unchanged setting signals nothing
}
