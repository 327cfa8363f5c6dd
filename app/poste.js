// The workstation's own services: preferences kept by the service, the company
// logo, the consent to usage statistics and the software-update check.

import { envoyer, envoyerFormulaire, obtenir, ErreurService } from "./api.js";
import { t, messageService, surLangue } from "./i18n.js";

const SUIVI_MAJ_MS = 500;
const ETATS_EN_COURS = ["telechargement", "verification", "lancement"];

let preferees = {};

// The stored preferences ({} when the service has none or cannot answer).
export async function chargerPreferences() {
  try {
    const p = await obtenir("/api/prefs");
    preferees = p && typeof p === "object" && !Array.isArray(p) ? p : {};
  } catch {
    preferees = {};
  }
  return preferees;
}

export function preferences() {
  return preferees;
}

// Records one preference; the display never waits for it.
export function retenir(membre, valeur) {
  preferees[membre] = valeur;
  envoyer("/api/prefs", { [membre]: valeur }).catch(() => {});
}

function texteErreur(e) {
  if (e instanceof ErreurService && typeof e.detail === "string") return messageService(e.detail);
  return t("poste.service_injoignable");
}

function element(balise, attributs = {}, enfants = []) {
  const e = document.createElement(balise);
  for (const [nom, v] of Object.entries(attributs)) {
    if (nom === "texte") e.dataset.t = v;
    else e.setAttribute(nom, v);
  }
  if (attributs.texte) e.textContent = t(attributs.texte);
  e.append(...enfants);
  return e;
}

// ---- logo ---------------------------------------------------------------------------

// Builds the logo controls after `etatLogo` (the paragraph saying whether a logo exists).
export function initialiserLogo(etatLogo) {
  const choix = element("input", { type: "file", accept: ".png,.jpg,.jpeg,.gif,.bmp", class: "logo-fichier", hidden: "" });
  const deposer = element("button", { type: "button", class: "logo-deposer", texte: "logo.deposer" });
  const supprimer = element("button", { type: "button", class: "logo-supprimer", texte: "logo.supprimer" });
  const apercu = element("img", { class: "logo-apercu", alt: "" });
  const erreur = element("p", { class: "logo-erreur erreur", role: "alert", hidden: "" });
  const bloc = element("div", { class: "logo-bloc" }, [apercu, element("div", { class: "logo-actions" }, [deposer, supprimer]), erreur, choix]);
  etatLogo.after(bloc);
  apercu.alt = t("logo.apercu");
  surLangue(() => (apercu.alt = t("logo.apercu")));

  let present = false;
  const montrerErreur = (e) => {
    erreur.textContent = e ? texteErreur(e) : "";
    erreur.hidden = !e;
  };
  const rafraichir = async () => {
    try {
      present = !!(await obtenir("/api/logo-etat")).present;
    } catch {
      present = false;
    }
    etatLogo.textContent = present ? t("reg.logo_present") : t("reg.logo_absent");
    apercu.hidden = !present;
    // A new address each time: the preview must not come from the cache.
    if (present) apercu.src = "/api/logo?v=" + Date.now();
  };
  surLangue(() => (etatLogo.textContent = present ? t("reg.logo_present") : t("reg.logo_absent")));
  apercu.addEventListener("error", () => (apercu.hidden = true));

  deposer.addEventListener("click", () => choix.click());
  choix.addEventListener("change", async () => {
    const fichier = choix.files[0];
    choix.value = "";
    if (!fichier) return;
    const f = new FormData();
    f.append("file", fichier, fichier.name);
    try {
      await envoyerFormulaire("/api/logo", f);
      montrerErreur(null);
    } catch (e) {
      // A refused upload leaves the stored logo, and so its preview, as they were.
      montrerErreur(e);
      return;
    }
    await rafraichir();
  });
  supprimer.addEventListener("click", async () => {
    try {
      const r = await fetch("/api/logo", { method: "DELETE" });
      if (!r.ok) throw new ErreurService(r.status, (await r.json().catch(() => ({}))).detail ?? null);
      montrerErreur(null);
    } catch (e) {
      montrerErreur(e);
    }
    await rafraichir();
  });
  return rafraichir();
}

// ---- usage statistics -----------------------------------------------------------------

// Asks once, when the service offers collection and the user has never answered.
export async function demanderAccord(racine) {
  let accord;
  try {
    accord = await obtenir("/api/stats-accord");
  } catch {
    return;
  }
  if (!accord.propose || accord.demande) return;
  const oui = element("button", { type: "button", class: "accord-oui", texte: "stats.oui" });
  const non = element("button", { type: "button", class: "accord-non", texte: "stats.non" });
  const bandeau = element("div", { id: "accord-stats", class: "bandeau poste", role: "region", "data-t-aria": "stats.titre" }, [
    element("span", { texte: "stats.question" }),
    oui,
    non,
  ]);
  bandeau.setAttribute("aria-label", t("stats.titre"));
  racine.after(bandeau);
  const repondre = async (accepte) => {
    try {
      await envoyer("/api/stats-accord", { accepte });
      bandeau.remove();
    } catch (e) {
      bandeau.querySelector("span").textContent = texteErreur(e);
    }
  };
  oui.addEventListener("click", () => repondre(true));
  non.addEventListener("click", () => repondre(false));
}

// ---- software updates --------------------------------------------------------------

// The start-up check: a banner only when there is something to decide; the
// settings' status line always says where the check stands.
export async function verifierMiseAJour(racine, ligneEtat) {
  let r;
  try {
    r = await obtenir("/api/maj");
  } catch {
    r = { statut: "indisponible" };
  }
  const dire = () => {
    ligneEtat.textContent = t("maj.etat." + r.statut, { version: r.version ?? "", actuelle: r.version_actuelle ?? "" });
  };
  dire();
  surLangue(dire);
  if (r.statut !== "disponible" && r.statut !== "majeure") return;

  const message = element("span", { class: "maj-message" });
  message.textContent = t(r.statut === "majeure" ? "maj.majeure" : "maj.disponible", { version: r.version, actuelle: r.version_actuelle });
  const enfants = [message];
  const installer = element("button", { type: "button", class: "maj-installer", texte: "maj.installer" });
  const plusTard = element("button", { type: "button", class: "maj-plus-tard", texte: "maj.plus_tard" });
  const ignorer = element("button", { type: "button", class: "maj-ignorer", texte: "maj.ignorer" });
  const avance = element("progress", { class: "maj-avance", max: "100", value: "0", hidden: "" });
  const suivi = element("span", { class: "maj-suivi", role: "status" });
  if (r.statut === "disponible") enfants.push(installer);
  enfants.push(plusTard, ignorer, avance, suivi);
  const bandeau = element("div", { id: "maj", class: "bandeau poste", role: "region" }, enfants);
  bandeau.setAttribute("aria-label", t("maj.titre"));
  racine.after(bandeau);

  plusTard.addEventListener("click", () => bandeau.remove());
  ignorer.addEventListener("click", async () => {
    try {
      await envoyer("/api/maj/ignorer", { version: r.version });
      r = { ...r, statut: "ignoree" };
      dire();
      bandeau.remove();
    } catch (e) {
      suivi.textContent = texteErreur(e);
    }
  });
  installer.addEventListener("click", async () => {
    installer.disabled = true;
    let debut;
    try {
      debut = await envoyer("/api/maj/installer", {});
    } catch (e) {
      debut = { ok: false, detail: e.detail };
    }
    if (!debut || !debut.ok) {
      suivi.textContent = typeof debut?.detail === "string" ? messageService(debut.detail) : t("poste.service_injoignable");
      installer.disabled = false;
      return;
    }
    suivreInstallation(avance, suivi, installer);
  });
}

async function suivreInstallation(avance, suivi, installer) {
  avance.hidden = false;
  for (;;) {
    let p;
    try {
      p = await obtenir("/api/maj/progression");
    } catch {
      p = null;
    }
    if (p) {
      avance.value = Number(p.pct) || 0;
      if (p.etat === "erreur") {
        suivi.textContent = messageService(p.detail || "") || t("maj.echec");
        installer.disabled = false;
        return;
      }
      suivi.textContent = t("maj.progression." + p.etat, { pct: avance.value });
    }
    if (p && !ETATS_EN_COURS.includes(p.etat) && p.etat !== "inactif") return;
    await new Promise((ok) => setTimeout(ok, SUIVI_MAJ_MS));
  }
}
