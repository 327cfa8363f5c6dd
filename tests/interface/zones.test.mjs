// The zone rule the interface applies to every balloon, on small grids.

import { test } from "node:test";
import assert from "node:assert/strict";
import { zone_de } from "../../app/zones.js";

const cellules = (labels, pas) => labels.map((label, i) => ({ label, center: pas * i + pas / 2, lo: pas * i, hi: pas * (i + 1) }));
const lettresColonnes = { cols: cellules(["A", "B", "C"], 100), rows: cellules(["1", "2"], 100), source: "detected" };
const lettresRangees = { cols: cellules(["1", "2", "3", "4", "5"], 100), rows: cellules(["A", "B", "C"], 100), source: "detected" };
const chiffres = { cols: cellules(["1", "2"], 100), rows: cellules(["7", "8"], 100), source: "detected" };

test("the zone of a box", () => {
  const cas = [
    [lettresColonnes, [110, 10, 130, 20], "B1", "lettered columns: letter then number"],
    [lettresColonnes, [90, 150, 130, 160], "B2", "a box straddling a limit goes where its centre lies"],
    [lettresColonnes, [195, 100, 205, 110], "C2", "a centre on a limit belongs to the upper cell"],
    [lettresColonnes, [300, 200, 310, 210], "C2", "outside every cell: the nearest centre"],
    [lettresRangees, [410, 210, 420, 220], "C5", "numbered columns, lettered rows: the letter still first"],
    [chiffres, [150, 10, 160, 20], "72", "numbered on both axes: row then column"],
    [{ cols: [], rows: [], source: "absent" }, [0, 0, 1, 1], "", "an absent grid gives no zone"],
    [null, [0, 0, 1, 1], "", "no grid at all"],
  ];
  for (const [grille, bbox, attendu, raison] of cas) assert.equal(zone_de(grille, bbox), attendu, raison);
});

test("on a tie of nearest centres the first cell wins", () => {
  const grille = { cols: [{ label: "A", center: 10, lo: 0, hi: 5 }, { label: "B", center: 30, lo: 25, hi: 40 }], rows: cellules(["1"], 100) };
  assert.equal(zone_de(grille, [20, 10, 20, 10]), "A1");
});
