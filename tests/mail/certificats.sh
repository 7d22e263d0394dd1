#!/bin/sh
# Makes a test certificate authority and the server certificates signed by it,
# in the folder given:
#   ca.pem                      the authority (what clients trust, SSL_CERT_FILE)
#   serveur.pem / serveur.key   for localhost, 127.0.0.1 and ::1
#   ailleurs.pem / ailleurs.key signed by the authority for another name only
#   inconnu.pem / inconnu.key   self-signed for localhost and 127.0.0.1 (untrusted)
set -eu
d="$1"
mkdir -p "$d"
cd "$d"
cle() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }

cle ca.key
openssl req -x509 -new -key ca.key -out ca.pem -days 3650 -subj "/CN=Velquin test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

signer() {  # nom, subjectAltName
  cle "$1.key"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$2" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$1.pem" -days 3650 \
    -extfile "$1.ext" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}
signer serveur "DNS:localhost,IP:127.0.0.1,IP:::1"
signer ailleurs "DNS:ailleurs.invalid"

cle inconnu.key
openssl req -x509 -new -key inconnu.key -out inconnu.pem -days 3650 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
chmod 644 ./*.pem ./*.key
