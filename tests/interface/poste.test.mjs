// The workstation services seen from the interface: preferences that outlive
// the service, the company logo in the settings, the statistics consent and the
// start-up update check.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, mkdirSync, writeFileSync, existsSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import * as c from "./commun.mjs";

let navigateur, dossier, donnees;

before(async () => {
  dossier = mkdtempSync(path.join(tmpdir(), "dorvane-poste-"));
  donnees = path.join(dossier, "donnees");
  mkdirSync(donnees);
  navigateur = await c.lancerNavigateur();
});

after(() => c.fermer({ navigateur, dossier }));

// A service whose data folder outlives it (the same XDG_DATA_HOME each time);
// each test but the restart one has a fresh folder of its own.
const demarrer = (d = donnees) => c.demarrerService({ XDG_DATA_HOME: d });
function dossierNeuf(nom) {
  const d = path.join(dossier, nom);
  mkdirSync(d);
  return d;
}

async function lire(service, chemin) {
  const r = await fetch(new URL(chemin, service.adresse));
  return r.json();
}

async function attendreQue(condition, message) {
  for (let essai = 0; essai < 100; essai++) {
    if (await condition()) return;
    await new Promise((ok) => setTimeout(ok, 100));
  }
  assert.fail(message);
}

async function ongletReglages(page) {
  await page.click("[data-onglet=reglages]");
  await page.waitForSelector("#reglages:not([hidden])");
}

test("language, theme and text sizes come back after the service restarts", async () => {
  let service = await demarrer();
  try {
    const { page, erreurs, dehors } = await c.ouvrirInterface(navigateur, service);
    await ongletReglages(page);
    await page.selectOption("#langue", "de");
    await page.selectOption("#theme", "sombre");
    await page.fill("[name=taille_num]", "18");
    await page.fill("[name=taille_note]", "6.5");
    await page.press("[name=taille_note]", "Tab");
    await attendreQue(async () => {
      const p = await lire(service, "/api/prefs");
      return p.langue === "de" && p.theme === "sombre" && p.taille_num === 18 && p.taille_note === 6.5;
    }, "the four preferences reached the service");
    assert.deepEqual(erreurs, []);
    assert.deepEqual(dehors, []);
    await page.context().close();
  } finally {
    await service.arreter();
  }

  service = await demarrer();
  try {
    // A new browser context: nothing is left in the session, so all comes from the service.
    const { page, erreurs } = await c.ouvrirInterface(navigateur, service);
    await page.waitForFunction(() => document.documentElement.lang === "de");
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "sombre");
    assert.equal(await page.inputValue("#langue"), "de");
    assert.equal(await page.inputValue("#theme"), "sombre");
    await ongletReglages(page);
    await page.waitForFunction(() => document.querySelector("[name=taille_num]").value === "18");
    assert.equal(await page.inputValue("[name=taille_note]"), "6.5");
    assert.ok((await page.getByRole("button", { name: "Fertigstellen", exact: true }).count()) > 0);
    await c.capture(page, "poste-preferences-apres-redemarrage");
    assert.deepEqual(erreurs, []);
    await page.context().close();
  } finally {
    await service.arreter();
  }
});

test("the logo is uploaded, previewed, refused with its reason and deleted", async () => {
  const donnees = dossierNeuf("logo");
  const service = await demarrer(donnees);
  try {
    const images = path.join(dossier, "images");
    mkdirSync(images, { recursive: true });
    const png = path.join(images, "societe.png");
    c.python(
      "import sys\nfrom PIL import Image, ImageDraw\ni=Image.new('RGB',(240,60),(200,30,30))\nImageDraw.Draw(i).rectangle([20,15,220,45],fill=(255,255,255))\ni.save(sys.argv[1])",
      png,
    );
    const texte = path.join(images, "notes.txt");
    writeFileSync(texte, "pas une image");
    const abimee = path.join(images, "photo.jpg");
    writeFileSync(abimee, Buffer.from("\xff\xd8\xff\xe0 pas vraiment un JPEG", "latin1"));

    const { page, erreurs } = await c.ouvrirInterface(navigateur, service);
    await ongletReglages(page);
    const largeurApercu = () =>
      page.evaluate(() => {
        const img = document.querySelector(".logo-apercu");
        return img.hidden || !img.complete ? -1 : img.naturalWidth;
      });
    const defaut = existsSync(path.join(c.RACINE, "app/logo_defaut.png"));
    // The shipped default logo counts as a logo and is what the preview shows first.
    assert.equal((await lire(service, "/api/logo-etat")).present, defaut);

    await page.setInputFiles(".logo-fichier", png);
    await page.waitForFunction(() => {
      const img = document.querySelector(".logo-apercu");
      return !img.hidden && img.complete && img.naturalWidth === 240;
    });
    assert.equal(await page.textContent(".logo-etat"), "Un logo est disponible.");
    assert.equal(await page.isHidden(".logo-erreur"), true);
    assert.ok(existsSync(path.join(donnees, "DorvaneZureva", "logo.png")));
    await page.locator("#reglages .logo-bloc").scrollIntoViewIfNeeded();
    await c.capture(page, "poste-logo-apercu");

    const cas = [
      [texte, "fr", "Format d'image non reconnu (PNG, JPG, GIF ou BMP attendu)."],
      [abimee, "fr", "Déposez une image PNG."],
      [abimee, "en", "Please use a PNG image."],
    ];
    for (const [fichier, l, attendu] of cas) {
      await page.selectOption("#langue", l);
      await page.setInputFiles(".logo-fichier", fichier);
      await page.waitForFunction((m) => document.querySelector(".logo-erreur").textContent === m, attendu);
      assert.equal(await page.isVisible(".logo-erreur"), true, attendu);
      // A refused upload leaves the stored logo as it was.
      assert.equal(await largeurApercu(), 240, attendu);
    }
    await c.capture(page, "poste-logo-erreur");

    await page.click(".logo-supprimer");
    await page.waitForFunction(() => !document.querySelector(".logo-erreur").textContent);
    assert.ok(!existsSync(path.join(donnees, "DorvaneZureva", "logo.png")));
    assert.equal((await lire(service, "/api/logo-etat")).present, defaut);
    if (defaut) {
      // Back to the default logo, whatever its size, and no longer the user's one.
      await page.waitForFunction(() => {
        const img = document.querySelector(".logo-apercu");
        return !img.hidden && img.complete && img.naturalWidth > 0 && img.naturalWidth !== 240;
      });
      assert.equal(await page.textContent(".logo-etat"), "A logo is available.");
    } else {
      await page.waitForSelector(".logo-apercu[hidden]", { state: "attached" });
    }
    assert.deepEqual(erreurs, []);
    await page.context().close();
  } finally {
    await service.arreter();
  }
});

test("the statistics consent is asked only when collection is offered, and only once", async () => {
  const donnees = dossierNeuf("accord");
  const service = await demarrer(donnees);
  try {
    // This build configures no collection address: the question never comes.
    const reel = await lire(service, "/api/stats-accord");
    assert.equal(reel.propose, false);
    const { page, contexte, erreurs } = await c.ouvrirInterface(navigateur, service);
    await page.waitForLoadState("networkidle");
    assert.equal(await page.locator("#accord-stats").count(), 0);

    // The same service as a build that offers collection: its answers, with `propose` true.
    await contexte.route("**/api/stats-accord", async (route) => {
      if (route.request().method() !== "GET") return route.continue();
      const r = await route.fetch();
      route.fulfill({ response: r, json: { ...(await r.json()), propose: true } });
    });
    if (reel.demande) assert.fail("a fresh data folder has no answer yet");
    await page.reload();
    await page.waitForSelector("#accord-stats");
    assert.match(await page.textContent("#accord-stats"), /statistiques d'utilisation anonymes/);
    await c.capture(page, "poste-accord-statistiques");
    await page.click(".accord-non");
    await page.waitForSelector("#accord-stats", { state: "detached" });
    const apres = await lire(service, "/api/stats-accord");
    assert.equal(apres.demande, true);
    assert.equal(apres.accepte, false);

    await page.reload();
    await page.waitForSelector("body[data-pret=oui]");
    await page.waitForLoadState("networkidle");
    assert.equal(await page.locator("#accord-stats").count(), 0, "answered once, never asked again");
    assert.deepEqual(erreurs, []);
    await contexte.close();
  } finally {
    await service.arreter();
  }
});

test("the update check: turned off says so quietly; an offered version can be installed, put off or ignored", async () => {
  const donnees = dossierNeuf("maj");
  const service = await demarrer(donnees);
  try {
    const reel = await lire(service, "/api/maj");
    assert.equal(reel.statut, "desactive");
    const { page, contexte, erreurs } = await c.ouvrirInterface(navigateur, service);
    await ongletReglages(page);
    await page.waitForFunction(() => document.querySelector(".maj-etat").textContent !== "");
    assert.equal(await page.textContent(".maj-etat"), "Recherche de mises à jour désactivée dans cette version.");
    assert.equal(await page.locator("#maj").count(), 0, "nothing to decide: no banner");

    // A manifest offering 1.6.0, as a configured build would answer it; the rest is the real service.
    const offre = { version_actuelle: reel.version_actuelle, statut: "disponible", version: "1.6.0", date: "2026-12-01", taille: 1000, notes: {} };
    await contexte.route("**/api/maj", (route) => route.fulfill({ json: offre }));
    await page.reload();
    await page.waitForSelector("#maj");
    for (const nom of ["Installer", "Plus tard", "Ignorer cette version"])
      assert.equal(await page.getByRole("button", { name: nom, exact: true }).count(), 1, nom);
    assert.match(await page.textContent("#maj .maj-message"), /1\.6\.0/);

    // On this system the service refuses to install, and says why.
    await page.click(".maj-installer");
    await page.waitForFunction(() => document.querySelector(".maj-suivi").textContent !== "");
    assert.equal(await page.textContent(".maj-suivi"), "La mise à jour automatique n'est disponible que sous Windows.");
    assert.equal(await page.isEnabled(".maj-installer"), true);
    await c.capture(page, "poste-maj-refus");

    // "Later" only closes the banner: the next start asks again.
    await page.click(".maj-plus-tard");
    await page.waitForSelector("#maj", { state: "detached" });
    await page.reload();
    await page.waitForSelector("#maj");

    // "Ignore this version" is recorded by the service.
    await page.click(".maj-ignorer");
    await page.waitForSelector("#maj", { state: "detached" });
    const etatMaj = c.lireJson(path.join(donnees, "DorvaneZureva", "mise_a_jour.json"));
    assert.equal(etatMaj.ignoree, "1.6.0");
    await ongletReglages(page);
    assert.equal(await page.textContent(".maj-etat"), "Version 1.6.0 ignorée.");

    // An installation under way shows its progress, then the failure the service reports.
    let appel = 0;
    const suite = [
      { etat: "telechargement", pct: 40, detail: "" },
      { etat: "verification", pct: 100, detail: "" },
      { etat: "erreur", pct: 100, detail: "Le fichier téléchargé est altéré (empreinte incorrecte). Installation annulée." },
    ];
    await contexte.route("**/api/maj/installer", (route) => route.fulfill({ json: { ok: true } }));
    await contexte.route("**/api/maj/progression", (route) => route.fulfill({ json: suite[Math.min(appel++, suite.length - 1)] }));
    await page.reload();
    await page.waitForSelector("#maj");
    await page.click(".maj-installer");
    await page.waitForFunction(() => /40 %/.test(document.querySelector(".maj-suivi").textContent));
    assert.equal(await page.isVisible(".maj-avance"), true);
    await c.capture(page, "poste-maj-progression");
    await page.waitForFunction(() => /altéré/.test(document.querySelector(".maj-suivi").textContent));
    assert.equal(await page.evaluate(() => document.querySelector(".maj-avance").value), 100);

    // A higher major version is announced, never offered for installation.
    await contexte.route("**/api/maj", (route) => route.fulfill({ json: { ...offre, statut: "majeure", version: "2.0.0" } }));
    await page.reload();
    await page.waitForSelector("#maj");
    assert.equal(await page.locator(".maj-installer").count(), 0);
    assert.match(await page.textContent("#maj"), /2\.0\.0/);
    assert.deepEqual(erreurs, []);
    await contexte.close();
  } finally {
    await service.arreter();
  }
});
