"""The server's half of the trust fields: hash tags computed from the files it
serves (or given by the catalog for files hosted elsewhere) and the reply's
signature, checked with the public key the key tool prints."""

import hashlib
import json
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


NONCE = "0123456789abcdef" * 4


def query(app_id, key=None, nonce=NONCE):
    params = {"op": "getaginfo", "player": "new", "id": app_id, "sign": catalog.sign_of(app_id)}
    if key:
        params.update(key=key, nonce=nonce)
    return urllib.parse.urlencode(params)


def verify(point, message, sig):
    der = utils.encode_dss_signature(int(sig[:64], 16), int(sig[64:], 16))
    point.verify(der, message, ec.ECDSA(hashes.SHA256()))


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
    def setUp(self):
        super().setUp()
        self.ring = catalog.load_key_ring(["1=" + os.path.join(HERE, "reply-test-key.pem"),
                                           "2=" + os.path.join(HERE, "reply-test-key-2.pem")])

    def reply(self, q):
        return catalog.signed_info_reply(self.games, q, BASE, self.root, self.packages, catalog.FileHashes(),
                                         self.ring)

    def test_each_key_signs_for_its_request_alone(self):
        for key in ("1", "2"):
            with self.subTest(key=key):
                body, sig = self.reply(query("40001", key)).split(b"#sig:")
                self.assertRegex(sig.decode(), "^[0-9a-f]{128}$")
                point = self.ring[key].public_key()
                verify(point, ("40001\n%s\n%s\n" % (key, NONCE)).encode() + body, sig)
                for other in ("40002\n%s\n%s\n" % (key, NONCE), "40001\n%s\n%s\n" % (key, "1" * 64),
                              "40001\n%s\n%s\n" % ("2" if key == "1" else "1", NONCE), "40001\n"):
                    with self.assertRaises(InvalidSignature, msg=other):
                        verify(point, other.encode() + body, sig)

    def test_unsigned_when_the_request_names_no_key_of_the_ring_or_a_hash_is_unknown(self):
        unknown = dict(self.games)
        unknown["40002"] = dict(self.games["40001"], id="40002", net="http://elsewhere.example/other.rar")
        del unknown["40002"]["net_sha256"]
        cases = [("no key named", self.games, query("40001")),
                 ("unknown key 3", self.games, query("40001", "3")),
                 ("nonce not 64 hex digits", self.games, query("40001", "1", NONCE[:-1])),
                 ("nonce with a line break", self.games, query("40001", "1", NONCE[:-1] + "\n")),
                 ("a package without a hash", unknown, query("40002", "1"))]
        for what, games, q in cases:
            with self.subTest(what):
                reply = catalog.signed_info_reply(games, q, BASE, self.root, self.packages, catalog.FileHashes(),
                                                  self.ring)
                self.assertTrue(reply.startswith(b"success"), reply)
                self.assertNotIn(b"#sig:", reply)

    def test_a_ring_names_each_key_once(self):
        pem = os.path.join(HERE, "reply-test-key.pem")
        self.assertEqual(list(catalog.load_key_ring([pem])), ["1"], "a bare file is key 1")
        for entries in (["1=" + pem, pem], ["0=" + pem], ["1234567=" + pem]):
            with self.subTest(entries=entries), self.assertRaises(ValueError):
                catalog.load_key_ring(entries)

    def test_the_key_tool_prints_the_builds_form_and_never_overwrites(self):
        key_file = os.path.join(self.dir.name, "reply.pem")
        public = subprocess.run([sys.executable, os.path.join(DISTSERVER, "keytool.py"), "new", key_file],
                                check=True, capture_output=True, text=True).stdout.strip()
        self.assertRegex(public, "^04[0-9a-f]{128}$")
        point = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), bytes.fromhex(public))
        ring = catalog.load_key_ring(["5=" + key_file])
        body, sig = catalog.signed_info_reply(self.games, query("40001", "5"), BASE, self.root, self.packages,
                                              catalog.FileHashes(), ring).split(b"#sig:")
        verify(point, ("40001\n5\n%s\n" % NONCE).encode() + body, sig)
        again = subprocess.run([sys.executable, os.path.join(DISTSERVER, "keytool.py"), "new", key_file],
                               capture_output=True, text=True)
        self.assertNotEqual(again.returncode, 0)
        self.assertEqual(oct(os.stat(key_file).st_mode & 0o777), "0o600")


class SignedCatalog(Fixture):
    """A server with a signing key starts only when it can vouch for every package."""

    def write_catalog(self, games):
        path = os.path.join(self.dir.name, "catalog.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump({"games": list(games.values())}, f)
        return path

    def test_every_package_without_a_known_hash_is_named(self):
        games = dict(self.games)
        games["40002"] = {"id": "40002", "name": "Moon Ferry", "apk": "http://elsewhere.example/moon.apk",
                          "player": "{base}/download/player.rar", "net": "{base}/download/missing.rar"}
        self.assertEqual(catalog.unvouched_packages(self.games, self.root, self.packages), [])
        self.assertEqual(catalog.unvouched_packages(games, self.root, self.packages),
                         ["game 40002: net package {base}/download/missing.rar",
                          "game 40002: apk package http://elsewhere.example/moon.apk"])
        os.remove(os.path.join(self.packages, "aapt.rar"))
        self.assertEqual(catalog.unvouched_packages(self.games, self.root, self.packages),
                         ["game 40001: tool package {base}/soft/aapt.rar"])

    def test_the_local_server_refuses_to_start(self):
        del self.games["40001"]["net_sha256"]
        server = subprocess.run(
            [sys.executable, os.path.join(DISTSERVER, "server.py"), "--port", "0", "--catalog",
             self.write_catalog(self.games), "--root", self.root, "--packages", self.packages,
             "--sign-key", os.path.join(HERE, "reply-test-key.pem")],
            capture_output=True, text=True, timeout=30)
        self.assertEqual(server.returncode, 2, server.stderr)
        self.assertIn("game 40001: net package http://elsewhere.example/net.rar", server.stderr)

if __name__ == "__main__":
    unittest.main()
