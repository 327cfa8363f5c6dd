// A new revision of the drawing: the previous revision's work file and the new
// PDF are opened, the balloons carried over by the service, and what changed is
// reviewed first (changed, then missing, then moved balloons), by keyboard or mouse.

import { avecProgression, envoyer, envoyerFormulaire } from "./api.js";
import { etat, modifier, itemsTries, signaler } from "./etat.js";
import { t } from "./i18n.js";
import { supprimer } from "./liste.js";
import { enregistrerFichier } from "./pont.js";
import * as revue from "./revue.js";

// The order of the review: what needs the inspector first.
const ORDRE = { modifie: 0, introuvable: 1, deplace: 2, inchange: 3 };

let racine, dialogue, rappels;

export function initialiser(element, fenetre, gestes) {
  racine = element;
  dialogue = fenetre;
  rappels = gestes;
  dialogue.querySelector("form").addEventListener("submit", (e) => {
    e.preventDefault();
    const travail = dialogue.querySelector("[name=travail]").files[0];
    const plan = dialogue.querySelector("[name=plan]").files[0];
    const erreur = dialogue.querySelector(".erreur");
    if (!travail || !plan) {
      erreur.textContent = t("rev.deux_fichiers");
      return;
    }
    erreur.textContent = "";
    dialogue.close();
    reporter(travail, plan);
  });
  dialogue.querySelector("[data-action=fermer-revision]").addEventListener("click", () => dialogue.close());
  const corps = racine.querySelector("tbody");
  corps.addEventListener("keydown", clavier);
  corps.addEventListener("focusin", (e) => {
    const ligne = e.target.closest("tr");
    if (ligne) rappels.montrer(Number(ligne.dataset.id));
  });
  corps.addEventListener("click", (e) => {
    const bouton = e.target.closest("button[data-geste]");
    if (bouton) agir(Number(bouton.closest("tr").dataset.id), bouton.dataset.geste);
  });
}

export function ouvrirDialogue() {
  dialogue.querySelector(".erreur").textContent = "";
  dialogue.showModal();
}

async function reporter(fichierTravail, fichierPlan) {
  if (etat.modifie && etat.items.length && !confirm(t("confirm.remplacer"))) return;
  try {
    const ancien = await avecProgression((suivi) => {
      const f = new FormData();
      f.append("file", fichierTravail, fichierTravail.name);
      f.append("suivi", suivi);
      return envoyerFormulaire("/api/reopen", f);
    }, rappels.progression);
    const nouveau = await avecProgression((suivi) => {
      const f = new FormData();
      f.append("file", fichierPlan, fichierPlan.name);
      f.append("suivi", suivi);
      f.append("force_ocr", document.querySelector("#force-ocr").checked ? "true" : "false");
      return envoyerFormulaire("/api/load", f);
    }, rappels.progression);
    const inspection = ancien.inspection || {};
    const tolerance = { cls: inspection.cls || "m" };
    if (typeof inspection.tol_plus === "number") tolerance.tol_plus = inspection.tol_plus;
    if (typeof inspection.tol_minus === "number") tolerance.tol_minus = inspection.tol_minus;
    const report = await envoyer("/api/revision", {
      job_id: nouveau.job_id,
      ancien_job_id: ancien.job_id,
      items: ancien.items || [],
      ...tolerance,
    });
    rappels.finProgression();
    const extra = inspection.caracteristiques || [];
    const items = report.resultats.map((r, rang) => ({
      ...r.item,
      // The new revision is a new part to measure.
      mesure: "",
      verdict: "",
      general: extra[rang]?.general || "",
      suggestion: extra[rang]?.suggestion || null,
      revision: {
        statut: r.statut,
        textes_anciens: r.textes_anciens,
        textes_nouveaux: r.textes_nouveaux,
        proposition: r.proposition || null,
        revu: r.statut === "inchange",
      },
    }));
    rappels.installer(nouveau, fichierPlan.name, items, inspection, ancien.tailles, {
      url: report.url,
      name: report.name,
      pages: report.pages,
    });
    // The new sheet's dimensions that no balloon covers wait in the review queue.
    revue.proposer(report.candidats || []);
    rappels.montrerOnglet("revision");
    afficher();
    const premiere = racine.querySelector("tbody tr");
    if (premiere) premiere.focus();
  } catch (e) {
    rappels.finProgression();
    rappels.erreur(e);
  }
}

function aRevoir() {
  return etat.items.filter((i) => i.revision);
}

function ordonnes() {
  return aRevoir().sort((a, b) => ORDRE[a.revision.statut] - ORDRE[b.revision.statut] || a.num - b.num);
}

// The first gesture of a row: what Enter does.
function gestePrincipal(item) {
  if (item.revision.statut === "modifie" && item.revision.proposition) return "nouvelle";
  return "garder";
}

function agir(id, geste) {
  const item = etat.items.find((i) => i.id === id);
  if (!item || !item.revision) return;
  const suivante = ligneVoisine(id, 1) || ligneVoisine(id, -1);
  if (geste === "supprimer") {
    supprimer(id);
  } else {
    modifier(() => {
      if (geste === "nouvelle" && item.revision.proposition) {
        const p = item.revision.proposition;
        item.label = p.label;
        item.nominal = p.nominal;
        item.mini = p.mini;
        item.maxi = p.maxi;
        item.general = p.from_general ? etat.reglages.cls : "";
        item.suggestion = null;
      }
      item.revision.revu = true;
    });
  }
  const cible = suivante && racine.querySelector(`tbody tr[data-id="${suivante}"]`);
  if (cible) cible.focus();
}

function ligneVoisine(id, sens) {
  const lignes = [...racine.querySelectorAll("tbody tr")];
  const k = lignes.findIndex((l) => Number(l.dataset.id) === id);
  const voisine = lignes[k + sens];
  return voisine ? Number(voisine.dataset.id) : null;
}

function clavier(e) {
  const ligne = e.target.closest("tr");
  if (!ligne || e.target.tagName === "BUTTON") return;
  const id = Number(ligne.dataset.id);
  const item = etat.items.find((i) => i.id === id);
  let fait = true;
  if (e.key === "ArrowDown" || e.key === "ArrowUp") {
    const voisine = ligneVoisine(id, e.key === "ArrowDown" ? 1 : -1);
    if (voisine) racine.querySelector(`tbody tr[data-id="${voisine}"]`).focus();
  } else if (e.key === "Enter" && item) {
    agir(id, gestePrincipal(item));
  } else if (e.key === "Delete") {
    agir(id, "supprimer");
  } else {
    fait = false;
  }
  if (fait) {
    // The review's keys belong to it: Delete here is never the list's.
    e.preventDefault();
    e.stopPropagation();
  }
}

function bouton(geste, cle) {
  const b = document.createElement("button");
  b.type = "button";
  b.dataset.geste = geste;
  b.tabIndex = -1;
  b.textContent = t(cle);
  return b;
}

function textes(liste) {
  return liste && liste.length ? liste.join(" ") : "—";
}

export function afficher() {
  const items = ordonnes();
  const onglet = document.querySelector("#panneaux [data-onglet=revision]");
  onglet.hidden = !items.length;
  const corps = racine.querySelector("tbody");
  const focus = document.activeElement && document.activeElement.closest && document.activeElement.closest("#revision tr");
  const idFocus = focus ? Number(focus.dataset.id) : null;
  corps.textContent = "";
  for (const item of items) {
    const r = item.revision;
    const ligne = corps.insertRow();
    ligne.dataset.id = item.id;
    ligne.dataset.statut = r.statut;
    ligne.dataset.revu = r.revu ? "oui" : "non";
    ligne.tabIndex = 0;
    ligne.insertCell().textContent = String(item.num);
    const statut = ligne.insertCell();
    statut.textContent = (r.revu && r.statut !== "inchange" ? "✓ " : "") + t("rev.statut." + r.statut);
    statut.className = "statut";
    ligne.insertCell().textContent = textes(r.textes_anciens);
    ligne.insertCell().textContent = r.statut === "introuvable" ? "—" : textes(r.textes_nouveaux);
    const gestes = ligne.insertCell();
    if (r.statut === "modifie" && r.proposition) gestes.append(bouton("nouvelle", "rev.prendre"));
    if (r.statut !== "inchange") gestes.append(bouton("garder", r.statut === "deplace" ? "rev.confirmer" : "rev.garder"));
    gestes.append(bouton("supprimer", "rev.supprimer"));
    ligne.setAttribute(
      "aria-label",
      t("rev.ligne", { n: item.num, statut: t("rev.statut." + r.statut), avant: textes(r.textes_anciens), apres: textes(r.textes_nouveaux) }),
    );
  }
  const restants = items.filter((i) => !i.revision.revu).length;
  const resume = racine.querySelector(".resume-revision");
  resume.textContent = items.length ? t("rev.resume", { n: items.length, restants }) : "";
  resume.dataset.restants = restants;
  const nouvelles = etat.job && etat.job.revision ? revue.enFile() : 0;
  const offre = racine.querySelector(".nouvelles-cotes");
  offre.hidden = !nouvelles;
  offre.querySelector("span").textContent = nouvelles ? t("rev.nouvelles", { n: nouvelles }) : "";
  const liste = racine.querySelector("[data-action=liste-modifications]");
  liste.hidden = !(etat.job && etat.job.revision);
  if (idFocus !== null) {
    const ligne = corps.querySelector(`tr[data-id="${idFocus}"]`);
    if (ligne) ligne.focus();
  }
}

// The review queue of the new dimensions, their first one on offer.
export function revoirNouvelles() {
  // The balloon the review of carried ones showed is not the one on offer.
  if (etat.selection !== null) {
    etat.selection = null;
    signaler("selection");
  }
  rappels.montrerOnglet("revue");
  revue.reprendre();
  rappels.rendreClavier();
}

export async function enregistrerListe() {
  if (!etat.job || !etat.job.revision) return;
  const reponse = await enregistrerFichier(etat.job.revision.url, etat.job.revision.name);
  rappels.resultatEnregistrement(reponse, racine.querySelector(".erreur"));
}

// The balloons still to review, for the outputs' warning.
export function restantes() {
  return itemsTries().filter((i) => i.revision && !i.revision.revu).length;
}
