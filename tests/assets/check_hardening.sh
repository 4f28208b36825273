#!/usr/bin/env bash
# Checks that a program file is built as Debian hardens its packages: position independent,
# relocations read-only and bound at start, stack protector; and, since a binary whose copies have
# no size known at compile time shows no fortified calls, that its sources were compiled with
# _FORTIFY_SOURCE at an optimisation level that enables it.
#
#   check_hardening.sh PROGRAM COMPILE_COMMANDS_JSON
set -euo pipefail
program=$1 commands=$2
status=0
fault() { echo "hardening: $*"; status=1; }

headers=$(readelf -W --file-header --program-headers --dynamic "$program")
grep -qE '^ +Type: +DYN' <<<"$headers" && grep -qE '\(FLAGS_1\).*\bPIE\b' <<<"$headers" \
    || fault "not a position-independent executable"
grep -qE '^ +GNU_RELRO' <<<"$headers" || fault "no read-only relocations (-z relro)"
grep -qE '\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b' <<<"$headers" || fault "no immediate binding (-z now)"
symbols=$(readelf -W --dyn-syms "$program")
grep -qw '__stack_chk_fail' <<<"$symbols" || fault "no stack protector"

# Every source of the program itself, as the build compiled it.
/usr/bin/python3 - "$commands" <<'EOF' || status=1
import json, os, re, sys
entries = [e for e in json.load(open(sys.argv[1]))
           if re.search(r"/(content|quiz|window|assets)/[^/]+\.cpp$", e["file"])
           and "/tests/" not in e["file"] and "/bench/" not in e["file"]]
if not entries:
    print("hardening: no compile commands of the program's sources")
    sys.exit(1)
bad = [os.path.basename(e["file"]) for e in entries
       if "-D_FORTIFY_SOURCE=" not in e["command"] or not re.search(r"(^| )-O[1-3s]( |$)", e["command"])]
if bad:
    print("hardening: compiled without _FORTIFY_SOURCE and optimisation:", " ".join(sorted(bad)))
    sys.exit(1)
EOF
if command -v hardening-check >/dev/null; then
    hardening-check "$program" || true   # shown, not judged: it cannot tell fortify when no call is fortifiable
fi
exit $status
