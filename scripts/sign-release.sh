#!/usr/bin/env bash
# Signs a release package for the update check and writes its history entry:
#   scripts/sign-release.sh KEY.pem PACKAGE.deb HISTORY a.b.c.d [CHANGE]...
# KEY.pem is the publisher's Ed25519 secret key (made once with
#   openssl genpkey -algorithm ed25519 -out KEY.pem
# and kept off the update server). The signature binds the version to the package: it is
# made over the release statement
#   "nocturna-release\nversion=a.b.c.d\nsha256=<SHA-256 of PACKAGE in lower-case hex>\n"
# so a package cannot be offered under another version than the one it was signed for.
# Writes PACKAGE.deb.sig (the detached signature in Base64) beside the package and puts
# "a.b.c.d (dd.mm.yyyy)" with the CHANGE lines (each "+ text", "* text", "- text", ...) at
# the top of HISTORY, in code page 1251 with CR LF as the console reads it. Prints the
# public key that installations keep as SETUP/UpdatePublicKey.
set -euo pipefail

if [ $# -lt 4 ]; then
    sed -n '2,14p' "$0" >&2
    exit 2
fi
key=$1 package=$2 history=$3 version=$4
shift 4
# Written as the console writes it (no leading zeros, each part at most 65535), since the
# console rebuilds the statement from the version it reads in the history.
part='(0|[1-9][0-9]{0,4})'
if ! [[ "$version" =~ ^$part\.$part\.$part\.$part$ ]]; then
    echo "sign-release.sh: the version must be four numbers a.b.c.d" >&2
    exit 2
fi
for number in ${version//./ }; do
    if [ "$number" -gt 65535 ]; then
        echo "sign-release.sh: each part of the version is at most 65535" >&2
        exit 2
    fi
done

entry=$(mktemp)
statement=$(mktemp)
signature=$(mktemp)
trap 'rm -f "$entry" "$statement" "$signature"' EXIT

digest=$(sha256sum "$package" | cut -d' ' -f1)
printf 'nocturna-release\nversion=%s\nsha256=%s\n' "$version" "$digest" > "$statement"
openssl pkeyutl -sign -rawin -inkey "$key" -in "$statement" -out "$signature"
base64 -w0 "$signature" > "$package.sig"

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
