#!/bin/bash
# Smoke run of the real program against a real tray host: Xvfb on a free display, trayer,
# and build/quillmere in a private home. Shows that the icon is embedded in the tray, that a
# right click opens the menu and that a left click opens the statistics dialog.
# Usage: tests/e2e/tray_smoke.sh [path/to/quillmere]   (bounded to about a minute)
set -u

# The running marker is machine-wide (an abstract socket): a network namespace of our own
# keeps a copy of the program running elsewhere on this machine from stopping ours.
if [ -z "${TRAY_SMOKE_ISOLATED:-}" ] && unshare -n true 2>/dev/null; then
    TRAY_SMOKE_ISOLATED=1 exec unshare -n bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:-$here/build/quillmere}
[ -x "$program" ] || { echo "FAIL: no program at $program"; exit 1; }
for tool in Xvfb trayer xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done

root=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    sleep 0.5
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 2' INT TERM HUP

failures=0
ok() { echo "ok:   $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# wait_for SECONDS COMMAND...: polls until COMMAND succeeds.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.2
    done
}

mkdir -p "$root"/{home,config,data,xdg,runtime,tmp} "$root/config/OSTRAVEN"
chmod 700 "$root/runtime"
# No first-run box and no cleaning at start: this run is about the tray only.
printf '[General]\nFirstScreenDone=true\nAtStartDelTempFlag=false\nAtStartCleanTrashFlag=false\n' \
    >"$root/config/OSTRAVEN/Quillmere.conf"

exec 3>"$root/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$root/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_for 15 test -s "$root/display" || { echo "FAIL: Xvfb did not start"; cat "$root/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$root/display")"
wait_for 10 xwininfo -root >/dev/null 2>&1 || { echo "FAIL: no X server on $DISPLAY"; exit 1; }

trayer --edge top --align right --widthtype request --height 24 >"$root/trayer.log" 2>&1 &
trayer_pid=$!
pids+=("$trayer_pid")
panel=""
find_panel() {
    panel=$(xdotool search --all --pid "$trayer_pid" --name '^panel$' 2>/dev/null | head -n1)
    [ -n "$panel" ]
}
wait_for 15 find_panel || { echo "FAIL: trayer opened no panel"; cat "$root/trayer.log"; exit 1; }

env -i PATH="$PATH" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb HOME="$root/home" XDG_CONFIG_HOME="$root/config" \
    XDG_DATA_HOME="$root/data" XDG_CONFIG_DIRS="$root/xdg" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp" \
    LANG=C.UTF-8 LC_ALL=C.UTF-8 ASAN_OPTIONS=allocator_may_return_null=1 \
    timeout 60 "$program" >"$root/program.log" 2>&1 &
pids+=($!)

# The icon is embedded when the program's window sits inside trayer's panel, with a real size.
icon=""
find_icon() {
    icon=$(xwininfo -tree -id "$panel" 2>/dev/null | awk '/"Quillmere"/ {print $1; exit}')
    [ -n "$icon" ] || return 1
    local width
    width=$(xwininfo -id "$icon" | awk '/Width:/ {print $2}')
    [ "${width:-0}" -gt 1 ]
}
if wait_for 20 find_icon; then
    ok "icon embedded in the tray: window $icon in panel $panel"
    xwininfo -tree -id "$panel" | sed -n '1,12p'
else
    fail "no icon in the tray panel"
    xwininfo -tree -id "$panel"
    cat "$root/program.log"
    exit 1
fi

program_pid=$(pgrep -f -n -- "^$program\$" || true)
visible_windows() { xdotool search --onlyvisible --pid "$1" '' 2>/dev/null | wc -l; }
before=$(visible_windows "$program_pid")

# Right click: the context menu pops up as a new visible window of the program.
xdotool mousemove --window "$icon" 8 8 click 3
menu_open() { [ "$(visible_windows "$program_pid")" -gt "$before" ]; }
if wait_for 10 menu_open; then
    ok "right click opened the menu ($(visible_windows "$program_pid") visible windows, $before before)"
else
    fail "right click opened no menu"
fi
xdotool key Escape
wait_for 5 bash -c "[ \$(xdotool search --onlyvisible --pid $program_pid '' 2>/dev/null | wc -l) -le $before ]"

# Left click: the statistics dialog.
xdotool mousemove --window "$icon" 8 8 click 1
stats_open() { xdotool search --onlyvisible --name '^Quillmere: Statistics$' >/dev/null 2>&1; }
if wait_for 10 stats_open; then
    ok "left click opened \"Quillmere: Statistics\" (window $(xdotool search --onlyvisible --name '^Quillmere: Statistics$' | head -n1))"
else
    fail "left click opened no statistics dialog"
fi

if [ "$failures" -ne 0 ]; then
    echo "--- program output"
    cat "$root/program.log"
    exit 1
fi
echo "tray smoke run passed"
