#!/usr/bin/env python3
"""Makes the test certificate authority and the collection server's certificate.

    make_test_ca.py OUTDIR [--force]

Writes into OUTDIR: ca.pem and ca.der (the CA certificate, for the trusted
root store of the tests' Wine prefix), server.pem and server.key (the server's
certificate for the DNS name "localhost" and its unencrypted key). Wine does
not match IP-address names, so clients connect to "localhost". Files that are
all present and valid for at least another 30 days are kept, so that a prefix
that already trusts the CA goes on trusting it; --force makes new ones.
"""

import datetime
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

FILES = ("ca.pem", "ca.der", "server.pem", "server.key")
VALID_DAYS = 3 * 365


def _not_after(cert):
    value = getattr(cert, "not_valid_after_utc", None)
    if value is None:
        value = cert.not_valid_after.replace(tzinfo=datetime.timezone.utc)
    return value


def still_good(outdir, now):
    try:
        for name in FILES:
            if os.path.getsize(os.path.join(outdir, name)) == 0:
                return False
        for name in ("ca.pem", "server.pem"):
            with open(os.path.join(outdir, name), "rb") as f:
                cert = x509.load_pem_x509_certificate(f.read())
            if _not_after(cert) < now + datetime.timedelta(days=30):
                return False
        return True
    except (OSError, ValueError):
        return False


def _write(path, data, private=False):
    tmp = path + ".tmp"
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600 if private else 0o644)
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def make(outdir, now):
    start = now - datetime.timedelta(days=1)
    end = now + datetime.timedelta(days=VALID_DAYS)

    ca_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "zorsdk test CA"),
                         x509.NameAttribute(NameOID.ORGANIZATION_NAME, "zorsdk tests")])
    ca_cert = (
        x509.CertificateBuilder()
        .subject_name(ca_name).issuer_name(ca_name)
        .public_key(ca_key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(start).not_valid_after(end)
        .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
        .add_extension(x509.KeyUsage(digital_signature=False, content_commitment=False,
                                     key_encipherment=False, data_encipherment=False,
                                     key_agreement=False, key_cert_sign=True, crl_sign=True,
                                     encipher_only=False, decipher_only=False), critical=True)
        .add_extension(x509.SubjectKeyIdentifier.from_public_key(ca_key.public_key()),
                       critical=False)
        .sign(ca_key, hashes.SHA256()))

    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "localhost")])
    cert = (
        x509.CertificateBuilder()
        .subject_name(name).issuer_name(ca_name)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(start).not_valid_after(end)
        .add_extension(x509.SubjectAlternativeName([x509.DNSName("localhost")]), critical=False)
        .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
        .add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False,
                                     key_encipherment=True, data_encipherment=False,
                                     key_agreement=False, key_cert_sign=False, crl_sign=False,
                                     encipher_only=False, decipher_only=False), critical=True)
        .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
        .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(ca_key.public_key()),
                       critical=False)
        .sign(ca_key, hashes.SHA256()))

    os.makedirs(outdir, exist_ok=True)
    _write(os.path.join(outdir, "server.key"),
           key.private_bytes(serialization.Encoding.PEM,
                             serialization.PrivateFormat.TraditionalOpenSSL,
                             serialization.NoEncryption()), private=True)
    _write(os.path.join(outdir, "server.pem"), cert.public_bytes(serialization.Encoding.PEM))
    _write(os.path.join(outdir, "ca.der"), ca_cert.public_bytes(serialization.Encoding.DER))
    # ca.pem last: its presence with a valid date marks a complete set.
    _write(os.path.join(outdir, "ca.pem"), ca_cert.public_bytes(serialization.Encoding.PEM))


def main(argv):
    args = [a for a in argv if a != "--force"]
    if len(args) != 1:
        sys.stderr.write(__doc__)
        return 2
    outdir = args[0]
    now = datetime.datetime.now(datetime.timezone.utc)
    if "--force" not in argv and still_good(outdir, now):
        return 0
    make(outdir, now)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
