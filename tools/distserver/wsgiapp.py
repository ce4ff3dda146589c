"""The application-information API as a WSGI application, for a deployment
behind a real web server (tools/deploy/): the web server serves the packages
and icons as static files and hands /api.php to this application, which
answers from the same catalog module as the local server.

Settings (environment):
  DISTAPI_CATALOG   the catalog file (required)
  DISTAPI_BASE      what "{base}" and relative paths in the catalog stand for,
                    e.g. https://cdn.example.com; by default the address the
                    setup asked (the request's scheme and Host header, which
                    the web server must pass on)
  DISTAPI_FILES     the folder the web server serves under /files/, and
  DISTAPI_PACKAGES  the one it serves under /download/ and /soft/: the reply
                    carries the SHA-256 of every package found there (or in
                    the catalog's "<key>_sha256" fields)
  DISTAPI_SIGN_KEY  the ring of signing keys: "K=PEM" for each, separated by
                    blanks (a bare PEM is key 1); P-256 private keys that
                    keytool.py makes. A request naming key K and a nonce gets
                    a reply signed with that key; one naming no key of the
                    ring an unsigned one. With a key every package a reply
                    names needs a known hash, or the application does not start.

  gunicorn --pythonpath tools/distserver wsgiapp:application
"""

import os

import catalog


def request_base(environ):
    """The scheme, host and port the client asked for."""
    scheme = environ.get("HTTP_X_FORWARDED_PROTO") or environ.get("wsgi.url_scheme", "http")
    host = environ.get("HTTP_HOST") or "%s:%s" % (environ["SERVER_NAME"], environ["SERVER_PORT"])
    return "%s://%s" % (scheme, host)


def make_app(catalog_path, base=None, files=None, packages=None, sign_key=None):
    """sign_key: "K=PEM" texts (a list, or one text of them separated by blanks)."""
    games = catalog.load_catalog(catalog_path)  # read once: a changed catalog takes a restart
    hashes = catalog.FileHashes()
    keys = catalog.load_key_ring(sign_key.split() if isinstance(sign_key, str) else sign_key)
    unvouched = catalog.unvouched_packages(games, files, packages) if keys else []
    if unvouched:
        raise ValueError("with a signing key every package needs a known hash (a catalog field or a file in "
                         "DISTAPI_FILES or DISTAPI_PACKAGES); none for: " + "; ".join(unvouched))

    def application(environ, start_response):
        if environ.get("PATH_INFO") != catalog.API_PATH:
            start_response("404 Not Found", [("Content-Type", "text/plain; charset=utf-8")])
            return [b"not found\n"]
        if environ.get("REQUEST_METHOD") not in ("GET", "HEAD"):
            start_response("405 Method Not Allowed", [("Allow", "GET, HEAD")])
            return [b""]
        data = catalog.signed_info_reply(games, environ.get("QUERY_STRING", ""), base or request_base(environ),
                                         files, packages, hashes, keys)
        start_response("200 OK", [("Content-Type", "text/html; charset=utf-8"),
                                  ("Content-Length", str(len(data))), ("Cache-Control", "no-store")])
        return [data] if environ["REQUEST_METHOD"] == "GET" else [b""]

    return application


def _unconfigured(environ, start_response):
    raise RuntimeError("DISTAPI_CATALOG names no catalog file")


if os.environ.get("DISTAPI_CATALOG"):
    application = make_app(os.environ["DISTAPI_CATALOG"], os.environ.get("DISTAPI_BASE") or None,
                           os.environ.get("DISTAPI_FILES") or None, os.environ.get("DISTAPI_PACKAGES") or None,
                           os.environ.get("DISTAPI_SIGN_KEY") or None)
else:
    application = _unconfigured
