// The verdict of a measure against its limits, by the service's own rule, for
// the live preview of the control table (the report itself is the service's).

function nombre(v) {
  if (typeof v === "number") return Number.isFinite(v) ? v : null;
  if (v === null || v === undefined) return null;
  const texte = String(v).replace(/,/g, ".").trim();
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(texte)) return null;
  return parseFloat(texte);
}

const arrondi4 = (v) => Math.round(v * 1e4) / 1e4;

// {verdict: "Conforme" | "Non conforme" | "", ecart: number | null}
export function verdict(mesure, mini, maxi) {
  const m = nombre(mesure);
  const bas = nombre(mini);
  const haut = nombre(maxi);
  if (m === null || (bas === null && haut === null)) return { verdict: "", ecart: null };
  if (bas !== null && m < bas) return { verdict: "Non conforme", ecart: arrondi4(m - bas) };
  if (haut !== null && m > haut) return { verdict: "Non conforme", ecart: arrondi4(m - haut) };
  return { verdict: "Conforme", ecart: 0 };
}
