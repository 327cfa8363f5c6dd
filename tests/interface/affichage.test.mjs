// What the inspector sees: languages and themes, the damaged-file message, a
// 200-balloon page, the huge /UserUnit sheet shown from tiles, and the speed
// figures of the interface (reported, not asserted).

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import * as c from "./commun.mjs";

let service, navigateur, dossier;

before(async () => {
  dossier = mkdtempSync(path.join(tmpdir(), "dorvane-aff-"));
  service = await c.demarrerService();
  navigateur = await c.lancerNavigateur();
});

after(() => c.fermer({ navigateur, service, dossier }));

const mesure = (nom, valeur) => console.log(`# MESURE ${nom}: ${valeur}`);

async function choisirLangue(page, l) {
  await page.selectOption("#langue", l);
  await page.waitForFunction((v) => document.documentElement.lang === v, l);
}

test("four languages and three themes; every action named in the chosen language", async () => {
  const { page, dehors, erreurs } = await c.ouvrirInterface(navigateur, service);
  assert.equal(await page.evaluate(() => document.documentElement.lang), "fr");
  const noms = { fr: ["Finaliser", "Enregistrer", "Ouvrir…"], en: ["Finalize", "Save", "Open…"], de: ["Fertigstellen", "Speichern", "Öffnen…"], es: ["Finalizar", "Guardar", "Abrir…"] };
  for (const [l, [finaliser, enregistrer, ouvrir]] of Object.entries(noms)) {
    await choisirLangue(page, l);
    for (const nom of [finaliser, enregistrer, ouvrir])
      assert.ok(await page.getByRole("button", { name: nom, exact: true }).count() > 0, `${l}: ${nom}`);
  }
  // Nothing is left untranslated: no visible text still shows a key.
  const cles = await page.evaluate(() => [...document.querySelectorAll("[data-t]")].filter((e) => e.textContent === e.dataset.t).map((e) => e.dataset.t));
  assert.deepEqual(cles, []);
  await choisirLangue(page, "fr");

  const fond = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  await page.selectOption("#theme", "sombre");
  assert.equal(await fond(), "rgb(22, 22, 20)");
  await page.selectOption("#theme", "clair");
  assert.equal(await fond(), "rgb(246, 245, 242)");
  await page.emulateMedia({ colorScheme: "dark" });
  await page.selectOption("#theme", "systeme");
  assert.equal(await fond(), "rgb(22, 22, 20)", "the system theme follows the system");
  await page.reload();
  await page.waitForSelector("body[data-pret=oui]");
  assert.equal(await page.inputValue("#theme"), "systeme", "the choice lasts for the session");
  assert.deepEqual(dehors, []);
  assert.deepEqual(erreurs, []);
  await page.context().close();
});

test("a damaged PDF is said to be damaged or protected, in the user's language", async () => {
  const { page } = await c.ouvrirInterface(navigateur, service);
  const abime = path.join(dossier, "abime.pdf");
  writeFileSync(abime, "%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\n garbage");
  for (const [l, attendu] of [["fr", "endommagé ou protégé par un mot de passe"], ["en", "damaged or protected by a password"]]) {
    await choisirLangue(page, l);
    await page.setInputFiles("input[type=file]", abime);
    await page.waitForSelector("#message:not([hidden])");
    const texte = await page.innerText("#message");
    assert.ok(texte.includes(attendu), texte);
    assert.ok(!/interne|internal/i.test(texte));
  }
  await c.capture(page, "affichage_pdf_abime");
  await choisirLangue(page, "fr");
  await page.setInputFiles("input[type=file]", { name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("x") });
  await page.waitForFunction(() => document.querySelector("#message").innerText.includes("doit être un PDF"));
  await page.context().close();
});

// A work file with `n` balloons spread over the page, made through the service.
async function travailDe(n, dessin) {
  const f = new FormData();
  f.append("file", new Blob([readFileSync(c.dessin(dessin))]), dessin);
  const charge = await (await fetch(new URL("/api/load", service.adresse), { method: "POST", body: f })).json();
  const { page_w: W, page_h: H } = charge.pages[0];
  const items = [];
  for (let i = 0; i < n; i++) {
    const x = 80 + ((i % 20) * (W - 160)) / 20;
    const y = 80 + (Math.floor(i / 20) * (H - 160)) / (n / 20);
    items.push({ bbox: [x, y, x + 30, y + 10], label: "10 ±0,1", nominal: 10, mini: 9.9, maxi: 10.1, criticite: "Mineure", num: i + 1, zone: "", page: 0, note: i % 10 === 0 ? "Note " + i : "" });
  }
  const r = await c.poster(service, "/api/save", { job_id: charge.job_id, items });
  const fichier = path.join(dossier, `travail_${n}.dorv`);
  writeFileSync(fichier, Buffer.from(await (await fetch(new URL(r.corps.url, service.adresse))).arrayBuffer()));
  return fichier;
}

test("an A1 drawing: first paint against the load, clicks to proposals, 200 balloons redrawn", { skip: !c.corpusPresent }, async () => {
  const { page, erreurs } = await c.ouvrirInterface(navigateur, service);
  const charge = await c.chargerDessin(page, c.dessin("fw-display-a1-grid-3p.pdf"));
  await page.waitForFunction(() => window.dorvaneMesures.ouverture.at(-1)?.peinture !== undefined);
  const ouverture = await page.evaluate(() => window.dorvaneMesures.ouverture.at(-1));
  mesure("A1 load request (ms)", ouverture.requete.toFixed(0));
  mesure("A1 first paint (ms)", `${ouverture.peinture.toFixed(0)} = ${(ouverture.peinture / ouverture.requete).toFixed(2)} x the load request`);

  const mots = charge.pages[0].words.filter((w) => /\d/.test(w.text)).slice(0, 8);
  for (const mot of mots) {
    const [sx, sy] = await c.pointEcran(page, (mot.bbox[0] + mot.bbox[2]) / 2, (mot.bbox[1] + mot.bbox[3]) / 2);
    await page.mouse.click(sx, sy);
    await page.waitForSelector("#proposition:not([hidden])");
    await page.keyboard.press("Escape");
  }
  const clics = await page.evaluate(() => window.dorvaneMesures.clic);
  clics.sort((a, b) => a - b);
  mesure("click to shown proposal, native A1 page (ms, median / max)", `${clics[clics.length >> 1].toFixed(1)} / ${clics.at(-1).toFixed(1)}`);
  await c.capture(page, "affichage_a1");

  const travail = await travailDe(200, "fw-display-a1-grid-3p.pdf");
  await page.setInputFiles("input[type=file]", travail);
  await page.waitForFunction(() => document.querySelectorAll(".calque circle[data-num]").length === 200, null, { timeout: 60000 });
  assert.equal(await page.locator("#liste tbody tr").count(), 200);
  await page.click("[data-action=grille]");
  await c.capture(page, "affichage_200_bulles");
  const cycles = [];
  for (let k = 0; k < 5; k++) {
    const b = await page.evaluate((n) => {
      const r = document.querySelector(`.calque circle[data-num="${n}"]`).getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height };
    }, 20 + k);
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2 + 15, b.y + b.height / 2 + 15, { steps: 2 });
    const debut = await page.evaluate(() => performance.now());
    const reponseDispo = page.waitForResponse((r) => r.url().endsWith("/api/disposition"));
    await page.mouse.up();
    await reponseDispo;
    await page.waitForFunction((n) => document.querySelector(`.calque circle[data-num="${n}"]`)?.closest("g.prise")?.getAttribute("transform") === null, 20 + k);
    cycles.push((await page.evaluate(() => performance.now())) - debut);
  }
  const dessins = (await page.evaluate(() => window.dorvaneMesures.dessin)).slice(-5);
  mesure("200 balloons: drop to redrawn, layout request included (ms, max of 5)", Math.max(...cycles).toFixed(1));
  mesure("200 balloons: SVG rebuilt from the layout (ms, max of 5)", Math.max(...dessins).toFixed(1));
  assert.deepEqual(erreurs, []);
  await page.context().close();
});

test("the /UserUnit sheet is shown from a preview and tiles, never from its page image", { skip: !c.corpusPresent }, async () => {
  const { page, erreurs } = await c.ouvrirInterface(navigateur, service);
  const images = [];
  page.on("request", (r) => {
    if (r.url().includes("/api/image/")) images.push(r.url());
  });
  await c.ouvrirFichier(page, c.dessin("fw-onekey-userunit-grid-3p.pdf"));
  assert.equal(await page.evaluate(() => document.querySelector(".page .fond").tagName), "CANVAS");
  // Zoom twice into the sheet, then pan and zoom between two levels once their tiles are cached.
  for (let i = 0; i < 12; i++) await page.click("[data-action=zoom-plus]");
  await page.waitForLoadState("networkidle");
  await page.waitForTimeout(500);
  await c.capture(page, "affichage_userunit_zoom");
  // One pass to fetch the tiles, then the measured passes over cached tiles.
  const parcours = (mesurer) =>
    page.evaluate(async (mesurer) => {
      const vue = document.querySelector("#vue");
      const frames = [];
      let avant = performance.now();
      let fini = false;
      const tic = (t) => {
        frames.push(t - avant);
        avant = t;
        if (!fini) requestAnimationFrame(tic);
      };
      requestAnimationFrame(tic);
      const image = () => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
      const bouton = (nom) => document.querySelector(`[data-action=${nom}]`);
      for (let k = 0; k < (mesurer ? 2 : 1); k++) {
        for (let i = 0; i < 10; i++) {
          vue.scrollLeft += 40;
          vue.scrollTop += 25;
          await image();
        }
        for (let i = 0; i < 10; i++) {
          vue.scrollLeft -= 40;
          vue.scrollTop -= 25;
          await image();
        }
        for (let i = 0; i < 3; i++) {
          bouton("zoom-moins").click();
          await image();
          bouton("zoom-plus").click();
          await image();
        }
      }
      fini = true;
      await new Promise((ok) => setTimeout(ok, mesurer ? 0 : 1500));
      return frames.slice(1);
    }, mesurer);
  await parcours(false);
  await page.waitForLoadState("networkidle");
  const temps = await parcours(true);
  temps.sort((a, b) => a - b);
  mesure(
    "/UserUnit sheet, pan and zoom steps over cached tiles: frames (ms, median / longest)",
    `${temps[temps.length >> 1].toFixed(1)} / ${temps.at(-1).toFixed(1)}`,
  );
  const tuiles = await page.locator(".tuile").count();
  assert.ok(tuiles > 0, "tiles are drawn over the preview");
  const z = await page.locator(".tuile").first().getAttribute("src");
  const zoom = Number(new URL(z, service.adresse).searchParams.get("z"));
  const echelle = await page.evaluate(() => {
    const p = document.querySelector(".page");
    return p.getBoundingClientRect().width / p.querySelector("svg").viewBox.baseVal.width;
  });
  assert.ok(zoom >= echelle, `tiles at the screen's resolution at least (${zoom} px/pt for ${echelle})`);
  assert.deepEqual(images, [], "no page image of the sheet is ever fetched");
  assert.deepEqual(erreurs, []);
  await page.context().close();
});

test("in the desktop window the files go through its Save-as bridge, not a download", { skip: !c.corpusPresent }, async () => {
  const contexte = await navigateur.newContext({ viewport: { width: 1450, height: 920 }, acceptDownloads: true });
  await contexte.addInitScript(() => {
    window.appelsPont = [];
    window.dorvane = {
      save_file_as: async (chemin, nom) => {
        window.appelsPont.push([chemin, nom]);
        return { ok: true, path: "/home/inspecteur/" + nom };
      },
    };
  });
  const page = await contexte.newPage();
  page.setDefaultTimeout(300000);
  let telechargements = 0;
  page.on("download", () => telechargements++);
  await page.goto(service.adresse);
  await page.waitForSelector("body[data-pret=oui]");
  await c.ouvrirFichier(page, await travailDe(3, "odri-motor-pulley-a4-h7.pdf"));
  await page.waitForFunction(() => document.querySelectorAll(".calque circle[data-num]").length === 3);
  const reponse = page.waitForResponse((r) => r.url().endsWith("/api/finalize"));
  await page.getByRole("button", { name: "Finaliser", exact: true }).first().click();
  const f = await (await reponse).json();
  await page.waitForFunction(() => window.appelsPont.length === 2);
  assert.deepEqual(await page.evaluate(() => window.appelsPont), [
    [f.pdf_url, f.pdf_name],
    [f.xlsx_url, f.xlsx_name],
  ]);
  await page.waitForFunction(() => document.querySelector("#message").innerText.includes("/home/inspecteur/"));
  assert.equal(telechargements, 0);
  await contexte.close();
});
