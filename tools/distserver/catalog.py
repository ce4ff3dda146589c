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
import urllib.parse
import zlib

SALT = "482916"
API_PATH = "/api.php"
# The folder of a catalog's relative paths is served under this prefix.
FILES_PREFIX = "/files/"
CATALOG_FILE_KEYS = ("icon", "apk", "player", "net")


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
