"""Describes a workbook as JSON, read by openpyxl (an independent reader).

Usage: python3 openpyxl_lecture.py WORKBOOK.xlsx
Rich-text runs are read from the package's XML with the standard library,
since this openpyxl flattens them.
"""
import datetime
import json
import posixpath
import sys
import zipfile
import xml.etree.ElementTree as ET

import openpyxl

NS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
NS_R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
NS_PR = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def couleur(c):
    if c is None or c.type != "rgb" or c.rgb is None:
        return None
    return c.rgb


def police_run(rpr):
    if rpr is None:
        return None
    p = {}
    for e in rpr:
        nom = e.tag.replace(NS, "")
        if nom in ("b", "i", "u"):
            p[nom] = e.get("val", "1") in ("1", "true")
        elif nom == "sz":
            p["sz"] = float(e.get("val"))
        elif nom == "rFont":
            p["rFont"] = e.get("val")
        elif nom == "color":
            p["color"] = e.get("rgb")
    return p


def runs_riches(chemin):
    """{sheet name: {cell: [runs]}} for cells holding a rich shared string."""
    z = zipfile.ZipFile(chemin)
    noms = z.namelist()
    si = []
    if "xl/sharedStrings.xml" in noms:
        for e in ET.fromstring(z.read("xl/sharedStrings.xml")).findall(NS + "si"):
            runs = e.findall(NS + "r")
            si.append([{"texte": "".join(t.text or "" for t in r.findall(NS + "t")),
                        "police": police_run(r.find(NS + "rPr"))} for r in runs] or None)
    rels = {r.get("Id"): r.get("Target")
            for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels")).findall(NS_PR + "Relationship")}
    resultat = {}
    for feuille in ET.fromstring(z.read("xl/workbook.xml")).find(NS + "sheets"):
        cible = rels[feuille.get(NS_R + "id")]
        partie = cible[1:] if cible.startswith("/") else posixpath.normpath("xl/" + cible)
        cellules = {}
        for c in ET.fromstring(z.read(partie)).iter(NS + "c"):
            if c.get("t") == "s":
                runs = si[int(c.find(NS + "v").text)]
                if runs:
                    cellules[c.get("r")] = runs
        resultat[feuille.get("name")] = cellules
    return resultat


def valeur(cell):
    v = cell.value
    if isinstance(v, datetime.datetime):
        return v.isoformat(), "d"
    return v, cell.data_type


def decrire_feuille(ws, riches):
    cellules, polices = {}, {}
    for ligne in ws.iter_rows():
        for cell in ligne:
            if cell.value is None:
                continue
            v, t = valeur(cell)
            cellules[cell.coordinate] = {"valeur": v, "type": t, "format": cell.number_format}
            f = cell.font
            polices[cell.coordinate] = {"name": f.name, "sz": f.sz, "b": bool(f.b), "color": couleur(f.color)}
    styles = {}
    for ligne in ws.iter_rows():
        for cell in ligne:
            if cell.has_style:
                fill = cell.fill
                b = cell.border
                styles[cell.coordinate] = {
                    "fill": couleur(fill.fgColor) if fill.fill_type == "solid" else None,
                    "horizontal": cell.alignment.horizontal,
                    "vertical": cell.alignment.vertical,
                    "wrap": bool(cell.alignment.wrap_text),
                    "indent": cell.alignment.indent,
                    "border": [b.left.style, b.right.style, b.top.style, b.bottom.style],
                    "border_color": couleur(b.left.color) if b.left.color is not None else None,
                    "font": {"name": cell.font.name, "sz": cell.font.sz, "b": bool(cell.font.b),
                             "color": couleur(cell.font.color)},
                }
    images = []
    for img in ws._images:
        a = img.anchor
        images.append({"type": type(a).__name__, "col": a._from.col, "row": a._from.row,
                       "colOff": a._from.colOff, "rowOff": a._from.rowOff,
                       "cx": a.ext.width, "cy": a.ext.height, "px": [img.width, img.height]})
    ps = ws.page_setup
    m = ws.page_margins
    hf = ws.oddHeader, ws.oddFooter
    return {
        "cellules": cellules,
        "polices": polices,
        "styles": styles,
        "riches": riches,
        "fusions": sorted(str(r) for r in ws.merged_cells.ranges),
        "hauteurs": {str(k): d.height for k, d in ws.row_dimensions.items() if d.height is not None},
        "largeurs": {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth},
        "titres": ws.print_title_rows,
        "zone": ws.print_area,
        "volets": ws.freeze_panes,
        "quadrillage": ws.sheet_view.showGridLines,
        "validations": [{"type": dv.type, "sqref": str(dv.sqref), "formula1": dv.formula1,
                         "allowBlank": bool(dv.allow_blank), "showErrorMessage": bool(dv.showErrorMessage)}
                        for dv in ws.data_validations.dataValidation],
        "images": images,
        "mise_en_page": {"orientation": ps.orientation, "paperSize": ps.paperSize,
                         "fitToWidth": ps.fitToWidth, "fitToHeight": ps.fitToHeight,
                         "fitToPage": ws.sheet_properties.pageSetUpPr.fitToPage
                         if ws.sheet_properties.pageSetUpPr is not None else None},
        "marges": [m.left, m.right, m.top, m.bottom, m.header, m.footer],
        "options": {"horizontalCentered": ws.print_options.horizontalCentered,
                    "gridLines": ws.print_options.gridLines},
        "entete": {"center": hf[0].center.text, "left": hf[0].left.text, "pied_right": hf[1].right.text},
        "dimension": ws.dimensions,
    }


def main():
    chemin = sys.argv[1]
    wb = openpyxl.load_workbook(chemin)
    riches = runs_riches(chemin)
    print(json.dumps({
        "feuilles": wb.sheetnames,
        "active": wb.index(wb.active),
        "contenu": {ws.title: decrire_feuille(ws, riches.get(ws.title, {})) for ws in wb.worksheets},
    }, default=str))


main()
