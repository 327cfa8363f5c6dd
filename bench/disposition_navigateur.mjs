// The layout request as the interface sends it, timed from inside Chromium and
// from node against the same service, side by side: a gap between the two
// points at the transport (a head and body sent apart meeting delayed
// acknowledgements), not at the layout itself.
//
// usage: node bench/disposition_navigateur.mjs [service executable] [repetitions]

import { readFileSync } from "node:fs";
import path from "node:path";

process.env.DORVANE_SERVICE_EXE = process.argv[2] || process.env.DORVANE_SERVICE_EXE || "";
if (!process.env.DORVANE_SERVICE_EXE) delete process.env.DORVANE_SERVICE_EXE;
const { demarrerService, lancerNavigateur, dessin } = await import("../tests/interface/commun.mjs");
const REPETITIONS = Number(process.argv[3] || 40);
const DESSIN = "fw-hinge-a3-grid-2p.pdf";

function mediane(valeurs) {
  const triees = [...valeurs].sort((a, b) => a - b);
  return triees[Math.floor(triees.length / 2)];
}
function p95(valeurs) {
  const triees = [...valeurs].sort((a, b) => a - b);
  return triees[Math.min(triees.length - 1, Math.floor(triees.length * 0.95))];
}

const service = await demarrerService();
try {
  const formulaire = new FormData();
  formulaire.append("file", new Blob([readFileSync(dessin(DESSIN))]), DESSIN);
  const charge = await (await fetch(new URL("/api/load", service.adresse), { method: "POST", body: formulaire })).json();
  const items = [];
  for (let i = 0; i < 20; ++i) {
    const x = 100 + 40 * (i % 10), y = 150 + 120 * Math.floor(i / 10);
    items.push({ bbox: [x, y, x + 30, y + 12], num: i + 1, note: i % 3 === 0 ? "Contrôle 100 %" : "" });
  }
  const corps = { job_id: charge.job_id, page: 0, items };

  const navigateur = await lancerNavigateur();
  const page = await navigateur.newPage();
  await page.goto(service.adresse);
  const dansChromium = await page.evaluate(
    async ([c, n]) => {
      const durees = [];
      for (let i = 0; i < n; ++i) {
        const debut = performance.now();
        const r = await fetch("/api/disposition", {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify(c),
        });
        await r.json();
        durees.push(performance.now() - debut);
      }
      return durees;
    },
    [corps, REPETITIONS],
  );
  await navigateur.close();

  const depuisNode = [];
  for (let i = 0; i < REPETITIONS; ++i) {
    const debut = performance.now();
    const r = await fetch(new URL("/api/disposition", service.adresse), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(corps),
    });
    await r.json();
    depuisNode.push(performance.now() - debut);
  }
  const nom = process.env.DORVANE_SERVICE_EXE || "build/dorvane-service";
  console.log(`${nom}: layout POST, ${REPETITIONS} times, 20 items`);
  console.log(`  chromium  median ${mediane(dansChromium).toFixed(1)} ms  p95 ${p95(dansChromium).toFixed(1)} ms`);
  console.log(`  node      median ${mediane(depuisNode).toFixed(1)} ms  p95 ${p95(depuisNode).toFixed(1)} ms`);
} finally {
  await service.arreter();
}
