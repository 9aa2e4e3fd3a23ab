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
# Online start entries are on for the demo event, so that the tray badge and the entries window work.
if ! grep -q '^start_online=' "$config_home/brantel/registry.ini"; then
  demo_vnr=$(basename "$(ls "$show_dir"/Daten/*VAPR.DBF | head -1)" VAPR.DBF)
  printf '[HKCU\\Software\\DRELLIX\\Fennilo\\%s]\nstart_online=dword:00000001\n' "$demo_vnr" \
    >> "$config_home/brantel/registry.ini"
fi
mkdir -p "$demo_dir/tmp"
export XDG_CONFIG_HOME="$config_home" TMPDIR="$demo_dir/tmp"

# The self-update, end to end. The program runs from a copy in the demo folder, because an update unpacks
# over the program's own folder and must never replace the build's binary. The simulator announces the
# next build and serves that copy (stripped) as Strelio.zip, signed with a demo key pair that is made here
# once and stays in the demo folder; Debug builds trust its public half through the setting
# "update_test_key". After the update the new program starts without "/debug", as a released one would.
program_dir="$demo_dir/program"
mkdir -p "$program_dir"
cp "$build_dir/bin/Strelio" "$program_dir/.Strelio.new"
mv -f "$program_dir/.Strelio.new" "$program_dir/Strelio"
exe="$program_dir/Strelio"

key_dir="$demo_dir/update-key"
key_file="$key_dir/demo-update-key.pem"
if [ ! -f "$key_file" ]; then
  mkdir -p "$key_dir"
  chmod 700 "$key_dir"
  (umask 077 && openssl genpkey -algorithm ed25519 -out "$key_file")
fi
public_key=$(openssl pkey -in "$key_file" -pubout -outform DER | tail -c 32 | od -An -tx1 -v | tr -d ' \n')
sed -i '/^update_test_key=/d' "$config_home/brantel/registry.ini"
sed -i "/^\[HKCU\\\\Software\\\\DRELLIX\\\\Fennilo\]\$/a update_test_key=sz:$public_key" \
  "$config_home/brantel/registry.ini"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
if [ "$build_type" != "Debug" ]; then
  echo "run-demo: Build-Typ \"$build_type\": nur ein Debug-Build liest update_test_key, das Demo-Update" \
    "wird daher als nicht signiert abgelehnt." >&2
fi

sim_data="$demo_dir/velkaro"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
next_build=$((${version##*.} + 1))
mkdir -p "$sim_data/download"
if ! grep -qs "^[^|]*|$next_build|" "$sim_data/release_notes.txt"; then
  printf '%s|%s|Demo-Update: dieselbe Programmversion, mit dem Demo-Schl\xc3\xbcssel signiert\n' \
    "${version%.*}.$next_build" "$next_build" >> "$sim_data/release_notes.txt"
fi
update_stage="$demo_dir/tmp/update-stage"
rm -rf "$update_stage"
mkdir -p "$update_stage"
strip -o "$update_stage/Strelio" "$build_dir/bin/Strelio"
(cd "$update_stage" && /usr/bin/python3 - <<'PY'
import zipfile
with zipfile.ZipFile("Strelio.zip", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
    info = zipfile.ZipInfo.from_file("Strelio")
    info.compress_type = zipfile.ZIP_DEFLATED
    with open("Strelio", "rb") as program:
        archive.writestr(info, program.read())
PY
)
"$(dirname "$0")/sign-update.sh" "$key_file" "$update_stage/Strelio.zip" > /dev/null
mv -f "$update_stage/Strelio.zip" "$update_stage/Strelio.zip.sig" "$sim_data/download/"
rm -rf "$update_stage"

# The velkaro simulator on 127.0.0.1:8085, where "/debug" points the program. Its data folder is seeded
# with the demo project on first start (user "demo", password "velkaro", project DEMO1).
fresh_sim=0
[ -f "$sim_data/projects.json" ] || fresh_sim=1
port_file="$demo_dir/velkaro-sim.port"
rm -f "$port_file"
"$build_dir/bin/velkaro-sim" --port 8085 --data "$sim_data" --port-file "$port_file" --build "$next_build" \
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
# Two waiting online entries that fit the demo show, so that "JA" finds its start place: a start entry
# for a free riding place of a rider who has a horse, and the withdrawal of a filled riding place.
# Only a freshly seeded simulator gets them; what the operator has answered since then stays answered.
seed_demo_entries() {
  local data="$show_dir/Daten" vnr
  vnr=$(basename "$(ls "$data"/*VAPR.DBF | head -1)" VAPR.DBF)
  local horses places
  horses=$("$build_dir/bin/toris-dbf" dump "$data/${vnr}PF.DBF" --oem |
    awk -F' = ' '/^Satz/{h="";r="";n=""} /^  KOPFNR /{h=$2} /^  RPNR /{r=$2} /^  PFNAM /{n=$2; print r "\t" h "\t" n}' |
    tr -d '"')
  places=$("$build_dir/bin/toris-dbf" dump "$data/${vnr}VAPR.DBF" --oem |
    awk -F' = ' '/^Satz/{if (p!="") print p "\t" a "\t" k "\t" r "\t" n "\t" u; p="";a="";k="";r="";n="";u=""}
      /^  PRNUM /{p=$2} /^  ABTEILUNG /{a=$2} /^  KOPFNR /{k=$2} /^  RPNR /{r=$2} /^  NAME /{n=$2} /^  RUENUM /{u=$2}
      END{if (p!="") print p "\t" a "\t" k "\t" r "\t" n "\t" u}' | tr -d '"')
  local entry withdrawal
  entry=$(awk -F'\t' 'NR==FNR{if (!($1 in h)) {h[$1]=$2; n[$1]=$3}; next}
    ($3=="XXXX"||$3=="") && $6=="" && ($4 in h) {print $1 "\t" $2 "\t" $4 "\t" $5 "\t" h[$4] "\t" n[$4]; exit}' \
    <(printf '%s\n' "$horses") <(printf '%s\n' "$places"))
  withdrawal=$(awk -F'\t' 'NR==FNR{n[$2]=$3; next}
    $3!="XXXX" && $3!="" && $6=="" {print $1 "\t" $2 "\t" $4 "\t" $5 "\t" $3 "\t" n[$3]; exit}' \
    <(printf '%s\n' "$horses") <(printf '%s\n' "$places"))
  [ -n "$entry" ] && [ -n "$withdrawal" ] || return 0
  # Toris writes "Name, Vorname"; the service shows "Vorname Name".
  jq -n --arg e "$entry" --arg w "$withdrawal" '
    def request(id; line; state; time):
      (line | split("\t")) as $f
      | {id: id, class: $f[0], division: $f[1], id_rider: $f[2],
         rider: ($f[3] | split(", ") | reverse | join(" ")), cnr: $f[4], horse: $f[5],
         carriage: "", state: state, info: "", time: time};
    {project: "DEMO1",
     entries: [request(1; $e; "Y"; "08:15"), request(2; $w; "N"; "08:40")],
     classes: [($e, $w) | split("\t") | {id: 0, class: .[0], division: .[1],
               starttime: ((now + 86400) | strftime("%Y-%m-%d 14:30:00")), closing: "PRE18",
               closing_datetime: "", caption: ("Pr\u00fcfung " + .[0]), closed: "N"}]}' |
    curl -s -o /dev/null -H 'Content-Type: application/json' --data-binary @- http://127.0.0.1:8085/_sim/smo
}
[ "$fresh_sim" = 1 ] && seed_demo_entries

echo "run-demo: velkaro-Simulator auf http://127.0.0.1:8085/ (Benutzer demo, Passwort velkaro)"

# The program; after a self-update the new program it started runs on, and the simulator stays up until
# that one ends too.
run_program() {
  local status=0 p running=1
  "$1" /debug "${@:2}" || status=$?
  while [ "$running" = 1 ]; do
    running=0
    for p in /proc/[0-9]*; do
      if [ "$(readlink "$p/exe" 2>/dev/null)" = "$1" ]; then
        running=1
        sleep 1
        break
      fi
    done
  done
  return "$status"
}
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  run_program "$exe" "${@:2}"
else
  xvfb-run -a bash -c "$(declare -f run_program); run_program \"\$@\"" run-demo "$exe" "${@:2}"
fi
