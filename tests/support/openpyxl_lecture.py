"""Describes an XLSX workbook as JSON, read with openpyxl (an independent
reader), and the package's own XML with the standard library for what
openpyxl 3.0 does not read back: rich-text runs, pictures.

    python3 openpyxl_lecture.py WORKBOOK.xlsx
"""

import json
import posixpath
import sys
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
from openpyxl.utils import get_column_letter

NS = {
    "m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "rel": "http://schemas.openxmlformats.org/package/2006/relationships",
    "xdr": "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
    "a": "http://schemas.openxmlformats.org/drawingml/2006/main",
}
R_ID = "{%s}id" % NS["r"]
R_EMBED = "{%s}embed" % NS["r"]


def couleur(c):
    if c is None or c.rgb is None or not isinstance(c.rgb, str):
        return None
    return c.rgb[-6:]


def police(f):
    return {"name": f.name, "size": f.sz, "bold": bool(f.b), "italic": bool(f.i),
            "color": couleur(f.color)}


def relations(archive, chemin):
    dossier, nom = posixpath.split(chemin)
    rels = posixpath.join(dossier, "_rels", nom + ".rels")
    if rels not in archive.namelist():
        return {}
    cibles = {}
    for rel in ET.fromstring(archive.read(rels)).findall("rel:Relationship", NS):
        cible = rel.get("Target")
        if cible.startswith("/"):
            cibles[rel.get("Id")] = cible[1:]
        else:
            cibles[rel.get("Id")] = posixpath.normpath(posixpath.join(dossier, cible))
    return cibles


def drapeau(rpr, nom):
    """A run property such as <b/>, true unless its val says otherwise."""
    e = rpr.find("m:" + nom, NS)
    return e is not None and e.get("val", "1") in ("1", "true", "single", "double")


def runs_de(element):
    """The runs of a <si> or <is> element, or None when it has none."""
    runs = element.findall("m:r", NS)
    if not runs:
        return None
    resultat = []
    for run in runs:
        texte = "".join(t.text or "" for t in run.findall("m:t", NS))
        rpr = run.find("m:rPr", NS)
        font = None
        if rpr is not None:
            font = {"name": None, "size": None, "bold": drapeau(rpr, "b"),
                    "italic": drapeau(rpr, "i"), "underline": drapeau(rpr, "u"), "color": None}
            nom = rpr.find("m:rFont", NS)
            if nom is not None:
                font["name"] = nom.get("val")
            taille = rpr.find("m:sz", NS)
            if taille is not None:
                font["size"] = float(taille.get("val"))
            teinte = rpr.find("m:color", NS)
            if teinte is not None and teinte.get("rgb"):
                font["color"] = teinte.get("rgb")[-6:]
        resultat.append({"text": texte, "font": font})
    return resultat


def png_taille(octets):
    if octets[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return [int.from_bytes(octets[16:20], "big"), int.from_bytes(octets[20:24], "big")]


def parties(archive):
    """Sheet name -> its XML part, and the shared strings' runs."""
    classeur = "xl/workbook.xml"
    cibles = relations(archive, classeur)
    feuilles = {}
    for f in ET.fromstring(archive.read(classeur)).find("m:sheets", NS):
        feuilles[f.get("name")] = cibles[f.get(R_ID)]
    partagees = []
    if "xl/sharedStrings.xml" in archive.namelist():
        for si in ET.fromstring(archive.read("xl/sharedStrings.xml")).findall("m:si", NS):
            partagees.append(runs_de(si))
    return feuilles, partagees


def brut(archive, partie, partagees):
    """Rich-text runs and pictures of one sheet part."""
    racine = ET.fromstring(archive.read(partie))
    runs = {}
    for c in racine.iter("{%s}c" % NS["m"]):
        t = c.get("t")
        if t == "s":
            r = partagees[int(c.find("m:v", NS).text)]
        elif t == "inlineStr":
            r = runs_de(c.find("m:is", NS))
        else:
            r = None
        if r is not None:
            runs[c.get("r")] = r
    images = []
    cibles = relations(archive, partie)
    for d in racine.findall("m:drawing", NS):
        dessin = cibles[d.get(R_ID)]
        liens = relations(archive, dessin)
        for ancre in ET.fromstring(archive.read(dessin)):
            de = ancre.find("xdr:from", NS)
            ext = ancre.find("xdr:ext", NS)
            blip = ancre.find(".//a:blip", NS)
            media = archive.read(liens[blip.get(R_EMBED)])
            images.append({
                "anchor": ancre.tag.split("}")[1],
                "col": int(de.find("xdr:col", NS).text), "colOff": int(de.find("xdr:colOff", NS).text),
                "row": int(de.find("xdr:row", NS).text), "rowOff": int(de.find("xdr:rowOff", NS).text),
                "cx": int(ext.get("cx")) if ext is not None else None,
                "cy": int(ext.get("cy")) if ext is not None else None,
                "png": png_taille(media)})
    return runs, images


def feuille(ws, runs, images):
    cellules = {}
    for ligne in ws.iter_rows():
        for c in ligne:
            if c.value is None and not c.has_style:
                continue
            valeur = c.value
            if hasattr(valeur, "isoformat"):
                valeur = valeur.isoformat()
            cellules[c.coordinate] = {
                "v": valeur, "t": c.data_type,
                "font": police(c.font),
                "fill": couleur(c.fill.fgColor) if c.fill.fill_type == "solid" else None,
                "numfmt": c.number_format,
                "align": {"h": c.alignment.horizontal, "v": c.alignment.vertical,
                          "wrap": bool(c.alignment.wrap_text), "indent": c.alignment.indent},
                "border": [s.style for s in (c.border.left, c.border.right, c.border.top,
                                             c.border.bottom)],
                "border_color": couleur(c.border.left.color),
            }
    hauteurs = {str(r): d.height for r, d in ws.row_dimensions.items() if d.height is not None}
    largeurs = {}
    for lettre, d in ws.column_dimensions.items():
        if d.width and d.customWidth:
            for i in range(d.min or 0, (d.max or 0) + 1):
                if i > 0:
                    largeurs[get_column_letter(i)] = d.width
    validations = [{"sqref": str(v.sqref), "formula1": v.formula1, "type": v.type,
                    "allow_blank": bool(v.allow_blank), "show_error": bool(v.showErrorMessage)}
                   for v in ws.data_validations.dataValidation]
    mise = ws.page_setup
    pr = ws.sheet_properties.pageSetUpPr
    return {
        "cells": cellules,
        "runs": runs,
        "images": images,
        "merged": sorted(str(m) for m in ws.merged_cells.ranges),
        "heights": hauteurs,
        "widths": largeurs,
        "max_row": ws.max_row,
        "max_column": ws.max_column,
        "print_titles": ws.print_title_rows,
        "print_area": ws.print_area,
        "freeze": ws.freeze_panes,
        "gridlines": ws.sheet_view.showGridLines,
        "validations": validations,
        "page": {"orientation": mise.orientation, "paper": mise.paperSize,
                 "fit_width": mise.fitToWidth, "fit_height": mise.fitToHeight,
                 "fit_to_page": bool(pr.fitToPage) if pr is not None else None},
        "margins": {"left": ws.page_margins.left, "right": ws.page_margins.right,
                    "top": ws.page_margins.top, "bottom": ws.page_margins.bottom,
                    "header": ws.page_margins.header, "footer": ws.page_margins.footer},
        "print_options": {"horizontal_centered": ws.print_options.horizontalCentered,
                          "gridlines": ws.print_options.gridLines},
        "header": {"odd_header_left": ws.oddHeader.left.text,
                   "odd_header_center": ws.oddHeader.center.text,
                   "odd_header_right": ws.oddHeader.right.text,
                   "odd_footer_left": ws.oddFooter.left.text,
                   "odd_footer_right": ws.oddFooter.right.text},
    }


def main(chemin):
    wb = openpyxl.load_workbook(chemin)
    with zipfile.ZipFile(chemin) as archive:
        parts, partagees = parties(archive)
        resultat = {"sheets": wb.sheetnames, "active": wb.index(wb.active), "feuilles": {}}
        for ws in wb.worksheets:
            runs, images = brut(archive, parts[ws.title], partagees)
            resultat["feuilles"][ws.title] = feuille(ws, runs, images)
    json.dump(resultat, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
