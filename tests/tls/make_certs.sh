#!/usr/bin/env bash
# A certificate authority of the tests' own and the server certificates the TLS
# tests need, made with the openssl command into OUT:
#   ca.pem            the test authority (the tests trust it in the prefix)
#   good.pem/.key     for "localhost", from the test authority
#   expired.pem/.key  for "localhost", from the test authority, expired in 2021
#   unknown.pem/.key  for "localhost", from an authority nobody trusts
# Each server certificate file holds the certificate only: the authority is
# what the client must find in its own store.
set -euo pipefail
out=${1:?usage: make_certs.sh OUT}
rm -rf "$out"
mkdir -p "$out"
cd "$out"

conf=ca.cnf
cat >"$conf" <<'CONF'
[ca]
default_ca = test_ca
[test_ca]
database = index.txt
new_certs_dir = issued
serial = serial
default_md = sha256
policy = anything
copy_extensions = none
x509_extensions = server
unique_subject = no
[anything]
commonName = supplied
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost
[authority]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
CONF

quiet() { "$@" 2>/dev/null >/dev/null || { echo "make_certs: failed: $*" >&2; "$@"; exit 1; }; }

authority() {  # NAME COMMON_NAME
  quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 3650 \
    -subj "/CN=$2" -config "$conf" -extensions authority
  mkdir -p "$1.db/issued"
  : >"$1.db/index.txt"
  echo 1000 >"$1.db/serial"
}

server_cert() {  # NAME AUTHORITY START END
  quiet openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=localhost"
  (cd "$2.db" && quiet openssl ca -batch -config "../$conf" -cert "../$2.pem" -keyfile "../$2.key" \
     -in "../$1.csr" -out "../$1.pem" -startdate "$3" -enddate "$4" -notext)
  rm -f "$1.csr"
}

authority ca "Palmbay Test Root"
authority rogue "Palmbay Rogue Root"
server_cert good ca "$(date -u -d '-1 day' +%Y%m%d%H%M%SZ)" "$(date -u -d '+10 years' +%Y%m%d%H%M%SZ)"
server_cert expired ca 20200101000000Z 20210101000000Z
server_cert unknown rogue "$(date -u -d '-1 day' +%Y%m%d%H%M%SZ)" "$(date -u -d '+10 years' +%Y%m%d%H%M%SZ)"
rm -f rogue.key
