// Outputs: finalising (ballooned PDF and Form 3 or GAC workbook) and saving the
// work file, each file then saved through the window's bridge or downloaded.

import { avecProgression, envoyer } from "./api.js";
import { etat, itemPourService, itemsTries } from "./etat.js";
import { t } from "./i18n.js";
import { enregistrerFichier } from "./pont.js";

let racine, rappels;

export function initialiser(element, gestes) {
  racine = element;
  rappels = gestes;
}

function corpsCommun() {
  const r = etat.reglages;
  return {
    job_id: etat.job.job_id,
    avec_logo: r.avec_logo,
    fmt: r.fmt,
    gac: r.fmt === "gac" ? r.gac : null,
    fai: r.fmt === "gac" ? null : r.fai,
    items: itemsTries().map(itemPourService),
    taille_num: r.taille_num,
    taille_note: r.taille_note,
  };
}

// The rest of the inspector's work, kept in the work file beside the balloons.
export function inspection() {
  const r = etat.reglages;
  return {
    version: 1,
    fmt: r.fmt,
    avec_logo: r.avec_logo,
    fai: r.fai,
    gac: r.gac,
    cls: r.cls,
    tol_plus: r.tol_plus,
    tol_minus: r.tol_minus,
    tolerance_lue: r.tolerance_lue || null,
    taille_num: r.taille_num,
    taille_note: r.taille_note,
    debut: r.debut,
    piece: r.piece,
    operateur: r.operateur,
    // In the order of the saved items.
    caracteristiques: itemsTries().map((i) => ({
      mesure: i.mesure || "",
      verdict: i.verdict || "",
      general: i.general || "",
      suggestion: i.suggestion || null,
      revision: i.revision || null,
    })),
  };
}

function boutonFichier(url, nom, libelle) {
  const b = document.createElement("button");
  b.type = "button";
  b.className = "fichier";
  b.textContent = libelle;
  b.dataset.url = url;
  b.dataset.nom = nom;
  b.addEventListener("click", () => enregistrer(url, nom));
  return b;
}

async function enregistrer(url, nom) {
  const reponse = await enregistrerFichier(url, nom);
  rappels.resultatEnregistrement(reponse, racine.querySelector(".erreur"));
  return reponse;
}

export async function finaliser() {
  if (!etat.job) return;
  const sortie = racine.querySelector(".resultat-finalisation");
  const erreur = racine.querySelector(".erreur");
  sortie.textContent = "";
  erreur.textContent = "";
  rappels.montrerOnglet("sorties");
  try {
    const r = await avecProgression(
      (suivi) => envoyer("/api/finalize", { ...corpsCommun(), suivi }),
      rappels.progression,
    );
    rappels.finProgression();
    const ligne = document.createElement("p");
    ligne.textContent = t("sort.finalise", { n: r.count });
    sortie.appendChild(ligne);
    if (r.overflow) {
      const debord = document.createElement("p");
      debord.className = "avertissement";
      debord.textContent = t("sort.debord", { n: r.overflow });
      sortie.appendChild(debord);
    }
    sortie.append(
      boutonFichier(r.pdf_url, r.pdf_name, t("sort.enregistrer_pdf", { nom: r.pdf_name })),
      boutonFichier(r.xlsx_url, r.xlsx_name, t("sort.enregistrer_xlsx", { nom: r.xlsx_name })),
    );
    const pdf = await enregistrer(r.pdf_url, r.pdf_name);
    if (pdf && (pdf.ok || pdf.reason === "annule")) await enregistrer(r.xlsx_url, r.xlsx_name);
  } catch (e) {
    rappels.finProgression();
    rappels.erreur(e, erreur);
  }
}

export async function sauver() {
  if (!etat.job) return;
  const erreur = racine.querySelector(".erreur");
  erreur.textContent = "";
  try {
    const r = await envoyer("/api/save", { ...corpsCommun(), inspection: inspection() });
    const reponse = await enregistrer(r.url, r.name);
    if (reponse && reponse.ok) {
      etat.modifie = false;
      rappels.sauve(r);
    }
  } catch (e) {
    rappels.montrerOnglet("sorties");
    rappels.erreur(e, erreur);
  }
}
