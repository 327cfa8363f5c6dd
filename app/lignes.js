// Tables whose rows follow the balloons: one row per item, in the list's order,
// existing rows kept (so that typing in a cell survives a change elsewhere).

export function suivreLesItems(corps, ordre, nouvelleLigne, remplirLigne) {
  const memes = corps.rows.length === ordre.length && ordre.every((item, k) => Number(corps.rows[k].dataset.id) === item.id);
  if (!memes) {
    const existantes = new Map([...corps.rows].map((l) => [Number(l.dataset.id), l]));
    const fragment = document.createDocumentFragment();
    for (const item of ordre) fragment.appendChild(existantes.get(item.id) || nouvelleLigne(item));
    corps.appendChild(fragment);
    for (const l of [...corps.rows]) if (!ordre.some((i) => i.id === Number(l.dataset.id))) l.remove();
  }
  ordre.forEach((item, k) => remplirLigne(corps.rows[k], item));
}
