#!/usr/bin/python3
"""Draws the candidates of a drawing's page on its page image, for counting by
eye what the search found and what it missed.

    bench/candidats_images.py build/dorvane-service DRAWING.pdf PAGE OUT.png

Each candidate's frame is drawn in red with its rank in the queue (1 is the
most confident); the title block and the general-tolerance block found are
drawn in blue. The candidates are also printed, one a line: rank, confidence,
reason, label, limits.
"""

import io
import json
import os
import subprocess
import sys
import tempfile
import urllib.request
import uuid

from PIL import Image, ImageDraw


def appeler(adresse, chemin, corps=None, fichier=None):
    if fichier:
        frontiere = uuid.uuid4().hex
        contenu = open(fichier, "rb").read()
        donnees = (
            f"--{frontiere}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{os.path.basename(fichier)}\"\r\n"
            "Content-Type: application/pdf\r\n\r\n"
        ).encode() + contenu + f"\r\n--{frontiere}--\r\n".encode()
        requete = urllib.request.Request(adresse + chemin, data=donnees,
                                         headers={"Content-Type": f"multipart/form-data; boundary={frontiere}"})
    elif corps is not None:
        requete = urllib.request.Request(adresse + chemin, data=json.dumps(corps).encode(),
                                         headers={"Content-Type": "application/json"})
    else:
        requete = urllib.request.Request(adresse + chemin)
    with urllib.request.urlopen(requete, timeout=600) as r:
        return r.read()


def main():
    service, dessin, page, sortie = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    with tempfile.TemporaryDirectory() as dossier:
        env = dict(os.environ, TMPDIR=dossier, XDG_DATA_HOME=dossier)
        processus = subprocess.Popen([service], stdout=subprocess.PIPE, env=env, text=True)
        try:
            adresse = processus.stdout.readline().strip().rstrip("/")
            ouverture = json.loads(appeler(adresse, "/api/load", fichier=dessin))
            job = ouverture["job_id"]
            description = ouverture["pages"][page]
            trouves = json.loads(appeler(adresse, "/api/candidats", {"job_id": job, "page": page}))
            image = Image.open(io.BytesIO(appeler(adresse, f"/api/image/{job}/{page}"))).convert("RGB")
        finally:
            processus.terminate()
            processus.wait()
    z = description["zoom"]
    dessin_ = ImageDraw.Draw(image)
    for rang, c in enumerate(trouves["candidats"], 1):
        x0, y0, x1, y1 = (v * z for v in c["bbox"])
        dessin_.rectangle([x0, y0, x1, y1], outline=(230, 0, 0), width=2)
        dessin_.text((x1 + 2, y0 - 2), str(rang), fill=(230, 0, 0))
        print(f"{rang:3d} {c['confiance']:.2f} {c['raison']:10s} {c['label']!r} [{c['mini']!r} .. {c['maxi']!r}]")
    for bloc in ("cartouche", "tolerance_bloc"):
        b = trouves["pages"][0][bloc]
        if b:
            dessin_.rectangle([v * z for v in b], outline=(0, 80, 230), width=3)
    image.save(sortie)


if __name__ == "__main__":
    main()
