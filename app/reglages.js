// The drawing's settings: general tolerance, text sizes, output format with its
// header fields, the logo switch. Each change is one undoable step. The text
// sizes also become the user's preferred sizes; the logo itself and the update
// status belong to the workstation (poste.js).

import { etat, modifier } from "./etat.js";
import { initialiserLogo, retenir } from "./poste.js";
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
      else if (c.name === "taille_num" || c.name === "taille_note") {
        r[c.name] = nombreOuNul(c.value) ?? r[c.name];
        retenir(c.name, r[c.name]);
      }
      else r[c.name] = c.value;
    }, "reglages");
  });
  initialiserLogo(formulaire.querySelector(".logo-etat"));
  const maj = document.createElement("fieldset");
  maj.className = "maj-reglages";
  maj.innerHTML = '<legend data-t="reg.maj"></legend><p class="maj-etat discret"></p>';
  maj.querySelector("legend").textContent = t("reg.maj");
  formulaire.append(maj);
}

// Where the start-up update check writes its status.
export function ligneMiseAJour() {
  return formulaire.querySelector(".maj-etat");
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
