// The application: opening drawings and work files, the progress bar, the
// page tabs, the keyboard, and the wiring of the screen parts.

import { envoyer, envoyerFormulaire, avecProgression, ErreurService } from "./api.js";
import {
  etat,
  ecouter,
  signaler,
  modifier,
  annuler,
  retablir,
  nouvelId,
  prochainNumero,
  bulleSurLaCote,
  itemParId,
  nouveauTravail,
  REGLAGES_DEFAUT,
} from "./etat.js";
import { demanderDisposition, demanderToutes, oublierDispositions, surDisposition } from "./dispositions.js";
import { t, appliquerLangue, appliquerTheme, langue, theme, messageService, surLangue } from "./i18n.js";
import * as vue from "./visionneuse.js";
import * as proposition from "./proposition.js";
import * as liste from "./liste.js";
import * as reglages from "./reglages.js";
import * as poste from "./poste.js";
import * as sorties from "./sorties.js";
import * as controle from "./controle.js";
import * as cartouche from "./cartouche.js";
import * as revue from "./revue.js";
import * as revision from "./revision.js";
import * as importMesures from "./import_mesures.js";
import { zone_de } from "./zones.js";

const $ = (s) => document.querySelector(s);
export const mesures = { clic: [], ouverture: [] };
window.dorvaneMesures = { ...mesures, dessin: vue.mesures.dessin };

// ---- messages -------------------------------------------------------------------

function texteErreur(e, contexte) {
  if (e instanceof ErreurService) {
    if (e.status === 500 && contexte === "ouverture") return t("err.pdf_illisible");
    if (Array.isArray(e.detail)) {
      return e.detail
        .map((f) => {
          const champ = Array.isArray(f.loc) ? f.loc.filter((p) => p !== "body").join(".") : "";
          return (champ ? champ + " : " : "") + (f.msg || "");
        })
        .join(" ; ");
    }
    if (typeof e.detail === "string") return messageService(e.detail);
    return t("err.service", { status: e.status });
  }
  return t("err.reseau");
}

function montrerErreur(e, ou, contexte) {
  const texte = texteErreur(e, contexte);
  (ou || $("#message")).textContent = texte;
  if (!ou) $("#message").hidden = false;
}

function annoncer(texte) {
  const m = $("#message");
  m.textContent = texte;
  m.hidden = !texte;
}

function resultatEnregistrement(reponse, ou) {
  if (!reponse) return;
  if (reponse.ok) annoncer(t("sort.enregistre", { chemin: reponse.path }));
  else if (reponse.reason !== "annule") ou.textContent = reponse.reason;
}

// ---- progress -------------------------------------------------------------------

let affiche = 0;
let cible = { pct: 0, plafond: 0 };
let animation = 0;

function progression(p) {
  const barre = $("#progression");
  barre.hidden = false;
  cible = { pct: p.pct, plafond: p.plafond ?? p.pct };
  affiche = Math.max(affiche, p.pct);
  const page = p.page ? " — " + t("prog.page", { p: p.page, n: p.pages }) : "";
  $("#progression .texte").textContent = `${t("etape." + p.etape)} ${Math.round(p.pct)} %${page}`;
  if (!animation) animation = setInterval(avancer, 100);
  avancer();
}

// During a long stage the bar creeps toward the stage's ceiling, never beyond.
function avancer() {
  if (affiche < cible.plafond) affiche += (cible.plafond - affiche) * 0.03;
  affiche = Math.min(Math.max(affiche, cible.pct), cible.plafond);
  $("#progression .barre").style.width = affiche + "%";
  $("#progression").setAttribute("aria-valuenow", String(Math.round(affiche)));
}

function finProgression() {
  clearInterval(animation);
  animation = 0;
  affiche = 0;
  cible = { pct: 0, plafond: 0 };
  $("#progression").hidden = true;
  $("#progression .barre").style.width = "0";
}

// ---- opening ----------------------------------------------------------------------

function reglagesDe(inspection, tailles) {
  const r = structuredClone(REGLAGES_DEFAUT);
  // The user's preferred sizes start every new drawing; a saved work keeps its own.
  const p = poste.preferences();
  if (typeof p.taille_num === "number") r.taille_num = p.taille_num;
  if (typeof p.taille_note === "number") r.taille_note = p.taille_note;
  if (inspection && typeof inspection === "object") {
    for (const cle of Object.keys(r)) {
      if (inspection[cle] === undefined) continue;
      if (typeof r[cle] === "object" && r[cle] !== null) Object.assign(r[cle], inspection[cle] || {});
      else r[cle] = inspection[cle];
    }
  }
  if (tailles) {
    if (typeof tailles.num === "number") r.taille_num = tailles.num;
    if (typeof tailles.note === "number") r.taille_note = tailles.note;
  }
  return r;
}

async function ouvrirFichier(fichier) {
  if (!fichier) return;
  if (etat.modifie && etat.items.length && !confirm(t("confirm.remplacer"))) return;
  proposition.fermer();
  annoncer("");
  const travail = /\.dorv$/i.test(fichier.name);
  const debut = performance.now();
  try {
    const r = await avecProgression((suivi) => {
      const f = new FormData();
      f.append("file", fichier, fichier.name);
      f.append("suivi", suivi);
      if (!travail) f.append("force_ocr", $("#force-ocr").checked ? "true" : "false");
      return envoyerFormulaire(travail ? "/api/reopen" : "/api/load", f);
    }, progression);
    mesures.ouverture.push({ requete: performance.now() - debut });
    finProgression();
    const extra = (r.inspection && r.inspection.caracteristiques) || [];
    const items = (r.items || []).map((item, rang) => ({
      ...item,
      mesure: extra[rang]?.mesure || "",
      verdict: extra[rang]?.verdict || "",
      general: extra[rang]?.general || "",
      suggestion: extra[rang]?.suggestion || null,
      revision: extra[rang]?.revision || undefined,
    }));
    installer(r, fichier.name, items, r.inspection, r.tailles, null);
    mesurerPremierePeinture(debut);
    $("#vue").focus({ preventScroll: true });
  } catch (e) {
    finProgression();
    montrerErreur(e, null, "ouverture");
  }
}

// An opened job becomes the work: its pages, its balloons (zones from the
// page's grid when they have none) and the drawing's settings.
function installer(r, nom, items, inspection, tailles, revision) {
  const job = { job_id: r.job_id, pages: r.pages, ocr_used: r.ocr_used, ocr_failed: !!r.ocr_failed, nom, revision };
  for (const item of items) {
    item.id = nouvelId();
    if (revision) item.zone = zone_de(r.pages[item.page]?.grid, item.bbox) || item.zone;
  }
  cartouche.oublier();
  oublierDispositions();
  nouveauTravail(job, items, reglagesDe(inspection, tailles));
  $("#ocr-echec").hidden = !job.ocr_failed;
  document.title = nom + " — Dorvane ZUREVA";
}

// First paint: the page image (or its preview) decoded and shown.
function mesurerPremierePeinture(debut) {
  const fond = document.querySelector(".page .fond");
  const fin = () =>
    requestAnimationFrame(() => {
      const derniere = mesures.ouverture[mesures.ouverture.length - 1];
      if (derniere) derniere.peinture = performance.now() - debut;
    });
  if (fond && fond.tagName === "IMG" && !fond.complete) fond.addEventListener("load", fin, { once: true });
  else fin();
}

// ---- reading a dimension -------------------------------------------------------

let generationLecture = 0;

async function lire(requete, bboxVide) {
  if (!etat.job) return;
  const generation = ++generationLecture;
  const debut = performance.now();
  const page = etat.page;
  try {
    const p = await envoyer("/api/lire", {
      job_id: etat.job.job_id,
      page,
      ...requete,
      ...proposition.parametresTolerance(),
    });
    if (generation !== generationLecture || page !== etat.page) return;
    const bbox = p.vide ? bboxVide : p.bbox;
    // A dimension that already has its balloon: that balloon is shown selected,
    // and the proposal asks before a second one is added.
    const doublon = p.vide ? null : bulleSurLaCote(bbox, page);
    if (doublon && etat.selection !== doublon.id) {
      etat.selection = doublon.id;
      signaler("selection");
    }
    proposition.ouvrir(p, bbox, p.vide ? 0 : p.rot, page, doublon);
    vue.montrerAttente(bbox, p.vide ? 0 : p.rot);
    requestAnimationFrame(() => mesures.clic.push(performance.now() - debut));
  } catch (e) {
    montrerErreur(e);
  }
}

function lirePoint(x, y) {
  // A box of a few points around the click frames what the user types by hand.
  lire({ x, y }, [x - 6, y - 6, x + 6, y + 6].map((v) => Math.round(v * 100) / 100));
}

function lireRectangle(r) {
  const n = [Math.min(r[0], r[2]), Math.min(r[1], r[3]), Math.max(r[0], r[2]), Math.max(r[1], r[3])].map(
    (v) => Math.round(v * 100) / 100,
  );
  lire({ rect: n }, n);
}

function valide(item) {
  vue.montrerAttente(null);
  modifier(() => {
    item.id = nouvelId();
    item.num = prochainNumero();
    etat.items.push(item);
    etat.selection = item.id;
    revue.validee(item);
  });
  $("#vue").focus({ preventScroll: true });
}

// ---- pages -----------------------------------------------------------------------

function afficherOnglets() {
  const nav = $("#onglets");
  nav.textContent = "";
  if (!etat.job) return;
  for (const page of etat.job.pages) {
    const b = document.createElement("button");
    b.type = "button";
    b.className = "onglet";
    b.setAttribute("aria-label", t("vue.page", { n: page.index + 1 }));
    b.setAttribute("aria-current", page.index === etat.page ? "page" : "false");
    const img = document.createElement("img");
    img.alt = "";
    const z = Math.max(0.05, Math.min(2, 150 / page.page_w));
    img.src = vue.urlTuile(page, z, 0, 0, page.page_w, Math.min(page.page_h, 1024 / z));
    const legende = document.createElement("span");
    legende.textContent = String(page.index + 1);
    b.append(img, legende);
    b.addEventListener("click", () => allerPage(page.index));
    nav.appendChild(b);
  }
}

function allerPage(index) {
  if (!etat.job || index < 0 || index >= etat.job.pages.length || index === etat.page) return;
  proposition.fermer();
  etat.page = index;
  signaler("page");
}

function majPage() {
  vue.afficherPage();
  for (const b of document.querySelectorAll("#onglets .onglet"))
    b.setAttribute("aria-current", String(b === $("#onglets").children[etat.page] ? "page" : "false"));
  $("#numero-page").textContent = etat.job ? t("vue.page_sur", { p: etat.page + 1, n: etat.job.pages.length }) : "";
  demanderDisposition(etat.page);
}

// ---- keyboard ----------------------------------------------------------------------

function champSaisie(c) {
  return c && (c.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(c.tagName));
}

const RACCOURCIS = [
  { touches: "Ctrl+O", cle: "aide.ouvrir", test: (e) => e.ctrlKey && e.key.toLowerCase() === "o", faire: () => $("#fichier").click() },
  { touches: "Ctrl+S", cle: "aide.enregistrer", test: (e) => e.ctrlKey && e.key.toLowerCase() === "s", faire: () => sorties.sauver() },
  { touches: "Ctrl+E", cle: "aide.finaliser", test: (e) => e.ctrlKey && e.key.toLowerCase() === "e", faire: () => sorties.finaliser() },
  { touches: "Ctrl+Z", cle: "aide.annuler", test: (e) => e.ctrlKey && !e.shiftKey && e.key.toLowerCase() === "z", faire: annuler, partout: true },
  { touches: "Ctrl+Y / Ctrl+Shift+Z", cle: "aide.retablir", test: (e) => e.ctrlKey && (e.key.toLowerCase() === "y" || (e.shiftKey && e.key.toLowerCase() === "z")), faire: retablir, partout: true },
  { touches: "touche.entree", cle: "aide.revue_accepter", test: (e) => e.key === "Enter" && !proposition.ouverte() && revue.active(), faire: () => revue.accepter() },
  { touches: "touche.suppr", cle: "aide.revue_rejeter", test: (e) => e.key === "Delete" && !proposition.ouverte() && revue.active(), faire: () => revue.rejeter() },
  { touches: "E", cle: "aide.revue_modifier", test: (e) => !e.ctrlKey && e.key.toLowerCase() === "e" && !proposition.ouverte() && revue.active(), faire: () => revue.editer() },
  { touches: "S", cle: "aide.revue_passer", test: (e) => !e.ctrlKey && e.key.toLowerCase() === "s" && !proposition.ouverte() && revue.active(), faire: () => revue.passer() },
  { touches: "touche.entree", cle: "aide.valider", test: (e) => e.key === "Enter" && proposition.ouverte(), faire: () => proposition.valider() },
  { touches: "touche.echap", cle: "aide.annuler_prop", test: (e) => e.key === "Escape" && proposition.ouverte(), faire: () => proposition.annuler() },
  { touches: "PgDn", cle: "aide.page_suivante", test: (e) => e.key === "PageDown", faire: () => allerPage(etat.page + 1) },
  { touches: "PgUp", cle: "aide.page_precedente", test: (e) => e.key === "PageUp", faire: () => allerPage(etat.page - 1) },
  { touches: "+ / −", cle: "aide.zoom", test: (e) => !e.ctrlKey && (e.key === "+" || e.key === "=" || e.key === "-"), faire: (e) => vue.zoomPas(e.key === "-" ? 1 / 1.25 : 1.25) },
  { touches: "W", cle: "aide.largeur", test: (e) => !e.ctrlKey && e.key.toLowerCase() === "w", faire: () => vue.ajusterLargeur() },
  { touches: "F", cle: "aide.pleine_page", test: (e) => !e.ctrlKey && e.key.toLowerCase() === "f", faire: () => vue.ajusterPage() },
  { touches: "G", cle: "aide.grille", test: (e) => !e.ctrlKey && e.key.toLowerCase() === "g", faire: () => vue.basculerGrille() },
  { touches: "touche.suppr", cle: "aide.supprimer", test: (e) => e.key === "Delete" && etat.selection !== null, faire: () => liste.supprimer(etat.selection) },
  { touches: "← ↑ → ↓", cle: "aide.deplacer", test: () => false, faire: () => {} },
  { touches: "touche.pan", cle: "aide.pan", test: () => false, faire: () => {} },
  { touches: "?", cle: "aide.aide", test: (e) => e.key === "?", faire: () => basculerAide() },
];

function surClavier(e) {
  const dansChamp = champSaisie(e.target);
  for (const r of RACCOURCIS) {
    if (!r.test(e)) continue;
    // Typing stays typing: only control shortcuts act inside fields, and Enter
    // and Escape there belong to the form that holds the field.
    if (dansChamp && !e.ctrlKey) {
      if ((e.key === "Enter" || e.key === "Escape") && !e.target.closest("#proposition")) return;
      if (e.key !== "Enter" && e.key !== "Escape") return;
      if (e.key === "Enter" && e.target.tagName !== "SELECT") return; // the form submits itself
    }
    // A field of the proposal keeps the browser's own text undo.
    if (dansChamp && e.ctrlKey && r.partout && e.target.closest("#proposition")) return;
    if (dansChamp && e.ctrlKey && r.partout && e.target.closest("#liste, #controle, #reglages")) {
      e.target.blur();
    }
    if (e.key === "Enter" && e.target.tagName === "BUTTON") return;
    e.preventDefault();
    r.faire(e);
    return;
  }
}

function basculerAide() {
  const d = $("#aide");
  if (d.open) d.close();
  else d.showModal();
}

function remplirAide() {
  const corps = $("#aide tbody");
  corps.textContent = "";
  for (const r of RACCOURCIS) {
    const ligne = corps.insertRow();
    const k = document.createElement("kbd");
    k.textContent = r.touches.startsWith("touche.") ? t(r.touches) : r.touches;
    ligne.insertCell().appendChild(k);
    ligne.insertCell().textContent = t(r.cle);
  }
}

// ---- panels ------------------------------------------------------------------------

function montrerOnglet(nom) {
  for (const b of document.querySelectorAll("#panneaux [role=tab]")) {
    const actif = b.dataset.onglet === nom;
    b.setAttribute("aria-selected", String(actif));
    b.tabIndex = actif ? 0 : -1;
    document.getElementById(b.getAttribute("aria-controls")).hidden = !actif;
  }
  // The count of new dimensions left in the queue may have changed meanwhile.
  if (nom === "revision") revision.afficher();
}

function majBoutons() {
  $("[data-action=annuler]").disabled = !etat.passe.length;
  $("[data-action=retablir]").disabled = !etat.futur.length;
  const sansJob = !etat.job;
  for (const b of document.querySelectorAll("[data-besoin=job]")) b.disabled = sansJob;
  $("#zoom-valeur").textContent = etat.job ? vue.pourcentage() + " %" : "";
  $("[data-action=grille]").setAttribute("aria-pressed", String(vue.grilleAffichee()));
}

// ---- start -------------------------------------------------------------------------

function demarrer() {
  appliquerLangue(sessionStorage.getItem("dorvane.langue") || "fr");
  appliquerTheme(sessionStorage.getItem("dorvane.theme") || "systeme");
  // The session's own choice wins over the stored preferences.
  poste.chargerPreferences().then((p) => {
    if (!sessionStorage.getItem("dorvane.langue") && typeof p.langue === "string") appliquerLangue(p.langue);
    if (!sessionStorage.getItem("dorvane.theme") && typeof p.theme === "string") appliquerTheme(p.theme);
    $("#langue").value = langue();
    $("#theme").value = theme();
    if (!etat.job) {
      etat.reglages = reglagesDe(null, null);
      reglages.afficher();
    }
  });
  $("#langue").value = langue();
  $("#theme").value = theme();
  $("#langue").addEventListener("change", (e) => {
    appliquerLangue(e.target.value);
    sessionStorage.setItem("dorvane.langue", e.target.value);
    poste.retenir("langue", e.target.value);
  });
  $("#theme").addEventListener("change", (e) => {
    appliquerTheme(e.target.value);
    sessionStorage.setItem("dorvane.theme", e.target.value);
    poste.retenir("theme", e.target.value);
  });

  vue.initialiser($("#vue"), { point: lirePoint, rectangle: lireRectangle });
  const gestes = {
    erreur: (e, ou) => montrerErreur(e, ou),
    progression,
    finProgression,
    resultatEnregistrement,
    montrerOnglet,
    sauve: (r) => annoncer(t("sort.sauve", { n: r.count })),
    montrer: (id) => {
      const item = itemParId(id);
      if (!item) return;
      if (item.page !== etat.page) allerPage(item.page);
      vue.montrerItem(item);
    },
  };
  proposition.initialiser($("#proposition"), {
    ...gestes,
    valide,
    annule: () => {
      vue.montrerAttente(null);
      revue.editionAnnulee();
    },
  });
  revue.initialiser($("#revue"), {
    ...gestes,
    allerPage,
    surligner: (bbox, rot) => vue.montrerAttente(bbox, rot),
    montrerCadre: (c) => vue.montrerItem(c),
    editer: (c) => {
      proposition.ouvrir(c, c.bbox, c.rot, c.page);
      vue.montrerAttente(c.bbox, c.rot);
    },
    rendreClavier: () => $("#vue").focus({ preventScroll: true }),
  });
  liste.initialiser($("#liste"), gestes);
  reglages.initialiser($("#reglages"));
  poste.demanderAccord($("#message"));
  poste.verifierMiseAJour($("#message"), reglages.ligneMiseAJour());
  sorties.initialiser($("#sorties"), gestes);
  controle.initialiser($("#controle"), gestes);
  cartouche.initialiser($("#offre-cartouche"));
  revision.initialiser($("#revision"), $("#dialogue-revision"), {
    ...gestes,
    installer,
    rendreClavier: () => $("#vue").focus({ preventScroll: true }),
    montrer: (id) => {
      gestes.montrer(id);
      if (etat.selection !== id) {
        etat.selection = id;
        signaler("selection");
      }
    },
  });
  importMesures.initialiser($("#controle"), $("#dialogue-mesures"), gestes);

  $("#fichier").addEventListener("change", (e) => {
    ouvrirFichier(e.target.files[0]);
    e.target.value = "";
  });
  $("[data-action=ouvrir]").addEventListener("click", () => $("#fichier").click());
  for (const cible of [document.body]) {
    cible.addEventListener("dragover", (e) => {
      e.preventDefault();
      document.body.classList.add("depot");
    });
    cible.addEventListener("dragleave", () => document.body.classList.remove("depot"));
    cible.addEventListener("drop", (e) => {
      e.preventDefault();
      document.body.classList.remove("depot");
      ouvrirFichier(e.dataTransfer.files[0]);
    });
  }
  const actions = {
    annuler,
    retablir,
    "zoom-plus": () => vue.zoomPas(1.25),
    "zoom-moins": () => vue.zoomPas(1 / 1.25),
    largeur: () => vue.ajusterLargeur(),
    "pleine-page": () => vue.ajusterPage(),
    grille: () => vue.basculerGrille(),
    "page-precedente": () => allerPage(etat.page - 1),
    "page-suivante": () => allerPage(etat.page + 1),
    finaliser: () => sorties.finaliser(),
    enregistrer: () => sorties.sauver(),
    aide: basculerAide,
    "fermer-aide": () => $("#aide").close(),
    "fermer-message": () => annoncer(""),
    revision: () => revision.ouvrirDialogue(),
    "liste-modifications": () => revision.enregistrerListe(),
    "revoir-nouvelles": () => revision.revoirNouvelles(),
  };
  for (const [nom, faire] of Object.entries(actions))
    for (const b of document.querySelectorAll(`[data-action="${nom}"]`)) b.addEventListener("click", faire);
  for (const b of document.querySelectorAll("#panneaux [role=tab]"))
    b.addEventListener("click", () => montrerOnglet(b.dataset.onglet));
  montrerOnglet("liste");

  document.addEventListener("keydown", surClavier);
  window.addEventListener("beforeunload", (e) => {
    if (etat.modifie && etat.items.length) {
      e.preventDefault();
      e.returnValue = "";
    }
  });

  ecouter((quoi) => {
    if (quoi === "job") {
      afficherOnglets();
      majPage();
      $("#accueil").hidden = !!etat.job;
      cartouche.afficher();
      revue.oublier();
    } else if (quoi === "page") {
      majPage();
      cartouche.afficher();
    } else if (quoi === "items") {
      // The layout request first: the tables are updated while it runs.
      demanderToutes();
      liste.afficher();
      controle.afficher();
      revision.afficher();
      vue.marquerSelection();
    } else if (quoi === "reglages") {
      demanderToutes();
      reglages.afficher();
      controle.afficher();
      cartouche.afficher();
    } else if (quoi === "selection") {
      liste.marquerSelection();
      vue.marquerSelection();
    }
    majBoutons();
  });
  surDisposition((page, erreur) => {
    if (erreur) montrerErreur(erreur);
    else if (page === etat.page) vue.dessinerBulles();
  });
  surLangue(() => {
    remplirAide();
    liste.afficher();
    controle.afficher();
    revision.afficher();
    reglages.afficher();
    cartouche.afficher();
    afficherOnglets();
    if (etat.job) $("#numero-page").textContent = t("vue.page_sur", { p: etat.page + 1, n: etat.job.pages.length });
    vue.dessinerBulles();
    majBoutons();
  });
  remplirAide();
  reglages.afficher();
  majBoutons();
  document.body.dataset.pret = "oui";
}

demarrer();
