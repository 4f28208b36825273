#!/usr/bin/env bash
# Builds the .deb from BUILD_DIR into OUT_DIR and checks what it installs and what it depends on.
# With --release (the build the package is made from) also lintian and the program file's hardening.
# APP_ID is the build's, by which the menu entry, the metainfo and the icons are named.
#
#   check_deb.sh BUILD_DIR OUT_DIR APP_ID [--release]
set -euo pipefail
build=$1 out=$2 app_id=$3 release=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
command -v dpkg-shlibdeps >/dev/null || { echo "dpkg-shlibdeps missing (dpkg-dev): skipped"; exit 77; }
rm -rf "$out" && mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/znatokus_*.deb)
status=0
fault() { echo "$*"; status=1; }

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/znatokus \
         "./usr/share/applications/$app_id.desktop" \
         "./usr/share/metainfo/$app_id.metainfo.xml" \
         ./usr/share/doc/znatokus/copyright \
         ./usr/share/doc/znatokus/changelog.Debian.gz \
         ./usr/share/man/man1/znatokus.1.gz; do
    grep -qxF "$f" <<<"$contents" || fault "missing from package: $f"
done
for size in 16 24 32 48 64 128 256; do
    f=./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    grep -qxF "$f" <<<"$contents" || fault "missing from package: $f"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
# Debian 13 renamed the Qt libraries for 64-bit time_t (libqt6core6t64); either name is the library.
for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    grep -qxE "${p//+/\\+}(t64)?" <<<"$names" || fault "not declared: $p"
done
twice=$(sort <<<"$names" | uniq -d)
[ -z "$twice" ] || fault "declared more than once in Depends: $twice"
[ "$(dpkg-deb -f "$deb" Recommends)" = hicolor-icon-theme ] || fault "Recommends is not hicolor-icon-theme"
[ "$(dpkg-deb -f "$deb" Package)" = znatokus ] || fault "wrong package name"
[ "$(dpkg-deb -f "$deb" Section)" = education ] || fault "wrong section"

# The font's notice and licence travel with it, as the installed font package words them.
tree=$out/tree
dpkg-deb -x "$deb" "$tree"
for notice in /usr/share/doc/fonts-liberation2/copyright /usr/share/doc/fonts-liberation/copyright; do
    grep -q '^License: SIL-OFL-1.1$' "$notice" 2>/dev/null || continue
    /usr/bin/python3 - "$notice" "$tree/usr/share/doc/znatokus/copyright" <<'EOF' || status=1
import sys
def ofl(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    start = lines.index("License: SIL-OFL-1.1")
    end = next(i for i in range(start + 1, len(lines)) if not lines[i].startswith(" "))
    body = lines[start:end]
    while body[-1] == " .":
        body.pop()
    return body
if ofl(sys.argv[1]) != ofl(sys.argv[2]):
    print(f"the licence of Liberation Sans in the package differs from {sys.argv[1]}")
    sys.exit(1)
EOF
    break
done

[ "$release" = --release ] || exit $status

# What lintian finds, info and pedantic tags shown; errors and warnings fail.
if command -v lintian >/dev/null; then
    if ! lintian --info --pedantic --tag-display-limit 0 --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1; then
        fault "lintian reports errors or warnings:"
    fi
    grep -v '^running with root privileges' "$out/lintian.log" || true
else
    echo "lintian missing: its check is skipped"
fi
"$here/check_hardening.sh" "$tree/usr/bin/znatokus" "$build/compile_commands.json" || status=1
exit $status
