// Balloon layouts from the service, one page at a time: at most one request in
// flight per page; changes made meanwhile are sent together once it answers,
// so the latest state always wins.

import { envoyer } from "./api.js";
import { etat, itemPourService } from "./etat.js";

const parPage = new Map(); // page -> {enCours, encore}
const ecouteurs = new Set();
export const dernieres = new Map(); // page -> {ids, dispo}

export function surDisposition(rappel) {
  ecouteurs.add(rappel);
}

export function oublierDispositions() {
  parPage.clear();
  dernieres.clear();
}

async function executer(page, suivi) {
  const job = etat.job;
  const items = etat.items.filter((i) => i.page === page);
  const ids = items.map((i) => i.id);
  let dispo = [];
  let erreur = null;
  try {
    if (items.length) {
      const r = await envoyer("/api/disposition", {
        job_id: job.job_id,
        page,
        items: items.map((i) => {
          const s = itemPourService(i);
          return { bbox: s.bbox, num: s.num, note: s.note, bulle: s.bulle, note_pos: s.note_pos, rot: s.rot };
        }),
        taille_num: etat.reglages.taille_num,
        taille_note: etat.reglages.taille_note,
      });
      dispo = r.dispo;
    }
  } catch (e) {
    erreur = e;
  }
  if (etat.job !== job) return;
  if (!erreur) dernieres.set(page, { ids, dispo });
  for (const rappel of ecouteurs) rappel(page, erreur);
  if (suivi.encore) {
    suivi.encore = false;
    await executer(page, suivi);
  }
}

export function demanderDisposition(page) {
  let suivi = parPage.get(page);
  if (!suivi) {
    suivi = { enCours: false, encore: false };
    parPage.set(page, suivi);
  }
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
