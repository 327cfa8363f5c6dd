"""HTTPS file server for the update tests, on 127.0.0.1 only.

    serveur_https.py CERT KEY FOLDER

Prints its port on the first line, then serves FOLDER's files:
/f/NAME with a Content-Length, /sans_longueur/NAME without one (the end of the
body is the end of the connection). Every request path is appended to
FOLDER/requetes.log.
"""

import http.server
import os
import ssl
import sys

CERT, CLE, DOSSIER = sys.argv[1:4]


class Gestionnaire(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(DOSSIER, "requetes.log"), "a") as journal:
            journal.write(self.path + "\n")
        parties = self.path.split("/")
        chemin = os.path.join(DOSSIER, os.path.basename(self.path))
        if len(parties) != 3 or parties[1] not in ("f", "sans_longueur") or not os.path.isfile(chemin):
            self.send_error(404)
            return
        with open(chemin, "rb") as fichier:
            octets = fichier.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if parties[1] == "f":
            self.send_header("Content-Length", str(len(octets)))
        else:
            self.close_connection = True
        self.end_headers()
        self.wfile.write(octets)

    def log_message(self, *args):
        pass


serveur = http.server.HTTPServer(("127.0.0.1", 0), Gestionnaire)
contexte = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
contexte.load_cert_chain(CERT, CLE)
serveur.socket = contexte.wrap_socket(serveur.socket, server_side=True)
print(serveur.server_address[1], flush=True)
serveur.serve_forever()
