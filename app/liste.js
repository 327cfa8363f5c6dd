// The characteristics list: every balloon with its number, page, zone, label,
// nominal, limits and classification, edited in place, moved, renumbered,
// deleted; selecting a row shows its balloon and the reverse.

import { etat, itemsTries, modifier, signaler } from "./etat.js";
import { t } from "./i18n.js";
import { CRITICITES } from "./proposition.js";

let corps, rappels;
const CHAMPS = ["zone", "label", "nominal", "mini", "maxi"];

export function initialiser(racine, gestes) {
  rappels = gestes;
  corps = racine.querySelector("tbody");
  corps.addEventListener("click", (e) => {
    const ligne = e.target.closest("tr");
    if (!ligne) return;
    const id = Number(ligne.dataset.id);
    const action = e.target.closest("button")?.dataset.action;
    if (action === "monter") deplacer(id, -1);
    else if (action === "descendre") deplacer(id, 1);
    else if (action === "supprimer") supprimer(id);
    else if (etat.selection !== id) {
      etat.selection = id;
      signaler("selection");
      rappels.montrer(id);
    }
  });
  corps.addEventListener("change", (e) => {
    const ligne = e.target.closest("tr");
    const nom = e.target.name;
    if (!ligne || !nom) return;
    const item = etat.items.find((i) => i.id === Number(ligne.dataset.id));
    if (!item) return;
    modifier(() => {
      item[nom] = nom === "num" ? Math.max(0, parseInt(e.target.value, 10) || 0) : e.target.value;
      if (nom === "mini" || nom === "maxi") item.general = "";
    });
  });
  corps.addEventListener("focusin", (e) => {
    const ligne = e.target.closest("tr");
    if (ligne && etat.selection !== Number(ligne.dataset.id)) {
      etat.selection = Number(ligne.dataset.id);
      signaler("selection");
      rappels.montrer(etat.selection);
    }
  });
  racine.querySelector("[data-action=renumeroter]").addEventListener("click", renumeroter);
}

function bouton(action, texte, titre) {
  const b = document.createElement("button");
  b.type = "button";
  b.dataset.action = action;
  b.textContent = texte;
  b.title = titre;
  b.setAttribute("aria-label", titre);
  return b;
}

function cellule(ligne, enfant) {
  const td = document.createElement("td");
  if (enfant instanceof Node) td.appendChild(enfant);
  else td.textContent = enfant;
  ligne.appendChild(td);
  return td;
}

function entree(nom, valeur, libelle) {
  const i = document.createElement("input");
  i.name = nom;
  i.value = valeur ?? "";
  i.setAttribute("aria-label", libelle);
  i.autocomplete = "off";
  return i;
}

export function afficher() {
  const fragment = document.createDocumentFragment();
  for (const item of itemsTries()) {
    const ligne = document.createElement("tr");
    ligne.dataset.id = item.id;
    ligne.dataset.num = item.num;
    if (item.id === etat.selection) ligne.classList.add("choisie");
    const num = document.createElement("span");
    num.className = "num";
    num.textContent = String(item.num);
    cellule(ligne, num);
    cellule(ligne, String(item.page + 1));
    for (const nom of CHAMPS) {
      const td = cellule(ligne, entree(nom, item[nom], t("col." + nom) + " " + item.num));
      if ((nom === "mini" || nom === "maxi") && item.general) {
        td.classList.add("general");
        td.title = t("prop.general", { classe: item.general });
      }
    }
    const choix = document.createElement("select");
    choix.name = "criticite";
    choix.setAttribute("aria-label", t("col.criticite") + " " + item.num);
    for (const c of CRITICITES) choix.add(new Option(t("crit." + c), c, false, c === item.criticite));
    cellule(ligne, choix);
    const actions = cellule(ligne, "");
    actions.className = "actions";
    actions.append(
      bouton("monter", "↑", t("liste.monter", { n: item.num })),
      bouton("descendre", "↓", t("liste.descendre", { n: item.num })),
      bouton("supprimer", "✕", t("liste.supprimer", { n: item.num })),
    );
    fragment.appendChild(ligne);
  }
  corps.textContent = "";
  corps.appendChild(fragment);
  document.getElementById("compte-bulles").textContent = t("liste.compte", { n: etat.items.length });
}

export function marquerSelection() {
  for (const ligne of corps.rows) {
    const choisie = Number(ligne.dataset.id) === etat.selection;
    ligne.classList.toggle("choisie", choisie);
    if (choisie) ligne.scrollIntoView({ block: "nearest" });
  }
}

function deplacer(id, sens) {
  const ordre = itemsTries();
  const rang = ordre.findIndex((i) => i.id === id);
  const autre = ordre[rang + sens];
  if (!autre) return;
  modifier(() => {
    const item = ordre[rang];
    [item.num, autre.num] = [autre.num, item.num];
  });
}

export function supprimer(id) {
  modifier(() => {
    etat.items = etat.items.filter((i) => i.id !== id);
    if (etat.selection === id) etat.selection = null;
  });
}

// Numbers every balloon in list order from the start number, page after page.
function renumeroter() {
  const debut = parseInt(document.getElementById("numero-debut").value, 10);
  modifier(() => {
    if (Number.isFinite(debut) && debut >= 0) etat.reglages.debut = debut;
    const ordre = itemsTries().sort((a, b) => a.page - b.page);
    ordre.forEach((item, rang) => {
      item.num = etat.reglages.debut + rang;
    });
  });
}
