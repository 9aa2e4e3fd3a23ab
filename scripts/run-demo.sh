#!/usr/bin/env bash
# Starts the program on a generated demo show. Everything the demo writes (show, settings, cache)
# stays under BUILD_DIR/demo, so the operator's own settings are never touched.
set -euo pipefail
build_dir=$(realpath "${1:-build/debug}")
demo_dir="$build_dir/demo"
show_dir="$demo_dir/show"

if [ ! -d "$show_dir/Daten" ]; then
  rm -rf "$show_dir"
  # The show days start today so that scheduled starts lie ahead.
  "$build_dir/bin/demo-show" "$show_dir" --date "$(date +%F)"
fi

# Settings: data source "Folder" pointing at the demo show's tables.
config_home="$demo_dir/config"
if [ ! -f "$config_home/brantel/registry.ini" ]; then
  mkdir -p "$config_home/brantel"
  chmod 700 "$config_home/brantel"
  data_dir="$show_dir/Daten"
  umask 077
  printf '[HKCU\\Software\\DRELLIX\\Fennilo]\nsource=dword:00000002\ntoris_data=sz:%s\n' \
    "${data_dir//\\/\\\\}" > "$config_home/brantel/registry.ini"
fi
mkdir -p "$demo_dir/tmp"
export XDG_CONFIG_HOME="$config_home" TMPDIR="$demo_dir/tmp"

exe="$build_dir/bin/Strelio"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$exe" "${@:2}"
fi
exec xvfb-run -a "$exe" "${@:2}"
