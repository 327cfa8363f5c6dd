// The drawing: one page at a time with zoom and pan, sharp tiles over the page
// image, the zone grid, the balloons exactly as laid out by the service, and
// the pointer gestures (click, rectangle, balloon and note dragging).

import { t } from "./i18n.js";
import { etat, itemParId, modifier, signaler } from "./etat.js";
import { dernieres } from "./dispositions.js";
import { zone_de } from "./zones.js";

const NS = "http://www.w3.org/2000/svg";
const MARGE = 24; // CSS pixels around the page
const PX_PAR_PT_100 = 96 / 72; // 100 % shows a point as a CSS point
const ECHELLE_MIN = 0.02;
const ECHELLE_MAX = 12;
const ZOOM_IMAGE = 2.2; // pixels per point of the page images
const TUILE = 512; // device pixels of a tile side
const TUILE_ZOOM_MAX = 16;
const TUILE_ZOOM_MIN = 0.05;
// A page image beyond this many pixels is never decoded: a preview and tiles stand for it.
const IMAGE_MAX_PIXELS = 40e6;
const SEUIL_GLISSER = 5; // CSS pixels before a press becomes a rectangle
const PAS_FLECHE = 60;

const ROUGE = "rgb(230,0,0)";
const JAUNE_NOTE = "rgb(255,247,199)";
const ENCRE_NOTE = "rgb(31,31,31)";

let vue, scene, pageEl, fond, calqueTuiles, svg, gGrille, gZone, gBulles, gAttente, gElastique;
let echelle = 1;
let grilleVisible = false;
let espace = false;
let rappels = { point() {}, rectangle() {} };
let attente = null; // {bbox, rot}
const niveaux = new Map(); // zoom -> {div, tuiles: Map}
let niveauCourant = null;
let minuterieTuiles = 0;
export const mesures = { dessin: [] };

function el(nom, attributs = {}, parent = null) {
  const e = document.createElementNS(NS, nom);
  for (const [k, v] of Object.entries(attributs)) e.setAttribute(k, v);
  if (parent) parent.appendChild(e);
  return e;
}

function pageCourante() {
  return etat.job ? etat.job.pages[etat.page] : null;
}

export function pageEnorme(page) {
  return page.page_w * ZOOM_IMAGE * page.page_h * ZOOM_IMAGE > IMAGE_MAX_PIXELS;
}

function nombre(v) {
  return String(Math.round(v * 10000) / 10000);
}

export function urlTuile(page, z, x, y, w, h) {
  return (
    `/api/tuile/${etat.job.job_id}/${page.index}?z=${nombre(z)}` +
    `&x=${nombre(x)}&y=${nombre(y)}&w=${nombre(w)}&h=${nombre(h)}`
  );
}

export function zoomApercu(page) {
  return Math.max(TUILE_ZOOM_MIN, Math.min(0.25, 2048 / Math.max(page.page_w, page.page_h)));
}

export function initialiser(racine, gestes) {
  rappels = gestes;
  vue = racine;
  scene = document.createElement("div");
  scene.className = "scene";
  vue.appendChild(scene);
  vue.addEventListener("wheel", surMolette, { passive: false });
  vue.addEventListener("scroll", planifierTuiles, { passive: true });
  vue.addEventListener("keydown", surTouche);
  window.addEventListener("keydown", (e) => {
    if (e.code === "Space" && !champSaisie(e.target)) {
      espace = true;
      vue.classList.add("main");
    }
  });
  window.addEventListener("keyup", (e) => {
    if (e.code === "Space") {
      espace = false;
      vue.classList.remove("main");
    }
  });
  new ResizeObserver(() => placer()).observe(vue);
}

function champSaisie(cible) {
  return cible && (cible.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(cible.tagName));
}

// Shows the current page afresh (a new job or another page).
export function afficherPage() {
  scene.textContent = "";
  niveaux.clear();
  niveauCourant = null;
  attente = null;
  const page = pageCourante();
  if (!page) return;
  pageEl = document.createElement("div");
  pageEl.className = "page";
  pageEl.dataset.page = page.index;
  if (pageEnorme(page)) {
    fond = document.createElement("canvas");
    const z = zoomApercu(page);
    fond.width = Math.ceil(page.page_w * z);
    fond.height = Math.ceil(page.page_h * z);
    dessinerApercu(fond, page, z);
  } else {
    fond = document.createElement("img");
    fond.src = page.image_url;
    fond.decoding = "async";
  }
  fond.className = "fond";
  fond.setAttribute("aria-label", t("vue.page", { n: page.index + 1 }));
  fond.draggable = false;
  calqueTuiles = document.createElement("div");
  calqueTuiles.className = "tuiles";
  svg = el("svg", { viewBox: `0 0 ${page.page_w} ${page.page_h}`, class: "calque" });
  gGrille = el("g", { class: "grille" }, svg);
  gZone = el("rect", { class: "zone-survol", width: 0, height: 0 }, svg);
  gBulles = el("g", { class: "bulles" }, svg);
  gAttente = el("g", { class: "attente" }, svg);
  gElastique = el("rect", { class: "elastique", width: 0, height: 0 }, svg);
  pageEl.append(fond, calqueTuiles, svg);
  scene.appendChild(pageEl);
  brancherGestes(page);
  dessinerGrille();
  ajusterPage();
  dessinerBulles();
}

function dessinerApercu(canvas, page, z) {
  const ctx = canvas.getContext("2d");
  ctx.fillStyle = "#fff";
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  const pas = 1024 / z;
  for (let y = 0; y < page.page_h; y += pas) {
    for (let x = 0; x < page.page_w; x += pas) {
      const w = Math.min(pas, page.page_w - x);
      const h = Math.min(pas, page.page_h - y);
      const img = new Image();
      img.onload = () => ctx.drawImage(img, x * z, y * z, img.naturalWidth, img.naturalHeight);
      img.src = urlTuile(page, z, x, y, w, h);
    }
  }
}

// ---- zoom and placement ---------------------------------------------------

export function pourcentage() {
  return Math.round((echelle / PX_PAR_PT_100) * 100);
}

export function echelleCourante() {
  return echelle;
}

// Sets the scale keeping the page point under (clientX, clientY) in place.
export function zoomer(nouvelle, clientX, clientY) {
  const page = pageCourante();
  if (!page) return;
  nouvelle = Math.min(ECHELLE_MAX, Math.max(ECHELLE_MIN, nouvelle));
  const rv = vue.getBoundingClientRect();
  if (clientX === undefined) {
    clientX = rv.left + vue.clientWidth / 2;
    clientY = rv.top + vue.clientHeight / 2;
  }
  const rp = pageEl.getBoundingClientRect();
  const px = (clientX - rp.left) / echelle;
  const py = (clientY - rp.top) / echelle;
  echelle = nouvelle;
  const { gauche, haut } = placer();
  vue.scrollLeft = gauche + px * echelle - (clientX - rv.left);
  vue.scrollTop = haut + py * echelle - (clientY - rv.top);
  signaler("zoom");
}

export function zoomPas(facteur) {
  zoomer(echelle * facteur);
}

export function ajusterLargeur() {
  const page = pageCourante();
  if (!page) return;
  echelle = Math.min(ECHELLE_MAX, Math.max(ECHELLE_MIN, (vue.clientWidth - 2 * MARGE) / page.page_w));
  placer();
  vue.scrollTop = 0;
  vue.scrollLeft = 0;
  signaler("zoom");
}

export function ajusterPage() {
  const page = pageCourante();
  if (!page) return;
  echelle = Math.min(
    ECHELLE_MAX,
    Math.max(
      ECHELLE_MIN,
      Math.min((vue.clientWidth - 2 * MARGE) / page.page_w, (vue.clientHeight - 2 * MARGE) / page.page_h),
    ),
  );
  placer();
  vue.scrollTop = 0;
  vue.scrollLeft = 0;
  signaler("zoom");
}

function placer() {
  const page = pageCourante();
  if (!page || !pageEl) return { gauche: 0, haut: 0 };
  const w = page.page_w * echelle;
  const h = page.page_h * echelle;
  const sw = Math.max(vue.clientWidth, w + 2 * MARGE);
  const sh = Math.max(vue.clientHeight, h + 2 * MARGE);
  const gauche = Math.max(MARGE, (sw - w) / 2);
  const haut = Math.max(MARGE, (sh - h) / 2);
  scene.style.width = sw + "px";
  scene.style.height = sh + "px";
  Object.assign(pageEl.style, { left: gauche + "px", top: haut + "px", width: w + "px", height: h + "px" });
  planifierTuiles();
  return { gauche, haut };
}

function surMolette(e) {
  if (!etat.job) return;
  e.preventDefault();
  if (e.shiftKey) {
    vue.scrollLeft += e.deltaY;
    return;
  }
  const facteur = Math.exp(-e.deltaY * (e.deltaMode === 1 ? 0.05 : 0.0015));
  zoomer(echelle * facteur, e.clientX, e.clientY);
}

function surTouche(e) {
  if (champSaisie(e.target)) return;
  const pas = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[e.key];
  if (!pas) return;
  e.preventDefault();
  vue.scrollBy({ left: pas[0] * PAS_FLECHE, top: pas[1] * PAS_FLECHE });
}

// ---- tiles ------------------------------------------------------------------

function planifierTuiles() {
  if (minuterieTuiles) return;
  minuterieTuiles = requestAnimationFrame(() => {
    minuterieTuiles = 0;
    mettreAJourTuiles();
  });
}

function niveauPour(page) {
  const base = pageEnorme(page) ? zoomApercu(page) : ZOOM_IMAGE;
  const voulu = echelle * (window.devicePixelRatio || 1);
  if (voulu <= base * 1.15) return null;
  return Math.min(TUILE_ZOOM_MAX, Math.max(TUILE_ZOOM_MIN, 2 ** Math.ceil(Math.log2(voulu))));
}

function mettreAJourTuiles() {
  const page = pageCourante();
  if (!page || !pageEl) return;
  const z = niveauPour(page);
  if (z === null) {
    for (const n of niveaux.values()) n.div.remove();
    niveaux.clear();
    niveauCourant = null;
    return;
  }
  let niveau = niveaux.get(z);
  if (!niveau) {
    const div = document.createElement("div");
    div.className = "niveau";
    niveau = { div, tuiles: new Map(), enAttente: 0 };
    niveaux.set(z, niveau);
  }
  calqueTuiles.appendChild(niveau.div); // the current level on top
  niveauCourant = z;
  const pas = TUILE / z; // points per tile side
  const gauche = parseFloat(pageEl.style.left);
  const haut = parseFloat(pageEl.style.top);
  const x0 = Math.max(0, (vue.scrollLeft - gauche) / echelle);
  const y0 = Math.max(0, (vue.scrollTop - haut) / echelle);
  const x1 = Math.min(page.page_w, (vue.scrollLeft + vue.clientWidth - gauche) / echelle);
  const y1 = Math.min(page.page_h, (vue.scrollTop + vue.clientHeight - haut) / echelle);
  const visibles = new Set();
  for (let j = Math.floor(y0 / pas); j * pas < y1; j++) {
    for (let i = Math.floor(x0 / pas); i * pas < x1; i++) {
      const cle = i + ":" + j;
      visibles.add(cle);
      if (niveau.tuiles.has(cle)) continue;
      const x = i * pas;
      const y = j * pas;
      const w = Math.min(pas, page.page_w - x);
      const h = Math.min(pas, page.page_h - y);
      const img = document.createElement("img");
      img.className = "tuile";
      img.alt = "";
      img.draggable = false;
      Object.assign(img.style, {
        left: (x / page.page_w) * 100 + "%",
        top: (y / page.page_h) * 100 + "%",
        width: (w / page.page_w) * 100 + "%",
        height: (h / page.page_h) * 100 + "%",
      });
      niveau.enAttente++;
      const fin = () => {
        niveau.enAttente--;
        if (niveau.enAttente === 0 && niveauCourant === z) retirerAutresNiveaux(z);
      };
      img.onload = fin;
      img.onerror = fin;
      img.src = urlTuile(page, z, x, y, w, h);
      niveau.tuiles.set(cle, img);
      niveau.div.appendChild(img);
    }
  }
  if (niveau.enAttente === 0) retirerAutresNiveaux(z);
  // Tiles far from the view go once a level holds many.
  if (niveau.tuiles.size > 300) {
    for (const [cle, img] of niveau.tuiles) {
      if (!visibles.has(cle) && img.complete) {
        img.remove();
        niveau.tuiles.delete(cle);
      }
    }
  }
}

function retirerAutresNiveaux(z) {
  for (const [autre, n] of niveaux) {
    if (autre !== z) {
      n.div.remove();
      niveaux.delete(autre);
    }
  }
}

// ---- grid and zone under the pointer ----------------------------------------

export function basculerGrille(visible = !grilleVisible) {
  grilleVisible = visible;
  if (pageEl) pageEl.classList.toggle("avec-grille", grilleVisible);
  signaler("grille");
  return grilleVisible;
}

export function grilleAffichee() {
  return grilleVisible;
}

function dessinerGrille() {
  const page = pageCourante();
  gGrille.textContent = "";
  pageEl.classList.toggle("avec-grille", grilleVisible);
  const g = page.grid;
  if (!g || g.source !== "detected") return;
  const W = page.page_w;
  const H = page.page_h;
  const taille = Math.max(8, Math.min(W, H) / 60);
  for (const c of g.cols.slice(1)) el("line", { x1: c.lo, y1: 0, x2: c.lo, y2: H, class: "ligne" }, gGrille);
  for (const r of g.rows.slice(1)) el("line", { x1: 0, y1: r.lo, x2: W, y2: r.lo, class: "ligne" }, gGrille);
  const etiquette = (x, y, texte) => {
    const e = el("text", { x, y, "font-size": taille, class: "etiquette" }, gGrille);
    e.textContent = texte;
  };
  // Marks as the drawing prints them: in both margins of each axis.
  for (const c of g.cols) {
    etiquette(c.center, taille * 1.2, c.label);
    etiquette(c.center, H - taille * 0.4, c.label);
  }
  for (const r of g.rows) {
    etiquette(taille * 0.8, r.center + taille * 0.35, r.label);
    etiquette(W - taille * 0.8, r.center + taille * 0.35, r.label);
  }
}

function montrerZone(page, x, y) {
  const g = page.grid;
  const zone = zone_de(g, [x, y, x, y]);
  if (zone && grilleVisible) {
    const cellule = (liste, v) => liste.find((c) => c.lo <= v && v < c.hi) || null;
    const c = cellule(g.cols, x);
    const r = cellule(g.rows, y);
    if (c && r) {
      Object.entries({ x: c.lo, y: r.lo, width: c.hi - c.lo, height: r.hi - r.lo }).forEach(([k, v]) =>
        gZone.setAttribute(k, v),
      );
    }
  } else {
    gZone.setAttribute("width", 0);
  }
  const sortie = document.getElementById("zone-survol");
  if (sortie) sortie.textContent = zone ? t("vue.zone", { zone }) : "";
}

// ---- pointer gestures ---------------------------------------------------------

function pointPage(e) {
  const r = pageEl.getBoundingClientRect();
  return [(e.clientX - r.left) / echelle, (e.clientY - r.top) / echelle];
}

function brancherGestes(page) {
  let geste = null;
  pageEl.addEventListener("pointerdown", (e) => {
    if (e.button === 1 || (e.button === 0 && espace)) {
      e.preventDefault();
      geste = { type: "pan", x: e.clientX, y: e.clientY, sl: vue.scrollLeft, st: vue.scrollTop };
    } else if (e.button === 0) {
      const cible = e.target.closest("[data-glisse]");
      const [x, y] = pointPage(e);
      if (cible) {
        geste = { type: cible.dataset.glisse, id: Number(cible.dataset.id), x0: x, y0: y, bouge: false, el: cible };
      } else {
        geste = { type: "clic", x0: x, y0: y, cx: e.clientX, cy: e.clientY, rect: false };
      }
    } else {
      return;
    }
    pageEl.setPointerCapture(e.pointerId);
  });
  pageEl.addEventListener("pointermove", (e) => {
    const [x, y] = pointPage(e);
    montrerZone(page, x, y);
    if (!geste) return;
    if (geste.type === "pan") {
      vue.scrollLeft = geste.sl - (e.clientX - geste.x);
      vue.scrollTop = geste.st - (e.clientY - geste.y);
    } else if (geste.type === "clic") {
      if (!geste.rect && Math.hypot(e.clientX - geste.cx, e.clientY - geste.cy) > SEUIL_GLISSER) geste.rect = true;
      if (geste.rect) {
        const a = [Math.min(geste.x0, x), Math.min(geste.y0, y), Math.abs(x - geste.x0), Math.abs(y - geste.y0)];
        ["x", "y", "width", "height"].forEach((k, i) => gElastique.setAttribute(k, a[i]));
      }
    } else {
      geste.bouge = true;
      geste.el.setAttribute("transform", `translate(${x - geste.x0} ${y - geste.y0})`);
    }
  });
  const finir = (e, annule) => {
    if (!geste) return;
    const g = geste;
    geste = null;
    gElastique.setAttribute("width", 0);
    if (annule) {
      if (g.el) g.el.removeAttribute("transform");
      return;
    }
    const [x, y] = pointPage(e);
    if (g.type === "clic") {
      if (g.rect) rappels.rectangle([g.x0, g.y0, x, y]);
      else rappels.point(x, y);
    } else if (g.type === "bulle" || g.type === "note") {
      const item = itemParId(g.id);
      if (!g.bouge) {
        etat.selection = g.id;
        signaler("selection");
        return;
      }
      const d = dispositionDe(g.id);
      if (!item || !d) return;
      const dx = x - g.x0;
      const dy = y - g.y0;
      const r2 = (v) => Math.round(v * 100) / 100;
      modifier(() => {
        if (g.type === "bulle") item.bulle = [r2(d.bulle.c[0] + dx), r2(d.bulle.c[1] + dy)];
        else item.note_pos = [r2(d.note.rect[0] + dx), r2(d.note.rect[1] + dy)];
        etat.selection = g.id;
      });
    }
  };
  pageEl.addEventListener("pointerup", (e) => finir(e, false));
  pageEl.addEventListener("pointercancel", (e) => finir(e, true));
  pageEl.addEventListener("pointerleave", () => montrerZone(page, -1, -1));
  pageEl.addEventListener("dblclick", (e) => {
    // The page holds the pointer while a button is down: look under the pointer.
    const sous = document.elementFromPoint(e.clientX, e.clientY);
    const cible = sous && sous.closest("[data-glisse]");
    if (!cible) return;
    const item = itemParId(Number(cible.dataset.id));
    if (!item) return;
    modifier(() => {
      if (cible.dataset.glisse === "bulle") item.bulle = null;
      else item.note_pos = null;
    });
  });
  pageEl.addEventListener("auxclick", (e) => e.preventDefault());
}

function dispositionDe(id) {
  const d = dernieres.get(etat.page);
  if (!d) return null;
  const rang = d.ids.indexOf(id);
  return rang < 0 ? null : d.dispo[rang];
}

// ---- balloons -----------------------------------------------------------------

// The pending proposal's frame, or none.
export function montrerAttente(bbox, rot) {
  attente = bbox ? { bbox, rot: rot || 0 } : null;
  if (!gAttente) return;
  gAttente.textContent = "";
  if (!attente) return;
  const [x0, y0, x1, y1] = attente.bbox;
  el(
    "rect",
    {
      x: x0 - 2.5,
      y: y0 - 2.5,
      width: x1 - x0 + 5,
      height: y1 - y0 + 5,
      transform: `rotate(${attente.rot} ${(x0 + x1) / 2} ${(y0 + y1) / 2})`,
      class: "cadre-attente",
    },
    gAttente,
  );
}

export function dessinerBulles() {
  if (!gBulles) return;
  const debut = performance.now();
  const d = dernieres.get(etat.page);
  const fragment = document.createDocumentFragment();
  if (d) {
    d.ids.forEach((id, rang) => {
      const item = itemParId(id);
      if (item) dessinerUne(fragment, item, d.dispo[rang]);
    });
  }
  gBulles.textContent = "";
  gBulles.appendChild(fragment);
  mesures.dessin.push(performance.now() - debut);
}

function dessinerUne(parent, item, d) {
  const g = el("g", { class: "repere" + (item.id === etat.selection ? " choisi" : ""), "data-id": item.id });
  const [x0, y0, x1, y1] = d.cadre;
  const cadre = el(
    "rect",
    { x: x0, y: y0, width: x1 - x0, height: y1 - y0, fill: "none", stroke: ROUGE, "stroke-width": 1, class: "cadre" },
    g,
  );
  if (d.rot) cadre.setAttribute("transform", `rotate(${d.rot} ${(x0 + x1) / 2} ${(y0 + y1) / 2})`);
  const b = d.bulle;
  const gb = el("g", { "data-glisse": "bulle", "data-id": item.id, class: "prise" }, g);
  if (b.trait) {
    el("line", { x1: b.trait[0], y1: b.trait[1], x2: b.trait[2], y2: b.trait[3], stroke: ROUGE, "stroke-width": 1 }, gb);
  }
  el(
    "circle",
    {
      cx: b.c[0],
      cy: b.c[1],
      r: b.r,
      fill: "#fff",
      stroke: ROUGE,
      "stroke-width": (1.6 * b.t) / 14,
      "data-num": item.num,
      "data-id": item.id,
      role: "img",
      "aria-label": t("vue.bulle", { n: item.num }),
    },
    gb,
  );
  const numero = el(
    "text",
    { x: b.c[0], y: b.c[1] + 0.36 * b.t, "font-size": b.t, "text-anchor": "middle", fill: ROUGE, class: "numero" },
    gb,
  );
  numero.textContent = String(item.num);
  if (d.note) {
    const n = d.note;
    const gn = el("g", { "data-glisse": "note", "data-id": item.id, class: "prise note" }, g);
    el("line", { x1: n.trait[0], y1: n.trait[1], x2: n.trait[2], y2: n.trait[3], stroke: ROUGE, "stroke-width": 0.8 }, gn);
    el("circle", { cx: n.trait[2], cy: n.trait[3], r: 1.6, fill: ROUGE, class: "point" }, gn);
    const [a, bb, c, dd] = n.rect;
    el("rect", { x: a, y: bb, width: c - a, height: dd - bb, rx: 3, fill: JAUNE_NOTE, stroke: ROUGE, "stroke-width": 0.8 }, gn);
    const x = a + n.marge;
    let y = bb + n.marge + 0.82 * n.t;
    n.lignes.forEach((ligne, i) => {
      const texte = el("text", { x, y, "font-size": n.t, class: "texte-note", fill: ENCRE_NOTE }, gn);
      if (i === 0) {
        const p = el("tspan", { fill: ROUGE, class: "prefixe" }, texte);
        p.textContent = n.prefixe.replace(/ /g, "\u00a0");
      }
      texte.appendChild(document.createTextNode(ligne));
      y += n.interligne;
    });
  }
  parent.appendChild(g);
}

export function marquerSelection() {
  if (!gBulles) return;
  for (const g of gBulles.querySelectorAll(".repere")) g.classList.toggle("choisi", Number(g.dataset.id) === etat.selection);
}

// Scrolls the view so that the balloon's frame is visible.
export function montrerItem(item) {
  if (!pageEl) return;
  const [x0, y0, x1, y1] = item.bbox;
  const gauche = parseFloat(pageEl.style.left);
  const haut = parseFloat(pageEl.style.top);
  const cx = gauche + ((x0 + x1) / 2) * echelle;
  const cy = haut + ((y0 + y1) / 2) * echelle;
  const dedans =
    cx > vue.scrollLeft + 40 &&
    cx < vue.scrollLeft + vue.clientWidth - 40 &&
    cy > vue.scrollTop + 40 &&
    cy < vue.scrollTop + vue.clientHeight - 40;
  if (!dedans) {
    vue.scrollLeft = cx - vue.clientWidth / 2;
    vue.scrollTop = cy - vue.clientHeight / 2;
  }
}
