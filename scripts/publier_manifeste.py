#!/usr/bin/env python3
"""Signs an update manifest with the publisher's Ed25519 private key.

    publier_manifeste.py --cle prive.pem manifeste.json [--installateur setup.exe] > latest.json

The signed content is the manifest without "signature", written as JSON with
the keys of every object sorted by code point, no white space, non-ASCII
characters as themselves and only the quotation mark, the backslash and the
control characters escaped; the signature is URL-safe Base64 without "=".
With --installateur, "sha256" and "taille" are taken from the installer file
first. The key is a PEM private key, e.g. from
`openssl genpkey -algorithm ed25519 -out prive.pem`; signing runs
`openssl pkeyutl`, so no Python package is needed.
"""

import argparse
import base64
import hashlib
import json
import os
import subprocess
import sys
import tempfile


def contenu_signe(manifeste):
    sans_signature = {k: v for k, v in manifeste.items() if k != "signature"}
    # json's own escaping is exactly the short forms of \" \\ \n \r \t \b \f and
    # \u00xx (lower case) for the other control characters.
    texte = json.dumps(sans_signature, sort_keys=True, separators=(",", ":"), ensure_ascii=False,
                       allow_nan=False)
    return texte.encode("utf-8")


def signer(contenu, cle):
    with tempfile.NamedTemporaryFile(delete=False) as fichier:
        fichier.write(contenu)
        chemin = fichier.name
    try:
        sortie = subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", cle, "-in", chemin],
                                check=True, capture_output=True)
    finally:
        os.unlink(chemin)
    return base64.urlsafe_b64encode(sortie.stdout).decode("ascii").rstrip("=")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("manifeste", help="the manifest to sign (JSON object)")
    parser.add_argument("--cle", required=True, help="Ed25519 private key, PEM")
    parser.add_argument("--installateur", help="installer file: fills sha256 and taille")
    args = parser.parse_args()
    with open(args.manifeste, encoding="utf-8") as fichier:
        manifeste = json.load(fichier)
    if not isinstance(manifeste, dict):
        sys.exit("the manifest must be a JSON object")
    if args.installateur:
        with open(args.installateur, "rb") as fichier:
            octets = fichier.read()
        manifeste["sha256"] = hashlib.sha256(octets).hexdigest()
        manifeste["taille"] = len(octets)
    manifeste["signature"] = signer(contenu_signe(manifeste), args.cle)
    sys.stdout.write(json.dumps(manifeste, ensure_ascii=False, indent=2) + "\n")


if __name__ == "__main__":
    main()
