#!/bin/sh
# Peak memory of strelio-export on the big demo show. An operator's export of every competition: each
# competition of the event (each section on its own) exported the way the program's export ends, with
# --final and the partner folders (STA and PFX files, display files), one strelio-export run per
# competition under /usr/bin/time. The figure is the largest peak resident set of all runs; every run's
# own peak is in the output too. The last line is the machine-readable form bench/run-all.sh collects:
#   peak strelio-export <MB> MB (target < 64 MB)
#
# Usage: bench/export_memory.sh [path/to/strelio-export]   (default: build/release/bin/strelio-export)
# demo-show and toris-dbf are taken from the same folder (they are built with the tools).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
export_tool=${1:-$here/build/release/bin/strelio-export}
bin=$(cd "$(dirname "$export_tool")" && pwd)
vnr=312405017  # the demo show's event

for tool in "$export_tool" "$bin/demo-show" "$bin/toris-dbf"; do
  if [ ! -x "$tool" ]; then
    echo "Not built: $tool (build the tools: make bench)" >&2
    exit 1
  fi
done
if [ ! -x /usr/bin/time ]; then
  echo "/usr/bin/time is missing (Debian package time)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/demo-show" "$work/show" --scale big >/dev/null
data=$work/show/Daten
mkdir -p "$work/sta" "$work/display"

# The event's live competitions as "NR" or "NR/SECTION", from the competition table.
"$bin/toris-dbf" dump "$data/PR.DBF" | awk -v vnr="$vnr" '
  function value(line) { sub(/^[^"]*"/, "", line); sub(/"[^"]*$/, "", line); return line }
  function flush() { if (live && event == vnr && number != "") print (section == "" ? number : number "/" section) }
  /^Satz / { flush(); live = ($0 !~ /gel/); event = ""; number = ""; section = ""; next }
  /^  VNR  / { event = value($0) }
  /^  PRNR  / { number = value($0) }
  /^  ABTLG  / { section = value($0) }
  END { flush() }' >"$work/competitions"
count=$(wc -l <"$work/competitions")
if [ "$count" -eq 0 ]; then
  echo "No competition of event $vnr found in $data/PR.DBF" >&2
  exit 1
fi

peak=0
peak_at=
failed=0
while read -r competition; do
  status=0
  /usr/bin/time -f %M -o "$work/rss" "$export_tool" --toris "$data" --vnr "$vnr" --competition "$competition" \
    --final --out "$work/export.xml" --sta-folder "$work/sta" --show-folder "$work/display" \
    >/dev/null 2>"$work/stderr" || status=$?
  # 3: a competition without starters, for which the program writes nothing either.
  if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
    echo "competition $competition: strelio-export failed (exit $status):" >&2
    cat "$work/stderr" >&2
    failed=1
  fi
  kb=$(tail -n 1 "$work/rss")
  echo "competition $competition: $kb KB"
  if [ "$kb" -gt "$peak" ]; then
    peak=$kb
    peak_at=$competition
  fi
done <"$work/competitions"

echo "largest: competition $peak_at, $count competitions exported"
awk -v kb="$peak" 'BEGIN { printf "peak strelio-export %.1f MB (target < 64 MB)\n", kb / 1024 }'
exit "$failed"
