#!/usr/bin/env bash
# Builds the Qt-free libraries and their tests for 64-bit Windows with MinGW-w64 (preset "mingw", folder
# build/mingw) and runs every test executable under wine, in a wine prefix of its own inside that folder.
# Prints each executable's GoogleTest summary and a total; fails when a test fails or a run breaks off.
# Then compares the files the Windows strelio-export writes with this system's build
# (scripts/compare-windows-export.sh; the native build is $BRANTEL_NATIVE_BUILD, default build/debug).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
stageStarted=$SECONDS
started=$SECONDS
cmake --preset mingw >/dev/null
cmake --build --preset mingw
echo "windows-tests: cross build took $((SECONDS - started)) s"

build=build/mingw
export WINEPREFIX="$PWD/$build/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No .NET and no browser engine: nothing here needs them, and asking for them would wait for a download.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Console programs only: no display is needed, and none is used even where one exists.
export DISPLAY=
unset WAYLAND_DISPLAY http_proxy HTTP_PROXY https_proxy HTTPS_PROXY no_proxy NO_PROXY
# The prefix belongs to this run, so tests may change the Windows user's settings in it (the proxy).
export BRANTEL_TEST_OWNS_WINDOWS=1

started=$SECONDS
if [ ! -f "$WINEPREFIX/system.reg" ] && ! wineboot --init >"$build/wineboot.log" 2>&1; then
  echo "windows-tests: wine could not set up its prefix:"
  tail -n 20 "$build/wineboot.log"
  exit 1
fi
wineserver -w || true
echo "windows-tests: wine prefix ready after $((SECONDS - started)) s"

passed=0
failed=0
skipped=0
status=0
shopt -s nullglob
for exe in "$build"/bin/test_*.exe; do
  name=$(basename "$exe")
  log="$build/$name.log"
  started=$SECONDS
  rc=0
  # The working folder is on wine's drive Z:, so the tests' Unix paths (fixtures, sources) resolve there.
  (cd "$build/bin" && timeout 1200 wine "./$name" --gtest_color=no --gtest_brief=1) >"$log" 2>&1 || rc=$?
  echo "== $name (${rc}, $((SECONDS - started)) s)"
  grep -E '^\[ *(PASSED|FAILED|SKIPPED) *\]|^\[==========\]' "$log" || true
  # Brief output names each failed test but prints no failure count: failed = ran - passed - skipped.
  total=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p' "$log" | tail -1)
  passes=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log" | tail -1)
  skips=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?[.,].*/\1/p' "$log" | tail -1)
  if [ -z "$total" ]; then
    echo "windows-tests: $name ended without a GoogleTest summary (exit code $rc); its output:"
    tail -n 40 "$log"
    status=1
    failed=$((failed + 1))
    continue
  fi
  passes=${passes:-0}
  skips=${skips:-0}
  fails=$((total - passes - skips))
  passed=$((passed + passes))
  failed=$((failed + fails))
  skipped=$((skipped + skips))
  if [ "$rc" -ne 0 ]; then
    status=1
    [ "$fails" -eq 0 ] && failed=$((failed + 1))
    cat "$log"  # brief output: the failures and the summary only
  fi
done

native=${BRANTEL_NATIVE_BUILD:-build/debug}
if [ -z "${BRANTEL_NATIVE_BUILD:-}" ] && [ ! -x "$native/bin/strelio-export" ]; then
  cmake --preset debug >/dev/null
  cmake --build --preset debug --target strelio-export demo-show toris-dbf
fi
echo "== windows-export comparison"
BRANTEL_NATIVE_BUILD=$native bash scripts/compare-windows-export.sh || status=1
wineserver -k 2>/dev/null || true

if [ "$((passed + failed + skipped))" -eq 0 ]; then
  echo "windows-tests: no test executable ran"
  exit 1
fi
echo "wine: $passed passed, $failed failed, $skipped skipped"
echo "windows-tests: stage took $((SECONDS - stageStarted)) s"
exit "$status"
