"""The information reply from the catalog, and the WSGI application that
serves it behind a web server."""

import hashlib
import io
import json
import re
import sys
import tempfile
import unittest
import wsgiref.util
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "distserver"))
import catalog  # noqa: E402
import wsgiapp  # noqa: E402

GAMES = {
    "40001": {"id": "40001", "name": "Star Harbor PC", "icon": "icons/star harbor.png",
              "apk": "{base}/download/games/starharbor.apk", "player": "https://cdn.example.net/player.rar",
              "net": "{base}/download/net.rar"},
}
BASE = "http://127.0.0.1:18080"


def sign(app_id):
    return hashlib.md5((app_id + "482916").encode()).hexdigest()


class InfoReply(unittest.TestCase):
    def test_answers_by_sign_operation_and_id(self):
        good = ("success#player:https://cdn.example.net/player.rar#net:http://127.0.0.1:18080/download/net.rar"
                "#apk:http://127.0.0.1:18080/download/games/starharbor.apk"
                "#ico:http://127.0.0.1:18080/files/icons/star%20harbor.png#name:Star Harbor PC")
        cases = [
            ("op=getaginfo&player=new&id=40001&sign=" + sign("40001"), good),
            ("op=getaginfo&id=40001&sign=" + sign("40001").upper(), "error: wrong sign"),
            ("op=getaginfo&id=40001&sign=" + sign("40002"), "error: wrong sign"),
            ("op=getaginfo&id=40001", "error: wrong sign"),
            ("op=getaginfo&id=40002&sign=" + sign("40002"), "error: unknown application"),
            ("op=other&id=40001&sign=" + sign("40001"), "error: unknown operation"),
            ("", "error: unknown operation"),
        ]
        for query, expected in cases:
            with self.subTest(query=query):
                self.assertEqual(catalog.info_reply(GAMES, query, BASE), expected)


class WsgiApplication(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.catalog = Path(cls.folder.name) / "catalog.json"
        cls.catalog.write_text(json.dumps({"games": list(GAMES.values())}), encoding="utf-8")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def call(self, app, path="/api.php", query="", method="GET", **headers):
        environ = {"PATH_INFO": path, "QUERY_STRING": query, "REQUEST_METHOD": method,
                   "wsgi.input": io.BytesIO()}
        environ.update({"HTTP_" + k.upper(): v for k, v in headers.items()})
        wsgiref.util.setup_testing_defaults(environ)
        answer = {}

        def start_response(status, headers):
            answer["status"], answer["headers"] = status, dict(headers)

        answer["body"] = b"".join(app(environ, start_response))
        return answer

    def test_base_is_what_the_client_asked_unless_set(self):
        query = "op=getaginfo&player=new&id=40001&sign=" + sign("40001")
        cases = [
            (None, {"host": "dist.example.org:8080"}, "http://dist.example.org:8080"),
            (None, {"host": "dist.example.org", "x_forwarded_proto": "https"}, "https://dist.example.org"),
            ("https://cdn.example.net/pc", {"host": "dist.example.org"}, "https://cdn.example.net/pc"),
        ]
        for configured, headers, base in cases:
            with self.subTest(configured=configured, headers=headers):
                answer = self.call(wsgiapp.make_app(self.catalog, configured), query=query, **headers)
                self.assertEqual(answer["status"], "200 OK")
                self.assertEqual(answer["body"].decode("utf-8"), catalog.info_reply(GAMES, query, base))
                self.assertEqual(answer["headers"]["Content-Length"], str(len(answer["body"])))

    def test_reply_carries_the_served_packages_hashes_and_a_signature(self):
        packages = Path(self.folder.name) / "packages"
        (packages / "games").mkdir(parents=True, exist_ok=True)
        apk = b"game bytes"
        for name, data in (("games/starharbor.apk", apk), ("net.rar", b"net"), ("xlsdk.rar", b"engine"),
                           ("aapt.rar", b"tool")):
            (packages / name).write_bytes(data)
        trust = Path(__file__).resolve().parents[1] / "trust"
        ring = "1=%s 2=%s" % (trust / "reply-test-key.pem", trust / "reply-test-key-2.pem")
        query = "op=getaginfo&player=new&id=40001&sign=" + sign("40001")
        unsigned = self.call(wsgiapp.make_app(self.catalog, files=self.folder.name, packages=str(packages)),
                             query=query, host="127.0.0.1:18080")["body"]
        self.assertIn(b"#apk_sha256:" + hashlib.sha256(apk).hexdigest().encode(), unsigned)
        self.assertNotIn(b"#player_sha256:", unsigned)  # hosted elsewhere, no catalog field
        # Signing, the player hosted elsewhere needs its hash in the catalog.
        with self.assertRaisesRegex(ValueError, "game 40001: player package https://cdn.example.net/player.rar"):
            wsgiapp.make_app(self.catalog, files=self.folder.name, packages=str(packages), sign_key=ring)
        vouched = Path(self.folder.name) / "vouched.json"
        vouched.write_text(json.dumps({"games": [dict(GAMES["40001"], player_sha256="ab" * 32)]}), encoding="utf-8")
        app = wsgiapp.make_app(vouched, files=self.folder.name, packages=str(packages), sign_key=ring)
        for key, signed in (("1", True), ("2", True), ("3", False)):
            with self.subTest(key=key):
                body = self.call(app, query=query + "&key=%s&nonce=%s" % (key, "ab" * 32), host="127.0.0.1:18080")
                self.assertEqual(re.search(rb"#sig:[0-9a-f]{128}$", body["body"]) is not None, signed)

    def test_only_the_api_is_answered(self):
        app = wsgiapp.make_app(self.catalog)
        self.assertEqual(self.call(app, path="/download/net.rar")["status"], "404 Not Found")
        self.assertEqual(self.call(app, method="POST")["status"], "405 Method Not Allowed")
        head = self.call(app, query="op=getaginfo&id=40001&sign=" + sign("40001"), method="HEAD")
        self.assertEqual(head["body"], b"")
        self.assertGreater(int(head["headers"]["Content-Length"]), 0)


if __name__ == "__main__":
    unittest.main()
