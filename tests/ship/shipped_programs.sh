#!/usr/bin/env bash
# The shipped programs carry no debug sections and no symbol table, and name
# their debug file next to them in .gnu_debuglink with its CRC-32 (the check that
# debuggers make); an address in the stripped program resolves through that file.
#   shipped_programs.sh BUILD_DIR OBJDUMP
set -uo pipefail
build=$1 objdump=$2
addr2line=${objdump%objdump}addr2line objcopy=${objdump%objdump}objcopy nm=${objdump%objdump}nm
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
link_file=$scratch/gnu_debuglink
failed=0
fail() { echo "FAILED: $*"; failed=1; }

for program in app/PlankwiseSetup.exe tools/payload/payload.exe; do
    exe=$build/$program debug=$build/$program.debug
    sections=$("$objdump" -h "$exe" | awk '$1 ~ /^[0-9]+$/ {print $2}')
    if grep -q '^\.debug_' <<<"$sections"; then
        fail "$program carries debug sections: $(grep '^\.debug_' <<<"$sections" | tr '\n' ' ')"
    fi
    "$objdump" -f "$exe" | grep -q 'HAS_SYMS' && fail "$program carries a symbol table"
    [ -f "$debug" ] || { fail "$program has no debug file next to it"; continue; }
    grep -q '^\.debug_info$' <<<"$("$objdump" -h "$debug" | awk '$1 ~ /^[0-9]+$/ {print $2}')" ||
        fail "$program.debug holds no debug information"

    # .gnu_debuglink: the file's name, zero-padded to four bytes, then its CRC-32
    # (little-endian), the CRC of gzip's trailer.
    "$objcopy" --dump-section ".gnu_debuglink=$link_file" "$exe" "$scratch/copy" 2>/dev/null ||
        : >"$link_file"
    link=$(od -An -tx1 -v "$link_file" | tr -d ' \n')
    name=$(basename "$debug")
    name_hex=$(printf '%s' "$name" | od -An -tx1 -v | tr -d ' \n')
    crc_hex=$(gzip -c <"$debug" | tail -c 8 | head -c 4 | od -An -tx1 -v | tr -d ' \n')
    padded=$(( (${#name} / 4 + 1) * 4 ))
    expected=$name_hex$(printf '%0*d' $(( (padded - ${#name}) * 2 )) 0)$crc_hex
    [ "$link" = "$expected" ] ||
        fail "$program: .gnu_debuglink is '$link', not '$expected' (the name $name and the CRC of the file)"

    # The entry point, read from the stripped program, is a function of the debug file.
    base=$("$objdump" -p "$exe" | awk '$1 == "ImageBase" {print $2}')
    entry=$("$objdump" -p "$exe" | awk '$1 == "AddressOfEntryPoint" {print $2}')
    function=$("$addr2line" -f -e "$debug" "$(printf '0x%x' $(( 16#$base + 16#$entry )))" | head -n 1)
    [[ "$function" == *CRTStartup ]] ||
        fail "$program: its entry point resolves to '$function', not the runtime's start-up"

    # A function of ours resolves to its source line (32-bit names carry an
    # underscore and, for stdcall, the size of their arguments).
    case $program in
    app/*) ours=wWinMain source=app/main.cpp ;;
    *) ours=wmain source=tools/payload/main.cpp ;;
    esac
    address=$("$nm" "$debug" | awk -v f="$ours" '$3 ~ ("^_?" f "(@[0-9]+)?$") {print $1; exit}')
    line=$([ -n "$address" ] && "$addr2line" -e "$debug" "0x$address" | head -n 1)
    [[ "$line" == *"/$source":[0-9]* ]] ||
        fail "$program: $ours resolves to '$line', not a line of $source"
done
exit $failed
