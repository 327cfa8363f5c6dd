#!/usr/bin/env python3
"""Opening a drawing: POST /api/load against pdftoppm's bare render, in one run.

For each drawing, times the whole opening through the service (text, tokens,
page images, grid, files) and `pdftoppm -png -cropbox -r 158.4` (the same 2.2
pixels per point) of all pages, median of N runs each (9 by default: on a
virtual machine single runs vary by a sixth), and prints the ratio.
The drawing is posted as the interface posts it, over a socket of this script's
own: a program started for each request (curl takes 13 ms just to start and
stop) would be timed along with the opening.
Then, for the A1 three-page drawing and the scanned two-page drawing (read by
the OCR engine), the whole opening against each of its pages opened alone (one-page
copies made with qpdf): pages prepared at once should take little more than
the slowest page. Last, the service's peak memory (VmHWM) over one opening of
the A1 drawing in a fresh service, against one page raster.

usage: bench/ouverture.py [--runs N] [--build build] [--sans-ocr]
"""
import argparse
import http.client
import os
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

from charge import multipart

ICI = os.path.dirname(os.path.abspath(__file__))
RACINE = os.path.dirname(ICI)
CORPUS = os.path.join(RACINE, "..", "shared", "corpus", "drawings")
DESSINS = ["fw-hinge-a3-grid-2p.pdf", "fw-display-a1-grid-3p.pdf"]
# Drawings opened whole and page by page, with the most the whole may take
# against its slowest page.
PAR_PAGE = [("fw-display-a1-grid-3p.pdf", 1.4), ("hefeng-fpc-raster-rot270-2p.pdf", 1.3)]


def demarrer_service(executable, tmp):
    env = dict(os.environ, TMPDIR=tmp, XDG_DATA_HOME=os.path.join(tmp, "data"))
    service = subprocess.Popen([executable], stdout=subprocess.PIPE, env=env, text=True)
    adresse = service.stdout.readline().strip()
    return service, adresse


def charger(adresse, chemin):
    """Seconds from sending the drawing to the answer's last byte, as the interface
    posts it: over a socket of the client's own, with no program started."""
    with open(chemin, "rb") as fichier:
        corps, type_ = multipart(os.path.basename(chemin), fichier.read(), {})
    hote = urllib.parse.urlsplit(adresse)
    connexion = http.client.HTTPConnection(hote.hostname, hote.port, timeout=600)
    try:
        debut = time.perf_counter()
        connexion.request("POST", "/api/load", body=corps, headers={"Content-Type": type_})
        reponse = connexion.getresponse()
        reponse.read()
        duree = time.perf_counter() - debut
    finally:
        connexion.close()
    if reponse.status != 200:
        sys.exit(f"opening {chemin} answered {reponse.status}")
    return duree


def pdftoppm(chemin, dossier):
    debut = time.perf_counter()
    subprocess.run(["pdftoppm", "-png", "-cropbox", "-r", "158.4", chemin, os.path.join(dossier, "p")],
                   check=True, stderr=subprocess.DEVNULL)
    return time.perf_counter() - debut


def pic_memoire_kib(pid):
    with open(f"/proc/{pid}/status") as statut:
        for ligne in statut:
            if ligne.startswith("VmHWM:"):
                return int(ligne.split()[1])
    return 0


def pages_seules(chemin, dossier):
    """One-page copies of each page of `chemin`, made with qpdf."""
    n = int(subprocess.run(["qpdf", "--show-npages", chemin], capture_output=True, text=True,
                           check=True).stdout)
    copies = []
    for p in range(1, n + 1):
        copie = os.path.join(dossier, f"page{p}.pdf")
        subprocess.run(["qpdf", "--empty", "--pages", chemin, str(p), "--", copie], check=True)
        copies.append(copie)
    return copies


def par_page(adresse, chemin, runs):
    """(whole opening, slowest page opened alone, every page's time), medians of `runs`."""
    with tempfile.TemporaryDirectory() as dossier:
        copies = pages_seules(chemin, dossier)
        charger(adresse, chemin)  # warm-up
        for copie in copies:
            charger(adresse, copie)
        # Interleaved, so that a change of the machine's load weighs on both sides.
        entiers, seules = [], [[] for _ in copies]
        for _ in range(runs):
            entiers.append(charger(adresse, chemin))
            for temps, copie in zip(seules, copies):
                temps.append(charger(adresse, copie))
        seules = [statistics.median(temps) for temps in seules]
    return statistics.median(entiers), max(seules), seules


def main():
    options = argparse.ArgumentParser()
    options.add_argument("--runs", type=int, default=9)
    options.add_argument("--build", default=os.path.join(RACINE, "build"))
    options.add_argument("--sans-ocr", action="store_true", help="skip the scanned drawing")
    args = options.parse_args()
    executable = os.path.join(args.build, "dorvane-service")
    chemins = [os.path.join(CORPUS, d) for d in DESSINS]
    if not all(os.path.exists(c) for c in chemins):
        sys.exit("corpus drawings absent")

    with tempfile.TemporaryDirectory() as tmp:
        service, adresse = demarrer_service(executable, tmp)
        try:
            print(f"{'drawing':32} {'ours (s)':>9} {'pdftoppm (s)':>13} {'ratio':>6}")
            for chemin in chemins:
                charger(adresse, chemin)  # warm-up
                nous, eux = [], []
                with tempfile.TemporaryDirectory() as sortie:
                    for _ in range(args.runs):  # interleaved, as above
                        nous.append(charger(adresse, chemin))
                        eux.append(pdftoppm(chemin, sortie))
                nous, eux = statistics.median(nous), statistics.median(eux)
                print(f"{os.path.basename(chemin):32} {nous:9.3f} {eux:13.3f} {nous / eux:6.2f}")
            print()
            print(f"{'drawing':32} {'whole (s)':>9} {'slowest page (s)':>17} {'ratio':>6} {'target':>6}"
                  "  pages alone (s)")
            for nom, cible in PAR_PAGE:
                chemin = os.path.join(CORPUS, nom)
                if args.sans_ocr and "raster" in nom:
                    continue
                runs = args.runs if "raster" not in nom else max(1, min(args.runs, 3))
                entier, lente, seules = par_page(adresse, chemin, runs)
                print(f"{nom:32} {entier:9.3f} {lente:17.3f} {entier / lente:6.2f} {cible:6.2f}  "
                      + " ".join(f"{t:.3f}" for t in seules))
        finally:
            service.terminate()
            service.wait()

        service, adresse = demarrer_service(executable, tmp)
        try:
            avant = pic_memoire_kib(service.pid)
            charger(adresse, chemins[1])
            pic = pic_memoire_kib(service.pid)
        finally:
            service.terminate()
            service.wait()
    # The A1 page at 2.2 px/pt, RGB.
    raster_mib = (2384 * 2.2) * (1684 * 2.2) * 3 / 2**20
    print(f"peak memory opening the A1: {pic / 1024:.0f} MiB (idle {avant / 1024:.0f} MiB); "
          f"target {3 * raster_mib + 150:.0f} MiB = 3 x {raster_mib:.0f} MiB raster + 150 MiB")


if __name__ == "__main__":
    main()
