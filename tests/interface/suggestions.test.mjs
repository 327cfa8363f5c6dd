// Suggestions beside the proposal and the title block's general tolerance, on
// a drawing that writes its fits with their deviations and prints
// "DIN ISO 2768 - medium." in its title block: nothing is applied until the
// inspector accepts it, an accepted suggestion is marked in the list and the
// mark survives saving and reopening the work.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import * as c from "./commun.mjs";

const DESSIN = "openamr-drive-shaft-a3-fits.pdf";
let service, navigateur, ui, charge, dossier;

before(async () => {
  if (!c.corpusPresent) return;
  dossier = mkdtempSync(path.join(tmpdir(), "dorvane-sug-"));
  service = await c.demarrerService();
  navigateur = await c.lancerNavigateur();
  ui = await c.ouvrirInterface(navigateur, service);
  charge = await c.chargerDessin(ui.page, c.dessin(DESSIN));
});

after(() => c.fermer({ navigateur, service, dossier }));

const { centre } = c;

async function cliquerMot(page, mot) {
  const [sx, sy] = await c.pointEcran(page, ...centre(mot.bbox));
  const reponse = page.waitForResponse((r) => r.url().endsWith("/api/lire"));
  await page.mouse.click(sx, sy);
  const r = await reponse;
  await page.waitForSelector("#proposition:not([hidden])");
  return { requete: JSON.parse(r.request().postData()), proposition: await r.json() };
}

// The first word of the page whose reading the service answers with a suggestion
// of `regle` that `aussi` accepts.
async function motAvecSuggestion(regle, aussi = () => true) {
  for (const mot of charge.pages[0].words) {
    const [x, y] = centre(mot.bbox);
    const r = await c.poster(service, "/api/lire", { job_id: charge.job_id, page: 0, x, y, cls: "m" });
    const s = r.corps.suggestion;
    if (s?.regle === regle && aussi(s)) return { mot, reponse: r.corps };
  }
  return null;
}

const champ = (page, nom) => page.inputValue(`#proposition [name=${nom}]`);

test("the title block's class is offered, never applied until accepted", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  assert.equal(charge.pages[0].tolerance_lue?.genre, "iso2768");
  assert.equal(charge.pages[0].tolerance_lue?.classe, "m");
  const offre = page.getByRole("region", { name: "Tolérance générale du cartouche" });
  await offre.waitFor();
  assert.equal(await offre.locator(".texte").innerText(), "Trouvé dans le cartouche : ISO 2768-m — l'utiliser ?");

  // The inspector picks another class: the offer stays, and clicks follow the settings.
  await page.click("[data-onglet=reglages]");
  await page.selectOption("#reglages select[name=cls]", "c");
  assert.equal(await offre.isVisible(), true);
  const mot = charge.pages[0].words.find((w) => /^\d+,\d+$/.test(w.text));
  const avant = await cliquerMot(page, mot);
  assert.equal(avant.requete.cls, "c", "the title block's class is not applied silently");
  await page.keyboard.press("Escape");
  await c.capture(page, "suggestions_1_offre_cartouche");

  await offre.getByRole("button", { name: "Utiliser" }).click();
  await page.waitForFunction(() => document.querySelector("#offre-cartouche").hidden);
  assert.equal(await page.inputValue("#reglages select[name=cls]"), "m");
  const apres = await cliquerMot(page, mot);
  assert.equal(apres.requete.cls, "m");
  await page.keyboard.press("Escape");
  await page.click("[data-onglet=liste]");
  assert.deepEqual(ui.erreurs, []);
});

test("a fit with its written deviations: suggestion with its reason, Tab accepts, the list marks it", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  const trouve = await motAvecSuggestion("ajustement_ecarts");
  assert.ok(trouve, "the drawing has a fit written with its deviations");
  const { proposition } = await cliquerMot(page, trouve.mot);
  const s = proposition.suggestion;
  assert.deepEqual(s, trouve.reponse.suggestion);
  assert.ok(s.mini !== "" && s.maxi !== "");

  // Shown beside the proposal, which stays the rules' own until accepted.
  const bloc = page.getByRole("region", { name: "Suggestion" });
  await bloc.waitFor();
  assert.equal(await bloc.locator(".suggestion-raison").innerText(), s.raison.fr);
  assert.match(await bloc.locator(".suggestion-valeurs").innerText(), new RegExp(`mini ${s.mini}, maxi ${s.maxi}`));
  for (const nom of ["mini", "maxi"]) assert.equal(await champ(page, nom), String(proposition[nom] ?? ""), nom);
  assert.ok(await bloc.getByRole("button", { name: "Utiliser la suggestion" }).isVisible());
  await c.capture(page, "suggestions_2_proposee");

  // The same reason in the interface's language.
  await page.selectOption("#langue", "en");
  assert.equal(await bloc.getByRole("button", { name: "Use the suggestion" }).isVisible(), true);
  assert.equal(await bloc.locator(".suggestion-raison").innerText(), s.raison.en);
  await page.selectOption("#langue", "fr");

  await page.locator("#proposition [name=label]").focus();
  await page.keyboard.press("Tab");
  for (const nom of ["label", "nominal", "mini", "maxi"]) assert.equal(await champ(page, nom), String(s[nom]), nom);
  assert.equal(await bloc.isHidden(), true);
  assert.equal(await page.locator("#proposition .suggeree").innerText(), "Limites issues d'une suggestion : " + s.raison.fr);
  await c.capture(page, "suggestions_3_acceptee");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#proposition", { state: "hidden" });

  const ligne = page.locator("#liste tbody tr").last();
  assert.equal(await ligne.locator("[name=label]").inputValue(), s.label);
  assert.equal(await ligne.locator("[name=mini]").inputValue(), String(s.mini));
  assert.equal(await ligne.locator("td.suggeree").count(), 2, "both limits marked as suggested");
  assert.equal(await ligne.locator("td.suggeree").first().getAttribute("title"), "Limites issues d'une suggestion : " + s.raison.fr);
  await c.capture(page, "suggestions_4_liste");
});

test("a proposal whose suggestion was not taken is not marked; a contradicted fit only warns", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  const trouve = await motAvecSuggestion("ecarts_contredits");
  assert.ok(trouve, "the drawing has a fit whose written deviations ISO 286 contradicts");
  const { proposition } = await cliquerMot(page, trouve.mot);
  const bloc = page.getByRole("region", { name: "Suggestion" });
  await bloc.waitFor();
  assert.equal(await bloc.locator(".suggestion-raison").innerText(), proposition.suggestion.raison.fr);
  assert.equal(await bloc.getByRole("button").isHidden(), true, "nothing to accept");
  await page.locator("#proposition [name=label]").focus();
  await page.keyboard.press("Tab");
  assert.equal(await champ(page, "mini"), String(proposition.mini ?? ""), "Tab takes nothing");
  await c.capture(page, "suggestions_5_contredite");
  await page.keyboard.press("Escape");
});

test("a diameter sign drawn before a contradicted fit: the sign's reason first, still only a warning", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  const trouve = await motAvecSuggestion("ecarts_contredits", (s) => s.label.startsWith("Ø"));
  assert.ok(trouve, "the drawing's vertical Ø10 H7 +0,018 has its sign drawn as strokes");
  const { proposition } = await cliquerMot(page, trouve.mot);
  assert.ok(!proposition.label.startsWith("Ø"), "the rules' proposal stays as the text gives it");
  const bloc = page.getByRole("region", { name: "Suggestion" });
  await bloc.waitFor();
  const raison = await bloc.locator(".suggestion-raison").innerText();
  assert.equal(raison, proposition.suggestion.raison.fr);
  assert.match(raison, /^Signe Ø lu sur les traits du dessin/);
  assert.equal(await bloc.getByRole("button").isHidden(), true, "nothing to accept");
  await page.locator("#proposition [name=label]").focus();
  await page.keyboard.press("Tab");
  assert.equal(await champ(page, "label"), proposition.label, "Tab takes nothing");
  await c.capture(page, "suggestions_5b_signe_contredit");
  await page.keyboard.press("Escape");
});

test("save and reopen: the mark of the suggestion and the accepted class are kept", { skip: !c.corpusPresent }, async () => {
  const { page } = ui;
  const marques = () =>
    page.evaluate(() =>
      [...document.querySelectorAll("#liste tbody tr")].map((tr) => [
        tr.querySelector("[name=label]").value,
        tr.querySelectorAll("td.suggeree").length,
        tr.querySelector("td.suggeree")?.title || "",
      ]),
    );
  const avant = await marques();
  assert.ok(avant.some(([, n]) => n === 2));
  const telechargement = page.waitForEvent("download");
  await page.getByRole("button", { name: "Enregistrer", exact: true }).first().click();
  const d = await telechargement;
  const travail = path.join(dossier, d.suggestedFilename());
  await d.saveAs(travail);

  await page.reload();
  await page.waitForSelector("body[data-pret=oui]");
  await c.ouvrirFichier(page, travail);
  await page.waitForFunction((n) => document.querySelectorAll("#liste tbody tr").length === n, avant.length);
  assert.deepEqual(await marques(), avant);
  assert.equal(await page.inputValue("#reglages select[name=cls]"), "m");
  assert.equal(await page.isHidden("#offre-cartouche"), true, "the accepted class is not offered again");
  await c.capture(page, "suggestions_6_rouvert");
  assert.deepEqual(ui.erreurs, []);
});
