// Balloon layouts from the service, one page at a time: at most one request in
// flight per page; changes made meanwhile are sent together once it answers,
// so the latest state always wins.

import { envoyer } from "./api.js";
import { etat, itemPourService } from "./etat.js";

const parPage = new Map(); // page -> {enCours, encore, signature}
const ecouteurs = new Set();
export const dernieres = new Map(); // page -> {ids, dispo}

export function surDisposition(rappel) {
  ecouteurs.add(rappel);
}

export function oublierDispositions() {
  parPage.clear();
  dernieres.clear();
}

function demande(page) {
  const items = etat.items.filter((i) => i.page === page);
  return {
    ids: items.map((i) => i.id),
    corps: {
      job_id: etat.job.job_id,
      page,
      items: items.map((i) => {
        const s = itemPourService(i);
        return { bbox: s.bbox, num: s.num, note: s.note, bulle: s.bulle, note_pos: s.note_pos, rot: s.rot };
      }),
      taille_num: etat.reglages.taille_num,
      taille_note: etat.reglages.taille_note,
    },
  };
}

async function executer(page, suivi) {
  const job = etat.job;
  const { ids, corps } = demande(page);
  suivi.signature = JSON.stringify(corps);
  let dispo = [];
  let erreur = null;
  try {
    if (ids.length) dispo = (await envoyer("/api/disposition", corps)).dispo;
  } catch (e) {
    erreur = e;
    suivi.signature = null; // the next change asks again
  }
  if (etat.job !== job) return;
  if (!erreur) dernieres.set(page, { ids, dispo });
  for (const rappel of ecouteurs) rappel(page, erreur);
  if (suivi.encore) {
    suivi.encore = false;
    await executer(page, suivi);
  }
}

// Lays the page out again unless what it would send was already sent.
export function demanderDisposition(page) {
  if (!etat.job) return;
  let suivi = parPage.get(page);
  if (!suivi) {
    suivi = { enCours: false, encore: false, signature: null };
    parPage.set(page, suivi);
  }
  // The request in flight or last answered already carries this state.
  if (JSON.stringify(demande(page).corps) === suivi.signature) return;
  if (suivi.enCours) {
    suivi.encore = true;
    return;
  }
  suivi.enCours = true;
  executer(page, suivi).finally(() => {
    suivi.enCours = false;
  });
}

// Every page that has or had balloons.
export function demanderToutes() {
  const pages = new Set(etat.items.map((i) => i.page));
  for (const p of dernieres.keys()) pages.add(p);
  for (const p of pages) demanderDisposition(p);
}
