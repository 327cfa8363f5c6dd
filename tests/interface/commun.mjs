// What every browser test needs: the real service on a free port with private
// folders, Debian's Chromium driven by playwright-core, and a few user verbs.

import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, mkdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const ICI = path.dirname(fileURLToPath(import.meta.url));
export const RACINE = path.resolve(ICI, "../..");
export const CORPUS = path.resolve(RACINE, "../shared/corpus/drawings");
export const CHROMIUM = process.env.DORVANE_CHROMIUM || "/usr/bin/chromium";
export const SERVICE = process.env.DORVANE_SERVICE_EXE || path.join(RACINE, "build/dorvane-service");
export const CAPTURES = process.env.DORVANE_CAPTURES || path.join(RACINE, "build/captures");

export const chromiumPresent = existsSync(CHROMIUM);
export const corpusPresent = existsSync(CORPUS);
export function dessin(nom) {
  return path.join(CORPUS, nom);
}

// The service with its own jobs and data folders; stops with `arreter`.
export async function demarrerService(env = {}) {
  const dossier = mkdtempSync(path.join(tmpdir(), "dorvane-ui-"));
  mkdirSync(path.join(dossier, "donnees"));
  const processus = spawn(SERVICE, [], {
    env: { ...process.env, TMPDIR: dossier, XDG_DATA_HOME: path.join(dossier, "donnees"), ...env },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const adresse = await new Promise((ok, ko) => {
    let lu = "";
    processus.stdout.on("data", (d) => {
      lu += d;
      const ligne = lu.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (ligne) ok(ligne[0]);
    });
    processus.on("exit", (code) => ko(new Error("service ended: " + code)));
    setTimeout(() => ko(new Error("service did not start")), 20000);
  });
  return {
    adresse,
    dossier,
    jobs: path.join(dossier, "dorvane_manuel_jobs"),
    async arreter() {
      processus.kill("SIGTERM");
      await new Promise((ok) => processus.once("exit", ok));
      rmSync(dossier, { recursive: true, force: true });
    },
  };
}

export async function lancerNavigateur() {
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
  ];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: CHROMIUM, args, headless: true });
}

// A page of the interface; every request outside 127.0.0.1 is recorded.
export async function ouvrirInterface(navigateur, service, options = {}) {
  const contexte = await navigateur.newContext({
    viewport: { width: 1450, height: 920 },
    deviceScaleFactor: options.dpr || 1,
    acceptDownloads: true,
    colorScheme: options.colorScheme || "light",
  });
  const page = await contexte.newPage();
  // Openings and layouts slow down a lot while the whole suite runs beside them.
  page.setDefaultTimeout(300000);
  const dehors = [];
  page.on("request", (r) => {
    const u = new URL(r.url());
    if (u.protocol !== "data:" && u.protocol !== "blob:" && u.hostname !== "127.0.0.1") dehors.push(r.url());
  });
  const erreurs = [];
  page.on("pageerror", (e) => erreurs.push(String(e)));
  await page.goto(service.adresse);
  await page.waitForSelector("body[data-pret=oui]");
  return { page, contexte, dehors, erreurs };
}

// Opens a file through the one file input and waits for the first page.
// The /UserUnit sheet's three 24,000-pixel page images take long on a busy machine.
export async function ouvrirFichier(page, chemin, delai = 300000) {
  await page.setInputFiles("input[type=file]", chemin);
  await page.waitForSelector(".page .fond", { timeout: delai });
  await page.waitForFunction(() => document.querySelector("#progression").hidden, null, { timeout: delai });
}

// Opens a file as ouvrirFichier does and returns the service's load answer.
export async function chargerDessin(page, chemin) {
  const reponse = page.waitForResponse((r) => r.url().endsWith("/api/load"));
  await ouvrirFichier(page, chemin);
  return (await reponse).json();
}

// The centre of a box [x0, y0, x1, y1].
// Closes what a test file's `before` opened, whichever of them it opened:
// the browser, the service and a temporary folder.
export async function fermer({ navigateur, service, dossier } = {}) {
  if (navigateur) await navigateur.close();
  if (service) await service.arreter();
  if (dossier) rmSync(dossier, { recursive: true, force: true });
}

export const centre = (b) => [(b[0] + b[2]) / 2, (b[1] + b[3]) / 2];

export async function capture(page, nom) {
  mkdirSync(CAPTURES, { recursive: true });
  const fichier = path.join(CAPTURES, nom + ".png");
  await page.screenshot({ path: fichier });
  return fichier;
}

// The service's own JSON answer, outside the browser.
export async function poster(service, chemin, corps) {
  const r = await fetch(new URL(chemin, service.adresse), {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(corps),
  });
  return { status: r.status, corps: await r.json() };
}

// Screen point (CSS pixels) of a display-frame point on the shown page, once
// the page has settled: a change that moves or refits the view (the language,
// whose words change the toolbar's height) takes effect at the next frames.
export async function pointEcran(page, x, y) {
  await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
  return page.evaluate(
    ([px, py]) => {
      const el = document.querySelector(".page");
      const r = el.getBoundingClientRect();
      const pw = Number(el.querySelector("svg").viewBox.baseVal.width);
      const s = r.width / pw;
      return [r.left + px * s, r.top + py * s];
    },
    [x, y],
  );
}

export function python(script, ...args) {
  return execFileSync("/usr/bin/python3", ["-c", script, ...args], { encoding: "utf8" });
}

export function lireJson(chemin) {
  return JSON.parse(readFileSync(chemin, "utf8"));
}
