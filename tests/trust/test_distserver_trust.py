"""The server's half of the trust fields: hash tags computed from the files it
serves (or given by the catalog for files hosted elsewhere) and the reply's
signature, checked with the public key the key tool prints."""

import hashlib
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
DISTSERVER = os.path.normpath(os.path.join(HERE, "..", "..", "tools", "distserver"))
sys.path.insert(0, DISTSERVER)

import catalog  # noqa: E402

from cryptography.exceptions import InvalidSignature  # noqa: E402
from cryptography.hazmat.primitives import hashes  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import ec, utils  # noqa: E402

BASE = "http://127.0.0.1:18080"


def query(app_id):
    return urllib.parse.urlencode({"op": "getaginfo", "player": "new", "id": app_id,
                                   "sign": catalog.sign_of(app_id)})


class Fixture(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.dir.name, "root")
        self.packages = os.path.join(self.dir.name, "packages")
        os.makedirs(os.path.join(self.root, "apk"))
        os.makedirs(self.packages)
        self.files = {
            os.path.join(self.root, "apk", "game.apk"): b"apk bytes",
            os.path.join(self.root, "icon.png"): b"icon bytes",
            os.path.join(self.packages, "player.rar"): b"player bytes",
            os.path.join(self.packages, "xlsdk.rar"): b"engine bytes",
            os.path.join(self.packages, "aapt.rar"): b"tool bytes",
        }
        for path, data in self.files.items():
            with open(path, "wb") as f:
                f.write(data)
        self.games = {"40001": {"id": "40001", "name": "Star Harbor", "icon": "icon.png",
                                "apk": "apk/game.apk", "player": "{base}/download/player.rar",
                                "net": "http://elsewhere.example/net.rar",
                                "net_sha256": "ab" * 32}}

    def tearDown(self):
        self.dir.cleanup()

    def sha(self, data):
        return hashlib.sha256(data).hexdigest()


class HashTags(Fixture):
    def test_every_package_gets_its_tag(self):
        reply = catalog.signed_info_reply(self.games, query("40001"), BASE, self.root, self.packages,
                                          catalog.FileHashes()).decode()
        cases = [("#player_sha256:", self.sha(b"player bytes")), ("#net_sha256:", "ab" * 32),
                 ("#apk_sha256:", self.sha(b"apk bytes")), ("#ico_sha256:", self.sha(b"icon bytes")),
                 ("#engine_sha256:", self.sha(b"engine bytes")), ("#tool_sha256:", self.sha(b"tool bytes"))]
        for tag, digest in cases:
            with self.subTest(tag=tag):
                self.assertIn(tag + digest, reply)
        self.assertTrue(reply.startswith("success#player:%s/download/player.rar" % BASE))
        self.assertIn("#name:Star Harbor#", reply, "the name ends where the tags begin")

    def test_a_file_hosted_elsewhere_without_a_field_gets_none(self):
        del self.games["40001"]["net_sha256"]
        reply = catalog.signed_info_reply(self.games, query("40001"), BASE, self.root, self.packages,
                                          catalog.FileHashes()).decode()
        self.assertNotIn("#net_sha256:", reply)
        no_hashes = catalog.signed_info_reply(self.games, query("40001"), BASE, self.root, self.packages)
        self.assertNotIn(b"_sha256:", no_hashes)

    def test_hashed_once_and_again_when_the_file_changes(self):
        hashes = catalog.FileHashes()
        path = os.path.join(self.packages, "player.rar")
        first = hashes.of(path)
        before = os.stat(path)
        with open(path, "r+b") as f:  # same size, time put back: the cached value stands
            f.write(b"P")
        os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
        self.assertEqual(hashes.of(path), first)
        with open(path, "ab") as f:
            f.write(b"!")
        self.assertEqual(hashes.of(path), self.sha(b"Player bytes!"))


class Signature(Fixture):
    def test_the_signature_covers_the_id_and_the_reply(self):
        key_file = os.path.join(self.dir.name, "reply.pem")
        public = subprocess.run([sys.executable, os.path.join(DISTSERVER, "keytool.py"), "new", key_file],
                                check=True, capture_output=True, text=True).stdout.strip()
        self.assertRegex(public, "^04[0-9a-f]{128}$")
        point = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), bytes.fromhex(public))
        reply = catalog.signed_info_reply(self.games, query("40001"), BASE, self.root, self.packages,
                                          catalog.FileHashes(), catalog.load_private_key(key_file))
        body, sig = reply.split(b"#sig:")
        self.assertRegex(sig.decode(), "^[0-9a-f]{128}$")
        der = utils.encode_dss_signature(int(sig[:64], 16), int(sig[64:], 16))
        point.verify(der, b"40001\n" + body, ec.ECDSA(hashes.SHA256()))
        with self.assertRaises(InvalidSignature):
            point.verify(der, b"40002\n" + body, ec.ECDSA(hashes.SHA256()))
        # The key tool never writes over a key.
        again = subprocess.run([sys.executable, os.path.join(DISTSERVER, "keytool.py"), "new", key_file],
                               capture_output=True, text=True)
        self.assertNotEqual(again.returncode, 0)
        self.assertEqual(oct(os.stat(key_file).st_mode & 0o777), "0o600")


if __name__ == "__main__":
    unittest.main()
