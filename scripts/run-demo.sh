#!/usr/bin/env bash
# Starts the program on a generated demo show, logged into the local velkaro service simulator.
# Everything the demo writes (show, settings, cache, the simulator's data) stays under BUILD_DIR/demo, so
# the operator's own settings are never touched.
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
  # The simulator's demo user is filled in; its password the operator types (README).
  printf '[HKCU\\Software\\DRELLIX\\Fennilo]\nsource=dword:00000002\ntoris_data=sz:%s\nuser=sz:demo\n' \
    "${data_dir//\\/\\\\}" > "$config_home/brantel/registry.ini"
fi
# The web settings of a competition go to the fixed administration address, which "/debug" does not move:
# the demo points it at the simulator (also in settings made by an earlier demo).
if ! grep -q '^fixed_admin_base=' "$config_home/brantel/registry.ini"; then
  sed -i '/^\[HKCU\\Software\\DRELLIX\\Fennilo\]$/a fixed_admin_base=sz:127.0.0.1:8085/ajax' \
    "$config_home/brantel/registry.ini"
fi
mkdir -p "$demo_dir/tmp"
export XDG_CONFIG_HOME="$config_home" TMPDIR="$demo_dir/tmp"

# The velkaro simulator on 127.0.0.1:8085, where "/debug" points the program. Its data folder is seeded
# with the demo project on first start (user "demo", password "velkaro", project DEMO1).
sim_data="$demo_dir/velkaro"
port_file="$demo_dir/velkaro-sim.port"
rm -f "$port_file"
"$build_dir/bin/velkaro-sim" --port 8085 --data "$sim_data" --port-file "$port_file" \
  > "$demo_dir/velkaro-sim.log" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -f "$port_file" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "run-demo: der velkaro-Simulator startet nicht:" >&2
    cat "$demo_dir/velkaro-sim.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -f "$port_file" ]; then
  echo "run-demo: der velkaro-Simulator meldet sich nicht (siehe $demo_dir/velkaro-sim.log)" >&2
  exit 1
fi
echo "run-demo: velkaro-Simulator auf http://127.0.0.1:8085/ (Benutzer demo, Passwort velkaro)"

exe="$build_dir/bin/Strelio"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  "$exe" /debug "${@:2}"
else
  xvfb-run -a "$exe" /debug "${@:2}"
fi
