#!/usr/bin/env bash
# Makes the test CA and the loopback server certificate the HTTP session's
# tests use, valid for a century. Run again only to replace them.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/platform/tests/fixtures/net"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
days=36500
host="feedback.example.test"
# Further names the server answers for: the remote image tests' hosts.
names="DNS:$host,DNS:img.test,DNS:other.img.test"

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days "$days" \
  -keyout "$work/ca.key" -out "$out/test-ca.pem" -subj "/CN=Velto Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
openssl req -newkey rsa:2048 -nodes -sha256 -keyout "$out/server.key" -out "$work/server.csr" -subj "/CN=$host"
printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$names" > "$work/ext"
openssl x509 -req -in "$work/server.csr" -CA "$out/test-ca.pem" -CAkey "$work/ca.key" -CAcreateserial -CAserial "$work/ca.srl" \
  -days "$days" -sha256 -extfile "$work/ext" -out "$out/server.pem"
