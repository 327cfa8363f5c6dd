// The zone of a box in a page's grid: the cell containing the box's centre on
// each axis (the nearest centre when none contains it), letter first.

function label(cellules, v) {
  for (const c of cellules) if (c.lo <= v && v < c.hi) return c.label;
  let meilleure = cellules[0];
  for (const c of cellules) if (Math.abs(c.center - v) < Math.abs(meilleure.center - v)) meilleure = c;
  return meilleure.label;
}

export function zone_de(grille, bbox) {
  if (!grille || !grille.cols || !grille.rows || !grille.cols.length || !grille.rows.length) return "";
  const cx = (bbox[0] + bbox[2]) / 2;
  const cy = (bbox[1] + bbox[3]) / 2;
  const colonne = label(grille.cols, cx);
  const rangee = label(grille.rows, cy);
  return /^\p{L}/u.test(colonne) ? colonne + rangee : rangee + colonne;
}
