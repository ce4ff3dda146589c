#!/usr/bin/env python3
"""The distribution server as an operator runs it: Debian's nginx serves the
packages and icons, gunicorn runs the information API (tools/distserver/
wsgiapp.py) on a local socket behind it.

  deploy.py site --listen ADDR --packages DIR --files DIR --api-socket PATH
      prints the nginx site configuration (for /etc/nginx/sites-available)

  deploy.py run --catalog C --packages DIR --files DIR --prefix DIR
                [--listen 127.0.0.1:18080] [--base URL] [--workers N] [--sign-key [K=]PEM]...
      renders nginx.conf and site.conf into PREFIX, starts gunicorn and nginx
      in the foreground (logs and sockets in PREFIX), prints "ready" once both
      answer, and stops both on SIGTERM or Ctrl+C, or when either ends
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DISTSERVER = os.path.normpath(os.path.join(HERE, "..", "distserver"))


def render(template, values):
    with open(os.path.join(HERE, template), encoding="utf-8") as f:
        text = f.read()
    for key, value in values.items():
        text = text.replace("@%s@" % key, value)
    return text


def site_config(listen, packages, files, api_socket):
    return render("site.conf.in", {"LISTEN": listen, "PACKAGES": os.path.abspath(packages).rstrip("/"),
                                   "FILES": os.path.abspath(files).rstrip("/"),
                                   "API_SOCKET": os.path.abspath(api_socket)})


def wait_for(connect, process, what, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if process.poll() is not None:
            raise RuntimeError("%s ended at start (exit %s)" % (what, process.returncode))
        try:
            connect().close()
            return
        except OSError:
            time.sleep(0.1)
    raise RuntimeError("%s does not answer" % what)


def unix_connect(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(path)
    except OSError:
        s.close()
        raise
    return s


def tcp_connect(listen):
    host, _, port = listen.rpartition(":")
    return socket.create_connection((host or "127.0.0.1", int(port)), timeout=1)


def absolute_key(entry):
    """A "K=PEM" key of the ring with its file as an absolute path."""
    number, sep, path = entry.partition("=")
    return number + "=" + os.path.abspath(path) if sep and number.isdigit() else os.path.abspath(entry)


def run(args):
    prefix = os.path.abspath(args.prefix)
    os.makedirs(os.path.join(prefix, "temp"), exist_ok=True)
    api_socket = os.path.join(prefix, "api.sock")
    if os.path.exists(api_socket):
        os.remove(api_socket)
    with open(os.path.join(prefix, "site.conf"), "w", encoding="utf-8") as f:
        f.write(site_config(args.listen, args.packages, args.files, api_socket))
    # Started as root, nginx would hand its workers to "nobody", who cannot read
    # a test's private folders; this nginx is one user's own.
    user = "user root root;" if os.geteuid() == 0 else ""
    with open(os.path.join(prefix, "nginx.conf"), "w", encoding="utf-8") as f:
        f.write(render("nginx.conf.in", {"PREFIX": prefix, "USER": user}))

    env = dict(os.environ, DISTAPI_CATALOG=os.path.abspath(args.catalog),
               DISTAPI_FILES=os.path.abspath(args.files), DISTAPI_PACKAGES=os.path.abspath(args.packages))
    if args.base:
        env["DISTAPI_BASE"] = args.base
    if args.sign_key:
        env["DISTAPI_SIGN_KEY"] = " ".join(absolute_key(entry) for entry in args.sign_key)
        # A catalog a signed reply cannot vouch for is refused here, with the
        # entries named, rather than by every worker gunicorn starts.
        sys.path.insert(0, DISTSERVER)
        import wsgiapp
        try:
            wsgiapp.make_app(env["DISTAPI_CATALOG"], args.base, env["DISTAPI_FILES"], env["DISTAPI_PACKAGES"],
                             env["DISTAPI_SIGN_KEY"])
        except (OSError, ValueError) as error:
            print("deploy: %s" % error, file=sys.stderr, flush=True)
            return 2
    quiet_in = subprocess.DEVNULL
    api = subprocess.Popen(
        [shutil.which("gunicorn") or "gunicorn", "--bind", "unix:" + api_socket, "--workers", str(args.workers),
         "--pythonpath", DISTSERVER, "--error-logfile", os.path.join(prefix, "gunicorn.log"), "wsgiapp:application"],
        env=env, stdin=quiet_in, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    web = None
    asked_to_stop = []

    def stop():
        for process in (web, api):
            if process and process.poll() is None:
                process.terminate()

    def on_signal(signum, frame):
        asked_to_stop.append(signum)
        stop()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    try:
        wait_for(lambda: unix_connect(api_socket), api, "gunicorn")
        # Debian puts nginx in /usr/sbin, which a user's PATH may lack.
        nginx = shutil.which("nginx") or "/usr/sbin/nginx"
        web = subprocess.Popen([nginx, "-p", prefix, "-c", os.path.join(prefix, "nginx.conf"),
                                "-e", os.path.join(prefix, "error.log")],
                               stdin=quiet_in, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        wait_for(lambda: tcp_connect(args.listen), web, "nginx")
        print("ready: http://%s/ (logs in %s)" % (args.listen, prefix), flush=True)
        while not asked_to_stop and api.poll() is None and web.poll() is None:
            time.sleep(0.2)
    except RuntimeError as error:
        print("deploy: %s; see the logs in %s" % (error, prefix), file=sys.stderr, flush=True)
    finally:
        stop()
        for process in (web, api):
            if process:
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
    # Only a stop that was asked for is a success; either server ending by itself is not.
    return 0 if asked_to_stop else 1


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    site = commands.add_parser("site", help="print the nginx site configuration")
    site.add_argument("--listen", default="80")
    site.add_argument("--api-socket", default="/run/distapi/api.sock")
    run_parser = commands.add_parser("run", help="run nginx and the API in the foreground")
    run_parser.add_argument("--listen", default="127.0.0.1:18080")
    run_parser.add_argument("--catalog", required=True)
    run_parser.add_argument("--prefix", required=True, help="folder of the configuration, logs and socket")
    run_parser.add_argument("--base", help="what {base} stands for in the catalog (default: the address asked)")
    run_parser.add_argument("--workers", type=int, default=2)
    run_parser.add_argument("--sign-key", metavar="[K=]PEM", action="append", default=[],
                            help="a key of the ring that signs the replies (key K, 1 when not given; P-256, PEM); "
                                 "repeat it for each key")
    for sub in (site, run_parser):
        sub.add_argument("--packages", required=True, help="folder served under /download/ and /soft/")
        sub.add_argument("--files", required=True, help="folder of the catalog's relative paths, under /files/")
    args = parser.parse_args(argv)
    if args.command == "site":
        sys.stdout.write(site_config(args.listen, args.packages, args.files, args.api_socket))
        return 0
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
