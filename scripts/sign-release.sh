#!/usr/bin/env bash
# Signs a release package for the update check and writes its history entry:
#   scripts/sign-release.sh KEY.pem PACKAGE.deb HISTORY a.b.c.d [CHANGE]...
# KEY.pem is the publisher's Ed25519 secret key (made once with
#   openssl genpkey -algorithm ed25519 -out KEY.pem
# and kept off the update server). Writes PACKAGE.deb.sig (the detached signature in
# Base64) beside the package and puts "a.b.c.d (dd.mm.yyyy)" with the CHANGE lines (each
# "+ text", "* text", "- text", ...) at the top of HISTORY, in code page 1251 with CR LF as
# the console reads it. Prints the public key that installations keep as
# SETUP/UpdatePublicKey.
set -euo pipefail

if [ $# -lt 4 ]; then
    sed -n '2,11p' "$0" >&2
    exit 2
fi
key=$1 package=$2 history=$3 version=$4
shift 4
if ! [[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    echo "sign-release.sh: the version must be four numbers a.b.c.d" >&2
    exit 2
fi

openssl pkeyutl -sign -rawin -inkey "$key" -in "$package" -out "$package.sig.bin"
base64 -w0 "$package.sig.bin" > "$package.sig"
rm -f "$package.sig.bin"

entry=$(mktemp)
trap 'rm -f "$entry"' EXIT
{
    printf '%s (%s)\r\n' "$version" "$(date +%d.%m.%Y)"
    for change in "$@"; do
        printf '%s\r\n' "$change"
    done
} | iconv -f UTF-8 -t CP1251 > "$entry"
if [ -f "$history" ]; then
    cat "$history" >> "$entry"
fi
cp "$entry" "$history"

echo "Signed: $package.sig"
echo "Public key (SETUP/UpdatePublicKey): $(openssl pkey -in "$key" -pubout -outform DER |
    tail -c 32 | base64 -w0)"
