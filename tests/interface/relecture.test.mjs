// Clicks on a scanned drawing made here (one picture per page, no text layer),
// read by the installed Tesseract: a dimension with stacked deviations is
// proposed with its written limits, one whose lower deviation is smeared is
// proposed with empty limits, the re-reading's warning and the rule of prudence
// shown where the proposal is, in the interface's language.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import * as c from "./commun.mjs";

const POLICE = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const moteurPresent = spawnSync("tesseract", ["--version"]).status === 0;
const possible = c.chromiumPresent && moteurPresent && existsSync(POLICE);

// A 420 x 300 pt sheet at 300 dpi: "50" with +0.1 over -0.2 and "80" with +0.2
// over -0.1, each on its dimension line; the lower deviation of "80" is blurred
// and thresholded as ink that ran on a poor scan.
const SCAN = String.raw`
import sys
from PIL import Image, ImageDraw, ImageFont, ImageFilter
Z = 300 / 72
img = Image.new("L", (round(420 * Z), round(300 * Z)), 255)
d = ImageDraw.Draw(img)
def police(taille):
    return ImageFont.truetype(sys.argv[2], round(taille * Z))
def texte(x, y, taille, t):
    d.text((x * Z, y * Z), t, font=police(taille), fill=0, anchor="ls")
def cote(x, y, nominal, haut, bas):
    texte(x, y, 10, nominal)
    fin = x + d.textlength(nominal, font=police(10)) / Z + 1.5
    texte(fin, y - 4.2, 5, haut)
    texte(fin, y + 0.8, 5, bas)
    d.line(((x - 10) * Z, (y + 3) * Z, (x + 80) * Z, (y + 3) * Z), fill=0, width=3)
    return fin
cote(100, 100, "50", "+0.1", "-0.2")
fin = cote(100, 200, "80", "+0.2", "-0.1")
boite = tuple(round(v * Z) for v in (fin - 0.5, 196.6, fin + 11, 201.8))
morceau = img.crop(boite)
for _ in range(3):
    morceau = morceau.filter(ImageFilter.BoxBlur(2))
img.paste(morceau.point(lambda p: 0 if p < 190 else 255), boite)
img.save(sys.argv[1], "PDF", resolution=300)
`;

const NETTE = [105, 96]; // display-frame points on the nominals
const BAVEE = [105, 196];
const ILLISIBLE = "Tolérance illisible sur ce plan scanné : limites à saisir.";

let service, navigateur, ui, dossier;

before(async () => {
  if (!possible) return;
  dossier = mkdtempSync(path.join(tmpdir(), "dorvane-relecture-"));
  const scan = path.join(dossier, "cotes_scannees.pdf");
  c.python(SCAN, scan, POLICE);
  service = await c.demarrerService();
  navigateur = await c.lancerNavigateur();
  ui = await c.ouvrirInterface(navigateur, service);
  await c.ouvrirFichier(ui.page, scan);
});

after(() => c.fermer({ navigateur, service, dossier }));

async function cliquer(page, [x, y]) {
  const [sx, sy] = await c.pointEcran(page, x, y);
  const reponse = page.waitForResponse((r) => r.url().endsWith("/api/lire"));
  await page.mouse.click(sx, sy);
  const proposition = await (await reponse).json();
  await page.waitForSelector("#proposition:not([hidden])");
  return proposition;
}

const champ = (page, nom) => page.locator(`#proposition [name=${nom}]`);
const visible = (page, selecteur) => page.locator(`#proposition ${selecteur}`).isVisible();

test("a clean scan's stacked deviations give their limits, a smeared one gives none and says why", { skip: !possible }, async () => {
  const { page } = ui;
  const nette = await cliquer(page, NETTE);
  assert.equal(nette.label, "50 +0.1/-0.2");
  assert.equal(await champ(page, "label").inputValue(), "50 +0.1/-0.2");
  assert.equal(await champ(page, "mini").inputValue(), "49.8");
  assert.equal(await champ(page, "maxi").inputValue(), "50.1");
  assert.equal(await visible(page, ".avertissement"), false);
  assert.equal(await visible(page, ".prudence"), false);
  assert.equal(await champ(page, "mini").evaluate((e) => e.classList.contains("a-saisir")), false);
  await page.keyboard.press("Escape");

  const bavee = await cliquer(page, BAVEE);
  assert.equal(bavee.avertissement, ILLISIBLE);
  assert.equal(await champ(page, "label").inputValue(), "80");
  assert.equal(await champ(page, "nominal").inputValue(), "80");
  for (const nom of ["mini", "maxi"]) {
    assert.equal(await champ(page, nom).inputValue(), "", nom + " left to the inspector");
    assert.equal(await champ(page, nom).getAttribute("placeholder"), "à saisir");
    assert.equal(await champ(page, nom).evaluate((e) => e.classList.contains("a-saisir")), true);
  }
  assert.equal(await page.locator("#proposition .avertissement").textContent(), ILLISIBLE);
  assert.match(await page.locator("#proposition .prudence").textContent(), /^Règle de prudence/);
  assert.equal(await visible(page, ".prudence"), true);
  assert.equal(await visible(page, ".suggestion"), false, "no limits offered in their place");
  await c.capture(page, "relecture_tolerance_illisible");

  await page.selectOption("#langue", "en");
  assert.equal(
    await page.locator("#proposition .avertissement").textContent(),
    "Unreadable tolerance on this scanned drawing: enter the limits.",
  );
  assert.match(await page.locator("#proposition .prudence").textContent(), /^Rule of prudence/);
  assert.equal(await champ(page, "maxi").getAttribute("placeholder"), "to enter");
  await page.selectOption("#langue", "fr");

  // A limit the inspector types is no longer marked; the other one still is.
  await champ(page, "mini").fill("79.9");
  assert.equal(await champ(page, "mini").evaluate((e) => e.classList.contains("a-saisir")), false);
  assert.equal(await champ(page, "maxi").evaluate((e) => e.classList.contains("a-saisir")), true);
  await page.keyboard.press("Escape");

  assert.deepEqual(ui.erreurs, []);
  assert.deepEqual(ui.dehors, []);
});
