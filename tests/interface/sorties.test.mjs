// From balloons to deliverables: finalising in both formats and reopening the
// downloads, saving the work and finding everything back after a reload, and a
// control report with a failing measure.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import path from "node:path";
import * as c from "./commun.mjs";

const DESSIN = "odri-motor-pulley-a4-h7.pdf";
let service, navigateur, ui, charge, dossier;

before(async () => {
  if (!c.corpusPresent) return;
  dossier = mkdtempSync(path.join(tmpdir(), "dorvane-dl-"));
  service = await c.demarrerService();
  navigateur = await c.lancerNavigateur();
  ui = await c.ouvrirInterface(navigateur, service);
  charge = await c.chargerDessin(ui.page, c.dessin(DESSIN));
  // Three dimensions whose limits the service reads as numbers.
  const mots = [];
  for (const w of charge.pages[0].words.filter((w) => /^\d+,\d+$/.test(w.text))) {
    const [x, y] = [(w.bbox[0] + w.bbox[2]) / 2, (w.bbox[1] + w.bbox[3]) / 2];
    const p = await c.poster(service, "/api/lire", { job_id: charge.job_id, page: 0, x, y });
    if (typeof p.corps.mini === "number" && typeof p.corps.maxi === "number") mots.push(w);
    if (mots.length === 3) break;
  }
  for (const [rang, mot] of mots.entries()) {
    const [sx, sy] = await c.pointEcran(ui.page, (mot.bbox[0] + mot.bbox[2]) / 2, (mot.bbox[1] + mot.bbox[3]) / 2);
    await ui.page.mouse.click(sx, sy);
    await ui.page.waitForSelector("#proposition:not([hidden])");
    if (rang === 1) await ui.page.fill("#proposition [name=note]", "Côté moteur");
    await ui.page.keyboard.press("Enter");
    await ui.page.waitForFunction((n) => document.querySelectorAll(".calque circle[data-num]").length === n, rang + 1);
  }
});

after(() => c.fermer({ navigateur, service, dossier }));

// Clicks the button and saves the downloads it starts.
async function telecharger(page, bouton, combien) {
  const fichiers = [];
  const tous = new Promise((ok) => {
    page.on("download", async function recu(d) {
      const chemin = path.join(dossier, d.suggestedFilename());
      await d.saveAs(chemin);
      fichiers.push(chemin);
      if (fichiers.length === combien) {
        page.off("download", recu);
        ok();
      }
    });
  });
  await bouton.click();
  await tous;
  return fichiers.sort();
}

const valeursClasseur = (chemin) =>
  JSON.parse(
    c.python(
      "import json,sys,openpyxl\nwb=openpyxl.load_workbook(sys.argv[1])\n" +
        "print(json.dumps([str(c.value) for ws in wb for r in ws.iter_rows() for c in r if c.value is not None]))",
      chemin,
    ),
  );

// Red pixels of the PDF's first page as pdftoppm renders it.
function pixelsRouges(pdf) {
  const png = path.join(dossier, "rendu");
  execFileSync("pdftoppm", ["-r", "50", "-f", "1", "-l", "1", "-cropbox", "-png", "-singlefile", pdf, png]);
  return Number(
    c.python(
      "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]).convert('RGB')\n" +
        "print(sum(1 for r,g,b in im.getdata() if r>180 and g<80 and b<80))",
      png + ".png",
    ),
  );
}

test("finalise as Form 3 then as GAC: both deliverables download and reopen", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  const form3 = await telecharger(page, page.getByRole("button", { name: "Finaliser", exact: true }).first(), 2);
  assert.deepEqual(form3.map((f) => path.basename(f)), ["odri-motor-pulley-a4-h7_BULLE.pdf", "odri-motor-pulley-a4-h7_FORM3.xlsx"]);
  assert.ok(pixelsRouges(form3[0]) > 50, "the balloons are printed in red");
  assert.ok(pixelsRouges(c.dessin(DESSIN)) < 50, "the source drawing has no red");
  const valeurs = valeursClasseur(form3[1]);
  for (const n of ["1", "2", "3"]) assert.ok(valeurs.includes(n), `balloon ${n} is in the Form 3`);
  await c.capture(page, "sorties_1_finalise");

  await page.getByRole("tab", { name: "Réglages" }).click();
  await page.check("#reglages input[name=fmt][value=gac]");
  await page.fill("#reglages [name='gac.client']", "Client d'essai");
  await page.press("#reglages [name='gac.client']", "Tab");
  const gac = await telecharger(page, page.getByRole("button", { name: "Finaliser", exact: true }).first(), 2);
  assert.equal(path.basename(gac[1]), "odri-motor-pulley-a4-h7_GAC.xlsx");
  assert.ok(valeursClasseur(gac[1]).includes("Client d'essai"));
});

test("control report: a failing measure, the preview checked against the service's counts", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  await page.getByRole("tab", { name: "Contrôle" }).click();
  const lignes = page.locator("#controle tbody tr");
  assert.equal(await lignes.count(), 3);
  const limites = await lignes.evaluateAll((trs) => trs.map((tr) => [tr.cells[2].textContent, tr.cells[3].textContent]));
  const nombre = (t) => parseFloat(t.replace(",", "."));
  // The first conforms (its lower limit), the second is far above its upper limit.
  await lignes.nth(0).locator("[name=mesure]").fill(limites[0][0]);
  await lignes.nth(1).locator("[name=mesure]").fill(String(nombre(limites[1][1]) + 1).replace(".", ","));
  await lignes.nth(1).locator("[name=mesure]").press("Tab");
  assert.equal(await lignes.nth(0).locator(".apercu").getAttribute("data-verdict"), "Conforme");
  assert.equal(await lignes.nth(1).locator(".apercu").getAttribute("data-verdict"), "Non conforme");
  await page.fill("#controle [name=piece]", "SN-0042");
  await page.fill("#controle [name=operateur]", "A. Martin");
  await page.press("#controle [name=operateur]", "Tab");
  const [rapport] = await telecharger(page, page.getByRole("button", { name: "Rapport de contrôle" }), 1);
  const resultat = page.locator("#controle .resultat-controle");
  assert.equal(await resultat.getAttribute("data-total"), "3");
  assert.equal(await resultat.getAttribute("data-conformes"), "1");
  assert.equal(await resultat.getAttribute("data-non-conformes"), "1");
  const apercus = await page.locator("#controle .apercu").evaluateAll((e) => e.map((x) => x.dataset.verdict));
  assert.equal(apercus.filter((v) => v === "Conforme").length, 1);
  assert.equal(apercus.filter((v) => v === "Non conforme").length, 1);
  assert.equal(path.basename(rapport), "odri-motor-pulley-a4-h7_CONTROLE.xlsx");
  const valeurs = valeursClasseur(rapport);
  assert.ok(valeurs.includes("NON CONFORME") && valeurs.includes("SN-0042"), "the report shows the failing verdict and the part");
  await c.capture(page, "sorties_2_controle");
});

test("save, reload the page, reopen the work: balloons, settings and measures are back", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  const avant = await page.evaluate(() =>
    [...document.querySelectorAll("#liste tbody tr")].map((tr) => [tr.dataset.num, tr.querySelector("[name=label]").value]),
  );
  const mesures = await page.locator("#controle [name=mesure]").evaluateAll((e) => e.map((x) => x.value));
  const [travail] = await telecharger(page, page.getByRole("button", { name: "Enregistrer", exact: true }).first(), 1);
  assert.equal(path.basename(travail), "odri-motor-pulley-a4-h7_travail.dorv");

  await page.reload();
  await page.waitForSelector("body[data-pret=oui]");
  await c.ouvrirFichier(page, travail);
  await page.waitForFunction(() => document.querySelectorAll(".calque circle[data-num]").length === 3);
  const apres = await page.evaluate(() =>
    [...document.querySelectorAll("#liste tbody tr")].map((tr) => [tr.dataset.num, tr.querySelector("[name=label]").value]),
  );
  assert.deepEqual(apres, avant);
  assert.equal(await page.locator(".calque .note").count(), 1, "the note is back");
  assert.deepEqual(await page.locator("#controle [name=mesure]").evaluateAll((e) => e.map((x) => x.value)), mesures);
  assert.equal(await page.inputValue("#controle [name=piece]"), "SN-0042");
  assert.equal(await page.isChecked("#reglages input[name=fmt][value=gac]"), true);
  assert.equal(await page.inputValue("#reglages [name='gac.client']"), "Client d'essai");
  await c.capture(page, "sorties_3_rouvert");
  assert.deepEqual(ui.erreurs, []);
});

test("the main screens in two languages, light and dark", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  const mot = charge.pages[0].words.find((w) => /^\d+,\d+$/.test(w.text));
  const ecrans = [
    ["fr", "clair", "liste"],
    ["en", "sombre", "liste"],
    ["en", "sombre", "reglages"],
    ["fr", "clair", "controle"],
    ["de", "sombre", "sorties"],
  ];
  for (const [l, theme, onglet] of ecrans) {
    await page.selectOption("#langue", l);
    await page.selectOption("#theme", theme);
    await page.locator(`#panneaux [data-onglet=${onglet}]`).click();
    const [sx, sy] = await c.pointEcran(page, (mot.bbox[0] + mot.bbox[2]) / 2, (mot.bbox[1] + mot.bbox[3]) / 2);
    await page.mouse.click(sx, sy);
    await page.waitForSelector("#proposition:not([hidden])");
    await c.capture(page, `ecran_${l}_${theme}_${onglet}`);
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => document.documentElement.lang), l);
  }
  // Shortcuts are not taken from a field that still has the focus.
  await page.waitForSelector("#proposition", { state: "hidden" });
  await page.evaluate(() => document.activeElement?.blur());
  await page.keyboard.press("?");
  await c.capture(page, "ecran_aide");
  assert.equal(await page.locator("#aide").evaluate((d) => d.open), true);
  await page.keyboard.press("Escape");
});
