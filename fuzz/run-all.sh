#!/usr/bin/env bash
# Runs every libFuzzer target for the given number of seconds, as many at a time as there are cores
# (FUZZ_JOBS overrides), each on a scratch copy of its seed corpus in fuzz/corpus/<target>/ so the
# committed corpus stays small. Builds the fuzz preset first. Prints per target the executions, the
# coverage reached and the findings; exits with 1 when any target found something.
#
#   fuzz/run-all.sh SECONDS [TARGET...]
#
# The scratch folders (corpus grown by the run, crash files, log) stay in build/fuzz/run/<target>/.
set -euo pipefail

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ || $1 -eq 0 ]]; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/fuzz
run=${FUZZ_WORK:-$build/run}
jobs=${FUZZ_JOBS:-$(nproc)}

if [[ $# -gt 0 ]]; then
  targets=("$@")
else
  targets=()
  for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

if [[ ! -f $build/build.ninja ]]; then
  cmake --preset fuzz >/dev/null
fi
nice -n 10 cmake --build "$build" --target "${targets[@]}"

run_one() {
  local target=$1 dir=$run/$1
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  if [[ -d fuzz/corpus/$target ]]; then
    cp fuzz/corpus/"$target"/* "$dir/corpus/" 2>/dev/null || true
  fi
  # UBSan findings end the run like ASan's, so that each leaves a crash file.
  ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1} \
    nice -n 10 "$build/bin/$target" "$dir/corpus" -max_total_time="$seconds" -timeout=25 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" >"$dir/log" 2>&1 || true
}

echo "Running ${#targets[@]} targets for ${seconds} s each, ${jobs} at a time ..."
started=$(date +%s)
running=0
for target in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
  run_one "$target" &
  running=$((running + 1))
done
wait
elapsed=$(($(date +%s) - started))

printf '\n%-28s %14s %8s %8s %8s  %s\n' target executions exec/s cov ft findings
findings_total=0
for target in "${targets[@]}"; do
  dir=$run/$target
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$dir/log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$dir/log" | tail -1 | cut -d' ' -f2)
  findings=$(find "$dir/artifacts" -type f | wc -l)
  findings_total=$((findings_total + findings))
  list=""
  if ((findings > 0)); then list=$(find "$dir/artifacts" -type f | tr '\n' ' '); fi
  printf '%-28s %14s %8s %8s %8s  %s %s\n' "$target" "${execs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" \
    "$findings" "$list"
done
echo "Wall time: ${elapsed} s; logs in $run/<target>/log"
((findings_total == 0))
