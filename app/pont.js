// Saving a file of the service: through the desktop window's Save-as bridge when
// the page runs there, through an ordinary download in a browser.

function pont() {
  const candidats = [window.dorvane, window.pywebview && window.pywebview.api];
  return candidats.find((c) => c && typeof c.save_file_as === "function") || null;
}

export function dansLaFenetre() {
  return pont() !== null;
}

// Answers {ok, path} or {ok: false, reason}; a download in a browser answers ok.
export async function enregistrerFichier(url, nom) {
  const api = pont();
  if (api) return api.save_file_as(url, nom);
  const lien = document.createElement("a");
  lien.href = url;
  lien.download = nom;
  document.body.appendChild(lien);
  lien.click();
  lien.remove();
  return { ok: true, path: nom };
}
