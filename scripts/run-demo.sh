#!/usr/bin/env bash
# Starts the program; without a display it runs under Xvfb.
set -euo pipefail
build_dir=${1:-build/debug}
exe="$build_dir/bin/Strelio"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$exe" "${@:2}"
fi
exec xvfb-run -a "$exe" "${@:2}"
