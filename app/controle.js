// Control: each characteristic's measured value and optional verdict, the
// part's identification and the operator; the report written by the service.

import { avecProgression, envoyer } from "./api.js";
import { etat, itemsTries, modifier } from "./etat.js";
import { langue, t } from "./i18n.js";
import { suivreLesItems } from "./lignes.js";
import { enregistrerFichier } from "./pont.js";
import { verdict } from "./verdict.js";

let racine, corps, rappels;

export function initialiser(element, gestes) {
  racine = element;
  rappels = gestes;
  corps = racine.querySelector("tbody");
  corps.addEventListener("input", (e) => {
    const ligne = e.target.closest("tr");
    if (ligne && e.target.name === "mesure") apercu(ligne, e.target.value);
  });
  corps.addEventListener("change", (e) => {
    const ligne = e.target.closest("tr");
    if (!ligne || !e.target.name) return;
    const item = etat.items.find((i) => i.id === Number(ligne.dataset.id));
    if (item) modifier(() => (item[e.target.name] = e.target.value));
  });
  racine.querySelector("form.entete-controle").addEventListener("change", (e) => {
    if (e.target.name) modifier(() => (etat.reglages[e.target.name] = e.target.value), "reglages");
  });
  racine.querySelector("[data-action=rapport]").addEventListener("click", rapport);
}

function apercu(ligne, mesure) {
  const item = etat.items.find((i) => i.id === Number(ligne.dataset.id));
  const sortie = ligne.querySelector(".apercu");
  const v = verdict(mesure, item.mini, item.maxi);
  sortie.textContent = v.verdict ? t("verdict." + v.verdict) + (v.ecart ? ` (${v.ecart > 0 ? "+" : ""}${v.ecart})` : "") : "";
  sortie.dataset.verdict = v.verdict;
}

function nouvelleLigne(item) {
  const ligne = document.createElement("tr");
  ligne.dataset.id = item.id;
  const ajouter = (contenu) => {
    const td = document.createElement("td");
    if (contenu) td.appendChild(contenu);
    ligne.appendChild(td);
    return td;
  };
  const num = document.createElement("span");
  num.className = "num";
  ajouter(num);
  ajouter();
  ajouter();
  ajouter();
  const mesure = document.createElement("input");
  mesure.name = "mesure";
  mesure.inputMode = "decimal";
  mesure.autocomplete = "off";
  ajouter(mesure);
  ajouter().className = "apercu";
  const choix = document.createElement("input");
  choix.name = "verdict";
  choix.setAttribute("list", "verdicts");
  choix.autocomplete = "off";
  ajouter(choix);
  return ligne;
}

// Fills a row from its balloon; the field being typed in keeps what is typed.
function remplirLigne(ligne, item) {
  const signature = JSON.stringify([langue(), item.num, item.label, item.mini, item.maxi, item.mesure, item.verdict]);
  if (ligne.signature === signature) return;
  ligne.signature = signature;
  ligne.cells[0].firstChild.textContent = String(item.num);
  ligne.cells[1].textContent = item.label;
  ligne.cells[2].textContent = String(item.mini ?? "");
  ligne.cells[3].textContent = String(item.maxi ?? "");
  const mesure = ligne.cells[4].firstChild;
  const choix = ligne.cells[6].firstChild;
  if (mesure !== document.activeElement) mesure.value = item.mesure || "";
  if (choix !== document.activeElement) choix.value = item.verdict || "";
  mesure.setAttribute("aria-label", t("ctrl.mesure_de", { n: item.num }));
  choix.setAttribute("aria-label", t("ctrl.verdict_de", { n: item.num }));
  apercu(ligne, mesure.value);
}

export function afficher() {
  suivreLesItems(corps, itemsTries(), nouvelleLigne, remplirLigne);
  const entete = racine.querySelector("form.entete-controle");
  for (const nom of ["piece", "operateur"])
    if (entete.elements[nom] !== document.activeElement) entete.elements[nom].value = etat.reglages[nom] || "";
}

async function rapport() {
  const sortie = racine.querySelector(".resultat-controle");
  const erreur = racine.querySelector(".erreur");
  erreur.textContent = "";
  sortie.textContent = "";
  if (!etat.job) return;
  try {
    const r = await avecProgression(
      (suivi) =>
        envoyer("/api/control-report", {
          job_id: etat.job.job_id,
          avec_logo: etat.reglages.avec_logo,
          items: itemsTries().map((i) => ({
            num: i.num,
            zone: i.zone,
            criticite: i.criticite,
            nominal: i.nominal,
            mini: i.mini,
            maxi: i.maxi,
            mesure: i.mesure || "",
            verdict: i.verdict || "",
          })),
          piece: etat.reglages.piece || "",
          operateur: etat.reglages.operateur || "",
          suivi,
        }),
      rappels.progression,
    );
    rappels.finProgression();
    sortie.textContent = t("ctrl.comptes", { total: r.total, conformes: r.conformes, non_conformes: r.non_conformes });
    sortie.dataset.total = r.total;
    sortie.dataset.conformes = r.conformes;
    sortie.dataset.nonConformes = r.non_conformes;
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = t("ctrl.enregistrer_rapport", { nom: r.name });
    b.addEventListener("click", () => enregistrer(r.url, r.name));
    sortie.append(" ", b);
    await enregistrer(r.url, r.name);
  } catch (e) {
    rappels.finProgression();
    rappels.erreur(e, erreur);
  }
}

async function enregistrer(url, nom) {
  const reponse = await enregistrerFichier(url, nom);
  rappels.resultatEnregistrement(reponse, racine.querySelector(".erreur"));
}
