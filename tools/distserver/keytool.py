#!/usr/bin/env python3
"""Makes the key pair that signs the information replies.

  keytool.py new KEY.pem     writes a new P-256 private key (readable by its
                             owner only) and prints its public key
  keytool.py public KEY.pem  prints the public key of an existing one

The public key is printed as the setup's build option SETUP_REPLY_PUBLIC_KEY
takes it: 130 hexadecimal digits, the uncompressed point 04 || x || y.
Needs Debian's python3-cryptography.
"""

import os
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec

import catalog


def public_hex(private_key):
    return private_key.public_key().public_bytes(serialization.Encoding.X962,
                                                 serialization.PublicFormat.UncompressedPoint).hex()


def main(argv):
    if len(argv) != 3 or argv[1] not in ("new", "public"):
        sys.stderr.write(__doc__)
        return 2
    path = argv[2]
    if argv[1] == "new":
        key = ec.generate_private_key(ec.SECP256R1())
        pem = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                serialization.NoEncryption())
        # Never over an existing key: a lost key means rebuilding every setup.
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "wb") as f:
            f.write(pem)
    else:
        key = catalog.load_private_key(path)
    print(public_hex(key))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
