#!/bin/sh
# Runs every benchmark that has a target and prints its figure against the target, all from this one run:
#   table read (dbf_read_compare.sh), export of the big competition (export_bench), master list and
#   entries sync (sync_bench), peak memory of strelio-export (export_memory.sh), RefreshCache with
#   nothing changed (refresh_cache_bench) and the live latency against the simulator (live_latency_bench).
#
# Usage: bench/run-all.sh [BUILD_DIR]   (default: build/release; build it with `make bench`)
# Each benchmark's whole output goes to BUILD_DIR/bench-report/<name>.txt; the summary is printed at the
# end, one line per figure, "ok" or "MISSED" beside it. Exits 1 when a benchmark could not run.
set -u

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
bin=$build/bin
report=$build/bench-report

for tool in dbf_read_bench export_bench sync_bench refresh_cache_bench live_latency_bench strelio-export; do
  if [ ! -x "$bin/$tool" ]; then
    echo "Not built: $bin/$tool (build the benchmarks: make bench)" >&2
    exit 1
  fi
done
mkdir -p "$report"
failed=0

# run NAME COMMAND...: runs one benchmark, keeps its output, says whether it ran.
run() {
  name=$1
  shift
  echo "== $name" >&2
  if "$@" >"$report/$name.txt" 2>&1; then
    :
  else
    echo "   $name failed (exit $?), see $report/$name.txt" >&2
    failed=1
  fi
}

run dbf-read "$here/bench/dbf_read_compare.sh" "$bin/dbf_read_bench"
run export "$bin/export_bench"
run sync "$bin/sync_bench"
run export-memory "$here/bench/export_memory.sh" "$bin/strelio-export"
run refresh-cache "$bin/refresh_cache_bench"
run live-latency "$bin/live_latency_bench"

echo
printf "%-40s %-10s %-16s %s\n" Figure Value Target ""
# Lines of the form "<kind> <name> <value> [unit] (target <op> <limit> [unit])".
# The console reports may colour their text; the escape codes go before matching.
cat "$report"/*.txt | sed 's/\x1b\[[0-9;]*m//g' | awk '
  /^(ratio|peak|latency) / {
    kind = $1; name = $2; value = $3 + 0
    unit = ($4 ~ /^\(/) ? "" : $4
    match($0, /\(target [<>]=? [0-9.]+/)
    if (RSTART == 0) next
    split(substr($0, RSTART + 8, RLENGTH - 8), target, " ")
    op = target[1]; limit = target[2] + 0
    ok = (op == "<=" && value <= limit) || (op == "<" && value < limit) || \
         (op == ">=" && value >= limit) || (op == ">" && value > limit)
    shown = (kind == "ratio") ? sprintf("%.1fx", value) : sprintf("%s %s", $3, unit)
    match($0, /\(target [^)]*\)/)
    printf "%-40s %-10s %-16s %s\n", kind " " name, shown, substr($0, RSTART + 8, RLENGTH - 9), ok ? "ok" : "MISSED"
  }'
[ "$failed" -eq 0 ] || echo "Some benchmarks did not run; see $report." >&2
exit "$failed"
