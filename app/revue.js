// The review queue of a whole sheet: the candidates the service found, by
// confidence, one highlighted on the drawing at a time; the inspector accepts
// (Enter), rejects (Delete), edits (E) or skips (S) each. Accepted candidates
// become balloons, numbered in the chosen reading order.

import { avecProgression, envoyer } from "./api.js";
import { etat, modifier, nouvelId, prochainNumero } from "./etat.js";
import { t, surLangue } from "./i18n.js";
import { libelleTolerance, parametresTolerance, raisonDe } from "./proposition.js";
import { zone_de } from "./zones.js";

export const ORDRES = ["acceptation", "colonnes", "rangees"];

let racine, rappels;
let file = []; // candidates of the service plus `statut`: attente, acceptee, rejetee, passee
let courant = -1;
let enEdition = null; // the candidate whose proposal panel is open
let acceptes = []; // ids of the balloons made from the queue, in acceptance order

const $ = (s) => racine.querySelector(s);

// ---- reading order ----------------------------------------------------------------

// Index of the grid cell holding v on one axis (the nearest centre when none does).
function cellule(cellules, v) {
  const k = cellules.findIndex((c) => c.lo <= v && v < c.hi);
  if (k >= 0) return k;
  let meilleure = 0;
  cellules.forEach((c, i) => {
    if (Math.abs(c.center - v) < Math.abs(cellules[meilleure].center - v)) meilleure = i;
  });
  return meilleure;
}

// Sort key of a balloon in a reading order: page, then the zone's column and
// row (or row and column), then its place within the zone. Without a grid the
// place on the page stands for the zone.
export function cleDeLecture(item, ordre, pages) {
  const [x0, y0, x1, y1] = item.bbox;
  const cx = (x0 + x1) / 2;
  const cy = (y0 + y1) / 2;
  const g = pages[item.page]?.grid;
  const avecGrille = g && g.cols?.length && g.rows?.length;
  const col = avecGrille ? cellule(g.cols, cx) : 0;
  const rang = avecGrille ? cellule(g.rows, cy) : 0;
  return ordre === "rangees" ? [item.page, rang, col, cy, cx] : [item.page, col, rang, cx, cy];
}

function comparerCles(a, b) {
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return a[i] - b[i];
  return 0;
}

// Gives the balloons `ids` the numbers they already hold, in the reading order
// `ordre`: the set of numbers stays, so no other balloon's number is taken.
export function numeroterSelon(items, ids, ordre, pages) {
  const choisis = ids.map((id) => items.find((i) => i.id === id)).filter(Boolean);
  if (ordre === "acceptation") return;
  const numeros = choisis.map((i) => i.num).sort((a, b) => a - b);
  const cles = new Map(choisis.map((i) => [i.id, cleDeLecture(i, ordre, pages)]));
  const tries = [...choisis].sort((a, b) => comparerCles(cles.get(a.id), cles.get(b.id)));
  tries.forEach((item, k) => (item.num = numeros[k]));
}

// ---- the queue -------------------------------------------------------------------

export function initialiser(element, gestes) {
  racine = element;
  rappels = gestes;
  $("[data-action=chercher-cotes]").addEventListener("click", chercher);
  $("#revue-ordre").addEventListener("change", () => {
    if (etat.job) modifier(() => numeroterSelon(etat.items, acceptes, ordre(), etat.job.pages));
  });
  const boutons = { accepter, rejeter, modifier: editer, passer };
  for (const [nom, faire] of Object.entries(boutons))
    $(`[data-action=revue-${nom}]`).addEventListener("click", () => faire());
  $(".revue-file").addEventListener("click", (e) => {
    const ligne = e.target.closest("li[data-rang]");
    if (ligne) montrer(Number(ligne.dataset.rang));
  });
  surLangue(afficher);
  afficher();
}

const ordre = () => $("#revue-ordre").value;

// A new job forgets the queue of the previous one.
export function oublier() {
  file = [];
  courant = -1;
  enEdition = null;
  acceptes = [];
  afficher();
}

// True while a candidate is on offer: the queue's keys act then.
export function active() {
  return !racine.hidden && courant >= 0 && !enEdition;
}

function dejaBallonne(c) {
  const cx = (c.bbox[0] + c.bbox[2]) / 2;
  const cy = (c.bbox[1] + c.bbox[3]) / 2;
  return etat.items.some((i) => i.page === c.page && i.bbox[0] <= cx && cx <= i.bbox[2] && i.bbox[1] <= cy && cy <= i.bbox[3]);
}

async function chercher() {
  if (!etat.job) return;
  const toutes = $("#revue-toutes").checked;
  $(".revue-erreur").textContent = "";
  try {
    const r = await avecProgression(
      (suivi) =>
        envoyer("/api/candidats", {
          job_id: etat.job.job_id,
          page: toutes ? null : etat.page,
          ...parametresTolerance(),
          suivi,
        }),
      rappels.progression,
    );
    rappels.finProgression();
    // What the inspector already ballooned by hand is not offered again.
    file = r.candidats.filter((c) => !dejaBallonne(c)).map((c) => ({ ...c, statut: "attente" }));
    courant = -1;
    suivant(-1);
    // The keys of the queue act on the drawing, not on the button just pressed.
    rappels.rendreClavier();
  } catch (e) {
    rappels.finProgression();
    rappels.erreur(e, $(".revue-erreur"));
  }
}

const enAttente = (c) => c.statut === "attente" || c.statut === "passee";

// Candidates found by another step (the dimensions of a new revision that no
// carried balloon covers) wait in the queue; `reprendre` offers the first.
export function proposer(candidats) {
  file = candidats.filter((c) => !dejaBallonne(c)).map((c) => ({ ...c, statut: "attente" }));
  courant = -1;
  enEdition = null;
  acceptes = [];
  afficher();
}

export function reprendre() {
  if (courant < 0 && file.some(enAttente)) suivant(-1);
}

// How many candidates are still to review.
export function enFile() {
  return file.filter(enAttente).length;
}

// The next candidate still to review after `depuis`, those waiting first, then
// those skipped; none when every one is decided.
function suivant(depuis) {
  const n = file.length;
  let choix = -1;
  for (const statut of ["attente", "passee"]) {
    for (let k = 1; k <= n && choix < 0; ++k) {
      const i = (depuis + k + n) % n;
      if (file[i].statut === statut) choix = i;
    }
    if (choix >= 0) break;
  }
  montrer(choix);
}

function montrer(rang) {
  courant = rang;
  const c = file[rang];
  if (c) {
    if (c.page !== etat.page) rappels.allerPage(c.page);
    rappels.surligner(c.bbox, c.rot);
    rappels.montrerCadre(c);
  } else {
    rappels.surligner(null);
  }
  afficher();
}

// The values a candidate becomes: the suggestion's when its limits came from it.
function valeursDe(c) {
  if (c.raison === "suggestion" && c.suggestion)
    return { ...c.suggestion, acceptee: { regle: c.suggestion.regle, raison: c.suggestion.raison } };
  return { label: c.label, nominal: c.nominal, mini: c.mini, maxi: c.maxi, from_general: c.from_general === true, acceptee: null };
}

function itemDe(c) {
  const v = valeursDe(c);
  return {
    bbox: c.bbox,
    label: v.label,
    nominal: v.nominal,
    mini: v.mini,
    maxi: v.maxi,
    criticite: c.criticite || "Mineure",
    zone: zone_de(etat.job.pages[c.page].grid, c.bbox),
    page: c.page,
    frequence: "",
    observations: "",
    moyen: "",
    note: "",
    classe: "",
    bulle: null,
    note_pos: null,
    rot: c.rot || 0,
    general: v.from_general ? libelleTolerance(etat.reglages) : "",
    suggestion: v.acceptee,
    mesure: "",
    verdict: "",
  };
}

// Records a balloon made from candidate `c` (inside the caller's change, so
// that one undo takes it back) and numbers the queue's balloons.
function enregistrer(c, item) {
  item.id = nouvelId();
  item.num = prochainNumero();
  etat.items.push(item);
  acceptes.push(item.id);
  numeroterSelon(etat.items, acceptes, ordre(), etat.job.pages);
  c.statut = "acceptee";
}

export function accepter() {
  const c = file[courant];
  if (!c || enEdition) return false;
  modifier(() => enregistrer(c, itemDe(c)));
  suivant(courant);
  return true;
}

export function rejeter() {
  const c = file[courant];
  if (!c || enEdition) return false;
  c.statut = "rejetee";
  suivant(courant);
  return true;
}

export function passer() {
  const c = file[courant];
  if (!c || enEdition) return false;
  c.statut = "passee";
  suivant(courant);
  return true;
}

// Opens the proposal panel on the candidate; its validation accepts it.
export function editer() {
  const c = file[courant];
  if (!c || enEdition) return false;
  enEdition = c;
  rappels.editer(c);
  afficher();
  return true;
}

// Called inside the change that adds a balloon validated in the proposal
// panel: true when it was the candidate under edit.
export function validee(item) {
  if (!enEdition) return false;
  const c = enEdition;
  enEdition = null;
  // The proposal panel already numbered and added the balloon; the queue
  // shows what the inspector made of the candidate.
  c.label_accepte = item.label;
  acceptes.push(item.id);
  numeroterSelon(etat.items, acceptes, ordre(), etat.job.pages);
  c.statut = "acceptee";
  queueMicrotask(() => suivant(file.indexOf(c)));
  return true;
}

export function editionAnnulee() {
  if (!enEdition) return;
  enEdition = null;
  montrer(courant);
}

// ---- display -----------------------------------------------------------------------

function limites(c) {
  const v = valeursDe(c);
  const texte = (x) => (x === "" || x === null || x === undefined ? "…" : String(x));
  return `${texte(v.mini)} – ${texte(v.maxi)}`;
}

export function afficher() {
  if (!racine) return;
  const decides = file.filter((c) => !enAttente(c)).length;
  const compte = (s) => file.filter((c) => c.statut === s).length;
  $(".revue-etat").textContent = file.length
    ? t("revue.etat", { reste: file.length - decides, acceptees: compte("acceptee"), rejetees: compte("rejetee") })
    : "";
  const c = file[courant];
  const carte = $(".revue-courante");
  carte.hidden = !c;
  $(".revue-fin").hidden = !(file.length && !c);
  if (c) {
    $(".revue-label").textContent = valeursDe(c).label;
    $(".revue-limites").textContent = limites(c);
    $(".revue-raison").textContent = t("revue.raison." + c.raison) + " — " + t("revue.confiance", { pct: Math.round(c.confiance * 100) });
    const s = c.suggestion;
    $(".revue-suggestion").hidden = !s;
    $(".revue-suggestion").textContent = s ? raisonDe(s) : "";
    carte.dataset.raison = c.raison;
    for (const b of carte.querySelectorAll("button")) b.disabled = !!enEdition;
  }
  const liste = $(".revue-file");
  liste.textContent = "";
  file.forEach((cand, rang) => {
    const li = document.createElement("li");
    li.dataset.rang = String(rang);
    li.dataset.statut = cand.statut;
    if (rang === courant) li.setAttribute("aria-current", "true");
    const l = document.createElement("span");
    l.className = "l";
    l.textContent = cand.label_accepte ?? valeursDe(cand).label;
    const p = document.createElement("span");
    p.className = "c";
    p.textContent = Math.round(cand.confiance * 100) + " %";
    const s = document.createElement("span");
    s.className = "s";
    s.textContent = t("revue.statut." + cand.statut);
    li.append(l, p, s);
    liste.appendChild(li);
  });
  liste.querySelector("[aria-current]")?.scrollIntoView?.({ block: "nearest" });
}
