#!/usr/bin/env bash
# Signs a Windows program or installer in place with the school's code-signing certificate,
# when there is one: ZNATOKUS_SIGN_PKCS12 names its .p12/.pfx file, ZNATOKUS_SIGN_PASSWORD
# holds its password (if any) and ZNATOKUS_SIGN_TIMESTAMP a timestamp server's URL (if any),
# so that the signature outlives the certificate. Without a certificate it does nothing.
#
#   sign.sh FILE
set -euo pipefail
file=$1
[ -n "${ZNATOKUS_SIGN_PKCS12:-}" ] || exit 0
[ -r "$ZNATOKUS_SIGN_PKCS12" ] || { echo "sign.sh: cannot read the certificate $ZNATOKUS_SIGN_PKCS12" >&2; exit 1; }
args=(sign -pkcs12 "$ZNATOKUS_SIGN_PKCS12" -h sha256 -n "Знатокус" -i "https://klenoyarsk.ru/znatokus/")
# The password through a pipe, so that no process listing shows it.
[ -z "${ZNATOKUS_SIGN_PASSWORD:-}" ] || args+=(-readpass /dev/stdin)
[ -z "${ZNATOKUS_SIGN_TIMESTAMP:-}" ] || args+=(-ts "$ZNATOKUS_SIGN_TIMESTAMP")
rm -f "$file.signed"
printf '%s' "${ZNATOKUS_SIGN_PASSWORD:-}" | osslsigncode "${args[@]}" -in "$file" -out "$file.signed" >/dev/null
mv "$file.signed" "$file"
