// Runs the browser tests with node's test runner, or skips them (exit 77, the
// skip code ctest is told about) when Chromium or playwright-core is missing.

import { existsSync, readdirSync } from "node:fs";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

const ICI = path.dirname(fileURLToPath(import.meta.url));
const chromium = process.env.DORVANE_CHROMIUM || "/usr/bin/chromium";
if (!existsSync(chromium)) {
  console.log(`Chromium is not installed (${chromium}): browser tests skipped.`);
  process.exit(77);
}
if (!existsSync(path.resolve(ICI, "../../node_modules/playwright-core"))) {
  console.log("playwright-core is not installed (npm ci): browser tests skipped.");
  process.exit(77);
}
const fichiers = readdirSync(ICI)
  .filter((f) => f.endsWith(".test.mjs") && (!process.argv[2] || f.includes(process.argv[2])))
  .map((f) => path.join(ICI, f));
const r = spawnSync(process.execPath, ["--test", "--test-concurrency=2", ...fichiers], { stdio: "inherit" });
process.exit(r.status ?? 1);
