#!/usr/bin/env bash
# The Debian package: cpack makes it from this build's programs (no rebuild; scripts/package
# makes the Release one the same way), then its control fields, its file list, and the
# programs unpacked into a folder that is not the build folder exporting the sample to PDF.
# Skipped (status 77) without dpkg-deb.
#   package_test.sh BUILD_FOLDER SAMPLES_FOLDER
set -euo pipefail
build="$1"
samples="$2"

if ! command -v dpkg-deb >/dev/null; then
  echo "SKIP: dpkg-deb is not installed"
  exit 77
fi
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
if ! (cd "$build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1); then
  cat "$scratch/cpack.log"
  echo "FAILED: cpack could not make the package from $build"
  exit 1
fi
shopt -s nullglob
debs=("$scratch"/package/lumo_*.deb)
if [[ ${#debs[@]} -ne 1 ]]; then
  echo "FAILED: cpack made ${#debs[@]} packages named lumo_*.deb in $scratch/package"
  exit 1
fi
deb="${debs[0]}"
name="$(basename "$deb")"
version="$(dpkg-deb -f "$deb" Version)"
arch="$(dpkg-deb -f "$deb" Architecture)"
fail=0
check() { # message, command...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}

check "file name lumo_${version}_${arch}.deb" test "$name" = "lumo_${version}_${arch}.deb"
check "dependencies computed from the libraries" \
  bash -c "dpkg-deb -f '$deb' Depends | grep -q libqt6"

listing="$(dpkg-deb -c "$deb" | awk '{print $6}')"
# The program folder: lib/lumo, or lib/<multiarch>/lumo.
programs="$(grep -E '^\./usr/lib/([^/]+/)?lumo/lumo$' <<<"$listing" | sed 's|/lumo$||' || true)"
check "package holds the program folder" test -n "$programs"
for f in \
  ./usr/bin/lumo ./usr/bin/lumo-cli ./usr/bin/lumo-devsim \
  "$programs"/lumo "$programs"/lumo-cli "$programs"/lumo-devsim "$programs"/clReportExport \
  "$programs"/lumoreport.mrt "$programs"/lumotest.xsd "$programs"/report_logo.bmp \
  "$programs"/TestColor10.bmp "$programs"/samples/three-taps.tst-lumo \
  ./usr/lib/udev/rules.d/70-lumo.rules ./usr/share/applications/lumo.desktop \
  ./usr/share/mime/packages/lumo.xml ./usr/share/icons/hicolor/scalable/apps/lumo.svg \
  ./usr/share/man/man1/lumo-cli.1; do
  check "package holds $f" grep -qxF -- "$f" <<<"$listing"
done

unpacked="$scratch/unpacked"
mkdir -p "$unpacked"
dpkg-deb -x "$deb" "$unpacked/root"
work="$unpacked/work"
mkdir -p "$work"
cp "$samples/three-taps.tst-lumo" "$work/"
for program in lumo lumo-cli lumo-devsim; do
  check "usr/bin/$program leads to the program folder" \
    test -x "$unpacked/root/usr/bin/$program" -a -L "$unpacked/root/usr/bin/$program"
done
for program in lumo lumo-cli lumo-devsim clReportExport; do
  check "$program is stripped" \
    bash -c "file -L '$unpacked/root/${programs#./}/$program' | grep -q ', stripped'"
done
check "the desktop entry starts lumo from the PATH" \
  grep -qx 'Exec=lumo %f' "$unpacked/root/usr/share/applications/lumo.desktop"
cli="$unpacked/root/usr/bin/lumo-cli"
check "lumo-cli --version prints $version" bash -c "[[ \"\$('$cli' --version)\" == '$version' ]]"
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$unpacked/config"
check "the unpacked lumo-cli exports the sample to PDF" \
  "$cli" export --pdf --force "$work/three-taps.tst-lumo"
pdf=("$work"/pdf/*.pdf)
check "a PDF was written" bash -c "[[ -n '${pdf[0]:-}' ]] && head -c 5 '${pdf[0]:-/dev/null}' | grep -q '%PDF-'"
exit $fail
