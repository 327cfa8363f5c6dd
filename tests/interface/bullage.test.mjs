// Ballooning a corpus drawing with mouse and keyboard: proposals as the service
// reads them, Enter and Escape, balloons drawn where the layout puts them at two
// zoom levels, dragging a balloon with undo and redo, an empty reading.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import * as c from "./commun.mjs";

const DESSIN = "odri-motor-pulley-a4-h7.pdf";
let service, navigateur, ui, charge;
const dispositions = []; // every layout answered to the interface, in order

before(async () => {
  if (!c.corpusPresent) return;
  service = await c.demarrerService();
  navigateur = await c.lancerNavigateur();
  ui = await c.ouvrirInterface(navigateur, service);
  ui.page.on("response", async (r) => {
    if (!r.url().endsWith("/api/disposition")) return;
    try {
      dispositions.push({ requete: JSON.parse(r.request().postData()), dispo: (await r.json()).dispo });
    } catch {
      // the browser closed meanwhile
    }
  });
  charge = await c.chargerDessin(ui.page, c.dessin(DESSIN));
});

after(() => c.fermer({ navigateur, service }));

const { centre } = c;

async function cliquerPoint(page, x, y) {
  const [sx, sy] = await c.pointEcran(page, x, y);
  const reponse = page.waitForResponse((r) => r.url().endsWith("/api/lire"));
  await page.mouse.click(sx, sy);
  const r = await reponse;
  await page.waitForSelector("#proposition:not([hidden])");
  return { requete: JSON.parse(r.request().postData()), proposition: await r.json() };
}

async function dispositionApres(page, action) {
  const reponse = page.waitForResponse((r) => r.url().endsWith("/api/disposition"));
  await action();
  const r = await reponse;
  const corps = await r.json();
  await page.waitForFunction(
    (n) => document.querySelectorAll(".calque circle[data-num]").length === n,
    corps.dispo.length,
  );
  return { requete: JSON.parse(r.request().postData()), dispo: corps.dispo };
}

// Each circle's on-screen centre against the layout's `bulle.c`, in CSS pixels.
async function ecartsDesCentres(page, requete, dispo) {
  return page.evaluate(
    ([items, dispo]) => {
      const pageEl = document.querySelector(".page");
      const r = pageEl.getBoundingClientRect();
      const s = r.width / pageEl.querySelector("svg").viewBox.baseVal.width;
      return items.map((item, i) => {
        const cercle = document.querySelector(`.calque circle[data-num="${item.num}"]`);
        const b = cercle.getBoundingClientRect();
        const attendu = [r.left + dispo[i].bulle.c[0] * s, r.top + dispo[i].bulle.c[1] * s];
        return Math.hypot(b.left + b.width / 2 - attendu[0], b.top + b.height / 2 - attendu[1]);
      });
    },
    [requete.items, dispo],
  );
}

test("the page is one element with its image exactly over it, nothing loaded from outside", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  const boites = await page.evaluate(() => {
    const p = document.querySelector(".page").getBoundingClientRect();
    const img = document.querySelector(".page img.fond");
    const i = img.getBoundingClientRect();
    return { p: [p.left, p.top, p.width, p.height], i: [i.left, i.top, i.width, i.height], src: img.getAttribute("src") };
  });
  assert.equal(boites.src, charge.pages[0].image_url);
  boites.p.forEach((v, k) => assert.ok(Math.abs(v - boites.i[k]) < 0.01, "image box is the page box"));
  assert.deepEqual(ui.dehors, []);
  await c.capture(page, "bullage_1_ouvert");
});

test("clicks read what the service reads at the same point; Enter validates", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  const mots = charge.pages[0].words.filter((w) => /^\d+,\d+$/.test(w.text)).slice(0, 3);
  assert.ok(mots.length >= 3, "the drawing has decimal-comma dimensions");
  for (const [rang, mot] of mots.entries()) {
    const [x, y] = centre(mot.bbox);
    const { requete, proposition } = await cliquerPoint(page, x, y);
    assert.ok(Math.abs(requete.x - x) < 0.5 && Math.abs(requete.y - y) < 0.5, "the click lands on the word's centre");
    assert.equal(requete.page, 0);
    assert.equal(requete.cls, "m");
    const direct = await c.poster(service, "/api/lire", { job_id: charge.job_id, page: 0, x: requete.x, y: requete.y });
    assert.equal(direct.status, 200);
    assert.deepEqual(proposition, direct.corps, "the interface shows the service's own answer");
    for (const champ of ["label", "nominal", "mini", "maxi"])
      assert.equal(await page.inputValue(`#proposition [name=${champ}]`), String(direct.corps[champ] ?? ""), champ);
    const general = await page.isVisible("#proposition .general");
    assert.equal(general, direct.corps.from_general === true, "the general-tolerance mark follows from_general");
    await dispositionApres(page, () => page.keyboard.press("Enter"));
    assert.equal(await page.isHidden("#proposition"), true);
    const ligne = page.locator(`#liste tbody tr[data-num="${rang + 1}"]`);
    assert.equal(await ligne.locator(".num").innerText(), String(rang + 1), "the row shows the number as its own word");
    assert.equal(await ligne.locator("[name=label]").inputValue(), direct.corps.label);
  }
  await c.capture(page, "bullage_2_trois_bulles");
});

test("Escape cancels a proposal; an empty reading says so and takes a typed characteristic", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  const avant = await page.locator(".calque circle[data-num]").count();
  const mot = charge.pages[0].words.find((w) => /^\d+,\d+$/.test(w.text));
  await cliquerPoint(page, ...centre(mot.bbox));
  await page.keyboard.press("Escape");
  assert.equal(await page.isHidden("#proposition"), true);

  const { proposition } = await cliquerPoint(page, 3, 3);
  assert.deepEqual(proposition, { vide: true });
  assert.equal(await page.isVisible("#proposition .rien"), true);
  const analyse = page.waitForResponse((r) => r.url().endsWith("/api/parse"));
  await page.fill("#proposition [name=label]", "12,5 ±0,1");
  const p = await (await analyse).json();
  await page.waitForFunction((v) => document.querySelector("#proposition [name=mini]").value === v, String(p.mini));
  assert.equal(p.mini, 12.4);
  await dispositionApres(page, () => page.keyboard.press("Enter"));
  assert.equal(await page.locator(".calque circle[data-num]").count(), avant + 1);
});

test("circles sit on the layout's centres at two zoom levels; drag, undo, redo", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  await page.click("[data-action=pleine-page]");
  const { requete, dispo } = dispositions[dispositions.length - 1];
  for (const niveau of ["page entière", "zoom 3 pas"]) {
    const ecarts = await ecartsDesCentres(page, requete, dispo);
    assert.ok(Math.max(...ecarts) <= 1, `${niveau}: centres within one pixel (${ecarts})`);
    for (let i = 0; i < 3; i++) await page.click("[data-action=zoom-plus]");
  }
  await c.capture(page, "bullage_3_zoom");

  const cercle = page.locator('.calque circle[data-num="1"]');
  await cercle.scrollIntoViewIfNeeded();
  const b = await cercle.boundingBox();
  const depart = dispo[requete.items.findIndex((i) => i.num === 1)].bulle.c;
  const echelle = await page.evaluate(() => {
    const p = document.querySelector(".page");
    return p.getBoundingClientRect().width / p.querySelector("svg").viewBox.baseVal.width;
  });
  const deplace = await dispositionApres(page, async () => {
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2 + 60, b.y + b.height / 2 + 30, { steps: 5 });
    await page.mouse.up();
  });
  const item = deplace.requete.items.find((i) => i.num === 1);
  assert.ok(Math.abs(item.bulle[0] - (depart[0] + 60 / echelle)) < 0.6, "dragged by the pointer's distance");
  assert.ok(Math.abs(item.bulle[1] - (depart[1] + 30 / echelle)) < 0.6);
  const place = deplace.dispo[deplace.requete.items.indexOf(item)];
  assert.equal(place.bulle.auto, false);
  assert.ok(Math.max(...(await ecartsDesCentres(page, deplace.requete, deplace.dispo))) <= 1);

  await page.locator("#vue").focus();
  const annule = await dispositionApres(page, () => page.keyboard.press("Control+z"));
  assert.equal(annule.requete.items.find((i) => i.num === 1).bulle, null, "undo gives the balloon back to automatic placement");
  const refait = await dispositionApres(page, () => page.keyboard.press("Control+y"));
  assert.deepEqual(refait.requete.items.find((i) => i.num === 1).bulle, item.bulle, "redo places it again");
  const auto = await dispositionApres(page, () => page.locator('.calque circle[data-num="1"]').dblclick());
  assert.equal(auto.requete.items.find((i) => i.num === 1).bulle, null, "double-click: automatic placement");
  assert.deepEqual(ui.erreurs, []);
});
