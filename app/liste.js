// The characteristics list: every balloon with its number, page, zone, label,
// nominal, limits and classification, edited in place, moved, renumbered,
// deleted; selecting a row shows its balloon and the reverse.

import { etat, itemsTries, modifier, signaler } from "./etat.js";
import { langue, t } from "./i18n.js";
import { suivreLesItems } from "./lignes.js";
import { CRITICITES, raisonDe } from "./proposition.js";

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
      if (nom === "mini" || nom === "maxi") {
        item.general = "";
        item.suggestion = null; // limits typed by hand no longer come from the suggestion
      }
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

function bouton(action, texte) {
  const b = document.createElement("button");
  b.type = "button";
  b.dataset.action = action;
  b.textContent = texte;
  return b;
}

function cellule(ligne, enfant) {
  const td = document.createElement("td");
  if (enfant instanceof Node) td.appendChild(enfant);
  else td.textContent = enfant;
  ligne.appendChild(td);
  return td;
}

function entree(nom) {
  const i = document.createElement("input");
  i.name = nom;
  i.autocomplete = "off";
  return i;
}

function nouvelleLigne(item) {
  const ligne = document.createElement("tr");
  ligne.dataset.id = item.id;
  const num = document.createElement("span");
  num.className = "num";
  cellule(ligne, num);
  cellule(ligne, "");
  for (const nom of CHAMPS) cellule(ligne, entree(nom));
  const choix = document.createElement("select");
  choix.name = "criticite";
  for (const c of CRITICITES) choix.add(new Option(c, c));
  cellule(ligne, choix);
  const actions = cellule(ligne, "");
  actions.className = "actions";
  actions.append(bouton("monter", "↑"), bouton("descendre", "↓"), bouton("supprimer", "✕"));
  return ligne;
}

// Fills a row from its balloon; the field being typed in keeps what is typed.
function remplirLigne(ligne, item) {
  ligne.classList.toggle("choisie", item.id === etat.selection);
  // Rows whose balloon did not change are left alone: a page may hold hundreds.
  const signature = JSON.stringify([langue(), item.num, item.page, item.general, item.suggestion?.regle, item.criticite, ...CHAMPS.map((n) => item[n])]);
  if (ligne.signature === signature) return;
  ligne.signature = signature;
  ligne.dataset.num = item.num;
  ligne.cells[0].firstChild.textContent = String(item.num);
  ligne.cells[1].textContent = String(item.page + 1);
  CHAMPS.forEach((nom, k) => {
    const td = ligne.cells[2 + k];
    const champ = td.firstChild;
    if (champ !== document.activeElement) champ.value = item[nom] ?? "";
    champ.setAttribute("aria-label", t("col." + nom) + " " + item.num);
    const limite = nom === "mini" || nom === "maxi";
    const general = limite && !!item.general;
    const suggeree = limite && !!item.suggestion;
    td.classList.toggle("general", general);
    td.classList.toggle("suggeree", suggeree);
    const titres = [];
    if (general) titres.push(t("prop.general", { classe: item.general }));
    if (suggeree) titres.push(t("sug.acceptee", { raison: raisonDe(item.suggestion) }));
    td.title = titres.join("\n");
    if (suggeree) champ.setAttribute("aria-description", titres[titres.length - 1]);
    else champ.removeAttribute("aria-description");
  });
  const choix = ligne.cells[7].firstChild;
  choix.setAttribute("aria-label", t("col.criticite") + " " + item.num);
  for (const option of choix.options) option.textContent = t("crit." + option.value);
  if (choix !== document.activeElement) choix.value = item.criticite;
  const [monter, descendre, supprimer] = ligne.cells[8].children;
  for (const [b, cle] of [[monter, "liste.monter"], [descendre, "liste.descendre"], [supprimer, "liste.supprimer"]]) {
    b.title = t(cle, { n: item.num });
    b.setAttribute("aria-label", b.title);
  }
}

export function afficher() {
  suivreLesItems(corps, itemsTries(), nouvelleLigne, remplirLigne);
  document.getElementById("numero-debut").value = etat.reglages.debut;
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
