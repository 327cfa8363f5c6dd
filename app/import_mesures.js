// Measured values from a measurement report (CSV or XLSX): the service reads
// it through the columns it proposes from the headers, the inspector confirms
// or changes them, and the control table is filled in one undoable step.

import { envoyerFormulaire } from "./api.js";
import { etat, modifier } from "./etat.js";
import { t } from "./i18n.js";

let racine, dialogue, rappels, fichier, lecture;

export function initialiser(element, fenetre, gestes) {
  racine = element;
  dialogue = fenetre;
  rappels = gestes;
  const choix = racine.querySelector("[name=fichier-mesures]");
  racine.querySelector("[data-action=importer-mesures]").addEventListener("click", () => choix.click());
  choix.addEventListener("change", () => {
    const f = choix.files[0];
    choix.value = "";
    if (f) lire(f, null);
  });
  for (const nom of ["colonne_num", "colonne_mesure"])
    dialogue.querySelector(`[name=${nom}]`).addEventListener("change", () =>
      lire(fichier, {
        colonne_num: dialogue.querySelector("[name=colonne_num]").value,
        colonne_mesure: dialogue.querySelector("[name=colonne_mesure]").value,
      }),
    );
  dialogue.querySelector("form").addEventListener("submit", (e) => {
    e.preventDefault();
    if (!lecture || !lecture.mesures.length) return;
    remplir(lecture);
    dialogue.close();
  });
  dialogue.querySelector("[data-action=fermer-mesures]").addEventListener("click", () => dialogue.close());
}

async function lire(f, colonnes) {
  if (!etat.job || !f) return;
  fichier = f;
  const erreur = dialogue.querySelector(".erreur");
  erreur.textContent = "";
  const formulaire = new FormData();
  formulaire.append("job_id", etat.job.job_id);
  formulaire.append("nums", JSON.stringify([...new Set(etat.items.map((i) => i.num))]));
  if (colonnes && colonnes.colonne_num) formulaire.append("colonne_num", colonnes.colonne_num);
  if (colonnes && colonnes.colonne_mesure) formulaire.append("colonne_mesure", colonnes.colonne_mesure);
  formulaire.append("file", f, f.name);
  try {
    lecture = await envoyerFormulaire("/api/mesures", formulaire);
    montrer(lecture);
  } catch (e) {
    lecture = null;
    if (!dialogue.open) dialogue.showModal();
    rappels.erreur(e, erreur);
  }
}

function options(select, entetes, choisi) {
  select.textContent = "";
  const vide = document.createElement("option");
  vide.value = "";
  vide.textContent = t("mes.choisir");
  select.appendChild(vide);
  for (const nom of entetes) {
    const o = document.createElement("option");
    o.value = nom;
    o.textContent = nom;
    select.appendChild(o);
  }
  select.value = choisi || "";
}

function element(liste, texte, classe) {
  const li = document.createElement("li");
  li.textContent = texte;
  li.className = classe;
  liste.appendChild(li);
}

function montrer(r) {
  options(dialogue.querySelector("[name=colonne_num]"), r.entetes, r.colonne_num);
  options(dialogue.querySelector("[name=colonne_mesure]"), r.entetes, r.colonne_mesure);
  const resume = dialogue.querySelector(".resume-mesures");
  resume.textContent =
    r.colonne_num && r.colonne_mesure
      ? t("mes.resume", { n: r.mesures.length, lignes: r.lignes })
      : t("mes.colonnes_inconnues");
  resume.dataset.remplies = r.mesures.length;
  const liste = dialogue.querySelector(".details-mesures");
  liste.textContent = "";
  for (const m of r.sans_bulle) element(liste, t("mes.sans_bulle", { ligne: m.ligne, n: m.num }), "sans-bulle");
  if (r.sans_mesure.length) element(liste, t("mes.sans_mesure", { nums: r.sans_mesure.join(", ") }), "sans-mesure");
  for (const e of r.ecartees)
    element(liste, t("mes.raison." + e.raison, { ligne: e.ligne, n: e.num ?? "", texte: e.texte }), "ecartee");
  dialogue.querySelector("[type=submit]").disabled = !r.mesures.length;
  if (!dialogue.open) dialogue.showModal();
}

function remplir(r) {
  const parNum = new Map(r.mesures.map((m) => [m.num, m.mesure]));
  modifier(() => {
    for (const item of etat.items)
      if (parNum.has(item.num)) item.mesure = String(parNum.get(item.num));
  });
}
