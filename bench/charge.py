#!/usr/bin/env python3
"""Load: many interface clients at once against one service, for a fixed time.

Each client opens a corpus drawing (POST /api/load with a progress key), then
clicks its tokens (POST /api/lire) and polls its progress key (GET
/api/progression), over one kept-alive connection, and starts again, until
the time is up. Reports, per kind of request, the count, the throughput and
the p50/p95 latencies, and the service's peak memory (VmHWM).

With --clics 0 the clients only open drawings: the openings' latency at the
same offered load whatever the clicks cost.

usage: bench/charge.py [--clients 50] [--duree 60] [--clics 20] [--build build]
"""
import argparse
import http.client
import json
import os
import random
import secrets
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ICI = os.path.dirname(os.path.abspath(__file__))
RACINE = os.path.dirname(ICI)
CORPUS = os.path.join(RACINE, "..", "shared", "corpus", "drawings")
DESSIN = "fw-hinge-a3-grid-2p.pdf"


def multipart(nom, contenu, champs):
    limite = "----charge" + secrets.token_hex(8)
    parties = []
    for cle, valeur in champs.items():
        parties.append(f'--{limite}\r\nContent-Disposition: form-data; name="{cle}"\r\n\r\n{valeur}\r\n'.encode())
    parties.append(f'--{limite}\r\nContent-Disposition: form-data; name="file"; filename="{nom}"\r\n'
                   f'Content-Type: application/pdf\r\n\r\n'.encode() + contenu + b"\r\n")
    parties.append(f"--{limite}--\r\n".encode())
    return b"".join(parties), f"multipart/form-data; boundary={limite}"


class Client(threading.Thread):
    def __init__(self, port, pdf, fin, clics, mesures, verrou):
        super().__init__(daemon=True)
        self.port, self.pdf, self.fin, self.clics = port, pdf, fin, clics
        self.mesures, self.verrou = mesures, verrou
        self.erreurs = 0

    def noter(self, genre, duree):
        with self.verrou:
            self.mesures.setdefault(genre, []).append(duree)

    def demander(self, connexion, methode, chemin, corps=None, entetes=None):
        debut = time.perf_counter()
        connexion.request(methode, chemin, body=corps, headers=entetes or {})
        reponse = connexion.getresponse()
        donnees = reponse.read()
        return reponse.status, donnees, time.perf_counter() - debut

    def run(self):
        hote = f"127.0.0.1:{self.port}"
        connexion = http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)
        while time.monotonic() < self.fin:
            cle = secrets.token_hex(8)
            corps, type_ = multipart(DESSIN, self.pdf, {"suivi": cle})
            envoi = http.client.HTTPConnection("127.0.0.1", self.port, timeout=300)
            statut, donnees, duree = self.demander(envoi, "POST", "/api/load", corps, {"Content-Type": type_, "Host": hote})
            envoi.close()
            if statut != 200:
                self.erreurs += 1
                continue
            self.noter("ouverture", duree)
            ouverture = json.loads(donnees)
            mots = [(p["index"], m["bbox"]) for p in ouverture["pages"] for m in p["words"]]
            for _ in range(self.clics):
                if time.monotonic() >= self.fin or not mots:
                    break
                page, b = random.choice(mots)
                clic = json.dumps({"job_id": ouverture["job_id"], "page": page,
                                   "x": (b[0] + b[2]) / 2, "y": (b[1] + b[3]) / 2})
                try:
                    statut, _, duree = self.demander(connexion, "POST", "/api/lire", clic,
                                                     {"Content-Type": "application/json", "Host": hote})
                    if statut == 200:
                        self.noter("clic", duree)
                    statut, _, duree = self.demander(connexion, "GET", f"/api/progression/{cle}", None, {"Host": hote})
                    if statut == 200:
                        self.noter("progression", duree)
                except (http.client.HTTPException, OSError):
                    self.erreurs += 1
                    connexion.close()
                    connexion = http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)


def pic_memoire_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for ligne in f:
            if ligne.startswith("VmHWM:"):
                return int(ligne.split()[1])
    return 0


def centile(valeurs, q):
    valeurs = sorted(valeurs)
    return valeurs[min(len(valeurs) - 1, int(q * len(valeurs)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clients", type=int, default=50)
    parser.add_argument("--duree", type=float, default=60)
    parser.add_argument("--clics", type=int, default=20, help="clicks and polls after each opening")
    parser.add_argument("--build", default=os.path.join(RACINE, "build"))
    args = parser.parse_args()
    chemin = os.path.join(CORPUS, DESSIN)
    if not os.path.exists(chemin):
        sys.exit("corpus absent")
    with open(chemin, "rb") as f:
        pdf = f.read()
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, TMPDIR=tmp, XDG_DATA_HOME=os.path.join(tmp, "data"))
        service = subprocess.Popen([os.path.join(args.build, "dorvane-service")], stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, env=env, text=True)
        port = int(service.stdout.readline().strip().rsplit(":", 1)[1].rstrip("/"))
        try:
            mesures, verrou = {}, threading.Lock()
            fin = time.monotonic() + args.duree
            clients = [Client(port, pdf, fin, args.clics, mesures, verrou) for _ in range(args.clients)]
            debut = time.monotonic()
            for c in clients:
                c.start()
            for c in clients:
                c.join()
            ecoule = time.monotonic() - debut
            pic = pic_memoire_kib(service.pid)
        finally:
            service.terminate()
            service.wait()
    print(f"{args.clients} clients for {ecoule:.1f} s, {sum(c.erreurs for c in clients)} errors")
    print(f"{'request':<12} {'count':>7} {'per s':>8} {'p50 ms':>8} {'p95 ms':>8}")
    for genre in ("ouverture", "clic", "progression"):
        valeurs = mesures.get(genre, [])
        if not valeurs:
            print(f"{genre:<12} {0:>7}")
            continue
        print(f"{genre:<12} {len(valeurs):>7} {len(valeurs) / ecoule:>8.1f} "
              f"{1000 * statistics.median(valeurs):>8.1f} {1000 * centile(valeurs, 0.95):>8.1f}")
    print(f"peak memory of the service: {pic / 1024:.0f} MiB")


if __name__ == "__main__":
    main()
