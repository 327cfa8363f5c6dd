// The work in progress: the opened job, its pages, the balloons with their
// measures, the drawing's settings, the selection, and the undo history.
// Every change goes through `modifier`, which records the previous state.

const ECOUTEURS = new Set();
const HISTOIRE_MAX = 500;

export const REGLAGES_DEFAUT = {
  cls: "m",
  tol_plus: null,
  tol_minus: null,
  tolerance_lue: null, // a title-block table the inspector accepted
  taille_num: 14,
  taille_note: 8,
  fmt: "form3",
  avec_logo: true,
  fai: { ref: "", designation: "", serie: "", rapport: "" },
  gac: { client: "", ref_plan: "", ind_plan: "", programme: "", designation: "", of: "", qte: "" },
  piece: "",
  operateur: "",
  debut: 1,
};

export const etat = {
  job: null, // {job_id, pages, ocr_used, ocr_failed, nom}
  page: 0,
  items: [], // Item records plus `id`, `mesure`, `verdict`, `general`, `suggestion`
  reglages: structuredClone(REGLAGES_DEFAUT),
  selection: null, // id of the selected balloon
  modifie: false, // balloons changed since the last save
  passe: [],
  futur: [],
};

let prochainId = 1;
export function nouvelId() {
  return prochainId++;
}

export function ecouter(rappel) {
  ECOUTEURS.add(rappel);
}

// `quoi` says what changed: "items", "reglages", "page", "selection", "job".
export function signaler(quoi) {
  for (const rappel of ECOUTEURS) rappel(quoi);
}

function instantane() {
  return JSON.stringify({ items: etat.items, reglages: etat.reglages });
}

function restaurer(texte) {
  const s = JSON.parse(texte);
  etat.items = s.items;
  etat.reglages = s.reglages;
  if (etat.selection !== null && !etat.items.some((i) => i.id === etat.selection)) etat.selection = null;
  etat.modifie = true;
  signaler("reglages");
  signaler("items");
}

// Applies `changement()` to the work, recorded for undo.
export function modifier(changement, quoi = "items") {
  const avant = instantane();
  changement();
  if (instantane() === avant) return;
  etat.passe.push(avant);
  if (etat.passe.length > HISTOIRE_MAX) etat.passe.shift();
  etat.futur = [];
  etat.modifie = true;
  signaler(quoi);
}

export function annuler() {
  if (!etat.passe.length) return false;
  etat.futur.push(instantane());
  restaurer(etat.passe.pop());
  return true;
}

export function retablir() {
  if (!etat.futur.length) return false;
  etat.passe.push(instantane());
  restaurer(etat.futur.pop());
  return true;
}

export function itemParId(id) {
  return etat.items.find((i) => i.id === id) || null;
}

// The balloons in number order, equal numbers in their order of creation.
export function itemsTries() {
  return etat.items
    .map((item, rang) => ({ item, rang }))
    .sort((a, b) => a.item.num - b.item.num || a.rang - b.rang)
    .map((e) => e.item);
}

// Share of the smaller box that two boxes must cover together to mark one dimension.
const PART_DOUBLON = 0.5;

function boiteNormee(b) {
  return [Math.min(b[0], b[2]), Math.min(b[1], b[3]), Math.max(b[0], b[2]), Math.max(b[1], b[3])];
}

// The balloon of `page` (lowest number first) whose box and `bbox` overlap by more
// than half the smaller one, as the finalisation counts duplicates; null when none.
export function bulleSurLaCote(bbox, page) {
  if (!Array.isArray(bbox) || bbox.length !== 4) return null;
  const a = boiteNormee(bbox);
  const aire = (b) => (b[2] - b[0]) * (b[3] - b[1]);
  let trouve = null;
  for (const item of itemsTries()) {
    if (item.page !== page || !Array.isArray(item.bbox) || item.bbox.length !== 4) continue;
    const b = boiteNormee(item.bbox);
    const plusPetite = Math.min(aire(a), aire(b));
    if (!(plusPetite > 0)) continue;
    const largeur = Math.min(a[2], b[2]) - Math.max(a[0], b[0]);
    const hauteur = Math.min(a[3], b[3]) - Math.max(a[1], b[1]);
    if (largeur > 0 && hauteur > 0 && largeur * hauteur > PART_DOUBLON * plusPetite) {
      trouve = item;
      break;
    }
  }
  return trouve;
}

export function prochainNumero() {
  let max = etat.reglages.debut - 1;
  for (const i of etat.items) max = Math.max(max, i.num);
  return max + 1;
}

// The Item record the service expects, without the interface's own members.
export function itemPourService(i) {
  return {
    bbox: i.bbox,
    label: i.label,
    nominal: i.nominal,
    mini: i.mini,
    maxi: i.maxi,
    criticite: i.criticite,
    num: i.num,
    zone: i.zone,
    page: i.page,
    frequence: i.frequence,
    observations: i.observations,
    moyen: i.moyen,
    note: i.note,
    classe: i.classe,
    bulle: i.bulle,
    note_pos: i.note_pos,
    rot: i.rot,
  };
}

// A new job replaces the whole work; the history starts again.
export function nouveauTravail(job, items, reglages) {
  etat.job = job;
  etat.page = 0;
  etat.items = items;
  etat.reglages = reglages;
  etat.selection = null;
  etat.modifie = false;
  etat.passe = [];
  etat.futur = [];
  signaler("job");
  signaler("reglages");
  signaler("items");
}
