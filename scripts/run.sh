#!/usr/bin/env bash
# Installs, builds and starts NorvaneKQ.
#
#   run.sh                 the demo: the program in its own demo installation
#                          (build/demo) on the panel simulator
#   run.sh --fresh-panel   the same with the simulated panel and the session
#                          files back at their start
#   run.sh --real-port     the program in build/bin, on a real port
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=demo
fresh=0
for a in "$@"; do
  case "$a" in
    --real-port) mode=real ;;
    --fresh-panel) fresh=1 ;;
    *) echo "usage: run.sh [--fresh-panel | --real-port]" >&2; exit 2 ;;
  esac
done

"$root/scripts/install-deps.sh"
# Only what is started here (the test command builds everything).
"$root/scripts/build.sh" release run_deps
bin="$root/build/bin"

if [ "$mode" = real ]; then
  if [ ! -f "$bin/NorvaneKQBoot.INI" ] && [ ! -f "$bin/NorvaneKQInstall.INI" ]; then
    echo "Note: no entry password is set for this installation. Put one in"
    echo "$bin/NorvaneKQInstall.INI ([Install] EntryPassword=five characters 0-9/A-Z)"
    echo "before the first start (see README, 'The initial entry password')."
  fi
  exec "$bin/NorvaneKQ"
fi

# The demo installation: a folder of its own, so that nothing of it (its
# password, port table, session files) mixes with an installation in bin.
demo="$root/build/demo"
port=5
mkdir -p "$demo"
if [ "$fresh" = 1 ]; then
  rm -rf "$demo/panel-state"
  rm -f "$demo/DevStatus.INI" "$demo/DevParam.INI" "$demo"/*.UPD
fi
# The program, and what it looks up beside itself (copied by the setup from
# the list the program's code keeps).
cp -f "$bin/NorvaneKQ" "$demo/"
# The setup prints the entry password when it makes one (the first run).
# Its output is held here, never in a file, and printed last, just before
# the window opens, where the build's output cannot bury it.
setup=$("$bin/nv-demo-setup" --dir "$demo" --port "$port" --helpers-from "$bin")

# The simulated panel on a pseudo-terminal registered as COM$port; its state
# (modes, flash, parameter memory) lives on in panel-state between runs.
log="$demo/panel-sim.log"
"$bin/panel-sim" --scenario "$demo/demo.scenario" --state "$demo/panel-state" \
  --register "$demo:$port" >"$log" 2>&1 &
sim=$!
stop_sim() {
  if kill -0 "$sim" 2>/dev/null; then
    kill -TERM "$sim"
    wait "$sim" 2>/dev/null || true
  fi
}
trap stop_sim EXIT
for _ in $(seq 100); do
  grep -q "listening on" "$log" 2>/dev/null && break
  kill -0 "$sim" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.05
done
echo "The simulated panel answers on COM$port ($(sed -n 's/^panel-sim: listening on //p' "$log"))."
echo "Load File: $demo/Update.dat, then Connect and Update."
echo "The demo's update data file names no CP defaults file (.srp): no panel"
echo "export comes with the demo, so the log's \"Missing Defaults file in"
echo "section:[CP001]\" is expected; the CP's parameters are converted instead."
if [ -n "$setup" ]; then
  echo "$setup"
else
  echo
  echo "The entry password was shown on this demo's first run only (kept only as a"
  echo "hash). For a new one: rm -rf $demo, then run this script again."
  echo
fi
"$demo/NorvaneKQ"
