#!/bin/sh
# Signs an update archive for publication: writes ARCHIVE.sig (the 64 bytes of an Ed25519 signature)
# beside it; both go to the download folder of the service. The program installs only archives whose
# signature verifies against the release key built into it (kReleaseUpdateKey in src/shell/update_keys.h).
#
#   scripts/sign-update.sh RELEASE_KEY.pem Strelio.zip
#
# The release key pair is made once, kept off the repository, and its public half put into the program:
#   openssl genpkey -algorithm ed25519 -out release-key.pem
#   openssl pkey -in release-key.pem -pubout -outform DER | tail -c 32 | xxd -p -c 64
set -eu
if [ $# -ne 2 ]; then
  echo "Aufruf: $0 SCHLUESSEL.pem ARCHIV.zip" >&2
  exit 2
fi
openssl pkeyutl -sign -inkey "$1" -rawin -in "$2" -out "$2.sig"
size=$(wc -c <"$2.sig")
if [ "$size" -ne 64 ]; then
  echo "Die Signatur hat $size statt 64 Bytes: ist $1 ein Ed25519-Schlüssel?" >&2
  rm -f "$2.sig"
  exit 1
fi
echo "$2.sig geschrieben."
