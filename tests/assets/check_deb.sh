#!/usr/bin/env bash
# Builds the .deb from BUILD_DIR into OUT_DIR and checks what it installs and what it depends on.
set -euo pipefail
build=$1 out=$2
command -v dpkg-shlibdeps >/dev/null || { echo "dpkg-shlibdeps missing (dpkg-dev): skipped"; exit 77; }
rm -rf "$out" && mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/znatokus_*.deb)
status=0
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/znatokus \
         ./usr/share/applications/ru.klenoyarsk.znatokus.desktop \
         ./usr/share/metainfo/ru.klenoyarsk.znatokus.metainfo.xml \
         ./usr/share/icons/hicolor/48x48/apps/ru.klenoyarsk.znatokus.png; do
    grep -qxF "$f" <<<"$contents" || { echo "missing from package: $f"; status=1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Debian 13 renamed the Qt libraries for 64-bit time_t (libqt6core6t64); either name is the library.
for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
    sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends" | grep -qxE "${p//+/\\+}(t64)?" || { echo "not declared: $p"; status=1; }
done
[ "$(dpkg-deb -f "$deb" Package)" = znatokus ] || { echo "wrong package name"; status=1; }
[ "$(dpkg-deb -f "$deb" Section)" = education ] || { echo "wrong section"; status=1; }
exit $status
