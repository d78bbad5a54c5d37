#!/usr/bin/env bash
# The shipped installer signed as the maker signs it (scripts/sign), with a
# throwaway certificate made here with openssl:
#   install  osslsigncode accepts the signature; the resources (the version, the
#            manifest and the payload among them) are those of the unsigned
#            build; the signed program installs the sample in a fresh Wine
#            prefix, walked as a person would (tools/driver/wizard_walk)
#   embed    `payload embed` into the signed program writes an unsigned copy
#            (no security entry, no certificate left in the file) and says so in
#            one line; that copy carries the new payload and can be signed again
#   signed_installer.sh install|embed SOURCE_DIR BUILD_DIR RUNNER OBJCOPY
set -uo pipefail
mode=$1 top=$2 build=$3 runner=$4 objcopy=$5
# Inside the build folder: the 32-bit runner sees the checkout, not /tmp.
work=$build/tests/signed-$mode
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }
windows() { printf 'Z:%s' "${1//\//\\}"; }
run() { # a program of this build under its Wine runner; 77 (no 32-bit programs here) skips
    "$runner" "$@"
    local status=$?
    [ $status = 77 ] && exit 77
    return $status
}
subject="Plankwise test signing $$"

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=$subject" \
    -addext extendedKeyUsage=codeSigning -keyout "$work/key.pem" -out "$work/cert.pem" \
    >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; fail "openssl made no certificate"; }
sign() { SIGN_CERT=$work/cert.pem SIGN_KEY=$work/key.pem "$top/scripts/sign" "$1" "$2"; }
verify() { osslsigncode verify -in "$1" -CAfile "$work/cert.pem" >"$work/verify.log" 2>&1; }

signed=$work/PlankwiseSetup.exe
sign "$build/app/PlankwiseSetup.exe" "$signed" || fail "scripts/sign did not sign the installer"

if [ "$mode" = install ]; then
    verify "$signed" || { cat "$work/verify.log"; fail "osslsigncode rejects the signed installer"; }
    "$objcopy" --dump-section ".rsrc=$work/unsigned.rsrc" "$build/app/PlankwiseSetup.exe" \
        "$work/scratch.exe" || fail "no resource section in the unsigned installer"
    "$objcopy" --dump-section ".rsrc=$work/signed.rsrc" "$signed" "$work/scratch.exe" ||
        fail "no resource section in the signed installer"
    grep -aq requireAdministrator "$work/signed.rsrc" || fail "the signed installer carries no manifest"
    cmp -s "$work/unsigned.rsrc" "$work/signed.rsrc" ||
        fail "the signed installer's resources differ from the unsigned build's"

    prefix=$build/wine-private/signed-installer
    VT_WINE_PREFIX=$prefix "$runner" --stop-prefix >/dev/null 2>&1
    rm -rf "$prefix"
    LANG=en_US.UTF-8 LC_ALL= VT_WINE_PREFIX=$prefix run "$build/tools/driver/wizard_walk.exe" \
        "$(windows "$signed")" "$(windows "$work/pictures")" signed
    status=$?
    VT_WINE_PREFIX=$prefix "$runner" --stop-prefix >/dev/null 2>&1
    [ $status = 0 ] || fail "the signed installer did not install the sample (wizard_walk: $status)"
    exit 0
fi

embedded=$work/Embedded.exe
archive=$build/sample/sample_payload.bz2
said=$(run "$build/tools/payload/payload.exe" embed "$(windows "$signed")" "$(windows "$archive")" \
           "$(windows "$embedded")") || fail "payload embed failed on the signed installer: $said"
[ "$(printf '%s\n' "$said" | grep -c .)" = 1 ] && grep -q unsigned <<<"$said" ||
    fail "payload embed did not say in one line that it wrote an unsigned program: '$said'"
# The security entry, the fifth of the data directories: they start 96 bytes into
# the optional header of PE32, 112 bytes into that of PE32+, which follows the
# "PE\0\0" signature (at the offset that 0x3C holds) and the 20-byte file header.
at() { od -An -t"$1" -j "$2" -N "$3" "$embedded" | tr -d ' '; }
optional=$(( $(at u4 60 4) + 24 ))
case $(at x2 $optional 2) in
    010b) directories=$(( optional + 96 )) ;;
    020b) directories=$(( optional + 112 )) ;;
    *) fail "the copy is no PE image" ;;
esac
security=$(at x4 $(( directories + 4 * 8 )) 8 | tr -d '\n')
[ "$security" = 0000000000000000 ] || fail "the copy still has a security entry: $security"
grep -aq "$subject" "$signed" || fail "the signed installer does not carry the certificate"
grep -aq "$subject" "$embedded" && fail "the copy still carries the old certificate's bytes"
run "$build/tools/payload/payload.exe" verify "$(windows "$embedded")" >/dev/null ||
    fail "the copy's payload does not verify"
sign "$embedded" "$work/Resigned.exe" || fail "scripts/sign did not sign the copy again"
verify "$work/Resigned.exe" || { cat "$work/verify.log"; fail "osslsigncode rejects the copy signed again"; }
exit 0
