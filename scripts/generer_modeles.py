#!/usr/bin/python3
"""Builds the delivered workbook templates and the default logo.

    /usr/bin/python3 scripts/generer_modeles.py

writes app/templates/form3_vierge.xlsx, app/templates/gac_vierge.xlsx and
app/logo_defaut.png. The workbook writers rebuild the tables of these templates;
they rely on the rows, cells and ranges marked "relied on" below, everything else
is presentation and may change freely.
"""

import datetime
import os
import subprocess
import tempfile
import zipfile

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.properties import PageSetupProperties

RACINE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODELES = os.path.join(RACINE, "app", "templates")

ENCRE = "12233B"
ACCENT = "D61F26"
TRAIT = "C9D3DE"
CORPS = "2B3B4E"
GRIS = "6B7B8C"
FOND_ETIQUETTE = "EEF2F6"
FOND_SAISIE = "FFFDF2"
BLANC = "FFFFFF"
POLICE = "Calibri"

FIN = Side(style="thin", color=TRAIT)
BORDURE = Border(left=FIN, right=FIN, top=FIN, bottom=FIN)
MOYEN = Side(style="medium", color=ENCRE)

FREQUENCES = ["1ère pièce", "Dernière pièce", "1/1", "1/2", "1/5", "1/10", "1/20",
              "1/50", "1/100", "Changement d'outil"]
MOYENS = ["Pied à coulisse", "Micromètre", "Comparateur", "Jauge de profondeur",
          "Tampon lisse", "Bague lisse", "Tampon fileté", "Bague filetée",
          "Rapporteur d'angle", "Projecteur de profil", "Machine tridimensionnelle",
          "Rugosimètre", "Contrôle visuel"]


# Fixed document dates keep the generated files identical from one run to the next.
DATE_FIXE = datetime.datetime(2024, 1, 1)


def classeur():
    wb = Workbook()
    wb.properties.creator = "Dorvane ZUREVA"
    wb.properties.created = DATE_FIXE
    wb.properties.modified = DATE_FIXE
    return wb


def plein(couleur):
    return PatternFill(fill_type="solid", start_color=couleur, end_color=couleur)


def police(taille, gras=False, couleur=CORPS, italique=False):
    return Font(name=POLICE, size=taille, bold=gras, italic=italique, color=couleur)


def centre(retour=True):
    return Alignment(horizontal="center", vertical="center", wrap_text=retour)


def gauche(retrait=0, retour=False, vertical="center"):
    return Alignment(horizontal="left", vertical=vertical, indent=retrait, wrap_text=retour)


def bloc(ws, plage, valeur=None, font=None, fill=None, alignement=None, bordure=True):
    """Writes `valeur` in the top-left cell of `plage`, merges it, and formats every cell."""
    if ":" in plage:
        ws.merge_cells(plage)
    cellules = ws[plage]
    if not isinstance(cellules, tuple):
        cellules = ((cellules,),)
    elif not isinstance(cellules[0], tuple):
        cellules = (cellules,)
    for ligne in cellules:
        for c in ligne:
            if font is not None:
                c.font = font
            if fill is not None:
                c.fill = fill
            if alignement is not None:
                c.alignment = alignement
            if bordure:
                c.border = BORDURE
    if valeur is not None:
        cellules[0][0].value = valeur


def mise_en_page(ws, zone, titres=None):
    ws.sheet_view.showGridLines = False
    ws.page_setup.orientation = "landscape"
    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.page_setup.fitToWidth = 1
    ws.page_setup.fitToHeight = 0
    ws.sheet_properties.pageSetUpPr = PageSetupProperties(fitToPage=True)
    ws.page_margins.left = 0.4
    ws.page_margins.right = 0.4
    ws.page_margins.top = 0.7
    ws.page_margins.bottom = 0.7
    ws.page_margins.header = 0.3
    ws.page_margins.footer = 0.3
    ws.print_options.horizontalCentered = True
    ws.print_area = zone
    if titres:
        ws.print_title_rows = titres


def formulaire_3(chemin):
    wb = classeur()
    ws = wb.active
    ws.title = "Formulaire 3"
    largeurs = {"A": 7, "B": 8, "C": 12, "D": 15, "E": 11, "F": 11, "G": 12, "H": 13,
                "I": 13, "J": 13, "K": 14, "L": 10, "M": 12}
    for lettre, largeur in largeurs.items():
        ws.column_dimensions[lettre].width = largeur

    # Rows 1 to 5 (relied on): the head, repeated on every printed page.
    ws.row_dimensions[1].height = 30
    bloc(ws, "A1:J1", "FORMULAIRE 3 — RESPONSABILITÉ, VÉRIFICATION ET ÉVALUATION DE LA "
         "COMPATIBILITÉ DES CARACTÉRISTIQUES", police(12, True, BLANC), plein(ENCRE),
         gauche(1, True), bordure=False)
    bloc(ws, "K1:M1", "NF EN 9102 / AS9102", police(10, True, BLANC), plein(ACCENT),
         centre(), bordure=False)
    # Value cells of boxes 1 to 4 (relied on: A2, G2, K2, L2), captions below them.
    ws.row_dimensions[2].height = 26
    for plage in ("A2:F2", "G2:J2", "K2", "L2:M2"):
        bloc(ws, plage, None, police(11, True, ENCRE), None, centre())
    ws.row_dimensions[3].height = 13
    for plage, texte in (("A3:F3", "1. Référence de la pièce"),
                         ("G3:J3", "2. Désignation de la pièce"),
                         ("K3", "3. N° de série"),
                         ("L3:M3", "4. N° du rapport premier article")):
        bloc(ws, plage, texte, police(7.5, False, GRIS, True), plein(FOND_ETIQUETTE),
             gauche(1, vertical="top"))
    ws.row_dimensions[4].height = 17
    for plage, texte in (("A4:F4", "RESPONSABILITÉ DES CARACTÉRISTIQUES"),
                         ("G4:J4", "RÉSULTATS D'INSPECTION / D'ESSAI"),
                         ("K4:M4", "ÉVALUATION")):
        bloc(ws, plage, texte, police(9, True, BLANC), plein(CORPS), centre())
    ws.row_dimensions[5].height = 38
    entetes = ["5. N° caract.", "6. Zone", "7. Classification", "8. Exigence : nominal",
               "Limite mini", "Limite maxi", "9. Résultat mesuré", "Moyen de contrôle",
               "10. Outillage désigné / qualifié", "11. N° de non-conformité"]
    for i, texte in enumerate(entetes):
        bloc(ws, f"{chr(65 + i)}5", texte, police(8, True, ENCRE), plein(FOND_ETIQUETTE),
             centre())
    bloc(ws, "K5:M5", "14. Commentaires", police(8, True, ENCRE), plein(FOND_ETIQUETTE),
         centre())

    # Rows 6 to 34: the table; row 6 (relied on) is the model of every generated row.
    for r in range(6, 35):
        for i in range(13):
            c = ws.cell(row=r, column=i + 1)
            c.border = BORDURE
            c.alignment = centre()
            if i == 0:
                c.font = police(9, True, ACCENT)
            elif i < 6:
                c.font = police(9, False, CORPS)
            else:
                c.font = police(9, False, ENCRE)
                c.fill = plein(FOND_SAISIE)
        ws.merge_cells(start_row=r, start_column=11, end_row=r, end_column=13)

    # Rows 35 to 38: the foot; M36 (relied on) is the date cell.
    ws.row_dimensions[35].height = 30
    bloc(ws, "A35:M35", "La signature atteste que toutes les caractéristiques sont prises en "
         "compte et qu'elles satisfont aux exigences du plan ou sont dûment documentées "
         "pour décision.", police(8, False, CORPS, True), None, gauche(1, True))
    for r, qui in ((36, "Établi par"), (37, "Approuvé par")):
        ws.row_dimensions[r].height = 26
        bloc(ws, f"A{r}:B{r}", qui, police(8, True, GRIS), plein(FOND_ETIQUETTE), gauche(1))
        bloc(ws, f"C{r}:F{r}", None, police(10, True, ENCRE), None, gauche(1))
        bloc(ws, f"G{r}", "Signature", police(8, True, GRIS), plein(FOND_ETIQUETTE), gauche(1))
        bloc(ws, f"H{r}:J{r}", None, police(10, False, ENCRE), None, gauche(1))
        bloc(ws, f"K{r}:L{r}", "Date", police(8, True, GRIS), plein(FOND_ETIQUETTE), gauche(1))
        bloc(ws, f"M{r}", None, police(10, True, ENCRE), None, centre())
        ws[f"M{r}"].number_format = "DD/MM/YYYY"
    # The last row stays outside the print area.
    ws["A38"] = "Formulaire établi avec Dorvane ZUREVA."
    ws["A38"].font = police(7, False, GRIS, True)

    mise_en_page(ws, "A1:M37", "1:5")
    ws.freeze_panes = "A6"
    ws.oddHeader.right.text = "Rapport d'inspection premier article\nNF EN 9102"
    ws.oddHeader.right.size = 8
    ws.oddHeader.right.color = GRIS
    ws.oddFooter.left.text = "Dorvane ZUREVA\nFormulaire 3"
    ws.oddFooter.left.size = 8
    ws.oddFooter.left.color = GRIS
    ws.oddFooter.right.text = "Page &P / &N"
    ws.oddFooter.right.size = 8
    ws.oddFooter.right.color = GRIS
    wb.save(chemin)


def gamme(chemin):
    wb = classeur()
    ws = wb.active
    ws.title = "GAC"
    largeurs = {"A": 6, "B": 5, "C": 9, "D": 14, "E": 7, "F": 10, "G": 10, "H": 10,
                "I": 14, "J": 24, "K": 18}
    for lettre, largeur in largeurs.items():
        ws.column_dimensions[lettre].width = largeur
    for i in range(10):
        ws.column_dimensions[chr(ord("L") + i)].width = 7.5

    # Rows 1 to 11 (relied on): the head.
    ws.row_dimensions[1].height = 32
    bloc(ws, "A1:U1", "GAMME D'AUTO-CONTRÔLE", police(16, True, BLANC), plein(ENCRE),
         gauche(1), bordure=False)
    ws.row_dimensions[2].height = 4
    bloc(ws, "A2:U2", None, None, plein(ACCENT), None, bordure=False)
    ws.row_dimensions[3].height = 8
    etiquette = (police(8, True, GRIS), plein(FOND_ETIQUETTE), gauche(1))
    valeur = (police(11, True, ENCRE), None, gauche(1, True))
    # Header value cells (relied on): E4, E5, I5, E6, I6, E8, J8.
    champs = [("B4:D4", "Client", "E4:K4"),
              ("B5:D5", "Réf. plan", "E5:G5"), ("H5", "Indice", "I5:K5"),
              ("B6:D6", "Programme", "E6:G6"), ("H6", "Désignation", "I6:K6"),
              ("B7:D7", "Machine", "E7:G7"), ("H7", "Opérateur", "I7:K7"),
              ("B8:D8", "N° OF", "E8:G8"), ("H8:I8", "Quantité", "J8:K8")]
    for plage_etiquette, texte, plage_valeur in champs:
        bloc(ws, plage_etiquette, texte, *etiquette)
        bloc(ws, plage_valeur, None, *valeur)
    for r in range(4, 9):
        ws.row_dimensions[r].height = 20
    # Logo block (relied on: L4:O8); the writer clears its placeholder.
    bloc(ws, "L4:O8", "LOGO", police(9, False, GRIS, True), plein("F2F4F7"), centre())
    bloc(ws, "P4:U4", "SUIVI DE LA GAMME", police(8, True, BLANC), plein(CORPS), centre())
    for r, texte in ((5, "Indice"), (6, "Rédigée par"), (7, "Date"), (8, "Validée par")):
        bloc(ws, f"P{r}:Q{r}", texte, *etiquette)
        bloc(ws, f"R{r}:U{r}", None, police(10, False, ENCRE), None, gauche(1))
    ws.row_dimensions[9].height = 8
    ws.row_dimensions[10].height = 18
    bloc(ws, "A10:K10", "CARACTÉRISTIQUES À CONTRÔLER", police(9, True, BLANC), plein(ENCRE),
         centre())
    bloc(ws, "L10:U10", "RELEVÉS DE MESURE — PIÈCES", police(9, True, BLANC), plein(CORPS),
         centre())
    ws.row_dimensions[11].height = 30
    entetes = ["Phase", "N°", "Type", "Nominal", "Tol. ±", "Mini", "Moyenne", "Maxi",
               "Fréquence", "Observations", "Moyen de contrôle"]
    entetes += [str(i) for i in range(1, 11)]
    for i, texte in enumerate(entetes):
        bloc(ws, f"{chr(65 + i)}11", texte, police(8, True, ENCRE), plein(FOND_ETIQUETTE),
             centre())

    # Rows 12 to 28: the table; row 12 (relied on) is the model of every generated row.
    for r in range(12, 29):
        ws.row_dimensions[r].height = 20
        for i in range(21):
            c = ws.cell(row=r, column=i + 1)
            c.border = BORDURE
            c.alignment = centre()
            lettre = chr(65 + i)
            if lettre == "B":
                c.font = police(10, True, ACCENT)
            elif lettre in "DEFGH":
                c.font = police(10, False, CORPS)
            elif lettre in "IJK":
                c.font = police(9, False, CORPS)
                if lettre == "J":
                    c.alignment = gauche(1, True)
            else:
                c.font = police(10, False, ENCRE)
            if lettre == "G":
                c.fill = plein(FOND_ETIQUETTE)
                c.number_format = "0.0###"
            if i >= 11:
                c.fill = plein(FOND_SAISIE)
    frequences = DataValidation(type="list", formula1="Table!$A$2:$A$11", allow_blank=True,
                                showErrorMessage=False)
    frequences.add("I12:I28")
    moyens = DataValidation(type="list", formula1="Table!$B$2:$B$14", allow_blank=True,
                            showErrorMessage=False)
    moyens.add("K12:K28")
    ws.add_data_validation(frequences)
    ws.add_data_validation(moyens)

    # Rows 29 to 32: the visa block.
    ws.row_dimensions[29].height = 18
    visas = [("A", "H", "VISA OPÉRATEUR"), ("I", "N", "VISA RÉGLEUR / CHEF D'ÉQUIPE"),
             ("O", "U", "VISA QUALITÉ")]
    for debut, fin, texte in visas:
        bloc(ws, f"{debut}29:{fin}29", texte, police(8, True, ENCRE), plein(FOND_ETIQUETTE),
             centre())
        bloc(ws, f"{debut}30:{fin}31", None, police(10, False, ENCRE), None, centre())
        bloc(ws, f"{debut}32:{fin}32", "Nom, date et signature", police(7.5, False, GRIS, True),
             None, gauche(1))
    ws.row_dimensions[30].height = 22
    ws.row_dimensions[31].height = 22
    ws.row_dimensions[32].height = 14

    mise_en_page(ws, "A1:U32")

    table = wb.create_sheet("Table")
    table["A1"] = "Fréquences"
    table["B1"] = "Moyens de contrôle"
    for c in (table["A1"], table["B1"]):
        c.font = police(10, True, BLANC)
        c.fill = plein(ENCRE)
    for i, texte in enumerate(FREQUENCES):
        table.cell(row=i + 2, column=1, value=texte)
    for i, texte in enumerate(MOYENS):
        table.cell(row=i + 2, column=2, value=texte)
    table.column_dimensions["A"].width = 20
    table.column_dimensions["B"].width = 28
    wb.save(chemin)


def retours_ligne_reels(chemin):
    """Stores the print header and footer line breaks as line feeds, not "_x000a_"."""
    with zipfile.ZipFile(chemin) as source:
        membres = [(info, source.read(info.filename)) for info in source.infolist()]
    with zipfile.ZipFile(chemin, "w") as cible:
        for info, octets in membres:
            if info.filename.startswith("xl/worksheets/sheet"):
                octets = octets.replace(b"_x000a_", b"\n")
            cible.writestr(info, octets)


def logo(chemin):
    """Draws the default logo as a small PDF and rasterises it with pdftoppm."""
    cercle = []
    k = 0.5523 * 24
    cx, cy, r = 40, 40, 24
    cercle.append(f"{cx + r} {cy} m")
    cercle.append(f"{cx + r} {cy + k} {cx + k} {cy + r} {cx} {cy + r} c")
    cercle.append(f"{cx - k} {cy + r} {cx - r} {cy + k} {cx - r} {cy} c")
    cercle.append(f"{cx - r} {cy - k} {cx - k} {cy - r} {cx} {cy - r} c")
    cercle.append(f"{cx + k} {cy - r} {cx + r} {cy - k} {cx + r} {cy} c")
    contenu = "\n".join([
        "0.839 0.122 0.149 rg", *cercle, "f",
        "0.839 0.122 0.149 RG 3 w 58 22 m 74 8 l S",
        "1 1 1 rg BT /F2 26 Tf 32.8 30.6 Td (1) Tj ET",
        "0.071 0.137 0.231 rg BT /F2 27 Tf 80 40 Td (Dorvane) Tj ET",
        "0.839 0.122 0.149 rg BT /F1 27 Tf 192 40 Td (ZUREVA) Tj ET",
        "0.420 0.482 0.549 rg BT /F1 9.5 Tf 81 22 Td "
        "(Inspection premier article  -  ballonnage des plans) Tj ET",
    ]).encode("ascii")
    objets = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 2 318 70] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(contenu) + contenu + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
    ]
    pdf = bytearray(b"%PDF-1.4\n")
    positions = []
    for i, objet in enumerate(objets):
        positions.append(len(pdf))
        pdf += b"%d 0 obj\n" % (i + 1) + objet + b"\nendobj\n"
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objets) + 1)
    for p in positions:
        pdf += b"%010d 00000 n \n" % p
    pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objets) + 1, xref)
    with tempfile.TemporaryDirectory() as dossier:
        source = os.path.join(dossier, "logo.pdf")
        with open(source, "wb") as f:
            f.write(pdf)
        subprocess.run(["pdftoppm", "-png", "-r", "216", "-singlefile", source,
                        os.path.join(dossier, "logo")], check=True)
        with open(os.path.join(dossier, "logo.png"), "rb") as f:
            octets = f.read()
    with open(chemin, "wb") as f:
        f.write(octets)


def main():
    os.makedirs(MODELES, exist_ok=True)
    form3 = os.path.join(MODELES, "form3_vierge.xlsx")
    formulaire_3(form3)
    retours_ligne_reels(form3)
    gamme(os.path.join(MODELES, "gac_vierge.xlsx"))
    logo(os.path.join(RACINE, "app", "logo_defaut.png"))


if __name__ == "__main__":
    main()
