#!/usr/bin/env python3
"""Makes the certificates, keys and revocation lists of the test PKI.

make_pki.py OUT CRL_BASE OCSP_URL [--small | --manifest | --filler N]

OUT receives <name>.pem and <name>.der for each certificate, <name>.key
(PKCS#8 PEM) for its key, <name>.crl (DER) and <name>.crl.pem for each list,
and manifest.json: {"serials": {name: upper-case hex serial}}. Certificates
with a distribution point name CRL_BASE + "/<issuer>.crl", those with an OCSP
address OCSP_URL. --small makes only what the network tests need.

The certificates that must come from openssl itself (explicit serials, a key
usage given as raw DER, a version 1 CA) are made by the caller with openssl;
--manifest then lists the serials of everything in OUT.
"""
import datetime
import json
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.x509.oid import NameOID, ExtendedKeyUsageOID, ObjectIdentifier
from cryptography.x509.name import _ASN1Type

out, crl_base, ocsp_url = sys.argv[1], sys.argv[2], sys.argv[3]
small = "--small" in sys.argv[4:]
if "--filler" in sys.argv[4:]:
    # N self-signed certificates nobody uses, to fill stores: filler000.der ...
    count = int(sys.argv[sys.argv.index("--filler") + 1])
    os.makedirs(out, exist_ok=True)
    key = ec.generate_private_key(ec.SECP256R1())
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    for i in range(count):
        subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Filler %03d" % i)])
        cert = (x509.CertificateBuilder().subject_name(subject).issuer_name(subject)
                .public_key(key.public_key()).serial_number(i + 1)
                .not_valid_before(now - datetime.timedelta(days=1))
                .not_valid_after(now + datetime.timedelta(days=30))
                .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
                .sign(key, hashes.SHA256()))
        with open(os.path.join(out, "filler%03d.der" % i), "wb") as f:
            f.write(cert.public_bytes(serialization.Encoding.DER))
    sys.exit(0)
if "--manifest" in sys.argv[4:]:
    # Serials of every certificate in OUT, those openssl made included.
    found = {}
    for entry in sorted(os.listdir(out)):
        if entry.endswith(".pem") and not entry.endswith(".crl.pem"):
            with open(os.path.join(out, entry), "rb") as f:
                found[entry[:-4]] = "%X" % x509.load_pem_x509_certificate(f.read()).serial_number
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump({"serials": found}, f)
    sys.exit(0)
now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
day = datetime.timedelta(days=1)
serials = {}
keys = {}
certs = {}


def printable(oid, value):
    return x509.NameAttribute(oid, value, _ASN1Type.PrintableString)


def name(cn, o="Kelo Vekar Test", printable_strings=False):
    if printable_strings:
        return x509.Name([printable(NameOID.COUNTRY_NAME, "JP"),
                          printable(NameOID.ORGANIZATION_NAME, o),
                          printable(NameOID.COMMON_NAME, cn)])
    return x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "JP"),
                      x509.NameAttribute(NameOID.ORGANIZATION_NAME, o),
                      x509.NameAttribute(NameOID.COMMON_NAME, cn)])


def new_key(kind="p256"):
    if kind == "p256":
        return ec.generate_private_key(ec.SECP256R1())
    return rsa.generate_private_key(public_exponent=65537,
                                    key_size=3072 if kind == "rsa3072" else 2048)


def write_key(label, key, password=None):
    enc = (serialization.BestAvailableEncryption(password) if password
           else serialization.NoEncryption())
    with open(os.path.join(out, label + ".key"), "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM,
                                  serialization.PrivateFormat.PKCS8, enc))


def write_cert(label, cert):
    with open(os.path.join(out, label + ".pem"), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(os.path.join(out, label + ".der"), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.DER))
    serials[label] = "%X" % cert.serial_number
    certs[label] = cert


def make(label, subject, issuer_label=None, key_kind="p256", ca=None, key_usage=None,
         not_before=None, not_after=None, crl=True, ocsp=False, extra=(), issuer_key=None,
         issuer_name=None, serial=None):
    """One certificate. ca: None (no basic constraints), True or False."""
    key = new_key(key_kind)
    keys[label] = key
    if issuer_label is None and issuer_key is None:
        signer, signer_name = key, subject
    else:
        signer = issuer_key or keys[issuer_label]
        signer_name = issuer_name or certs[issuer_label].subject
    b = (x509.CertificateBuilder()
         .subject_name(subject)
         .issuer_name(signer_name)
         .public_key(key.public_key())
         .serial_number(serial or x509.random_serial_number())
         .not_valid_before(not_before or now - day)
         .not_valid_after(not_after or now + 30 * day))
    if ca is not None:
        b = b.add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True)
    if key_usage == "ca":
        b = b.add_extension(x509.KeyUsage(True, False, False, False, False, True, True, False,
                                          False), critical=True)
    elif key_usage == "sign":
        b = b.add_extension(x509.KeyUsage(True, True, False, False, False, False, False, False,
                                          False), critical=True)
    elif key_usage == "keyenc":
        b = b.add_extension(x509.KeyUsage(False, False, True, False, False, False, False, False,
                                          False), critical=True)
    if crl and issuer_label:
        b = b.add_extension(x509.CRLDistributionPoints([x509.DistributionPoint(
            [x509.UniformResourceIdentifier("%s/%s.crl" % (crl_base, issuer_label))],
            None, None, None)]), critical=False)
    if ocsp:
        b = b.add_extension(x509.AuthorityInformationAccess([x509.AccessDescription(
            x509.oid.AuthorityInformationAccessOID.OCSP,
            x509.UniformResourceIdentifier(ocsp if isinstance(ocsp, str) else ocsp_url))]),
            critical=False)
    for ext in extra:
        b = b.add_extension(ext, critical=False)
    cert = b.sign(signer, hashes.SHA256())
    write_cert(label, cert)
    write_key(label, key)
    return cert


def make_crl(label, issuer_label, revoked_labels, signer_key=None, issuer_name=None):
    b = (x509.CertificateRevocationListBuilder()
         .issuer_name(issuer_name or certs[issuer_label].subject)
         .last_update(now - day)
         .next_update(now + 30 * day))
    for r in revoked_labels:
        b = b.add_revoked_certificate(x509.RevokedCertificateBuilder()
                                      .serial_number(certs[r].serial_number)
                                      .revocation_date(now - day).build())
    crl = b.sign(signer_key or keys[issuer_label], hashes.SHA256())
    with open(os.path.join(out, label + ".crl"), "wb") as f:
        f.write(crl.public_bytes(serialization.Encoding.DER))
    with open(os.path.join(out, label + ".crl.pem"), "wb") as f:
        f.write(crl.public_bytes(serialization.Encoding.PEM))


def old_basic_constraints(byte, unused):
    # BasicConstraints of 2.5.29.10: SEQUENCE { subjectType BIT STRING }.
    bits = bytes([0x03, 1 + (1 if byte is not None else 0), unused]) + (
        bytes([byte]) if byte is not None else b"")
    value = bytes([0x30, len(bits)]) + bits
    return x509.UnrecognizedExtension(x509.ObjectIdentifier("2.5.29.10"), value)


os.makedirs(out, exist_ok=True)
# Keys are P-256 where the kind does not matter (it is quick to make); the
# signers whose signatures are checked are RSA.
# Root and intermediate names are PrintableStrings, as many real CAs have
# them; a name re-encoded from its text comes back in another string type.
make("root", name("Kelo Vekar Test Root", printable_strings=True), ca=True, key_usage="ca",
     not_after=now + 3650 * day)
make("inter", name("Kelo Vekar Test Intermediate", printable_strings=True), "root", ca=True,
     key_usage="ca", ocsp=True)
make("leaf_good", name("Good Signer"), "inter", key_kind="rsa2048", ca=False, key_usage="sign")
make("leaf_revoked", name("Revoked Signer"), "inter", ca=False, key_usage="sign")
make("ocsp_good", name("OCSP Good"), "inter", ca=False, key_usage="sign", crl=False, ocsp=True)
make("ocsp_revoked", name("OCSP Revoked"), "inter", ca=False, key_usage="sign", crl=False,
     ocsp=True)
make("ocsp_unknown", name("OCSP Unknown"), "inter", ca=False, key_usage="sign", crl=False,
     ocsp=True)
make("ocsp_down", name("OCSP Down"), "inter", ca=False, key_usage="sign", crl=False,
     ocsp=ocsp_url.rsplit(":", 1)[0] + ":1/")
make("leaf_norevocation", name("No Revocation Address"), "inter", ca=False, key_usage="sign",
     crl=False)
make_crl("inter", "inter", ["leaf_revoked"])
if small:
    make_crl("root", "root", [])

if not small:
    make("inter2", name("Kelo Vekar Revoked Intermediate"), "root", ca=True, key_usage="ca")
    make("inter_nobc", name("Kelo Vekar No Constraints"), "root", key_usage="ca")
    make("leaf_expired", name("Expired Signer"), "inter", ca=False, key_usage="sign",
         not_before=now - 400 * day, not_after=now - 30 * day)
    make("leaf_notyet", name("Future Signer"), "inter", ca=False, key_usage="sign",
         not_before=now + 30 * day, not_after=now + 400 * day)
    make("leaf_keyenc", name("Encipherment Only"), "inter", ca=False, key_usage="keyenc")
    make("leaf_noku", name("No Key Usage"), "inter", ca=False)
    make("leaf_inter2", name("Under Revoked Intermediate"), "inter2", ca=False, key_usage="sign")
    make("leaf_nobc", name("Under Unconstrained"), "inter_nobc", ca=False, key_usage="sign")
    make("leaf_p256", name("P-256 Signer"), "inter", key_kind="p256", ca=False, key_usage="sign")
    make("leaf_rsa2048", name("RSA-2048 Signer"), "inter", key_kind="rsa2048", ca=False,
         key_usage="sign")
    make("leaf_rsa3072", name("RSA-3072 Signer"), "inter", key_kind="rsa3072", ca=False,
         key_usage="sign")
    make("leaf_nokey", name("Keyless Signer"), "inter", ca=False, key_usage="sign")
    make("leaf_locked", name("Locked Key Signer"), "inter", ca=False, key_usage="sign")
    write_key("leaf_locked", keys["leaf_locked"], b"secret passphrase")
    make("leaf_mismatch", name("Mismatched Key Signer"), "inter", ca=False, key_usage="sign")
    write_key("leaf_mismatch", keys["leaf_good"])
    make("orphan", name("Kelo Vekar Orphan CA"), ca=True, key_usage="ca")
    make("leaf_orphan", name("Orphan Signer"), "orphan", ca=False, key_usage="sign")
    # A stranger's CA under the intermediate's very name, with a key of its own.
    stranger_key = new_key()
    keys["stranger"] = stranger_key
    make("leaf_stranger", name("Stranger Signer"), issuer_key=stranger_key,
         issuer_name=certs["inter"].subject, ca=False, key_usage="sign", crl=False)
    make_crl("forged", None, ["leaf_good"], signer_key=stranger_key,
             issuer_name=certs["inter"].subject)
    make_crl("root", "root", ["inter2"])
    make_crl("inter2", "inter2", [])
    make("bc10_ca", name("Old Constraints CA"), "inter",
         extra=[old_basic_constraints(0x80, 7)])
    make("bc10_ee", name("Old Constraints End Entity"), "inter",
         extra=[old_basic_constraints(0x40, 6)])
    make("bc10_empty", name("Old Constraints Empty"), "inter",
         extra=[old_basic_constraints(None, 0)])
    # Issuers whose names need quoting, are not ASCII, hold values a text
    # cannot carry as they are, or print longer than 255 bytes.
    long_value = "x" * 56
    special = {
        "ca_comma": x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Vekar, Kelo & Co"),
                               x509.NameAttribute(NameOID.COMMON_NAME, "Comma, Test CA")]),
        "ca_quote": x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, 'The "Quoted" CA')]),
        "ca_japan": x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "JP"),
                               x509.NameAttribute(NameOID.ORGANIZATION_NAME, "日本テスト"),
                               x509.NameAttribute(NameOID.COMMON_NAME, "日本 認証局")]),
        "ca_multi": x509.Name([x509.RelativeDistinguishedName([
            x509.NameAttribute(NameOID.COMMON_NAME, "Multi CA"),
            x509.NameAttribute(NameOID.ORGANIZATIONAL_UNIT_NAME, "Signing")])]),
        "ca_numeric": x509.Name([
            x509.NameAttribute(ObjectIdentifier("1.2.3.14"), "AB", _ASN1Type.NumericString),
            x509.NameAttribute(NameOID.ORGANIZATION_NAME, "\t\t"),
            x509.NameAttribute(NameOID.COMMON_NAME, "Numeric CA")]),
        "ca_long": x509.Name([
            x509.NameAttribute(NameOID.STATE_OR_PROVINCE_NAME, "State " + long_value),
            x509.NameAttribute(NameOID.LOCALITY_NAME, "Locality " + long_value),
            x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Organization " + long_value),
            x509.NameAttribute(NameOID.ORGANIZATIONAL_UNIT_NAME, "Unit " + long_value),
            x509.NameAttribute(NameOID.COMMON_NAME, "Long CA " + long_value)]),
    }
    for label, subject in special.items():
        make(label, subject, ca=True, key_usage="ca")
        make("leaf_" + label, name("Signer of " + label), label, ca=False, key_usage="sign")

with open(os.path.join(out, "manifest.json"), "w") as f:
    json.dump({"serials": serials}, f)
