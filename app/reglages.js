// The drawing's settings: general tolerance, text sizes, output format with its
// header fields, the logo switch. Each change is one undoable step.

import { etat, modifier } from "./etat.js";
import { obtenir } from "./api.js";
import { t } from "./i18n.js";

let formulaire;

const nombreOuNul = (texte) => {
  const v = parseFloat(String(texte).replace(",", "."));
  return Number.isFinite(v) ? v : null;
};

export function initialiser(racine) {
  formulaire = racine.querySelector("form");
  formulaire.addEventListener("submit", (e) => e.preventDefault());
  formulaire.addEventListener("change", (e) => {
    const c = e.target;
    if (!c.name) return;
    modifier(() => {
      const r = etat.reglages;
      const [groupe, membre] = c.name.split(".");
      if (membre) r[groupe][membre] = c.value;
      else if (c.type === "checkbox") r[c.name] = c.checked;
      else if (c.name === "tol_plus" || c.name === "tol_minus") r[c.name] = nombreOuNul(c.value);
      else if (c.name === "taille_num" || c.name === "taille_note") r[c.name] = nombreOuNul(c.value) ?? r[c.name];
      else r[c.name] = c.value;
    }, "reglages");
  });
  etatDuLogo();
}

// The logo's state when the service offers it; nothing is said otherwise.
async function etatDuLogo() {
  const sortie = formulaire.querySelector(".logo-etat");
  try {
    const r = await obtenir("/api/logo-etat");
    sortie.textContent = r.present ? t("reg.logo_present") : t("reg.logo_absent");
  } catch {
    sortie.textContent = "";
  }
}

export function afficher() {
  const r = etat.reglages;
  for (const c of formulaire.elements) {
    if (!c.name) continue;
    const [groupe, membre] = c.name.split(".");
    const v = membre ? r[groupe][membre] : r[c.name];
    if (c.type === "checkbox") c.checked = !!v;
    else if (c.type === "radio") c.checked = c.value === v;
    else c.value = v ?? "";
  }
  formulaire.querySelector(".tol-cartouche").hidden = r.cls !== "custom";
  formulaire.querySelector(".entete-form3").hidden = r.fmt === "gac";
  formulaire.querySelector(".entete-gac").hidden = r.fmt !== "gac";
}
