#!/usr/bin/env bash
# Wine prefixes and X displays for tests, demos and benchmarks.
#
#   testenv.sh start DIR        fresh prefix in DIR/prefix, Xvfb, persistent wineserver, DIR/env
#   testenv.sh stop DIR         ends Xvfb and the wineserver; files stay for inspection
#   testenv.sh exec DIR CMD...  runs CMD with DIR/env loaded
#   testenv.sh prefix DIR       only a clean prefix in DIR/prefix, with no wineserver left
#                               running (to be copied); DIR/temp.txt holds its TEMP
#                               relative to the prefix. Uses $DISPLAY, or an Xvfb of its
#                               own while it works when there is none.
#   testenv.sh run DIR CLEAN CMD...
#                               CMD on a machine of its own: a copy of the clean prefix
#                               CLEAN/prefix (made by `prefix`) in DIR/prefix, its own
#                               Xvfb and wineserver and, with TESTENV_NETWORK=own, its own
#                               network namespace (root only), so that every test has the
#                               setup's fixed server port to itself; Wine's services are
#                               up before CMD unless TESTENV_START_WINE=no. Everything it started
#                               ends with CMD; the copy is removed when CMD passed, unless
#                               TESTENV_KEEP=1. Fails CMD when it wrote into a file the
#                               copy shares with the clean prefix.
#
# Knobs for `start` (environment):
#   TESTENV_WINEARCH=win32      32-bit prefix (default: the 64-bit prefix with WoW64)
#   TESTENV_DISPLAY=:N          use this running X server instead of starting Xvfb
#                               ($DISPLAY is deliberately ignored: tests never touch the
#                               user's screen)
set -euo pipefail

usage() {
  echo "usage: $0 start DIR | stop DIR | exec DIR CMD... | prefix DIR | run DIR CLEAN CMD..." >&2
  exit 2
}

[ $# -ge 2 ] || usage
cmd=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)
shift 2

log() { echo "testenv: $*" >&2; }

self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
prefixes_py=$(dirname "$self")/../tests/e2e/prefixes.py

# Lowest display number looked at; kept away from the numbers people start by hand.
DISPLAY_FIRST=${TESTENV_DISPLAY_FIRST:-120}
DISPLAY_LAST=$((DISPLAY_FIRST + 99))

display_busy() {
  [ -e "/tmp/.X$1-lock" ] || [ -e "/tmp/.X11-unix/X$1" ]
}

# Starts Xvfb on the first free display; prints the display number.
start_xvfb() {
  local n pid i
  for ((n = DISPLAY_FIRST; n <= DISPLAY_LAST; n++)); do
    display_busy "$n" && continue
    # setsid and file descriptors away from our caller: ctest waits until every
    # holder of a test's output pipe is gone. The screen holds the window at
    # 200 % (1200 x 800).
    TESTENV_DIR=$dir setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset \
      </dev/null >"$dir/xvfb.log" 2>&1 &
    pid=$!
    for ((i = 0; i < 100; i++)); do
      if ! kill -0 "$pid" 2>/dev/null; then
        break  # lost a race for this number: try the next one
      fi
      # Ours only when its lock names our server: another run's Xvfb may have
      # taken the number a moment before ours gave up on it.
      if [ "$( { tr -dc 0-9 <"/tmp/.X$n-lock"; } 2>/dev/null)" = "$pid" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        echo "$pid" >"$dir/xvfb.pid"
        echo "$n"
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
  done
  log "no free X display in :$DISPLAY_FIRST..:$DISPLAY_LAST"
  return 1
}

write_env() {
  {
    echo "export WINEPREFIX=$(printf %q "$dir/prefix")"
    echo "export DISPLAY=$(printf %q "$1")"
    echo "export WINEDEBUG=-all"
    # mono/gecko would prompt; the menu builder would write into the user's desktop menus.
    echo "export WINEDLLOVERRIDES=$(printf %q 'mscoree,mshtml=;winemenubuilder.exe=d')"
    if [ -n "${TESTENV_WINEARCH:-}" ]; then
      echo "export WINEARCH=$(printf %q "$TESTENV_WINEARCH")"
    fi
    # Unix file names and Wine's argument conversion need a UTF-8 locale.
    echo "export LANG=C.UTF-8"
    echo "unset LC_ALL"
    echo "export TESTENV_DIR=$(printf %q "$dir")"
    if [ -n "${2:-}" ]; then
      echo "export TESTENV_WINE_TEMP=$(printf %q "$2")"
    fi
  } >"$dir/env.new"
  mv "$dir/env.new" "$dir/env"
}

# Registry settings of the test prefix.
prefix_reg() {
  local face
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  # The skin's faces and the dialog font on a CJK font, so Chinese text has glyphs.
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
  for face in "微软雅黑" "Microsoft YaHei" "宋体" "SimSun" "新细明体" "PMingLiU" \
              "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma"; do
    printf '"%s"="WenQuanYi Micro Hei"\r\n' "$face"
  done
  # Without a window manager, Wine waits 2 s for each managed window to unmap and an
  # iconified window stays on screen unchanged; unmanaged windows hide at once and a
  # minimised one shrinks to an icon, which a test can see.
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n'
}

# Wine links the profile's Desktop, Documents and the like to the Unix home
# folder: shortcuts and files the programs under test put there would land in
# the user's home. Each becomes a folder of the prefix.
private_profile_folders() {
  local link
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    [ -L "$link" ] || continue
    rm -f "$link"
    mkdir -p "$link"
  done
}

# Runs a command with its output passed on through relays that end with it. Wine
# starts its desktop process from the first GUI program with that program's
# stderr, and it lives while any window does: ctest would count every later GUI
# test into the time of the test that happened to start it.
run_relayed() {
  local fifos rc=0 out_relay err_relay
  fifos=$(mktemp -d "${TMPDIR:-/tmp}/testenv-relay.XXXXXX")
  mkfifo "$fifos/out" "$fifos/err"
  cat "$fifos/out" &
  out_relay=$!
  cat "$fifos/err" >&2 &
  err_relay=$!
  "$@" >"$fifos/out" 2>"$fifos/err" || rc=$?
  # What the command wrote is drained at once; only leftover writers keep the relays.
  for _ in $(seq 20); do
    kill -0 "$out_relay" 2>/dev/null || kill -0 "$err_relay" 2>/dev/null || break
    sleep 0.05
  done
  kill "$out_relay" "$err_relay" 2>/dev/null || true
  wait "$out_relay" "$err_relay" 2>/dev/null || true
  rm -rf "$fifos"
  return "$rc"
}

# A fresh prefix at $WINEPREFIX with the test settings; its wineserver has ended.
make_prefix() {
  local wlog=$1
  wineboot -i </dev/null >>"$wlog" 2>&1
  # regedit reads a .reg file as UTF-16 when it starts with a byte-order mark.
  local reg="$WINEPREFIX/drive_c/testenv.reg"
  { printf '\xff\xfe'; prefix_reg | iconv -f UTF-8 -t UTF-16LE; } >"$reg"
  wine regedit /s 'C:\testenv.reg' </dev/null >>"$wlog" 2>&1
  rm -f "$reg"
  # Drive Z: is the Unix root, on the same disk as C:: as a fixed drive it wins a
  # free-space choice whenever the disk's free space grows between two queries,
  # and programs under test would install onto the host. Wine keeps drive types
  # in their own 64-bit key, which `regedit` started this way does not write.
  local view=()
  [ "${WINEARCH:-}" = win32 ] || view=(/reg:64)
  wine reg add 'HKLM\Software\Wine\Drives' /v z: /d network /f "${view[@]}" </dev/null >>"$wlog" 2>&1
  wineserver -w
  private_profile_folders
}

# Prints the Unix path of the prefix's TEMP.
prefix_temp() {
  local wlog=$1 temp_win temp_unix out
  out=$(mktemp "${TMPDIR:-/tmp}/testenv-temp.XXXXXX")
  # Through files, not pipes: the services this first start spawns inherit its stdout.
  wine cmd /c 'echo %TEMP%' </dev/null >"$out" 2>>"$wlog"
  temp_win=$(tr -d '\r' <"$out" | tail -n 1)
  wine winepath -u "$temp_win" </dev/null >"$out" 2>>"$wlog"
  temp_unix=$(realpath -m "$(tail -n 1 "$out")")
  rm -f "$out"
  if [ -z "$temp_unix" ] || [ ! -d "$temp_unix" ]; then
    log "could not resolve the prefix's TEMP (got '$temp_win')"
    return 1
  fi
  echo "$temp_unix"
}

# A clean prefix for copies: no Xvfb, no wineserver left behind.
prefix_only() {
  local t0 temp_unix
  t0=$(date +%s)
  command -v wine >/dev/null || { log "wine is missing (run scripts/bootstrap.sh as root)"; exit 1; }
  export WINEPREFIX=$dir/prefix WINEDEBUG=-all LANG=C.UTF-8
  export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
  unset LC_ALL
  if [ -n "${TESTENV_WINEARCH:-}" ]; then export WINEARCH=$TESTENV_WINEARCH; else unset WINEARCH; fi
  [ -d "$WINEPREFIX" ] && { wineserver -k >/dev/null 2>&1 || true; }
  rm -rf "$WINEPREFIX" "$dir/temp.txt"
  local own_display=
  if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=":$(start_xvfb)"
    own_display=1
  fi
  local wlog="$dir/wine.log"
  : >"$wlog"
  make_prefix "$wlog"
  temp_unix=$(prefix_temp "$wlog")
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  [ -z "$own_display" ] || stop_xvfb
  # Debian's Wine names the server's socket folder in /tmp here; copies get their own.
  local sockets
  sockets=$(cat "$WINEPREFIX/wineserver" 2>/dev/null || true)
  if [[ "$sockets" =~ ^wine-[A-Za-z0-9]+$ ]]; then rm -rf "${TMPDIR:-/tmp}/$sockets"; fi
  realpath --relative-to="$WINEPREFIX" "$temp_unix" >"$dir/temp.txt"
  log "clean prefix $WINEPREFIX, TEMP $temp_unix ($(($(date +%s) - t0)) s)"
}

# Processes of this environment that outlived its files (a build folder removed
# while the run was up): they all carry TESTENV_DIR in their environment. Those
# of our own process group are spared (our caller's pipeline) unless $1 is "all".
kill_leftovers() {
  local keep=" $$ " pid file group
  group=$(ps -o pgid= -p $$ | tr -d ' ')
  [ "${1:-}" != all ] || group=none
  pid=$$
  while [ "$pid" -gt 1 ] 2>/dev/null; do  # never our own callers
    pid=$(awk '/^PPid:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    keep+="$pid "
  done
  for file in $(grep -lzx "TESTENV_DIR=$dir" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    case "$keep" in *" $pid "*) continue ;; esac
    [ "$(ps -o pgid= -p "$pid" 2>/dev/null | tr -d ' ')" = "$group" ] && continue  # our own pipeline
    kill -KILL "$pid" 2>/dev/null || true
  done
}

stop_xvfb() {
  [ -f "$dir/xvfb.pid" ] || return 0
  local pid
  pid=$(cat "$dir/xvfb.pid")
  # Only end it if that pid still is our Xvfb.
  if [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q '^Xvfb '; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$dir/xvfb.pid"
}

stop_env() {
  if [ -f "$dir/env" ] && [ -d "$dir/prefix" ]; then
    ( . "$dir/env" && wineserver -k ) >/dev/null 2>&1 || true
  fi
  stop_xvfb
  kill_leftovers "${1:-}"
}

start_env() {
  local t0 disp n
  t0=$(date +%s)
  for tool in wine wineserver xdpyinfo iconv; do
    command -v "$tool" >/dev/null || { log "$tool is missing (run scripts/bootstrap.sh as root)"; exit 1; }
  done
  stop_env  # a previous run in the same folder
  rm -rf "$dir/prefix" "$dir/env"

  if [ -n "${TESTENV_DISPLAY:-}" ]; then
    disp=$TESTENV_DISPLAY
    DISPLAY=$disp xdpyinfo >/dev/null 2>&1 || { log "cannot open display $disp"; exit 1; }
  else
    command -v Xvfb >/dev/null || { log "Xvfb is missing (run scripts/bootstrap.sh as root)"; exit 1; }
    n=$(start_xvfb)
    disp=":$n"
  fi
  write_env "$disp"

  # shellcheck disable=SC1091
  . "$dir/env"
  # Everything Wine starts here may outlive this script: keep it off our caller's pipes.
  local wlog="$dir/wine.log"
  : >"$wlog"
  make_prefix "$wlog"

  # From here on every wine start in the run joins this server and its services.
  setsid wineserver -p </dev/null >>"$wlog" 2>&1
  local temp_unix
  temp_unix=$(prefix_temp "$wlog")
  write_env "$disp" "$temp_unix"
  log "prefix $WINEPREFIX, display $disp, TEMP $temp_unix ($(($(date +%s) - t0)) s)"
}

# The network namespace of `run`: made by running this script again inside it.
own_network() {
  if [ -z "${TESTENV_NETWORK_MADE:-}" ]; then
    if ! unshare -n true 2>/dev/null; then
      log "TESTENV_NETWORK=own, but no network namespace can be made here (not root?); configure the build again to serialise the tests on the server port instead"
      exit 1
    fi
    TESTENV_NETWORK_MADE=1 exec unshare -n -- bash "$self" run "$dir" "$@"
  fi
  unset TESTENV_NETWORK_MADE
  ip link set lo up || { log "cannot bring up the loopback device"; exit 1; }
}

run_on_machine() {
  local clean t0 disp temp arch= rc=0
  clean=$(cd "$1" && pwd)
  shift
  [ "${TESTENV_NETWORK:-shared}" != own ] || own_network "$clean" "$@"
  [ -f "$clean/temp.txt" ] || { log "no clean prefix in $clean (prefixes.py prepare)"; exit 1; }
  for tool in wine wineserver Xvfb xdpyinfo python3; do
    command -v "$tool" >/dev/null || { log "$tool is missing (run scripts/bootstrap.sh as root)"; exit 1; }
  done
  t0=$(date +%s%3N)
  stop_env all  # what an earlier run in the same folder left
  rm -rf "$dir/prefix" "$dir/env"
  python3 "$prefixes_py" copy "$clean" "$dir/prefix"
  grep -q '^#arch=win32' "$clean/prefix/system.reg" && arch=win32
  disp=":$(start_xvfb)"
  temp=$dir/prefix/$(cat "$clean/temp.txt")
  TESTENV_WINEARCH=$arch write_env "$disp" "$temp"
  # shellcheck disable=SC1091
  . "$dir/env"
  : >"$dir/wine.log"
  setsid wineserver -p </dev/null >>"$dir/wine.log" 2>&1
  # Wine's services start with the first Windows program and keep its output
  # open: started here, they hold the log rather than a pipe the test reads.
  # TESTENV_START_WINE=no leaves that to a test that changes the machine's
  # drives first (Wine reads them once, when its services start).
  if [ "${TESTENV_START_WINE:-yes}" != no ]; then
    wine cmd /c exit </dev/null >>"$dir/wine.log" 2>&1 || log "Wine did not start (see $dir/wine.log)"
  fi
  log "machine $WINEPREFIX, display $disp ($(($(date +%s%3N) - t0)) ms)"
  run_relayed "$@" || rc=$?
  stop_env all
  if ! python3 "$prefixes_py" check "$clean"; then
    log "the test wrote into files its machine shares with the clean prefix $clean: every later copy is spoilt"
    rc=1
  fi
  if [ "$rc" = 0 ] && [ -z "${TESTENV_KEEP:-}" ]; then
    rm -rf "$dir/prefix"
  fi
  return "$rc"
}

case "$cmd" in
  start) [ $# -eq 0 ] || usage; start_env ;;
  stop)  [ $# -eq 0 ] || usage; stop_env ;;
  prefix) [ $# -eq 0 ] || usage; prefix_only ;;
  run)
    [ $# -ge 2 ] || usage
    run_on_machine "$@"
    ;;
  exec)
    [ $# -ge 1 ] || usage
    [ -f "$dir/env" ] || { log "no environment in $dir (run: $0 start $dir)"; exit 1; }
    # shellcheck disable=SC1091
    . "$dir/env"
    run_relayed "$@"
    ;;
  *) usage ;;
esac
