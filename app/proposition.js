// The proposal panel: what the service read at a click or in a rectangle,
// editable before it becomes a balloon. Editing the text re-interprets it.

import { envoyer } from "./api.js";
import { etat } from "./etat.js";
import { langue, messageService, surLangue, t } from "./i18n.js";
import { zone_de } from "./zones.js";

export const FREQUENCES = [
  "1ère pièce",
  "Dernière pièce",
  "1/1",
  "1/2",
  "1/5",
  "1/10",
  "1/20",
  "1/50",
  "1/100",
  "Changement d'outil",
];
export const CRITICITES = ["Mineure", "Majeure", "Critique"];
const ATTENTE_ANALYSE = 250; // ms of calm typing before re-interpreting

let panneau, formulaire, rappels;
let courante = null; // {bbox, rot, page, from_general, offerte, acceptee, avertissement, doublon, question, deuxieme}
let minuterie = 0;
let generationAnalyse = 0;

const champ = (nom) => formulaire.elements[nom];

// The general tolerance as the settings give it, for the mark beside the limits.
export function libelleTolerance(reglages) {
  if (["f", "m", "c", "v"].includes(reglages.cls)) return "ISO 2768-" + reglages.cls;
  if (reglages.cls === "custom") {
    const p = reglages.tol_plus ?? 0;
    const m = reglages.tol_minus ?? 0;
    return t("tol.cartouche") + ` +${Math.abs(p)}/−${Math.abs(m)}`;
  }
  return "";
}

export function parametresTolerance() {
  const r = etat.reglages;
  const p = { cls: r.cls, tol_plus: r.tol_plus, tol_minus: r.tol_minus };
  if (r.tolerance_lue) p.tolerance_lue = r.tolerance_lue;
  return p;
}

// A suggestion's reason in the interface's language.
export function raisonDe(suggestion) {
  const r = suggestion?.raison;
  if (!r) return "";
  return typeof r === "string" ? r : r[langue()] || r.fr || "";
}

export function initialiser(racine, gestes) {
  panneau = racine;
  rappels = gestes;
  formulaire = panneau.querySelector("form");
  const frequence = champ("frequence");
  for (const f of ["", ...FREQUENCES]) frequence.add(new Option(f, f));
  formulaire.addEventListener("submit", (e) => {
    e.preventDefault();
    valider();
  });
  formulaire.addEventListener("keydown", (e) => {
    // Tab in the characteristic takes the suggestion on offer; elsewhere it moves on.
    if (e.key === "Tab" && !e.shiftKey && e.target === champ("label") && suggestionAcceptable()) {
      e.preventDefault();
      accepterSuggestion();
      return;
    }
    if (e.key === "Escape") {
      e.preventDefault();
      annuler();
    }
  });
  panneau.querySelector("[data-action=annuler-proposition]").addEventListener("click", annuler);
  panneau.querySelector("[data-action=accepter-suggestion]").addEventListener("click", accepterSuggestion);
  panneau.querySelector("[data-action=confirmer-doublon]").addEventListener("click", () => {
    if (!courante) return;
    courante.deuxieme = true;
    valider();
  });
  panneau.querySelector("[data-action=garder-doublon]").addEventListener("click", annuler);
  champ("label").addEventListener("input", () => {
    clearTimeout(minuterie);
    minuterie = setTimeout(analyser, ATTENTE_ANALYSE);
  });
  for (const nom of ["mini", "maxi"]) {
    champ(nom).addEventListener("input", () => {
      marquerASaisir();
      if (courante) {
        courante.from_general = false;
        courante.acceptee = null; // limits typed by hand no longer come from the suggestion
      }
      marquerGeneral();
      montrerSuggestion();
    });
  }
  surLangue(() => {
    if (!courante) return;
    montrerAvertissement();
    marquerGeneral();
    montrerSuggestion();
    montrerDoublon();
  });
  fermer();
}

export function ouverte() {
  return courante !== null;
}

// Limits from a title-block table the user accepted are named as such.
const libelleGeneral = () =>
  courante?.acceptee?.regle === "tolerance_lue" ? t("tol.cartouche") : libelleTolerance(etat.reglages);

function marquerGeneral() {
  const marque = panneau.querySelector(".general");
  const libelle = libelleGeneral();
  marque.hidden = !(courante && courante.from_general);
  marque.textContent = t("prop.general", { classe: libelle });
}

// The warning in the interface's language. When the re-reading of a scanned
// page withheld the limits, the rule of prudence is given as the reason;
// withheld limits are marked as the inspector's to enter.
function montrerAvertissement() {
  const avertissement = panneau.querySelector(".avertissement");
  const texte = courante?.avertissement;
  avertissement.hidden = !texte;
  avertissement.textContent = texte ? messageService(texte) : "";
  const scannee = etat.job?.pages?.[courante?.page]?.ocr === true;
  panneau.querySelector(".prudence").hidden = !(texte && courante.limites_retenues && scannee);
  marquerASaisir();
}

function marquerASaisir() {
  for (const nom of ["mini", "maxi"]) {
    const c = champ(nom);
    const a_saisir = !!(courante?.limites_retenues && c.value === "");
    c.classList.toggle("a-saisir", a_saisir);
    c.placeholder = a_saisir ? t("prop.a_saisir") : "";
  }
}

const suggestionAcceptable = () => !!(courante && courante.offerte && !courante.acceptee && courante.offerte.regle !== "ecarts_contredits");

// The suggestion beside the proposal, its reason, and the mark once it is taken.
function montrerSuggestion() {
  const bloc = panneau.querySelector(".suggestion");
  const s = courante?.offerte;
  bloc.hidden = !s || !!courante.acceptee;
  if (s) {
    const contredits = s.regle === "ecarts_contredits";
    bloc.classList.toggle("contredite", contredits);
    bloc.querySelector(".suggestion-valeurs").textContent = contredits
      ? t("sug.contredits")
      : t("sug.valeurs", { label: s.label, mini: s.mini, maxi: s.maxi });
    bloc.querySelector(".suggestion-raison").textContent = raisonDe(s);
    bloc.querySelector("button").hidden = contredits;
  }
  const marque = panneau.querySelector(".suggeree");
  marque.hidden = !courante?.acceptee;
  marque.textContent = courante?.acceptee ? t("sug.acceptee", { raison: raisonDe(courante.acceptee) }) : "";
}

// The balloon already on this dimension, and the question once the inspector validates.
function montrerDoublon() {
  const bloc = panneau.querySelector(".doublon");
  const d = courante?.doublon;
  bloc.hidden = !d;
  const question = bloc.querySelector(".doublon-question");
  if (!d) {
    question.hidden = true;
    return;
  }
  bloc.querySelector(".doublon-message").textContent = t("prop.doublon", { n: d.num });
  question.hidden = !courante.question;
  question.querySelector(".doublon-texte").textContent = t("prop.doublon_question", { n: d.num });
  question.querySelector("[data-action=confirmer-doublon]").textContent = t("prop.doublon_ajouter");
  question.querySelector("[data-action=garder-doublon]").textContent = t("prop.doublon_garder", { n: d.num });
}

function offrir(p) {
  courante.offerte = p.suggestion || null;
  courante.acceptee = null;
  montrerSuggestion();
}

// The inspector takes the suggestion: its values fill the proposal, recorded as such.
export function accepterSuggestion() {
  if (!suggestionAcceptable()) return false;
  const s = courante.offerte;
  for (const nom of ["label", "nominal", "mini", "maxi"]) champ(nom).value = s[nom] ?? "";
  courante.valeurs = { nominal: s.nominal, mini: s.mini, maxi: s.maxi };
  courante.from_general = s.from_general === true;
  courante.acceptee = { regle: s.regle, raison: s.raison };
  marquerGeneral();
  montrerSuggestion();
  champ("label").focus();
  return true;
}

function remplir(p) {
  for (const nom of ["label", "nominal", "mini", "maxi"]) champ(nom).value = p[nom] ?? "";
  courante.from_general = p.from_general === true;
  marquerGeneral();
}

// Shows a proposal of the service (or an empty one when nothing was found).
// `doublon`: the balloon whose box already covers this dimension, or null.
export function ouvrir(proposition, bbox, rot, page, doublon = null) {
  const avertissement = proposition.avertissement || "";
  courante = {
    bbox,
    rot,
    page,
    from_general: false,
    types: {},
    offerte: null,
    acceptee: null,
    avertissement,
    limites_retenues: !!avertissement && proposition.mini === "" && proposition.maxi === "",
    doublon: doublon ? { id: doublon.id, num: doublon.num } : null,
    question: false,
    deuxieme: false,
  };
  panneau.hidden = false;
  panneau.classList.toggle("vide", proposition.vide === true);
  const message = panneau.querySelector(".rien");
  message.hidden = proposition.vide !== true;
  formulaire.reset();
  remplir(proposition.vide ? { label: "", nominal: "", mini: "", maxi: "" } : proposition);
  montrerAvertissement();
  // Values the user does not touch keep their type (a number stays a number).
  courante.valeurs = proposition.vide ? {} : { nominal: proposition.nominal, mini: proposition.mini, maxi: proposition.maxi };
  offrir(proposition);
  champ("criticite").value = proposition.criticite || "Mineure";
  champ("zone").value = zone_de(etat.job.pages[page].grid, bbox);
  panneau.querySelector(".erreur").textContent = "";
  montrerDoublon();
  champ("label").focus();
  champ("label").select();
}

export function fermer() {
  courante = null;
  clearTimeout(minuterie);
  generationAnalyse++;
  panneau.hidden = true;
}

export function annuler() {
  if (!courante) return;
  fermer();
  rappels.annule();
}

async function analyser() {
  if (!courante) return;
  const texte = champ("label").value.trim();
  const generation = ++generationAnalyse;
  if (!texte) return;
  try {
    const p = await envoyer("/api/parse", { texts: [texte], ...parametresTolerance() });
    if (generation !== generationAnalyse || !courante) return;
    for (const nom of ["nominal", "mini", "maxi"]) champ(nom).value = p[nom] ?? "";
    courante.valeurs = { nominal: p.nominal, mini: p.mini, maxi: p.maxi };
    courante.from_general = p.from_general === true;
    marquerGeneral();
    marquerASaisir();
    offrir(p);
    panneau.querySelector(".erreur").textContent = "";
  } catch (e) {
    rappels.erreur(e, panneau.querySelector(".erreur"));
  }
}

function valeur(nom) {
  const texte = champ(nom).value;
  const gardee = courante.valeurs[nom];
  return gardee !== undefined && String(gardee) === texte ? gardee : texte;
}

export function valider() {
  if (!courante) return false;
  const label = champ("label").value.trim();
  if (!label) {
    panneau.querySelector(".erreur").textContent = t("prop.texte_requis");
    champ("label").focus();
    return false;
  }
  // A second balloon on the same dimension only when the inspector says so.
  if (courante.doublon && !courante.deuxieme) {
    courante.question = true;
    montrerDoublon();
    // Enter again keeps the one balloon: a second one takes a deliberate choice.
    panneau.querySelector("[data-action=garder-doublon]").focus();
    return false;
  }
  const item = {
    bbox: courante.bbox,
    label,
    nominal: valeur("nominal"),
    mini: valeur("mini"),
    maxi: valeur("maxi"),
    criticite: champ("criticite").value,
    zone: champ("zone").value.trim(),
    page: courante.page,
    frequence: champ("frequence").value,
    observations: champ("observations").value,
    moyen: champ("moyen").value,
    note: champ("note").value,
    classe: champ("classe").value.trim(),
    bulle: null,
    note_pos: null,
    rot: courante.rot || 0,
    general: courante.from_general ? libelleGeneral() : "",
    suggestion: courante.acceptee,
    mesure: "",
    verdict: "",
  };
  fermer();
  rappels.valide(item);
  return true;
}
