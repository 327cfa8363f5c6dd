// Calls to the local service: JSON requests, uploads with progress, the
// service's refusals as errors carrying their `detail`.

export class ErreurService extends Error {
  // `detail` is the service's message, or the list of faulty fields of a 422.
  constructor(status, detail) {
    super(typeof detail === "string" ? detail : JSON.stringify(detail));
    this.status = status;
    this.detail = detail;
  }
}

async function reponse(r) {
  let corps = null;
  try {
    corps = await r.json();
  } catch {
    corps = null;
  }
  if (!r.ok) throw new ErreurService(r.status, corps && corps.detail !== undefined ? corps.detail : null);
  return corps;
}

export async function envoyer(chemin, corps) {
  const r = await fetch(chemin, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(corps),
  });
  return reponse(r);
}

export async function obtenir(chemin) {
  return reponse(await fetch(chemin));
}

export async function envoyerFormulaire(chemin, formulaire) {
  return reponse(await fetch(chemin, { method: "POST", body: formulaire }));
}

// A fresh progress key: 24 lowercase hexadecimal digits.
export function nouvelleCle() {
  const octets = crypto.getRandomValues(new Uint8Array(12));
  return Array.from(octets, (o) => o.toString(16).padStart(2, "0")).join("");
}

// Polls the key until `fini()` and hands each state to `rappel`.
async function suivre(cle, fini, rappel) {
  while (!fini()) {
    try {
      const r = await fetch("/api/progression/" + cle);
      if (r.ok) {
        const etat = await r.json();
        if (etat && etat.pct !== null && etat.pct !== undefined && !fini()) rappel(etat);
      }
    } catch {
      // The next poll will tell.
    }
    await new Promise((ok) => setTimeout(ok, 200));
  }
}

// Runs `operation(cle)` while the key's progress goes to `rappel`.
export async function avecProgression(operation, rappel) {
  const cle = nouvelleCle();
  let fini = false;
  const suivi = suivre(cle, () => fini, rappel);
  try {
    return await operation(cle);
  } finally {
    fini = true;
    await suivi;
  }
}
