#!/usr/bin/env bash
# The download engine package holds exactly the folder xlsdk with the six
# modules and the readme; unpacks it into OUT_DIR for the Windows tests.
#
#   check_package.sh PACKAGE.rar OUT_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 PACKAGE.rar OUT_DIR" >&2; exit 2; }
package=$1
out=$2

expected="xlsdk
xlsdk/atl71.dll
xlsdk/dl_peer_id.dll
xlsdk/download_engine.dll
xlsdk/msvcp71.dll
xlsdk/msvcr71.dll
xlsdk/readme.txt
xlsdk/zlib1.dll"
listed=$(unrar lb "$package" | sort)
if [ "$listed" != "$expected" ]; then
  echo "check_package: $package holds:" >&2
  echo "$listed" >&2
  echo "expected:" >&2
  echo "$expected" >&2
  exit 1
fi

rm -rf "$out"
mkdir -p "$out"
unrar x -idq "$package" "$out/"
# Every module is a 32-bit DLL, none a text file in disguise.
for dll in "$out"/xlsdk/*.dll; do
  python3 - "$dll" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
ok = data[:2] == b"MZ" and len(data) > 0x40
if ok:
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    ok = data[pe:pe + 4] == b"PE\0\0"
    machine, characteristics = struct.unpack_from("<H16xH", data, pe + 4)
    ok = ok and machine == 0x14C and characteristics & 0x2000  # i386, IMAGE_FILE_DLL
if not ok:
    sys.exit("check_package: %s is not a 32-bit DLL" % sys.argv[1])
PY
done
echo "check_package: $package holds the engine, five companions and the readme"
