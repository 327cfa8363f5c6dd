// Languages and theme of the interface. Every visible text comes from here:
// French (the default), English, German and Spanish. Elements carry their key
// in data-t (text), data-t-title, data-t-aria (accessible name).

export const LANGUES = ["fr", "en", "de", "es"];

// key: [fr, en, de, es]
const TEXTES = {
  "accueil.titre": ["Ouvrez un plan PDF ou un travail enregistré (.dorv).", "Open a PDF drawing or a saved work file (.dorv).", "Öffnen Sie eine PDF-Zeichnung oder eine gespeicherte Arbeit (.dorv).", "Abra un plano PDF o un trabajo guardado (.dorv)."],
  "accueil.depot": ["Vous pouvez aussi le déposer ici.", "You can also drop it here.", "Sie können die Datei auch hier ablegen.", "También puede soltarlo aquí."],
  "accueil.aide": ["Appuyez sur ? pour la liste des raccourcis.", "Press ? for the list of shortcuts.", "Drücken Sie ? für die Tastenkürzel.", "Pulse ? para ver los atajos."],
  "act.ouvrir": ["Ouvrir…", "Open…", "Öffnen…", "Abrir…"],
  "act.ouvrir_titre": ["Ouvrir un plan PDF ou un travail .dorv (Ctrl+O)", "Open a PDF drawing or a .dorv work file (Ctrl+O)", "PDF-Zeichnung oder .dorv-Arbeit öffnen (Strg+O)", "Abrir un plano PDF o un trabajo .dorv (Ctrl+O)"],
  "act.fichier": ["Plan PDF ou travail .dorv", "PDF drawing or .dorv work file", "PDF-Zeichnung oder .dorv-Arbeit", "Plano PDF o trabajo .dorv"],
  "act.force_ocr": ["Forcer l'OCR", "Force OCR", "OCR erzwingen", "Forzar OCR"],
  "act.page_precedente": ["Page précédente", "Previous page", "Vorherige Seite", "Página anterior"],
  "act.page_suivante": ["Page suivante", "Next page", "Nächste Seite", "Página siguiente"],
  "act.zoom_moins": ["Zoom arrière", "Zoom out", "Verkleinern", "Alejar"],
  "act.zoom_plus": ["Zoom avant", "Zoom in", "Vergrößern", "Acercar"],
  "act.largeur": ["Largeur", "Fit width", "Breite", "Ancho"],
  "act.pleine_page": ["Page entière", "Fit page", "Ganze Seite", "Página completa"],
  "act.grille": ["Grille", "Grid", "Raster", "Cuadrícula"],
  "act.annuler": ["Annuler", "Undo", "Rückgängig", "Deshacer"],
  "act.annuler_titre": ["Annuler (Ctrl+Z)", "Undo (Ctrl+Z)", "Rückgängig (Strg+Z)", "Deshacer (Ctrl+Z)"],
  "act.retablir": ["Rétablir", "Redo", "Wiederholen", "Rehacer"],
  "act.retablir_titre": ["Rétablir (Ctrl+Y)", "Redo (Ctrl+Y)", "Wiederholen (Strg+Y)", "Rehacer (Ctrl+Y)"],
  "act.enregistrer": ["Enregistrer", "Save", "Speichern", "Guardar"],
  "act.enregistrer_titre": ["Enregistrer le travail (Ctrl+S)", "Save the work (Ctrl+S)", "Arbeit speichern (Strg+S)", "Guardar el trabajo (Ctrl+S)"],
  "act.finaliser": ["Finaliser", "Finalize", "Fertigstellen", "Finalizar"],
  "act.finaliser_titre": ["Écrire le PDF bullé et le classeur (Ctrl+E)", "Write the ballooned PDF and the workbook (Ctrl+E)", "Beballoniertes PDF und Arbeitsmappe schreiben (Strg+E)", "Escribir el PDF con globos y el libro (Ctrl+E)"],
  "act.langue": ["Langue", "Language", "Sprache", "Idioma"],
  "act.theme": ["Thème", "Theme", "Design", "Tema"],
  "act.aide": ["Aide : raccourcis clavier", "Help: keyboard shortcuts", "Hilfe: Tastenkürzel", "Ayuda: atajos de teclado"],
  "theme.systeme": ["Thème du système", "System theme", "System-Design", "Tema del sistema"],
  "theme.clair": ["Clair", "Light", "Hell", "Claro"],
  "theme.sombre": ["Sombre", "Dark", "Dunkel", "Oscuro"],
  "grp.pages": ["Pages", "Pages", "Seiten", "Páginas"],
  "grp.zoom": ["Zoom", "Zoom", "Zoom", "Zoom"],
  "grp.historique": ["Historique", "History", "Verlauf", "Historial"],
  "vue.dessin": ["Dessin", "Drawing", "Zeichnung", "Dibujo"],
  "vue.page": ["Page {n}", "Page {n}", "Seite {n}", "Página {n}"],
  "vue.page_sur": ["Page {p} / {n}", "Page {p} of {n}", "Seite {p} von {n}", "Página {p} de {n}"],
  "vue.zone": ["Zone {zone}", "Zone {zone}", "Zone {zone}", "Zona {zone}"],
  "vue.bulle": ["Bulle {n}", "Balloon {n}", "Ballon {n}", "Globo {n}"],
  "msg.ocr_echec": ["Attention : l'OCR n'a pas pu lire certaines pages (moteur absent ou en échec). Leurs cotes ne seront peut-être pas trouvées.", "Warning: OCR could not read some pages (engine missing or failed). Their dimensions may not be found.", "Achtung: Die OCR konnte einige Seiten nicht lesen (Engine fehlt oder fehlgeschlagen). Ihre Maße werden eventuell nicht gefunden.", "Atención: el OCR no pudo leer algunas páginas (motor ausente o con fallo). Puede que no se encuentren sus cotas."],
  "prog.page": ["page {p} sur {n}", "page {p} of {n}", "Seite {p} von {n}", "página {p} de {n}"],
  "etape.reception": ["Réception", "Receiving", "Empfang", "Recepción"],
  "etape.texte": ["Lecture du texte", "Reading the text", "Text wird gelesen", "Lectura del texto"],
  "etape.ocr": ["OCR", "OCR", "OCR", "OCR"],
  "etape.image": ["Rendu de la page", "Rendering the page", "Seite wird gerendert", "Renderizado de la página"],
  "etape.zones": ["Recherche des zones", "Finding the zones", "Zonen werden gesucht", "Búsqueda de zonas"],
  "etape.pdf": ["Écriture du PDF", "Writing the PDF", "PDF wird geschrieben", "Escritura del PDF"],
  "etape.excel": ["Écriture du classeur", "Writing the workbook", "Arbeitsmappe wird geschrieben", "Escritura del libro"],
  "etape.fin": ["Terminé", "Done", "Fertig", "Terminado"],
  "etape.candidats": ["Recherche des cotes", "Finding the dimensions", "Maße werden gesucht", "Búsqueda de cotas"],
  "prop.titre": ["Proposition", "Proposal", "Vorschlag", "Propuesta"],
  "prop.rien": ["Aucune cote trouvée ici. Vous pouvez saisir la caractéristique vous-même.", "No dimension found here. You can type the characteristic yourself.", "Hier wurde kein Maß gefunden. Sie können das Merkmal selbst eingeben.", "No se encontró ninguna cota aquí. Puede escribir la característica usted mismo."],
  "prop.general": ["Limites de la tolérance générale ({classe})", "Limits from the general tolerance ({classe})", "Grenzen aus der Allgemeintoleranz ({classe})", "Límites de la tolerancia general ({classe})"],
  "prop.gac": ["Champs GAC", "GAC fields", "GAC-Felder", "Campos GAC"],
  "prop.valider": ["Valider", "Validate", "Übernehmen", "Validar"],
  "prop.valider_titre": ["Valider (Entrée)", "Validate (Enter)", "Übernehmen (Eingabe)", "Validar (Intro)"],
  "prop.annuler": ["Annuler", "Cancel", "Abbrechen", "Cancelar"],
  "prop.annuler_titre": ["Annuler (Échap)", "Cancel (Esc)", "Abbrechen (Esc)", "Cancelar (Esc)"],
  "prop.prudence": ["Règle de prudence : sur un plan scanné, une tolérance douteuse n'est jamais remplacée par la tolérance générale ni par la lecture de la page. Relevez les limites sur le plan.", "Rule of prudence: on a scanned drawing a doubtful tolerance is never replaced by the general tolerance nor by the page's reading. Read the limits off the drawing.", "Vorsichtsregel: Auf einer gescannten Zeichnung wird eine zweifelhafte Toleranz nie durch die Allgemeintoleranz oder die Lesung der Seite ersetzt. Lesen Sie die Grenzen auf der Zeichnung ab.", "Regla de prudencia: en un plano escaneado, una tolerancia dudosa nunca se sustituye por la tolerancia general ni por la lectura de la página. Tome los límites del plano."],
  "prop.a_saisir": ["à saisir", "to enter", "einzugeben", "a introducir"],
  "prop.doublon": ["Déjà la bulle {n} : cette cote a sa bulle.", "Already balloon {n}: this dimension has its balloon.", "Bereits Ballon {n}: Dieses Maß hat seinen Ballon.", "Ya es la burbuja {n}: esta cota tiene su burbuja."],
  "prop.doublon_question": ["Ajouter une deuxième bulle sur la cote de la bulle {n} ?", "Add a second balloon on the dimension of balloon {n}?", "Einen zweiten Ballon auf das Maß von Ballon {n} setzen?", "¿Añadir una segunda burbuja en la cota de la burbuja {n}?"],
  "prop.doublon_ajouter": ["Ajouter une deuxième bulle", "Add a second balloon", "Zweiten Ballon hinzufügen", "Añadir una segunda burbuja"],
  "prop.doublon_garder": ["Garder la bulle {n} seule", "Keep balloon {n} only", "Nur Ballon {n} behalten", "Mantener solo la burbuja {n}"],
  "prop.texte_requis": ["Saisissez la caractéristique.", "Type the characteristic.", "Geben Sie das Merkmal ein.", "Escriba la característica."],
  "sug.titre": ["Suggestion", "Suggestion", "Vorschlag", "Sugerencia"],
  "sug.valeurs": ["Suggestion : {label} — mini {mini}, maxi {maxi}", "Suggestion: {label} — min {mini}, max {maxi}", "Vorschlag: {label} — Min. {mini}, Max. {maxi}", "Sugerencia: {label} — mín. {mini}, máx. {maxi}"],
  "sug.contredits": ["Écarts écrits en contradiction avec l'ajustement : vérifiez le plan.", "Written deviations contradict the fit: check the drawing.", "Eingetragene Abmaße widersprechen der Passung: Zeichnung prüfen.", "Las desviaciones escritas contradicen el ajuste: revise el plano."],
  "sug.accepter": ["Utiliser la suggestion", "Use the suggestion", "Vorschlag übernehmen", "Usar la sugerencia"],
  "sug.accepter_titre": ["Utiliser la suggestion (Tab dans la caractéristique)", "Use the suggestion (Tab in the characteristic)", "Vorschlag übernehmen (Tab im Merkmal)", "Usar la sugerencia (Tab en la característica)"],
  "sug.acceptee": ["Limites issues d'une suggestion : {raison}", "Limits from a suggestion: {raison}", "Grenzen aus einem Vorschlag: {raison}", "Límites de una sugerencia: {raison}"],
  "cart.titre": ["Tolérance générale du cartouche", "Title block's general tolerance", "Allgemeintoleranz im Schriftfeld", "Tolerancia general del cajetín"],
  "cart.offre": ["Trouvé dans le cartouche : {tolerance} — l'utiliser ?", "Found in the title block: {tolerance} — use it?", "Im Schriftfeld gefunden: {tolerance} — verwenden?", "Encontrado en el cajetín: {tolerance} — ¿usarla?"],
  "cart.oui": ["Utiliser", "Use it", "Verwenden", "Usarla"],
  "cart.non": ["Non", "No", "Nein", "No"],
  "cart.table": ["tableau « {textes} »", "table “{textes}”", "Tabelle „{textes}“", "tabla «{textes}»"],
  "tol.cartouche": ["cartouche", "title block", "Schriftfeld", "cajetín"],
  "col.num": ["N°", "No.", "Nr.", "N.º"],
  "col.page": ["Page", "Page", "Seite", "Página"],
  "col.zone": ["Zone", "Zone", "Zone", "Zona"],
  "col.label": ["Caractéristique", "Characteristic", "Merkmal", "Característica"],
  "col.nominal": ["Nominal", "Nominal", "Nennmaß", "Nominal"],
  "col.mini": ["Mini", "Min", "Min", "Mín"],
  "col.maxi": ["Maxi", "Max", "Max", "Máx"],
  "col.criticite": ["Classification", "Classification", "Klassifizierung", "Clasificación"],
  "col.note": ["Note", "Note", "Notiz", "Nota"],
  "col.frequence": ["Fréquence", "Frequency", "Häufigkeit", "Frecuencia"],
  "col.classe": ["Classe d'ajustement", "Fit class", "Passungsklasse", "Clase de ajuste"],
  "col.moyen": ["Moyen de contrôle", "Inspection means", "Prüfmittel", "Medio de control"],
  "col.observations": ["Observations", "Observations", "Bemerkungen", "Observaciones"],
  "crit.Mineure": ["Mineure", "Minor", "Geringfügig", "Menor"],
  "crit.Majeure": ["Majeure", "Major", "Hauptmerkmal", "Mayor"],
  "crit.Critique": ["Critique", "Critical", "Kritisch", "Crítica"],
  "pan.liste": ["Caractéristiques", "Characteristics", "Merkmale", "Características"],
  "pan.reglages": ["Réglages", "Settings", "Einstellungen", "Ajustes"],
  "pan.controle": ["Contrôle", "Control", "Prüfung", "Control"],
  "pan.sorties": ["Sorties", "Outputs", "Ausgaben", "Salidas"],
  "pan.revue": ["Revue", "Review", "Prüfliste", "Revisión"],
  "revue.chercher": ["Chercher les cotes", "Find the dimensions", "Maße suchen", "Buscar las cotas"],
  "revue.toutes": ["Toutes les pages", "Every page", "Alle Seiten", "Todas las páginas"],
  "revue.ordre": ["Numérotation", "Numbering", "Nummerierung", "Numeración"],
  "revue.ordre.acceptation": ["Dans l'ordre d'acceptation", "As accepted", "In der Reihenfolge der Annahme", "En el orden de aceptación"],
  "revue.ordre.colonnes": ["Par zone : colonnes puis rangées", "By zone: columns then rows", "Nach Zone: Spalten, dann Zeilen", "Por zona: columnas y luego filas"],
  "revue.ordre.rangees": ["Par zone : rangées puis colonnes", "By zone: rows then columns", "Nach Zone: Zeilen, dann Spalten", "Por zona: filas y luego columnas"],
  "revue.accepter": ["Accepter (Entrée)", "Accept (Enter)", "Annehmen (Eingabe)", "Aceptar (Intro)"],
  "revue.rejeter": ["Rejeter (Suppr)", "Reject (Delete)", "Ablehnen (Entf)", "Rechazar (Supr)"],
  "revue.modifier": ["Modifier (E)", "Edit (E)", "Bearbeiten (E)", "Editar (E)"],
  "revue.passer": ["Passer (S)", "Skip (S)", "Überspringen (S)", "Saltar (S)"],
  "revue.fin": ["Toutes les cotes proposées ont été revues.", "Every proposed dimension has been reviewed.", "Alle vorgeschlagenen Maße wurden geprüft.", "Todas las cotas propuestas han sido revisadas."],
  "revue.etat": ["{reste} à revoir · {acceptees} acceptées · {rejetees} rejetées", "{reste} to review · {acceptees} accepted · {rejetees} rejected", "{reste} zu prüfen · {acceptees} angenommen · {rejetees} abgelehnt", "{reste} por revisar · {acceptees} aceptadas · {rejetees} rechazadas"],
  "revue.confiance": ["confiance {pct} %", "confidence {pct} %", "Vertrauen {pct} %", "confianza {pct} %"],
  "revue.raison.regles": ["Limites écrites sur le plan", "Limits written on the drawing", "Grenzen auf der Zeichnung angegeben", "Límites escritos en el plano"],
  "revue.raison.suggestion": ["Limites de la suggestion", "Limits from the suggestion", "Grenzen aus dem Vorschlag", "Límites de la sugerencia"],
  "revue.raison.generale": ["Limites de la tolérance générale", "Limits from the general tolerance", "Grenzen aus der Allgemeintoleranz", "Límites de la tolerancia general"],
  "revue.raison.aucune": ["Aucune limite : à saisir", "No limits: to be entered", "Keine Grenzen: einzugeben", "Sin límites: a introducir"],
  "revue.statut.attente": ["à revoir", "to review", "zu prüfen", "por revisar"],
  "revue.statut.passee": ["passée", "skipped", "übersprungen", "saltada"],
  "revue.statut.acceptee": ["acceptée", "accepted", "angenommen", "aceptada"],
  "revue.statut.rejetee": ["rejetée", "rejected", "abgelehnt", "rechazada"],
  "liste.compte": ["{n} bulle(s)", "{n} balloon(s)", "{n} Ballon(s)", "{n} globo(s)"],
  "liste.debut": ["Premier numéro", "First number", "Erste Nummer", "Primer número"],
  "liste.renumeroter": ["Renuméroter dans l'ordre", "Renumber in order", "Der Reihe nach neu nummerieren", "Renumerar en orden"],
  "liste.monter": ["Monter la bulle {n}", "Move balloon {n} up", "Ballon {n} nach oben", "Subir el globo {n}"],
  "liste.descendre": ["Descendre la bulle {n}", "Move balloon {n} down", "Ballon {n} nach unten", "Bajar el globo {n}"],
  "liste.supprimer": ["Supprimer la bulle {n}", "Delete balloon {n}", "Ballon {n} löschen", "Eliminar el globo {n}"],
  "reg.tolerance": ["Tolérance générale", "General tolerance", "Allgemeintoleranz", "Tolerancia general"],
  "reg.classe": ["Classe", "Class", "Klasse", "Clase"],
  "reg.cls_f": ["ISO 2768-f (fine)", "ISO 2768-f (fine)", "ISO 2768-f (fein)", "ISO 2768-f (fina)"],
  "reg.cls_m": ["ISO 2768-m (moyenne)", "ISO 2768-m (medium)", "ISO 2768-m (mittel)", "ISO 2768-m (media)"],
  "reg.cls_c": ["ISO 2768-c (grossière)", "ISO 2768-c (coarse)", "ISO 2768-c (grob)", "ISO 2768-c (gruesa)"],
  "reg.cls_v": ["ISO 2768-v (très grossière)", "ISO 2768-v (very coarse)", "ISO 2768-v (sehr grob)", "ISO 2768-v (muy gruesa)"],
  "reg.cls_custom": ["Écarts du cartouche", "Title-block deviations", "Abmaße aus dem Schriftfeld", "Desviaciones del cajetín"],
  "reg.cls_aucune": ["Aucune (limites saisies)", "None (limits typed)", "Keine (Grenzen eingeben)", "Ninguna (límites a mano)"],
  "reg.tol_plus": ["Écart supérieur", "Upper deviation", "Oberes Abmaß", "Desviación superior"],
  "reg.tol_minus": ["Écart inférieur", "Lower deviation", "Unteres Abmaß", "Desviación inferior"],
  "reg.tailles": ["Tailles de texte", "Text sizes", "Textgrößen", "Tamaños de texto"],
  "reg.taille_num": ["Numéros (8 à 30 pt)", "Numbers (8 to 30 pt)", "Nummern (8 bis 30 pt)", "Números (8 a 30 pt)"],
  "reg.taille_note": ["Notes (5 à 16 pt)", "Notes (5 to 16 pt)", "Notizen (5 bis 16 pt)", "Notas (5 a 16 pt)"],
  "reg.format": ["Classeur", "Workbook", "Arbeitsmappe", "Libro"],
  "reg.form3": ["Form 3 (AS9102 / EN 9102)", "Form 3 (AS9102 / EN 9102)", "Form 3 (AS9102 / EN 9102)", "Form 3 (AS9102 / EN 9102)"],
  "reg.gac": ["GAC (auto-contrôle)", "GAC (self-inspection)", "GAC (Selbstprüfung)", "GAC (autocontrol)"],
  "reg.logo": ["Logo dans les classeurs", "Logo in the workbooks", "Logo in den Arbeitsmappen", "Logotipo en los libros"],
  "reg.logo_present": ["Un logo est disponible.", "A logo is available.", "Ein Logo ist vorhanden.", "Hay un logotipo disponible."],
  "reg.logo_absent": ["Aucun logo disponible.", "No logo available.", "Kein Logo vorhanden.", "No hay logotipo disponible."],
  "fai.ref": ["Référence pièce", "Part number", "Teilenummer", "Referencia de pieza"],
  "fai.designation": ["Désignation", "Part name", "Benennung", "Designación"],
  "fai.serie": ["N° de série", "Serial number", "Seriennummer", "N.º de serie"],
  "fai.rapport": ["N° de rapport FAI", "FAI report number", "EMPB-Berichtsnummer", "N.º de informe FAI"],
  "gac.client": ["Client", "Customer", "Kunde", "Cliente"],
  "gac.ref_plan": ["Référence plan", "Drawing reference", "Zeichnungsnummer", "Referencia del plano"],
  "gac.ind_plan": ["Indice plan", "Drawing revision", "Zeichnungsindex", "Índice del plano"],
  "gac.programme": ["Programme", "Programme", "Programm", "Programa"],
  "gac.designation": ["Désignation", "Designation", "Benennung", "Designación"],
  "gac.of": ["OF", "Work order", "Fertigungsauftrag", "OF"],
  "gac.qte": ["Quantité", "Quantity", "Menge", "Cantidad"],
  "ctrl.piece": ["Identification de la pièce", "Part identification", "Teilekennzeichnung", "Identificación de la pieza"],
  "ctrl.operateur": ["Opérateur", "Operator", "Prüfer", "Operador"],
  "ctrl.mesure": ["Mesure", "Measure", "Messwert", "Medida"],
  "ctrl.apercu": ["Selon les limites", "From the limits", "Nach den Grenzen", "Según los límites"],
  "ctrl.verdict": ["Verdict imposé", "Verdict set by hand", "Manuelles Urteil", "Veredicto impuesto"],
  "ctrl.mesure_de": ["Mesure de la caractéristique {n}", "Measure of characteristic {n}", "Messwert von Merkmal {n}", "Medida de la característica {n}"],
  "ctrl.verdict_de": ["Verdict imposé de la caractéristique {n}", "Verdict set by hand for characteristic {n}", "Manuelles Urteil für Merkmal {n}", "Veredicto impuesto de la característica {n}"],
  "ctrl.rapport": ["Rapport de contrôle", "Control report", "Prüfbericht", "Informe de control"],
  "ctrl.comptes": ["{total} caractéristique(s) : {conformes} conforme(s), {non_conformes} non conforme(s).", "{total} characteristic(s): {conformes} conforming, {non_conformes} non-conforming.", "{total} Merkmal(e): {conformes} in Ordnung, {non_conformes} nicht in Ordnung.", "{total} característica(s): {conformes} conforme(s), {non_conformes} no conforme(s)."],
  "ctrl.enregistrer_rapport": ["Enregistrer {nom}", "Save {nom}", "{nom} speichern", "Guardar {nom}"],
  "verdict.Conforme": ["Conforme", "Conforming", "In Ordnung", "Conforme"],
  "verdict.Non conforme": ["Non conforme", "Non-conforming", "Nicht in Ordnung", "No conforme"],
  "sort.explication": ["Finaliser écrit le PDF bullé et le classeur choisi dans les réglages.", "Finalize writes the ballooned PDF and the workbook chosen in the settings.", "Fertigstellen schreibt das beballonierte PDF und die in den Einstellungen gewählte Arbeitsmappe.", "Finalizar escribe el PDF con globos y el libro elegido en los ajustes."],
  "sort.finalise": ["{n} caractéristique(s) écrite(s).", "{n} characteristic(s) written.", "{n} Merkmal(e) geschrieben.", "{n} característica(s) escrita(s)."],
  "sort.debord": ["{n} caractéristique(s) n'ont pas tenu dans le classeur.", "{n} characteristic(s) did not fit in the workbook.", "{n} Merkmal(e) passten nicht in die Arbeitsmappe.", "{n} característica(s) no cupieron en el libro."],
  "sort.enregistrer_pdf": ["Enregistrer le PDF ({nom})", "Save the PDF ({nom})", "PDF speichern ({nom})", "Guardar el PDF ({nom})"],
  "sort.enregistrer_xlsx": ["Enregistrer le classeur ({nom})", "Save the workbook ({nom})", "Arbeitsmappe speichern ({nom})", "Guardar el libro ({nom})"],
  "sort.enregistre": ["Enregistré : {chemin}", "Saved: {chemin}", "Gespeichert: {chemin}", "Guardado: {chemin}"],
  "sort.sauve": ["Travail enregistré ({n} bulle(s)).", "Work saved ({n} balloon(s)).", "Arbeit gespeichert ({n} Ballon(s)).", "Trabajo guardado ({n} globo(s))."],
  "err.pdf_illisible": ["Ce fichier n'a pas pu être ouvert comme PDF : il est endommagé ou protégé par un mot de passe.", "This file could not be opened as a PDF: it is damaged or protected by a password.", "Diese Datei konnte nicht als PDF geöffnet werden: Sie ist beschädigt oder durch ein Passwort geschützt.", "No se pudo abrir este archivo como PDF: está dañado o protegido con contraseña."],
  "err.reseau": ["Le service ne répond pas.", "The service does not answer.", "Der Dienst antwortet nicht.", "El servicio no responde."],
  "err.service": ["Le service a refusé la demande ({status}).", "The service refused the request ({status}).", "Der Dienst hat die Anfrage abgelehnt ({status}).", "El servicio rechazó la solicitud ({status})."],
  "confirm.remplacer": ["Des bulles ne sont pas enregistrées. Ouvrir quand même ?", "Some balloons are not saved. Open anyway?", "Einige Ballons sind nicht gespeichert. Trotzdem öffnen?", "Hay globos sin guardar. ¿Abrir de todos modos?"],
  "pied.astuce": ["Cliquez une cote pour la lire ; glissez pour encadrer.", "Click a dimension to read it; drag to draw a box around it.", "Klicken Sie auf ein Maß, um es zu lesen; ziehen Sie, um es einzurahmen.", "Haga clic en una cota para leerla; arrastre para encuadrarla."],
  "touche.entree": ["Entrée", "Enter", "Eingabe", "Intro"],
  "touche.echap": ["Échap", "Esc", "Esc", "Esc"],
  "touche.suppr": ["Suppr", "Delete", "Entf", "Supr"],
  "touche.pan": ["Espace + glisser, ou bouton du milieu", "Space + drag, or middle button", "Leertaste + Ziehen, oder mittlere Taste", "Espacio + arrastrar, o botón central"],
  "aide.titre": ["Raccourcis clavier", "Keyboard shortcuts", "Tastenkürzel", "Atajos de teclado"],
  "aide.souris": ["Molette : zoom. Glisser une bulle ou une note : la placer à la main ; double-clic : placement automatique.", "Wheel: zoom. Drag a balloon or a note: place it by hand; double-click: automatic placement.", "Mausrad: Zoom. Ballon oder Notiz ziehen: von Hand platzieren; Doppelklick: automatische Platzierung.", "Rueda: zoom. Arrastrar un globo o una nota: colocarlo a mano; doble clic: colocación automática."],
  "aide.fermer": ["Fermer", "Close", "Schließen", "Cerrar"],
  "aide.ouvrir": ["Ouvrir un plan ou un travail", "Open a drawing or a work file", "Zeichnung oder Arbeit öffnen", "Abrir un plano o un trabajo"],
  "aide.enregistrer": ["Enregistrer le travail", "Save the work", "Arbeit speichern", "Guardar el trabajo"],
  "aide.finaliser": ["Finaliser", "Finalize", "Fertigstellen", "Finalizar"],
  "aide.annuler": ["Annuler la dernière modification", "Undo the last change", "Letzte Änderung rückgängig", "Deshacer el último cambio"],
  "aide.retablir": ["Rétablir", "Redo", "Wiederholen", "Rehacer"],
  "aide.valider": ["Valider la proposition", "Validate the proposal", "Vorschlag übernehmen", "Validar la propuesta"],
  "aide.annuler_prop": ["Abandonner la proposition", "Cancel the proposal", "Vorschlag verwerfen", "Cancelar la propuesta"],
  "aide.page_suivante": ["Page suivante", "Next page", "Nächste Seite", "Página siguiente"],
  "aide.page_precedente": ["Page précédente", "Previous page", "Vorherige Seite", "Página anterior"],
  "aide.zoom": ["Zoom avant / arrière", "Zoom in / out", "Vergrößern / Verkleinern", "Acercar / alejar"],
  "aide.largeur": ["Ajuster à la largeur", "Fit width", "An Breite anpassen", "Ajustar al ancho"],
  "aide.pleine_page": ["Page entière", "Fit page", "Ganze Seite", "Página completa"],
  "aide.grille": ["Afficher ou masquer la grille", "Show or hide the grid", "Raster ein- oder ausblenden", "Mostrar u ocultar la cuadrícula"],
  "aide.supprimer": ["Supprimer la bulle choisie", "Delete the selected balloon", "Gewählten Ballon löschen", "Eliminar el globo elegido"],
  "aide.deplacer": ["Déplacer la vue", "Move the view", "Ansicht verschieben", "Mover la vista"],
  "aide.pan": ["Déplacer la vue à la souris", "Move the view with the mouse", "Ansicht mit der Maus verschieben", "Mover la vista con el ratón"],
  "aide.aide": ["Cette aide", "This help", "Diese Hilfe", "Esta ayuda"],
  "aide.revue_accepter": ["Revue : accepter la cote proposée", "Review: accept the proposed dimension", "Prüfliste: vorgeschlagenes Maß annehmen", "Revisión: aceptar la cota propuesta"],
  "aide.revue_rejeter": ["Revue : rejeter la cote proposée", "Review: reject the proposed dimension", "Prüfliste: vorgeschlagenes Maß ablehnen", "Revisión: rechazar la cota propuesta"],
  "aide.revue_modifier": ["Revue : modifier la cote proposée", "Review: edit the proposed dimension", "Prüfliste: vorgeschlagenes Maß bearbeiten", "Revisión: editar la cota propuesta"],
  "aide.revue_passer": ["Revue : passer à la suivante", "Review: skip to the next one", "Prüfliste: zum nächsten springen", "Revisión: pasar a la siguiente"],
  "poste.service_injoignable": ["Le service local ne répond pas.", "The local service does not answer.", "Der lokale Dienst antwortet nicht.", "El servicio local no responde."],
  "logo.deposer": ["Choisir un logo…", "Choose a logo…", "Logo auswählen…", "Elegir un logotipo…"],
  "logo.supprimer": ["Supprimer le logo", "Delete the logo", "Logo löschen", "Eliminar el logotipo"],
  "logo.apercu": ["Aperçu du logo", "Logo preview", "Logo-Vorschau", "Vista previa del logotipo"],
  "stats.titre": ["Statistiques d'utilisation", "Usage statistics", "Nutzungsstatistik", "Estadísticas de uso"],
  "stats.question": ["Acceptez-vous l'envoi de statistiques d'utilisation anonymes (aucun plan, aucune cote) ?", "Do you accept sending anonymous usage statistics (no drawing, no dimension)?", "Erlauben Sie das Senden anonymer Nutzungsstatistiken (keine Zeichnung, keine Maße)?", "¿Acepta el envío de estadísticas de uso anónimas (ningún plano, ninguna cota)?"],
  "stats.oui": ["Accepter", "Accept", "Zustimmen", "Aceptar"],
  "stats.non": ["Refuser", "Decline", "Ablehnen", "Rechazar"],
  "reg.maj": ["Mises à jour", "Updates", "Aktualisierungen", "Actualizaciones"],
  "maj.titre": ["Mise à jour du logiciel", "Software update", "Software-Aktualisierung", "Actualización del programa"],
  "maj.etat.desactive": ["Recherche de mises à jour désactivée dans cette version.", "Update check turned off in this build.", "Suche nach Aktualisierungen in dieser Version deaktiviert.", "Búsqueda de actualizaciones desactivada en esta versión."],
  "maj.etat.indisponible": ["Recherche de mises à jour impossible pour le moment.", "The update check could not be made for now.", "Die Suche nach Aktualisierungen ist derzeit nicht möglich.", "No se pudo buscar actualizaciones por ahora."],
  "maj.etat.a_jour": ["Version {actuelle} : à jour.", "Version {actuelle}: up to date.", "Version {actuelle}: aktuell.", "Versión {actuelle}: actualizada."],
  "maj.etat.disponible": ["Version {version} disponible.", "Version {version} available.", "Version {version} verfügbar.", "Versión {version} disponible."],
  "maj.etat.ignoree": ["Version {version} ignorée.", "Version {version} ignored.", "Version {version} ignoriert.", "Versión {version} ignorada."],
  "maj.etat.majeure": ["Version {version} publiée (nouvelle version majeure).", "Version {version} released (new major version).", "Version {version} veröffentlicht (neue Hauptversion).", "Versión {version} publicada (nueva versión mayor)."],
  "maj.disponible": ["La version {version} est disponible (vous avez la {actuelle}).", "Version {version} is available (you have {actuelle}).", "Version {version} ist verfügbar (Sie haben {actuelle}).", "La versión {version} está disponible (tiene la {actuelle})."],
  "maj.majeure": ["La version {version} est publiée ; elle s'installe à part (nouvelle version majeure).", "Version {version} is released; it is installed separately (new major version).", "Version {version} ist veröffentlicht; sie wird separat installiert (neue Hauptversion).", "La versión {version} está publicada; se instala aparte (nueva versión mayor)."],
  "maj.installer": ["Installer", "Install", "Installieren", "Instalar"],
  "maj.plus_tard": ["Plus tard", "Later", "Später", "Más tarde"],
  "maj.ignorer": ["Ignorer cette version", "Ignore this version", "Diese Version ignorieren", "Ignorar esta versión"],
  "maj.echec": ["L'installation a échoué.", "The installation failed.", "Die Installation ist fehlgeschlagen.", "La instalación ha fallado."],
  "maj.progression.inactif": ["", "", "", ""],
  "maj.progression.telechargement": ["Téléchargement… {pct} %", "Downloading… {pct} %", "Herunterladen… {pct} %", "Descargando… {pct} %"],
  "maj.progression.verification": ["Vérification de l'empreinte…", "Checking the digest…", "Prüfsumme wird geprüft…", "Comprobando la huella…"],
  "maj.progression.lancement": ["Lancement de l'installation…", "Starting the installation…", "Installation wird gestartet…", "Iniciando la instalación…"],
};

// The service's messages, in French, as the other languages say them.
const MESSAGES = {
  "Lecture incertaine sur ce plan scanné : vérifiez la cote et saisissez les limites.": ["Uncertain reading on this scanned drawing: check the dimension and enter the limits.", "Unsichere Lesung auf dieser gescannten Zeichnung: Prüfen Sie das Maß und geben Sie die Grenzen ein.", "Lectura incierta en este plano escaneado: compruebe la cota e introduzca los límites."],
  "Tolérance illisible sur ce plan scanné : limites à saisir.": ["Unreadable tolerance on this scanned drawing: enter the limits.", "Unlesbare Toleranz auf dieser gescannten Zeichnung: Grenzen eingeben.", "Tolerancia ilegible en este plano escaneado: introduzca los límites."],
  "Lecture non confirmée sur ce plan scanné : vérifiez la cote.": ["Unconfirmed reading on this scanned drawing: check the dimension.", "Unbestätigte Lesung auf dieser gescannten Zeichnung: Prüfen Sie das Maß.", "Lectura no confirmada en este plano escaneado: compruebe la cota."],
  "Format d'image non reconnu (PNG, JPG, GIF ou BMP attendu).": ["Image format not recognised (PNG, JPG, GIF or BMP expected).", "Bildformat nicht erkannt (PNG, JPG, GIF oder BMP erwartet).", "Formato de imagen no reconocido (se espera PNG, JPG, GIF o BMP)."],
  "Image trop lourde (4 Mo maximum).": ["Image too large (4 MB maximum).", "Bild zu groß (maximal 4 MB).", "Imagen demasiado pesada (4 MB como máximo)."],
  "Déposez une image PNG.": ["Please use a PNG image.", "Bitte verwenden Sie ein PNG-Bild.", "Utilice una imagen PNG."],
  "Aucun logo enregistré.": ["No logo stored.", "Kein Logo gespeichert.", "Ningún logotipo guardado."],
  "La mise à jour automatique n'est disponible que sous Windows.": ["Automatic update is only available on Windows.", "Die automatische Aktualisierung ist nur unter Windows verfügbar.", "La actualización automática solo está disponible en Windows."],
  "La mise à jour automatique ne fonctionne que depuis l'application installée.": ["Automatic update only works from the installed application.", "Die automatische Aktualisierung funktioniert nur in der installierten Anwendung.", "La actualización automática solo funciona desde la aplicación instalada."],
  "Aucune mise à jour vérifiée à installer. Relancez la recherche.": ["No verified update to install. Search again.", "Keine geprüfte Aktualisierung zum Installieren. Suchen Sie erneut.", "Ninguna actualización verificada para instalar. Vuelva a buscar."],
  "Le téléchargement a échoué. Vérifiez la connexion et réessayez.": ["The download failed. Check the connection and try again.", "Der Download ist fehlgeschlagen. Prüfen Sie die Verbindung und versuchen Sie es erneut.", "La descarga ha fallado. Compruebe la conexión e inténtelo de nuevo."],
  "Le fichier téléchargé est altéré (empreinte incorrecte). Installation annulée.": ["The downloaded file is altered (wrong digest). Installation cancelled.", "Die heruntergeladene Datei ist verändert (falsche Prüfsumme). Installation abgebrochen.", "El archivo descargado está alterado (huella incorrecta). Instalación cancelada."],
  "Impossible de lancer l'installation.": ["The installation could not be started.", "Die Installation konnte nicht gestartet werden.", "No se pudo iniciar la instalación."],
  "Manifeste de mise à jour incomplet.": ["Incomplete update manifest.", "Unvollständiges Aktualisierungsmanifest.", "Manifiesto de actualización incompleto."],
  "Impossible de préparer le dossier de téléchargement.": ["The download folder could not be prepared.", "Der Download-Ordner konnte nicht vorbereitet werden.", "No se pudo preparar la carpeta de descarga."],
  "Le fichier doit être un PDF.": ["This file must be a PDF.", "Die Datei muss ein PDF sein.", "El archivo debe ser un PDF."],
  "Le fichier doit être un .dorv (travail enregistré).": ["The file must be a .dorv (saved work).", "Die Datei muss eine .dorv-Datei (gespeicherte Arbeit) sein.", "El archivo debe ser un .dorv (trabajo guardado)."],
  "Fichier trop volumineux (max 25 Mo).": ["File too large (max 25 MB).", "Datei zu groß (max. 25 MB).", "Archivo demasiado grande (máx. 25 MB)."],
  "Fichier de travail illisible ou endommagé.": ["Work file unreadable or damaged.", "Arbeitsdatei unlesbar oder beschädigt.", "Archivo de trabajo ilegible o dañado."],
  "Ce fichier a été créé avec une version plus récente de l'application.": ["This file was made with a newer version of the application.", "Diese Datei wurde mit einer neueren Version der Anwendung erstellt.", "Este archivo se creó con una versión más reciente de la aplicación."],
  "Session introuvable.": ["Session not found: open the drawing again.", "Sitzung nicht gefunden: Öffnen Sie die Zeichnung erneut.", "Sesión no encontrada: vuelva a abrir el plano."],
  "Aucune bulle posée.": ["No balloon placed yet.", "Noch kein Ballon gesetzt.", "Todavía no hay ningún globo."],
  "Page inconnue.": ["Unknown page.", "Unbekannte Seite.", "Página desconocida."],
  "Fichier introuvable.": ["File not found.", "Datei nicht gefunden.", "Archivo no encontrado."],
  "Indiquez un point ou un rectangle.": ["Give a point or a rectangle.", "Geben Sie einen Punkt oder ein Rechteck an.", "Indique un punto o un rectángulo."],
};

let courante = "fr";
let themeCourant = "systeme";
const ecouteurs = new Set();

export function langue() {
  return courante;
}

export function theme() {
  return themeCourant;
}

export function t(cle, valeurs = {}) {
  const entree = TEXTES[cle];
  let texte = entree ? entree[LANGUES.indexOf(courante)] ?? entree[0] : cle;
  for (const [nom, v] of Object.entries(valeurs)) texte = texte.split("{" + nom + "}").join(String(v));
  return texte;
}

export function messageService(detail) {
  if (courante === "fr") return detail;
  const traduit = MESSAGES[detail];
  return traduit ? traduit[LANGUES.indexOf(courante) - 1] : detail;
}

export function surLangue(rappel) {
  ecouteurs.add(rappel);
}

export function traduire(racine = document) {
  for (const e of racine.querySelectorAll("[data-t]")) e.textContent = t(e.dataset.t);
  for (const e of racine.querySelectorAll("[data-t-title]")) e.title = t(e.dataset.tTitle);
  for (const e of racine.querySelectorAll("[data-t-aria]")) e.setAttribute("aria-label", t(e.dataset.tAria));
}

export function appliquerLangue(l) {
  courante = LANGUES.includes(l) ? l : "fr";
  document.documentElement.lang = courante;
  traduire();
  for (const rappel of ecouteurs) rappel(courante);
}

// "clair", "sombre" or "systeme" (the system's preference).
export function appliquerTheme(nom) {
  themeCourant = ["clair", "sombre", "systeme"].includes(nom) ? nom : "systeme";
  const racine = document.documentElement;
  if (themeCourant === "systeme") delete racine.dataset.theme;
  else racine.dataset.theme = themeCourant;
}
