# shellcheck shell=bash disable=SC2034
# Shared by the end-to-end and reliability scripts (bash, sourced): private folders, an X
# server with a tray host, starting the real program, quitting it through its menu, and bounded
# waits.
#
# A script sources this file, calls `isolate "$@"` first, then `make_private_root`.

e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() { echo "ok:   $*"; }
die() {
    echo "FAIL: $*"
    exit 1
}

# The running marker is machine-wide: a copy of the program that runs elsewhere on this
# machine (a developer's own, another test) would make every start here end at once.
# A network namespace of our own gives us our own abstract socket names.
isolate() {
    [ -n "${QUILLMERE_E2E_ISOLATED:-}" ] && return 0
    export QUILLMERE_E2E_ISOLATED=1
    if unshare -n true 2>/dev/null; then
        exec unshare -n bash "$0" "$@"
    elif unshare -rn true 2>/dev/null; then
        exec unshare -rn bash "$0" "$@"
    fi
    echo "note: no network namespace available; a Quillmere running elsewhere on this machine would break this run"
}

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || die "$tool is missing (scripts/install-deps --tests installs it)"
    done
}

# wait_for SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds; false on timeout.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    while ! "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
    return 0
}

# Private HOME, XDG folders and TMPDIR below $root; removed, with every process we
# started, when the script ends.
pids=()
root=""
make_private_root() {
    root=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-e2e.XXXXXX") || die "mktemp failed"
    root=$(cd "$root" && pwd -P)
    mkdir -p "$root/home" "$root/config" "$root/data" "$root/xdg" "$root/runtime" "$root/tmp"
    chmod 700 "$root/runtime"
    conf="$root/config/OSTRAVEN/Quillmere.conf"
    mkdir -p "$(dirname "$conf")"
    trap cleanup EXIT
    trap 'exit 2' INT TERM HUP
    # The program reads the suppressions from here, not from the checkout: a program run as
    # another user cannot read a checkout in a 0700 home or mktemp folder, and LeakSanitizer
    # then ends it with code 1 at exit.
    cp "$e2e_dir/lsan.supp" "$root/lsan.supp" || die "cannot copy $e2e_dir/lsan.supp"
}
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    # Xvfb removes its socket and lock file when it ends on SIGTERM; give it the time.
    wait_for 3 none_alive
    for pid in "${pids[@]}"; do
        kill -9 "$pid" 2>/dev/null
    done
    [ -n "$root" ] && rm -rf "$root"
}
none_alive() {
    local pid
    for pid in "${pids[@]}"; do
        kill -0 "$pid" 2>/dev/null && return 1
    done
    return 0
}

# Xvfb on a free display and trayer on it; the tray's panel window in $panel.
panel=""
trayer_pid=""
start_x() {
    exec 3>"$root/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$root/xvfb.log" 2>&1 &
    pids+=($!)
    exec 3>&-
    wait_for 15 test -s "$root/display" || die "Xvfb did not start: $(cat "$root/xvfb.log")"
    DISPLAY=":$(head -n1 "$root/display")"
    export DISPLAY
    wait_for 15 xwininfo -root >/dev/null 2>&1 || die "cannot reach the X server on $DISPLAY"
    trayer --edge top --align right --widthtype request --height 24 >"$root/trayer.log" 2>&1 &
    trayer_pid=$!
    pids+=("$trayer_pid")
    wait_for 15 find_panel || die "trayer did not open its panel: $(cat "$root/trayer.log")"
}
find_panel() {
    panel=$(xdotool search --all --pid "$trayer_pid" --name '^panel$' 2>/dev/null | head -n1)
    [ -n "$panel" ]
}

# The program sees only the private folders, no TMP/TEMP, no session bus (so the icon goes
# through XEmbed) and English texts. ASan must not object to libfaketime coming first.
program_env() {
    quillmere_env=(env -i PATH="$PATH" HOME="$root/home" XDG_CONFIG_HOME="$root/config"
        XDG_DATA_HOME="$root/data" XDG_CONFIG_DIRS="$root/xdg" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
        LANG=C.UTF-8 LC_ALL=C.UTF-8
        ASAN_OPTIONS="${ASAN_OPTIONS:-allocator_may_return_null=1}:verify_asan_link_order=0"
        LSAN_OPTIONS="suppressions=$root/lsan.supp:print_suppressions=0"
        UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}")
    # No OpenGL: a widgets program needs none, and Mesa's GLX, asked for a visual when a dialog's
    # window is made, loads a DRI driver that keeps a buffer to the end of the process and is
    # unloaded before LeakSanitizer can name it.
    if [ -n "${DISPLAY:-}" ]; then
        quillmere_env+=(DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none)
    else
        quillmere_env+=(QT_QPA_PLATFORM=offscreen)
    fi
}

# start_program [WRAPPER...]: starts $program in the private environment. app_pid is the
# process we started (whose exit code counts), gui_pid the program itself, which differs
# when a wrapper such as faketime forks it.
app_pid=""
gui_pid=""
start_program() {
    program_env
    "${quillmere_env[@]}" "$@" "$program" >>"$root/program.log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    gui_pid=""
    wait_for 10 find_gui_pid || return 1
    pids+=("$gui_pid")
}
# start_ahead SECONDS: start_program with the program's clock SECONDS ahead, while its uptime
# (CLOCK_BOOTTIME) stays real. libfaketime shifts the file times of stat() but not those of the
# statx() the cleaner reads; NO_FAKE_STAT keeps every view of a file's times equal.
start_ahead() { start_program faketime -f "+$1" env FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1; }
find_gui_pid() {
    local p=$app_pid depth want
    want=$(readlink -f "$program")
    for depth in 1 2 3 4; do
        [ -n "$p" ] || return 1
        if [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$want" ]; then
            gui_pid=$p
            return 0
        fi
        p=$(ps -o pid= --ppid "$p" 2>/dev/null | head -n1 | tr -d ' ')
    done
    return 1
}
running() { kill -0 "$app_pid" 2>/dev/null; }

# The process ended; its exit code in $exit_code.
exit_code=""
ended() {
    running && return 1
    wait "$app_pid" 2>/dev/null
    exit_code=$?
    return 0
}

# Prints "x y width height" of window $1 on the screen; fails when the window is gone.
window_geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 }
        END { if (w == "") exit 1; print x, y, w, h }'
}

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# painted WINDOW: the window shows a drawn picture (more than a handful of colours) that did not
# change since the previous call; the picture is remembered in $last_picture. Poll it with wait_for
# after clearing $last_picture, before a screenshot or a click that needs the window ready.
last_picture=""
painted() {
    local picture
    picture=$(import -window "$1" -format '%k %#' info: 2>/dev/null) || return 1
    if [ "${picture%% *}" -gt 8 ] && [ "$picture" = "$last_picture" ]; then
        return 0
    fi
    last_picture=$picture
    return 1
}

# The window of the program's tray icon once trayer has embedded it (it appears in the
# panel's window tree), in $icon; its centre on the screen in $icon_x/$icon_y.
icon=""
icon_x=""
icon_y=""
find_icon() {
    local w tree x y width height
    tree=$(xwininfo -tree -id "$panel" 2>/dev/null) || return 1
    for w in $(xdotool search --pid "$gui_pid" 2>/dev/null); do
        if grep -qi "^ *0x0*$(printf '%x' "$w") " <<<"$tree"; then
            icon=$w
            read -r x y width height < <(window_geometry "$icon") || return 1
            icon_x=$((x + width / 2))
            icon_y=$((y + height / 2))
            return 0
        fi
    done
    return 1
}

# The id of the visible window whose title is exactly $1, in $window.
window=""
find_window() {
    window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
    [ -n "$window" ]
}
window_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# The icon is hidden and shown again now and then (a new window, maybe elsewhere): find it
# afresh before each click.
click_icon() {
    wait_for 60 find_icon || return 1
    xdotool mousemove --sync "$icon_x" "$icon_y" click "$1"
    # Park the pointer away from the icon, so the tooltip does not cover the next screenshot.
    xdotool mousemove --sync 10 790
}

# open_by_click BUTTON TITLE: clicks the icon until the window TITLE shows (a click that
# falls while the icon is being shown again is lost); false after 3 tries.
open_by_click() {
    for _ in 1 2 3; do
        click_icon "$1"
        wait_for 20 find_window "$2" && return 0
    done
    return 1
}

# Keys go to a window that has the input focus; with no window manager we give it ourselves.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
press_in() {
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    wait_for 10 has_focus "$1" || echo "note: window $1 did not take the focus; key $2 sent anyway"
    xdotool key --clearmodifiers "$2"
}

# answer TITLE KEY: presses KEY in the window titled TITLE until it closes; a busy program
# takes the key late, so each try waits long before pressing again. False after 3 tries.
answer() {
    for _ in 1 2 3; do
        find_window "$1" || return 0
        press_in "$window" "$2"
        wait_for 20 window_gone "$1" && return 0
    done
    return 1
}

conf_value() { sed -n "s/^$1=//p" "$conf" 2>/dev/null | tail -n1; }
conf_is() { [ "$(conf_value "$1")" = "$2" ]; }

# What the screen held when a check failed, and a screenshot of a window once it is drawn:
# desktop.sh, which keeps screenshots, defines both again; elsewhere they do nothing.
show_screen() { :; }
shot_window() { :; }

# quit_through_menu TITLE KEY [MENU_SHOT] [BOX_SHOT]: right click, Quit, then KEY (Yes) in the
# box TITLE: the process must end with 0. The whole seconds it took to end after the answer in
# $quit_seconds. Screenshots and failures go through shot_window and show_screen.
quit_seconds=""
quit_through_menu() {
    local title=$1 key=$2
    shift 2
    local before menu="" w h
    before=$(xdotool search --onlyvisible --pid "$gui_pid" 2>/dev/null | sort)
    # The menu is the new visible window of the program, taller than a tooltip.
    find_menu() {
        for w in $(xdotool search --onlyvisible --pid "$gui_pid" 2>/dev/null); do
            grep -qx "$w" <<<"$before" && continue
            h=$(xwininfo -id "$w" 2>/dev/null | awk '/Height:/ {print $2}')
            [ "${h:-0}" -gt 100 ] || continue
            menu=$w
            return 0
        done
        return 1
    }
    # A click lands on the right entry only once the menu has been laid out and drawn. The icon
    # timer hides and shows the icon every minute, which closes an open menu: open it again then.
    for _ in 1 2 3; do
        click_icon 3
        wait_for 20 find_menu || continue
        last_picture=""
        wait_for 30 painted "$menu" || echo "note: the menu is not drawn or still changing after 30 s"
        viewable "$menu" && break
        echo "note: the menu closed before it could be used; opening it again"
        menu=""
    done
    if [ -z "$menu" ]; then
        fail "right click on the icon opened no menu"
        show_screen
        return 1
    fi
    pass "right click opens the tray menu"
    [ -n "${1:-}" ] && shot_window "$menu" "$1"
    # Quit is the menu's last entry: a click just above its bottom edge.
    local x y width height
    read -r x y width height < <(window_geometry "$menu") || return 1
    xdotool mousemove --sync $((x + width / 2)) $((y + height - 10)) click 1
    if ! wait_for 60 find_window "$title"; then
        fail "Quit opened no \"$title\" box"
        show_screen
        return 1
    fi
    pass "Quit asks \"$title\""
    [ -n "${2:-}" ] && shot_window "$window" "$2"
    answer "$title" "$key" || fail "the \"$title\" box did not take the answer Yes"
    local answered=$SECONDS
    if ! wait_for 60 ended; then
        fail "the program still runs 60 s after Quit was answered Yes"
        return 1
    fi
    quit_seconds=$((SECONDS - answered))
    if [ "$exit_code" -eq 0 ]; then
        pass "Quit answered Yes ends the program with code 0"
    else
        fail "Quit answered Yes ended the program with code $exit_code"
    fi
}
