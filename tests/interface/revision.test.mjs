// A new revision of a drawing: the previous work file and the new PDF opened
// together, the changed and missing balloons reviewed first with the keyboard
// alone, and the change list saved; measured values imported from a report.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import * as c from "./commun.mjs";

let service, navigateur, dossier;

// A one-page PDF (A4 landscape) of Helvetica texts at (x, y) in user space,
// every text moved by (dx, dy); Latin-1 bytes are WinAnsi's for Ø and ±.
function plan(textes, dx = 0, dy = 0) {
  const cartouche = ["DESSINE", "VERIFIE", "ECHELLE", "MATIERE", "TRAITEMENT", "MASSE", "FORMAT", "FOLIO", "INDICE", "CASSER"];
  const tous = [...cartouche.map((t, i) => [t, 560 + (i % 3) * 90, 120 - Math.floor(i / 3) * 20, 9]), ...textes];
  const contenu = tous.map(([t, x, y, s = 12]) => `BT /F1 ${s} Tf ${x + dx} ${y + dy} Td (${t}) Tj ET`).join("\n");
  const objets = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
    `<< /Length ${Buffer.byteLength(contenu, "latin1")} >>\nstream\n${contenu}\nendstream`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  ];
  let sortie = "%PDF-1.4\n";
  const positions = [];
  objets.forEach((o, k) => {
    positions.push(Buffer.byteLength(sortie, "latin1"));
    sortie += `${k + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = Buffer.byteLength(sortie, "latin1");
  sortie += `xref\n0 ${objets.length + 1}\n0000000000 65535 f \n`;
  for (const p of positions) sortie += String(p).padStart(10, "0") + " 00000 n \n";
  sortie += `trailer\n<< /Size ${objets.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(sortie, "latin1");
}

const AVANT = [["\xD812 \xB10,1", 100, 450], ["25", 300, 300], ["R5", 450, 400], ["40", 200, 150]];
// 25 moved, R5 became R6, 40 removed, 55 added; the sheet printed 6 pt right.
const APRES = [["\xD812 \xB10,1", 100, 450], ["25", 350, 250], ["R6", 450, 400], ["55", 100, 250]];

before(async () => {
  if (!c.chromiumPresent) return;
  dossier = mkdtempSync(path.join(tmpdir(), "dorvane-rev-"));
  writeFileSync(path.join(dossier, "piece_A.pdf"), plan(AVANT));
  writeFileSync(path.join(dossier, "piece_B.pdf"), plan(APRES, 6, 0));
  service = await c.demarrerService();
  navigateur = await c.lancerNavigateur();
});

after(() => c.fermer({ navigateur, service, dossier }));

// Balloons the first revision's drawing with a click on each text, then saves the work.
async function travailPrecedent(page, charge) {
  for (const texte of ["Ø12", "25", "R5", "40"]) {
    const mot = charge.pages[0].words.find((w) => w.text === texte);
    assert.ok(mot, texte);
    const [sx, sy] = await c.pointEcran(page, (mot.bbox[0] + mot.bbox[2]) / 2, (mot.bbox[1] + mot.bbox[3]) / 2);
    await page.mouse.click(sx, sy);
    await page.waitForSelector("#proposition:not([hidden])");
    await page.keyboard.press("Enter");
  }
  await page.waitForFunction(() => document.querySelectorAll(".calque circle[data-num]").length === 4);
  const telechargement = page.waitForEvent("download");
  await page.keyboard.press("Control+s");
  const d = await telechargement;
  const chemin = path.join(dossier, d.suggestedFilename());
  await d.saveAs(chemin);
  return chemin;
}

test("the carried-over balloons are reviewed with the keyboard, changed and missing ones first", { skip: !c.chromiumPresent }, async () => {
  const { page, erreurs, dehors } = await c.ouvrirInterface(navigateur, service);
  const travail = await travailPrecedent(page, await c.chargerDessin(page, path.join(dossier, "piece_A.pdf")));

  await page.getByRole("button", { name: "Nouvelle révision…" }).click();
  await page.setInputFiles("#dialogue-revision [name=travail]", travail);
  await page.setInputFiles("#dialogue-revision [name=plan]", path.join(dossier, "piece_B.pdf"));
  // A carry-over replaces the work in progress, which was saved.
  page.once("dialog", (d) => d.accept());
  await page.getByRole("button", { name: "Reporter les bulles" }).click();
  await page.waitForSelector("#revision:not([hidden]) tbody tr");

  const lignes = () =>
    page.$$eval("#revision tbody tr", (tr) =>
      tr.map((l) => [l.cells[0].textContent, l.dataset.statut, l.dataset.revu, l.cells[2].textContent, l.cells[3].textContent]),
    );
  assert.deepEqual(await lignes(), [
    ["3", "modifie", "non", "R5", "R6"],
    ["4", "introuvable", "non", "40", "—"],
    ["2", "deplace", "non", "25", "25"],
    ["1", "inchange", "oui", "Ø12 ±0,1", "Ø12 ±0,1"],
  ]);
  assert.equal(await page.textContent(".resume-revision"), "4 bulle(s) reportée(s), 3 à revoir.");
  // The first row to review holds the focus, and its balloon is shown selected.
  assert.equal(await page.evaluate(() => document.activeElement.closest("tr")?.cells[0].textContent), "3");
  await c.capture(page, "revision_revue");

  // Enter takes the new reading of the changed dimension and moves on.
  await page.keyboard.press("Enter");
  assert.equal(await page.evaluate(() => document.activeElement.closest("tr")?.cells[0].textContent), "4");
  // Delete removes the balloon whose dimension is gone.
  await page.keyboard.press("Delete");
  await page.keyboard.press("Enter"); // the moved one: confirmed
  assert.deepEqual(await lignes(), [
    ["3", "modifie", "oui", "R5", "R6"],
    ["2", "deplace", "oui", "25", "25"],
    ["1", "inchange", "oui", "Ø12 ±0,1", "Ø12 ±0,1"],
  ]);
  assert.equal(await page.getAttribute(".resume-revision", "data-restants"), "0");
  // The changed balloon now lists the new dimension; numbers are kept.
  const liste = await page.$$eval("#liste tbody tr", (tr) => tr.map((l) => [l.cells[0].textContent, l.querySelector("[name=label]").value]));
  assert.deepEqual(liste, [["1", "Ø12 ±0,1"], ["2", "25"], ["3", "R6"]]);
  // Undo, step by step: the confirmation, then the deletion.
  await page.keyboard.press("Control+z");
  await page.waitForFunction(() => document.querySelector('#revision tr[data-statut="deplace"]').dataset.revu === "non");
  assert.equal(await page.$$eval("#revision tbody tr", (tr) => tr.length), 3);
  await page.keyboard.press("Control+z");
  await page.waitForFunction(() => document.querySelectorAll("#revision tbody tr").length === 4);

  // The change list, saved from the review.
  const telechargement = page.waitForEvent("download");
  await page.getByRole("button", { name: "Liste des modifications (CSV)" }).click();
  const d = await telechargement;
  assert.equal(d.suggestedFilename(), "piece_B_REVISION.csv");
  const chemin = path.join(dossier, "liste.csv");
  await d.saveAs(chemin);
  const csv = readFileSync(chemin, "utf8");
  assert.match(csv, /^\uFEFFRepère;Page;Statut;/);
  assert.match(csv, /\r\n3;1;modifiée;[^;]*;R5;R5;R6\r\n/);
  assert.match(csv, /\r\n4;1;introuvable;/);

  // The dimension the new revision added waits in the review queue, reached
  // and accepted with the keyboard; it takes the next free number.
  assert.equal(
    await page.textContent("#revision .nouvelles-cotes span"),
    "1 cote(s) de la nouvelle révision sans bulle, dans la file de revue.",
  );
  await page.focus("[data-action=revoir-nouvelles]");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#revue:not([hidden]) .revue-courante:not([hidden])");
  assert.equal(await page.textContent("#revue .revue-label"), "55");
  assert.equal(await page.evaluate(async () => (await import("/app/etat.js")).etat.selection), null, "no carried balloon stays selected");
  assert.deepEqual(await page.$$eval("#revue .revue-file li .l", (l) => l.map((e) => e.textContent)), ["55"]);
  await c.capture(page, "revision_nouvelles");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#revue .revue-fin:not([hidden])");
  const apres = await page.$$eval("#liste tbody tr", (tr) => tr.map((l) => [l.cells[0].textContent, l.querySelector("[name=label]").value]));
  assert.deepEqual(apres, [["1", "Ø12 ±0,1"], ["2", "25"], ["3", "R6"], ["4", "40"], ["5", "55"]]);
  assert.deepEqual(erreurs, []);
  assert.deepEqual(dehors, []);
  await page.context().close();
});

test("measured values imported from a report fill the control table", { skip: !c.chromiumPresent }, async () => {
  const { page, erreurs } = await c.ouvrirInterface(navigateur, service);
  await travailPrecedent(page, await c.chargerDessin(page, path.join(dossier, "piece_A.pdf")));
  await page.getByRole("tab", { name: "Contrôle" }).click();
  const releve = path.join(dossier, "releve.csv");
  writeFileSync(releve, "Repère;Nominal;Lu\n1;12;12,04\n2;25;25,3\n3;5;OK\n9;1;1\n");
  await page.setInputFiles("#controle [name=fichier-mesures]", releve);
  await page.waitForSelector("#dialogue-mesures[open]");
  // The measure column's header names nothing known: the inspector chooses it.
  assert.equal(await page.inputValue("#dialogue-mesures [name=colonne_num]"), "Repère");
  assert.equal(await page.inputValue("#dialogue-mesures [name=colonne_mesure]"), "");
  assert.ok(await page.isDisabled("#dialogue-mesures [type=submit]"));
  await page.selectOption("#dialogue-mesures [name=colonne_mesure]", "Lu");
  await page.waitForSelector('#dialogue-mesures .resume-mesures[data-remplies="2"]');
  const details = await page.$$eval("#dialogue-mesures .details-mesures li", (li) => li.map((l) => l.textContent));
  assert.deepEqual(details, [
    "Ligne 5 : aucune bulle n° 9.",
    "Bulles sans mesure : 3, 4.",
    "Ligne 4 : bulle 3, « OK » n'est pas un nombre.",
  ]);
  await c.capture(page, "import_mesures");
  await page.click("#dialogue-mesures [type=submit]");
  const mesures = await page.$$eval("#controle tbody tr", (tr) => tr.map((l) => [l.cells[0].textContent, l.querySelector("[name=mesure]").value, l.querySelector(".apercu").dataset.verdict]));
  assert.deepEqual(mesures.map((m) => m.slice(0, 2)), [["1", "12.04"], ["2", "25.3"], ["3", ""], ["4", ""]]);
  assert.equal(mesures[1][2], "Non conforme", "25 ±0,2 by the general tolerance");
  assert.deepEqual(erreurs, []);
  await page.context().close();
});
