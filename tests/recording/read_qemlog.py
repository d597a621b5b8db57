#!/usr/bin/python3
"""An independent reader of QEM logs (the shop's side), written from the
envelope's layout alone with Debian's python3-cryptography, so the program's
writer is checked by code that shares nothing with it.

usage: read_qemlog.py LOG [PRIVATE_KEY.pem]
Prints the log's JSON on stdout, then on stderr one line:
"form=... kid=... wrapped=... nonce=... ciphertext=... content_key=<hex>".
Exits 1 when the log does not open."""

import gzip
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def main():
    data = open(sys.argv[1], "rb").read()
    magic = data[:8]
    if magic == b"QEMRAW01":
        sys.stdout.buffer.write(gzip.decompress(data[8:]))
        print("form=QEMRAW01", file=sys.stderr)
        return 0
    if magic != b"QEMLOG01":
        print("unknown magic", file=sys.stderr)
        return 1
    at = 8
    k = int.from_bytes(data[at:at + 2], "big")
    at += 2
    kid = data[at:at + k].decode("utf-8")
    at += k
    w = int.from_bytes(data[at:at + 2], "big")
    at += 2
    wrapped = data[at:at + w]
    at += w
    nonce = data[at:at + 12]
    at += 12
    body = data[at:]
    key = serialization.load_pem_private_key(open(sys.argv[2], "rb").read(), password=None)
    content_key = key.decrypt(wrapped, padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA1()),
                                                   algorithm=hashes.SHA1(), label=None))
    payload = AESGCM(content_key).decrypt(nonce, body, None)
    sys.stdout.buffer.write(gzip.decompress(payload))
    print("form=QEMLOG01 kid=%s wrapped=%d nonce=%s ciphertext=%d content_key=%s"
          % (kid, w, nonce.hex(), len(body) - 16, content_key.hex()), file=sys.stderr)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as e:  # any failure to open is the test's answer
        print("cannot open: %r" % (e,), file=sys.stderr)
        sys.exit(1)
