#!/usr/bin/env python3
"""A loopback OCSP responder for tests.

ocsp_responder.py PORT_FILE PKI_DIR STATUS_FILE

Listens on 127.0.0.1 at a port of the system's choice, which it writes to
PORT_FILE once it accepts connections. For each request it reads the
certificates of PKI_DIR (*.pem with *.key beside them), finds the issuer by
its key hash and the certificate by its serial, and answers with the status
STATUS_FILE gives the serial ({"<HEX SERIAL>": "good" | "revoked" |
"unknown"}; absent serials are good), signed by the issuer, echoing the
request's nonce. It ends by itself after ten minutes.
"""
import datetime
import glob
import hashlib
import http.server
import json
import os
import sys
import threading

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.x509 import ocsp

port_file, pki_dir, status_file = sys.argv[1], sys.argv[2], sys.argv[3]


def load_pki():
    certs = []
    for path in glob.glob(os.path.join(pki_dir, "*.pem")):
        if path.endswith(".crl.pem"):
            continue
        with open(path, "rb") as f:
            certs.append((path, x509.load_pem_x509_certificate(f.read())))
    return certs


def key_hash(cert):
    spki = cert.public_key().public_bytes(serialization.Encoding.DER,
                                          serialization.PublicFormat.SubjectPublicKeyInfo)
    # The hash is over the subjectPublicKey bit string's content.
    return hashlib.sha1(_bit_string_content(spki)).digest()


def _bit_string_content(spki):
    # SubjectPublicKeyInfo ::= SEQUENCE { algorithm, subjectPublicKey BIT STRING }
    def header(b, i):
        tag = b[i]
        n = b[i + 1]
        i += 2
        if n & 0x80:
            k = n & 0x7F
            n = int.from_bytes(b[i:i + k], "big")
            i += k
        return tag, n, i
    _, _, i = header(spki, 0)
    _, n, j = header(spki, i)
    i = j + n
    _, n, j = header(spki, i)
    return spki[j + 1:j + n]


def answer(body):
    request = ocsp.load_der_ocsp_request(body)
    certs = load_pki()
    issuer = None
    for path, c in certs:
        if key_hash(c) == request.issuer_key_hash:
            issuer = (path, c)
            break
    if issuer is None:
        return ocsp.OCSPResponseBuilder.build_unsuccessful(
            ocsp.OCSPResponseStatus.UNAUTHORIZED).public_bytes(serialization.Encoding.DER)
    subject = None
    for _, c in certs:
        if c.serial_number == request.serial_number and c.issuer == issuer[1].subject:
            subject = c
            break
    if subject is None:
        return ocsp.OCSPResponseBuilder.build_unsuccessful(
            ocsp.OCSPResponseStatus.UNAUTHORIZED).public_bytes(serialization.Encoding.DER)
    with open(issuer[0][:-4] + ".key", "rb") as f:
        issuer_key = serialization.load_pem_private_key(f.read(), None)
    try:
        with open(status_file) as f:
            statuses = json.load(f)
    except (OSError, ValueError):
        statuses = {}
    wanted = statuses.get("%X" % request.serial_number, "good")
    now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None, microsecond=0)
    status = {"good": ocsp.OCSPCertStatus.GOOD, "revoked": ocsp.OCSPCertStatus.REVOKED,
              "unknown": ocsp.OCSPCertStatus.UNKNOWN}[wanted]
    builder = ocsp.OCSPResponseBuilder().add_response(
        cert=subject, issuer=issuer[1], algorithm=hashes.SHA1(), cert_status=status,
        this_update=now - datetime.timedelta(minutes=1),
        next_update=now + datetime.timedelta(days=1),
        revocation_time=now - datetime.timedelta(days=1) if wanted == "revoked" else None,
        revocation_reason=None).responder_id(ocsp.OCSPResponderEncoding.HASH, issuer[1])
    for ext in request.extensions:
        if isinstance(ext.value, x509.OCSPNonce):
            builder = builder.add_extension(ext.value, critical=False)
    return builder.sign(issuer_key, hashes.SHA256()).public_bytes(serialization.Encoding.DER)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        if length <= 0 or length > 65536:
            self.send_error(400)
            return
        try:
            data = answer(self.rfile.read(length))
        except Exception as e:  # a broken request gets a broken answer, not a dead server
            sys.stderr.write("ocsp_responder: %r\n" % (e,))
            self.send_error(500)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/ocsp-response")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Timer(600, server.shutdown).start()
tmp = port_file + ".tmp"
with open(tmp, "w") as f:
    f.write(str(server.server_address[1]))
os.rename(tmp, port_file)
server.serve_forever()
