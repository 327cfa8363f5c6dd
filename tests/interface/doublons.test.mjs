// One balloon per dimension: a click or a rectangle on a dimension that already
// has its balloon says which one, selects it, and asks before a second balloon
// is added; keeping the one balloon adds nothing.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import * as c from "./commun.mjs";

const DESSIN = "odri-motor-pulley-a4-h7.pdf";
let service, navigateur, ui, charge;

before(async () => {
  if (!c.corpusPresent) return;
  service = await c.demarrerService();
  navigateur = await c.lancerNavigateur();
  ui = await c.ouvrirInterface(navigateur, service);
  charge = await c.chargerDessin(ui.page, c.dessin(DESSIN));
});

after(() => c.fermer({ navigateur, service }));

const { centre } = c;

async function lireAvec(page, geste) {
  const reponse = page.waitForResponse((r) => r.url().endsWith("/api/lire"));
  await geste();
  const r = await reponse;
  await page.waitForSelector("#proposition:not([hidden])");
  return r.json();
}

const cliquer = (page, x, y) =>
  lireAvec(page, async () => {
    const [sx, sy] = await c.pointEcran(page, x, y);
    await page.mouse.click(sx, sy);
  });

// A rectangle drawn a few points around the box.
const encadrer = (page, b) =>
  lireAvec(page, async () => {
    const [x0, y0] = await c.pointEcran(page, b[0] - 3, b[1] - 3);
    const [x1, y1] = await c.pointEcran(page, b[2] + 3, b[3] + 3);
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.mouse.move(x1, y1, { steps: 5 });
    await page.mouse.up();
  });

const nombreDeBulles = (page) => page.locator(".calque circle[data-num]").count();

async function valider(page) {
  const avant = await nombreDeBulles(page);
  await page.keyboard.press("Enter");
  await page.waitForFunction((n) => document.querySelectorAll(".calque circle[data-num]").length === n, avant + 1);
}

const choisie = (page) =>
  page.evaluate(() => ({
    cercle: [...document.querySelectorAll(".calque .repere.choisi circle[data-num]")].map((e) => e.dataset.num),
    ligne: [...document.querySelectorAll("#liste tbody tr.choisie")].map((e) => e.dataset.num),
  }));

test("a dimension that has its balloon: said, selected, asked before a second one", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  const mots = charge.pages[0].words.filter((w) => /^\d+,\d+$/.test(w.text)).slice(0, 2);
  assert.equal(mots.length, 2, "the drawing has decimal-comma dimensions");
  for (const mot of mots) {
    const p = await cliquer(page, ...centre(mot.bbox));
    assert.equal(p.vide, false);
    assert.equal(await page.isHidden("#proposition .doublon"), true, "a new dimension is not a duplicate");
    await valider(page);
  }
  assert.equal(await nombreDeBulles(page), 2);

  // The second dimension again, by a click: balloon 2 is named and selected.
  await cliquer(page, ...centre(mots[1].bbox));
  await page.waitForSelector("#proposition .doublon:not([hidden])");
  assert.equal(await page.innerText("#proposition .doublon-message"), "Déjà la bulle 2 : cette cote a sa bulle.");
  assert.deepEqual(await choisie(page), { cercle: ["2"], ligne: ["2"] }, "balloon 2 is the selected one");
  // Validating asks; nothing is added until the answer.
  await page.keyboard.press("Enter");
  await page.waitForSelector("#proposition .doublon-question:not([hidden])");
  assert.equal(await page.innerText("#proposition .doublon-texte"), "Ajouter une deuxième bulle sur la cote de la bulle 2 ?");
  assert.equal(await nombreDeBulles(page), 2);
  // Enter again answers the question's safe way: the one balloon is kept.
  await page.keyboard.press("Enter");
  await page.waitForSelector("#proposition", { state: "hidden" });
  assert.equal(await nombreDeBulles(page), 2, "keeping the one balloon adds nothing");

  // The first dimension by a rectangle, in English this time: balloon 1.
  await page.selectOption("#langue", "en");
  await encadrer(page, mots[0].bbox);
  await page.waitForSelector("#proposition .doublon:not([hidden])");
  assert.equal(await page.innerText("#proposition .doublon-message"), "Already balloon 1: this dimension has its balloon.");
  assert.deepEqual(await choisie(page), { cercle: ["1"], ligne: ["1"] });
  await page.keyboard.press("Enter");
  await page.waitForSelector("#proposition .doublon-question:not([hidden])");
  assert.equal(await page.innerText("[data-action=confirmer-doublon]"), "Add a second balloon");
  assert.equal(await page.innerText("[data-action=garder-doublon]"), "Keep balloon 1 only");
  await c.capture(page, "doublon_question");
  await page.click("[data-action=confirmer-doublon]");
  await page.waitForFunction(() => document.querySelectorAll(".calque circle[data-num]").length === 3);
  assert.equal(await page.isHidden("#proposition"), true);
  assert.deepEqual(await choisie(page), { cercle: ["3"], ligne: ["3"] }, "the second balloon, once asked for, is the new one");

  // A click beside every balloon is no duplicate.
  const ailleurs = charge.pages[0].words.find(
    (w) => /^\d+,\d+$/.test(w.text) && !mots.includes(w) && Math.abs(w.bbox[1] - mots[0].bbox[1]) > 20 && Math.abs(w.bbox[1] - mots[1].bbox[1]) > 20,
  );
  assert.ok(ailleurs, "a third dimension elsewhere");
  await cliquer(page, ...centre(ailleurs.bbox));
  assert.equal(await page.isHidden("#proposition .doublon"), true);
  await page.keyboard.press("Escape");
  await page.selectOption("#langue", "fr");
  assert.deepEqual(ui.erreurs, []);
});
