/*
 * Holds the two screens as constant HTML strings with their styles and script inline, so neither
 * loads anything else. In the start-up screen the script looks up the first two letters of the
 * browser language: "de-AT" becomes "de" and replaces the status line, while "it" has no entry and
 * leaves the French text of the markup. The slider is 40 % of 220 px, that is 88 px, so it travels
 * from -17.6 px to 149.6 px and the track's hidden overflow clips it at both ends.
 */
#include "desktop/ecrans.hpp"

namespace dorvane::bureau {

// The slider's translateX percentages are of its own width: -20 % to 170 %,
// 1.1 s each way. The heading's margin is removed so that the column's gap
// alone spaces the three elements.
const char* const ECRAN_DEMARRAGE = R"html(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta name="color-scheme" content="light dark">
<style>
html, body { margin: 0; height: 100%; }
body {
  background: #f6f5f2; color: #1a1a18;
  font-family: "Segoe UI", sans-serif;
  display: flex; flex-direction: column; align-items: center; justify-content: center;
  gap: 18px; min-height: 100vh;
}
@media (prefers-color-scheme: dark) {
  body { background: #161614; color: #f2f1ec; }
}
h1 { margin: 0; font-size: 26px; font-weight: 700; letter-spacing: -0.02em; }
h1 em { color: #d6342b; font-style: italic; }
.piste {
  width: 220px; height: 6px; border-radius: 999px; overflow: hidden;
  background: rgba(127,127,127,.2);
}
.curseur {
  width: 40%; height: 100%; border-radius: 999px; background: #d6342b;
  animation: va-et-vient 1.1s ease-in-out infinite alternate;
}
@keyframes va-et-vient {
  from { transform: translateX(-20%); }
  to { transform: translateX(170%); }
}
.etat { font-size: 13px; opacity: .6; }
</style>
</head>
<body>
<h1>Dorvane <em>ZUREVA</em></h1>
<div class="piste"><div class="curseur"></div></div>
<div class="etat" id="etat">Démarrage…</div>
<script>
(function () {
  var textes = { en: "Starting…", de: "Wird gestartet…", es: "Iniciando…" };
  var langue = (navigator.language || "").slice(0, 2).toLowerCase();
  if (Object.prototype.hasOwnProperty.call(textes, langue))
    document.getElementById("etat").textContent = textes[langue];
})();
</script>
</body>
</html>
)html";

// Adjacent literals join into one string; unlike the start-up page it declares no charset, so the
// loader decides the encoding.
const char* const ECRAN_ERREUR =
    R"html(<h2 style="font-family: sans-serif; margin: 24px">Le moteur n'a pas démarré.</h2>)html"
    R"html(<p style="font-family: sans-serif; margin-left: 24px; margin-right: 24px">)html"
    R"html(Fermez l'application et relancez-la. Si le problème persiste, contactez le support.</p>)html";

}  // namespace dorvane::bureau
