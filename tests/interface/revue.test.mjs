// The review queue of a whole sheet, driven with the keyboard alone: the
// candidates come by confidence, the one on offer is framed on the drawing,
// Enter accepts it as a balloon, Delete rejects it, S skips it (it comes back
// once the others are decided), E opens it in the proposal panel where Enter
// validates the edited text; the reading order renumbers the accepted ones.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import * as c from "./commun.mjs";

const DESSIN = "odri-motor-pulley-a4-h7.pdf";
let service, navigateur, ui;

before(async () => {
  if (!c.corpusPresent) return;
  service = await c.demarrerService();
  navigateur = await c.lancerNavigateur();
  ui = await c.ouvrirInterface(navigateur, service);
  await c.ouvrirFichier(ui.page, c.dessin(DESSIN));
});

after(() => c.fermer({ navigateur, service }));

// The queue as shown: each row's label and status, and the row on offer.
const file = (page) =>
  page.$$eval("#revue .revue-file li", (lignes) =>
    lignes.map((l) => ({
      label: l.querySelector(".l").textContent,
      confiance: parseInt(l.querySelector(".c").textContent, 10),
      statut: l.dataset.statut,
      courant: l.getAttribute("aria-current") === "true",
    })),
  );

// The characteristics of the list's balloons, in list order.
const bulles = (page) =>
  page.$$eval("#liste tbody tr", (lignes) => lignes.map((l) => ({ label: l.querySelector("input[name=label]")?.value })));

const enOffre = async (page) => (await file(page)).findIndex((l) => l.courant);

// Activates a control the way a keyboard user does: focus, then the key.
async function presser(page, selecteur, touche = "Enter") {
  await page.focus(selecteur);
  await page.keyboard.press(touche);
}

test("a whole sheet is reviewed with the keyboard", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  await presser(page, "[data-onglet=revue]");
  const reponse = page.waitForResponse((r) => r.url().endsWith("/api/candidats"));
  await presser(page, "[data-action=chercher-cotes]");
  const trouves = await (await reponse).json();
  await page.waitForSelector("#revue .revue-courante:not([hidden])");
  let liste = await file(page);
  assert.ok(liste.length >= 5, "the pulley has more than five dimensions: " + JSON.stringify(liste));
  assert.deepEqual(liste.map((l) => l.label), trouves.candidats.map((k) => k.label), "the service's order");
  for (let i = 1; i < liste.length; ++i) assert.ok(liste[i - 1].confiance >= liste[i].confiance, "by confidence");
  assert.equal(await enOffre(page), 0, "the most confident first");

  // The candidate on offer is framed on the drawing where the service found it.
  const cadre = await page.$eval(".cadre-attente", (r) => [r.x.baseVal.value + 2.5, r.y.baseVal.value + 2.5]);
  assert.ok(Math.abs(cadre[0] - trouves.candidats[0].bbox[0]) < 0.01 && Math.abs(cadre[1] - trouves.candidats[0].bbox[1]) < 0.01);
  await c.capture(page, "revue-file");

  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.querySelectorAll("#liste tbody tr").length === 1);
  await page.keyboard.press("Delete");
  await page.keyboard.press("s");
  liste = await file(page);
  assert.deepEqual(
    liste.slice(0, 4).map((l) => l.statut),
    ["acceptee", "rejetee", "passee", "attente"],
    "accepted, rejected, skipped, and the fourth on offer",
  );
  assert.equal(await enOffre(page), 3);
  assert.equal((await bulles(page))[0].label, trouves.candidats[0].label, "the accepted one became a balloon");
  assert.equal(await page.$$eval("#liste tbody tr", (l) => l.length), 1, "a rejected candidate makes no balloon");

  // Edit: the proposal panel opens on the candidate; Enter validates the typed text.
  await page.keyboard.press("e");
  await page.waitForSelector("#proposition:not([hidden])");
  assert.equal(await page.inputValue("#proposition [name=label]"), trouves.candidats[3].label);
  await page.keyboard.press("End");
  await page.keyboard.type("X");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.querySelectorAll("#liste tbody tr").length === 2);
  await page.waitForFunction(() => document.querySelector("#revue li[data-rang='3']")?.dataset.statut === "acceptee");
  assert.ok((await bulles(page)).some((b) => b.label === trouves.candidats[3].label + "X"), "the edited text is kept");
  assert.equal((await file(page))[3].label, trouves.candidats[3].label + "X", "the queue shows the balloon as edited");
  assert.equal(await enOffre(page), 4, "the queue goes on after an edit");

  // Every candidate decided: the skipped one comes back before the end.
  const restants = (await file(page)).filter((l) => l.statut === "attente").length;
  for (let i = 0; i < restants; ++i) await page.keyboard.press("Delete");
  assert.equal(await enOffre(page), 2, "the skipped candidate is offered again last");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#revue .revue-fin:not([hidden])");
  assert.equal(await page.$$eval("#liste tbody tr", (l) => l.length), 3);
  await c.capture(page, "revue-fin");
  assert.deepEqual(ui.erreurs, []);
  assert.deepEqual(ui.dehors, []);
});

test("accepted balloons are numbered in the chosen reading order", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  // The three balloons of the previous test, by their frames: without a grid
  // on this sheet, columns then rows reads them from left to right.
  const ordre = async () => {
    const items = await page.evaluate(async () => (await import("/app/etat.js")).etat.items.map((i) => ({ num: i.num, x: (i.bbox[0] + i.bbox[2]) / 2, y: (i.bbox[1] + i.bbox[3]) / 2 })));
    return items.sort((a, b) => a.num - b.num);
  };
  await page.selectOption("#revue-ordre", "colonnes");
  let items = await ordre();
  assert.deepEqual(items.map((i) => i.num), [1, 2, 3], "the numbers stay the same set");
  for (let i = 1; i < items.length; ++i) assert.ok(items[i - 1].x <= items[i].x, "left to right: " + JSON.stringify(items));
  await page.selectOption("#revue-ordre", "rangees");
  items = await ordre();
  for (let i = 1; i < items.length; ++i) assert.ok(items[i - 1].y <= items[i].y, "top to bottom: " + JSON.stringify(items));
  await page.focus("#vue");
  await page.keyboard.press("Control+z");
  items = await ordre();
  for (let i = 1; i < items.length; ++i) assert.ok(items[i - 1].x <= items[i].x, "one undo gives the previous order back");
});
