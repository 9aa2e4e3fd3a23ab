#!/usr/bin/env bash
# Runs the Windows strelio-export (build/mingw) under wine and this system's build on every competition
# of the demo show, with and without --final, with partner folders (--sta-folder, --show-folder), and
# compares every file they write byte for byte: the results XML, the STA and PFX files, the display
# file and its info file. Only what differs from run to run is masked: the document's creation stamp
# (<identifier>), the time of the export (<created>) and the time of writing in the STA and PFX headers
# ("hh:mm:ss" and the PFX's date line).
# Exit codes must agree as well.
#
# Called by scripts/run-windows-tests.sh with wine set up (WINEPREFIX and the rest). The native build is
# $BRANTEL_NATIVE_BUILD (default build/debug); it needs strelio-export, demo-show and toris-dbf.
set -euo pipefail
cd "$(dirname "$0")/.."

windows=${BRANTEL_WINDOWS_BUILD:-build/mingw}/bin
native=${BRANTEL_NATIVE_BUILD:-build/debug}/bin
for tool in "$native/strelio-export" "$native/demo-show" "$native/toris-dbf" "$windows/strelio-export.exe"; do
  if [ ! -x "$tool" ]; then
    echo "windows-export: $tool is missing"
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brantel-windows-export.XXXXXX")
trap 'rm -rf "$work"' EXIT
vnr=312405017
"$native/demo-show" "$work/show" --vnr "$vnr" >/dev/null
data="$work/show/Daten"

# The event's competitions from PR.DBF: number, and "/" + section where there is one; deleted rows left out.
mapfile -t competitions < <("$native/toris-dbf" dump "$data/PR.DBF" | awk -v vnr="$vnr" '
  /^Satz / { deleted = ($0 ~ /\*/) }
  /^  VNR / { v = $3 } /^  PRNR / { n = $3 }
  /^  ABTLG / { a = $3; gsub(/"/, "", v); gsub(/"/, "", n); gsub(/"/, "", a)
                if (v == vnr && !deleted) print (a == "" ? n : n "/" a) }')
if [ "${#competitions[@]}" -eq 0 ]; then
  echo "windows-export: the demo show lists no competitions"
  exit 1
fi

# The run-to-run parts of a file, masked in place.
mask() {
  sed -i -E -e 's#<identifier>[0-9]+</identifier>#<identifier>*</identifier>#' \
    -e 's#<created>[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}</created>#<created>*</created>#g' \
    -e 's#"[0-9]{2}:[0-9]{2}:[0-9]{2}"#"*"#g' \
    -e 's#^"[0-9]{2}\.[0-9]{2}\.[0-9]{4}"\r$#"*"\r#' "$1"
}

# run SIDE NAME ARGS...: one export into $work/SIDE/NAME/{out.xml,sta,show}, its exit code in rc.
run() {
  local side=$1 name=$2
  shift 2
  local dir="$work/$side/$name"
  mkdir -p "$dir/sta" "$dir/show"
  local rc=0
  if [ "$side" = native ]; then
    "$native/strelio-export" --toris "$data" --vnr "$vnr" "$@" --out "$dir/out.xml" \
      --sta-folder "$dir/sta" --show-folder "$dir/show" >/dev/null 2>"$dir/log" || rc=$?
  else
    # Unix paths resolve on wine's drive Z:, where the working folder is.
    (cd "$work" && wine "$windowsExe" --toris "$data" --vnr "$vnr" "$@" \
      --out "$dir/out.xml" --sta-folder "$dir/sta" --show-folder "$dir/show") >/dev/null 2>"$dir/log" || rc=$?
  fi
  echo "$rc" >"$dir/rc"
}

started=$SECONDS
windowsExe=$(realpath "$windows/strelio-export.exe")
runs=0
files=0
identical=0
failed=0
for competition in "${competitions[@]}"; do
  for final in "" --final; do
    name="${competition//\//_}${final:+-final}"
    run native "$name" --competition "$competition" $final
    run windows "$name" --competition "$competition" $final
    runs=$((runs + 1))
    nativeDir="$work/native/$name"
    windowsDir="$work/windows/$name"
    if ! cmp -s "$nativeDir/rc" "$windowsDir/rc"; then
      echo "windows-export: $competition $final: exit code $(cat "$windowsDir/rc") under wine, $(cat "$nativeDir/rc") here"
      sed 's/^/  wine: /' "$windowsDir/log" | head -n 10
      failed=$((failed + 1))
      continue
    fi
    while IFS= read -r -d '' file; do
      relative=${file#"$nativeDir/"}
      [ "$relative" = rc ] || [ "$relative" = log ] && continue
      files=$((files + 1))
      if [ ! -f "$windowsDir/$relative" ]; then
        echo "windows-export: $competition $final: $relative not written under wine"
        failed=$((failed + 1))
        continue
      fi
      mask "$file"
      mask "$windowsDir/$relative"
      if cmp -s "$file" "$windowsDir/$relative"; then
        identical=$((identical + 1))
      else
        echo "windows-export: $competition $final: $relative differs"
        diff <(od -c "$file") <(od -c "$windowsDir/$relative") | head -n 8 || true
        failed=$((failed + 1))
      fi
    done < <(find "$nativeDir" -type f -print0)
    # Nothing the Windows build wrote beyond what was written here.
    extra=$(cd "$windowsDir" && find . -type f ! -name rc ! -name log | while read -r f; do
      [ -f "$nativeDir/$f" ] || echo "$f"
    done)
    if [ -n "$extra" ]; then
      echo "windows-export: $competition $final: only under wine: $extra"
      failed=$((failed + 1))
    fi
  done
done

if [ "$files" -eq 0 ]; then
  echo "windows-export: no file written"
  exit 1
fi
echo "windows-export: ${#competitions[@]} competitions, $runs runs each side in $((SECONDS - started)) s:" \
  "$identical of $files files identical, $failed failed"
[ "$failed" -eq 0 ]
