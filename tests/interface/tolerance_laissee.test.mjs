// A dimension whose own tolerance stands beside it, outside the assembly (the
// pneufit's "Ø7,90" with its "H9 +0,036/0" raised a full line): the general
// tolerance is not proposed, the reason is shown, and the limits are marked as
// the inspector's to enter.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import * as c from "./commun.mjs";

const DESSIN = "bcn3d-pneufit-a4-fits.pdf";
const LAISSEE =
  "Une tolérance est écrite près de la cote sans y être rattachée : vérifiez la cote et saisissez les limites.";
let service, navigateur, ui, charge;

before(async () => {
  if (!c.corpusPresent) return;
  service = await c.demarrerService();
  navigateur = await c.lancerNavigateur();
  ui = await c.ouvrirInterface(navigateur, service);
  charge = await c.chargerDessin(ui.page, c.dessin(DESSIN));
});

after(() => c.fermer({ navigateur, service }));

const champ = (page, nom) => page.locator(`#proposition [name=${nom}]`);
const visible = (page, selecteur) => page.locator(`#proposition ${selecteur}`).isVisible();

test("a tolerance left beside its dimension: no general limits, the reason said", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  const mot = charge.pages[0].words.find((w) => w.text === "7,90");
  assert.ok(mot, "the drawing has its 7,90");
  const reponse = page.waitForResponse((r) => r.url().endsWith("/api/lire"));
  const [sx, sy] = await c.pointEcran(page, ...c.centre(mot.bbox));
  await page.mouse.click(sx, sy);
  const lue = await (await reponse).json();
  await page.waitForSelector("#proposition:not([hidden])");
  assert.equal(lue.avertissement, LAISSEE);
  assert.equal(lue.from_general, undefined);
  assert.equal(await champ(page, "label").inputValue(), "7,90");
  for (const nom of ["mini", "maxi"]) {
    assert.equal(await champ(page, nom).inputValue(), "", nom + " left to the inspector");
    assert.equal(await champ(page, nom).getAttribute("placeholder"), "à saisir");
  }
  assert.equal(await page.locator("#proposition .avertissement").textContent(), LAISSEE);
  assert.equal(await visible(page, ".prudence"), false, "the scanned drawings' rule is not this one");
  assert.equal(await visible(page, ".general"), false);
  assert.equal(await visible(page, ".suggestion"), false, "no limits offered in their place");
  await c.capture(page, "tolerance_laissee");

  await page.selectOption("#langue", "en");
  assert.equal(
    await page.locator("#proposition .avertissement").textContent(),
    "A tolerance is written beside the dimension but not attached to it: check the dimension and enter the limits.",
  );
  await page.selectOption("#langue", "fr");
  await page.keyboard.press("Escape");
});
