"""The catalog of games and the application-information reply built from it.

One module for every server that answers the setup: the local server
(server.py) and the WSGI application behind a real web server (wsgiapp.py)
read the catalog and answer /api.php through it, so they cannot drift apart.
Python standard library only.
"""

import hashlib
import json
import os
import re
import struct
import threading
import urllib.parse
import zlib

SALT = "482916"
API_PATH = "/api.php"
# The folder of a catalog's relative paths is served under this prefix.
FILES_PREFIX = "/files/"
CATALOG_FILE_KEYS = ("icon", "apk", "player", "net")
# The packages the setup fetches by fixed paths from the packages folder.
ENGINE_PACKAGE = "xlsdk.rar"
TOOL_PACKAGE = "aapt.rar"
PACKAGE_PREFIXES = ("/download/", "/soft/")
# Hash tag of each package: catalog key (its "<key>_sha256" field gives the
# hash of a package hosted elsewhere), tag in the reply.
HASH_TAGS = (("player", "#player_sha256:"), ("net", "#net_sha256:"), ("apk", "#apk_sha256:"),
             ("icon", "#ico_sha256:"), ("engine", "#engine_sha256:"), ("tool", "#tool_sha256:"))
# The packages a setup built with a key runs only with their hash: all but the icon.
SIGNED_HASHES = ("player", "net", "apk", "engine", "tool")


def sign_of(app_id):
    """The sign the setup sends with its id: MD5 of the id and the setup's salt."""
    return hashlib.md5((app_id + SALT).encode("utf-8")).hexdigest()


def load_catalog(path):
    """The games of a catalog file, by application id."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    return {str(game["id"]): game for game in data["games"]}


def file_url(value, base):
    """The URL handed to the setup for a catalog entry's file: "{base}" is the
    server's own address, a full URL stays as it is, anything else is a file
    below the root, served under /files/."""
    if value.startswith("{base}"):
        return base + value[len("{base}"):]
    if "://" in value:
        return value
    return base + FILES_PREFIX + urllib.parse.quote(value)


def tagged_reply(game, base):
    return "success#player:%s#net:%s#apk:%s#ico:%s#name:%s" % (
        file_url(game.get("player", ""), base), file_url(game.get("net", ""), base),
        file_url(game.get("apk", ""), base), file_url(game.get("icon", ""), base),
        game.get("name", ""))


class FileHashes:
    """SHA-256 of served files, computed once per file (again only when its
    size or modification time changes)."""

    def __init__(self):
        self._lock = threading.Lock()
        self._cache = {}

    def of(self, path):
        try:
            info = os.stat(path)
        except OSError:
            return None
        key = (path, info.st_size, info.st_mtime_ns)
        with self._lock:
            if key in self._cache:
                return self._cache[key]
        digest = hashlib.sha256()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
        with self._lock:
            self._cache[key] = digest.hexdigest()
        return self._cache[key]


def served_file(value, root, packages):
    """The local file behind a catalog entry's value, when this server serves
    it (a relative path or a "{base}" address); None for a file hosted elsewhere."""
    if value.startswith("{base}"):
        path = urllib.parse.unquote(re.split(r"[?#]", value[len("{base}"):])[0])
        if path.startswith(FILES_PREFIX):
            return _inside(root, path[len(FILES_PREFIX):])
        for prefix in PACKAGE_PREFIXES:
            if path.startswith(prefix) and packages:
                return _inside(packages, path[len(prefix):])
        return None
    if not value or "://" in value or not root:
        return None
    return _inside(root, value)


def _inside(folder, relative):
    full = os.path.realpath(os.path.join(folder, relative))
    return full if full.startswith(os.path.realpath(folder) + os.sep) and os.path.isfile(full) else None


def package_files(game):
    """Catalog value of every package a reply for the game names (the engine's
    and the tool's are the packages folder's)."""
    files = {key: game.get(key, "") for key in CATALOG_FILE_KEYS}
    files["engine"] = "{base}/download/" + ENGINE_PACKAGE
    files["tool"] = "{base}/soft/" + TOOL_PACKAGE
    return files


def package_hashes(game, root, packages, hashes):
    """key -> SHA-256 of every package whose hash is known: the catalog's own
    "<key>_sha256" field, else the hash of the file this server serves."""
    files = package_files(game)
    found = {}
    for key, _ in HASH_TAGS:
        digest = game.get(key + "_sha256")
        if not digest:
            path = served_file(files[key], root, packages)
            digest = hashes.of(path) if path else None
        if digest:
            found[key] = digest
    return found


def unvouched_packages(games, root, packages):
    """What a signed reply could not vouch for: "game ID: KEY package VALUE"
    for every package a setup built with a key needs a hash of (all but the
    icon) that has no catalog field and no file this server serves."""
    missing = []
    for app_id, game in sorted(games.items()):
        files = package_files(game)
        for key in SIGNED_HASHES:
            if not game.get(key + "_sha256") and not served_file(files[key], root, packages):
                missing.append("game %s: %s package %s" % (app_id, key, files[key] or "(none)"))
    return missing


def load_key_ring(entries):
    """Signing keys by number from "K=PEM" texts; a bare PEM path is key 1.
    A setup names the key it was built with (SETUP_REPLY_KEY_ID) in its
    request, so old and new setups are answered side by side while keys rotate."""
    ring = {}
    for entry in entries or ():
        number, sep, path = entry.partition("=")
        if not sep or not number.isdigit():
            number, path = "1", entry
        if not re.fullmatch(r"[1-9][0-9]{0,5}", number):
            raise ValueError("key number %r is not 1 to 999999" % number)
        if number in ring:
            raise ValueError("key %s given twice" % number)
        ring[number] = load_private_key(path)
    return ring


def sign_reply(reply, app_id, key_id, nonce, private_key):
    """The reply with its signature: ECDSA P-256 with SHA-256 over the id, the
    key's number and the request's nonce, each followed by a line feed, then
    the reply's bytes; as "#sig:" + r + s in hex."""
    from cryptography.hazmat.primitives import hashes as crypto_hashes
    from cryptography.hazmat.primitives.asymmetric import ec, utils
    message = ("%s\n%s\n%s\n" % (app_id, key_id, nonce)).encode("utf-8") + reply
    der = private_key.sign(message, ec.ECDSA(crypto_hashes.SHA256()))
    r, s = utils.decode_dss_signature(der)
    return reply + b"#sig:" + (r.to_bytes(32, "big") + s.to_bytes(32, "big")).hex().encode()


def sign_for_request(data, query, keys):
    """data signed with the key the request names, for its nonce; as it is
    when the request names no key of the ring or carries no nonce of 64 hex
    digits (a setup built with a key then refuses it: it fails closed)."""
    params = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
    key_id, nonce = params.get("key", ""), params.get("nonce", "")
    key = (keys or {}).get(key_id)
    if key is None or not re.fullmatch(r"[0-9A-Fa-f]{64}", nonce):
        return data
    return sign_reply(data, params.get("id", ""), key_id, nonce, key)


def load_private_key(path):
    """A PEM private key on the P-256 curve (made by keytool.py)."""
    from cryptography.hazmat.primitives import serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    with open(path, "rb") as f:
        key = serialization.load_pem_private_key(f.read(), password=None)
    if not isinstance(key, ec.EllipticCurvePrivateKey) or key.curve.name != "secp256r1":
        raise ValueError("%s is not a P-256 private key" % path)
    return key


def signed_info_reply(catalog, query, base, root=None, packages=None, hashes=None, keys=None):
    """The reply's bytes: info_reply with the hash tags of the game's packages
    (when hashes is given), signed with the key of keys (number -> private
    key) the request names. A reply that lacks a package's hash is never
    signed: a keyed setup would run that package unchecked."""
    params = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
    app_id = params.get("id", "")
    text = info_reply(catalog, query, base)
    known = {}
    if hashes is not None and text.startswith("success") and app_id in catalog:
        known = package_hashes(catalog[app_id], root, packages, hashes)
        text += "".join(tag + known[key] for key, tag in HASH_TAGS if key in known)
    data = text.encode("utf-8")
    if text.startswith("success") and not all(key in known for key in SIGNED_HASHES):
        return data
    return sign_for_request(data, query, keys)


def info_reply(catalog, query, base):
    """The reply text to the information request with this query string."""
    params = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
    if params.get("op") != "getaginfo":
        return "error: unknown operation"
    app_id = params.get("id", "")
    # The client sends the sign in lowercase hex; anything else is a wrong sign.
    if params.get("sign") != sign_of(app_id):
        return "error: wrong sign"
    game = catalog.get(app_id)
    if game is None:
        return "error: unknown application"
    return tagged_reply(game, base)


# ---------------------------------------------------------------- demo files

def png_bytes(width, height, pixel):
    """A truecolour+alpha PNG; pixel(x, y) gives (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def demo_icon(app_id, size=72):
    """A rounded square in a colour picked from the id, with a white play mark."""
    digest = hashlib.md5(app_id.encode("utf-8")).digest()
    base = (0xF0, 0x80 + digest[0] % 0x60, 0x10 + digest[1] % 0x40)
    radius = size // 6

    def pixel(x, y):
        cx = min(max(x, radius), size - 1 - radius)
        cy = min(max(y, radius), size - 1 - radius)
        if (x - cx) ** 2 + (y - cy) ** 2 > radius ** 2:
            return (0, 0, 0, 0)
        # play triangle pointing right, centred
        left, right = size * 0.36, size * 0.70
        half = (right - x) / (right - left) * size * 0.20
        if left <= x <= right and abs(y - size / 2) <= half:
            return (255, 255, 255, 255)
        shade = 1.0 - 0.25 * y / size
        return (int(base[0] * shade), int(base[1] * shade), int(base[2] * shade), 255)

    return png_bytes(size, size, pixel)


def materialise(catalog, root, placeholders):
    """Creates the icons (and placeholder packages) the catalog names but the root lacks."""
    for app_id, game in catalog.items():
        for key in CATALOG_FILE_KEYS:
            value = game.get(key, "")
            if value.startswith("{base}" + FILES_PREFIX):
                value = urllib.parse.unquote(re.split(r"[?#]", value[len("{base}" + FILES_PREFIX):])[0])
            if not value or "://" in value or value.startswith("{base}"):
                continue
            full = os.path.realpath(os.path.join(root, value))
            if not full.startswith(root + os.sep) or os.path.exists(full):
                continue
            if key != "icon" and not placeholders:
                continue
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                if key == "icon":
                    f.write(demo_icon(app_id))
                else:
                    f.write(("placeholder %s package of application %s\n" % (key, app_id)).encode())
