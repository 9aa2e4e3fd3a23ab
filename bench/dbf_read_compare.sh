#!/bin/sh
# Reads the same generated 20,000-record entries table three ways and prints two ratios:
#   ours / raw read     DbfTable opening the file and reading every field of every record (field text
#                       and value, in place) against reading the file's bytes alone (target: at most 10)
#   dbfread / ours      Debian's python3-dbfread loading every record against DbfTable (target: at least 50)
# Each figure is the median CPU time of five repetitions. The last two lines are the machine-readable
# form bench/run-all.sh collects: "ratio <name> <value> (target <op> <limit>)".
#
# Usage: bench/dbf_read_compare.sh [path/to/dbf_read_bench]   (default: build/release/bin/dbf_read_bench)
# python3-dbfread belongs to Debian's /usr/bin/python3 (scripts/setup-deps.sh installs it).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$here/build/release/bin/dbf_read_bench}
python=/usr/bin/python3

if [ ! -x "$bench" ]; then
  echo "Benchmark not found: $bench (build it: cmake --preset release && cmake --build build/release --target dbf_read_bench)" >&2
  exit 1
fi
if ! "$python" -c 'import dbfread' 2>/dev/null; then
  echo "python3-dbfread is missing for $python (scripts/setup-deps.sh installs it)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
table="$work/791841011VAPR.DBF"
"$bench" --make-table "$table"

# CPU time per iteration, in milliseconds, of the two benchmarks.
DBF_BENCH_TABLE="$table" "$bench" --benchmark_filter='BM_RawRead$|BM_DbfTableReadAll/0$' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json \
  --benchmark_out="$work/ours.json" --benchmark_out_format=json >/dev/null

# dbfread: load every record (all fields decoded), median of five runs, CPU time.
"$python" - "$table" "$work/ours.json" <<'EOF'
import json
import sys
import time

from dbfread import DBF

table, ours_json = sys.argv[1], sys.argv[2]


def load():
    records = DBF(table, encoding='cp850', load=True)
    count = 0
    for record in records.records:
        count += len(record)
    for record in records.deleted:
        count += len(record)
    return count


times = []
for _ in range(5):
    start = time.process_time()
    load()
    times.append((time.process_time() - start) * 1000.0)
dbfread = sorted(times)[len(times) // 2]

medians = {}
for run in json.load(open(ours_json))['benchmarks']:
    if run.get('aggregate_name') == 'median':
        unit = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1000.0}[run['time_unit']]
        medians[run['run_name']] = run['cpu_time'] * unit
raw = medians['BM_RawRead']
ours = medians['BM_DbfTableReadAll/0']
print('raw read            %9.2f ms' % raw)
print('DbfTable read all   %9.2f ms' % ours)
print('dbfread load all    %9.2f ms' % dbfread)
print('ours / raw read     %9.1f   (target <= 10)' % (ours / raw))
print('dbfread / ours      %9.1f   (target >= 50)' % (dbfread / ours))
print('ratio dbf-read/raw-read %.1f (target <= 10)' % (ours / raw))
print('ratio dbfread/dbf-read %.1f (target >= 50)' % (dbfread / ours))
EOF
