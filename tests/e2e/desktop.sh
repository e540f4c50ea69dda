#!/bin/bash
# End-to-end run of the real program on a real X server with a real XEmbed tray host.
#
#   desktop.sh QUILLMERE OUTDIR
#
# Starts Xvfb and trayer, runs QUILLMERE in a private home, drives it with xdotool
# (there is no window manager: windows are found by title and focused by id) and
# checks what the user sees, in English and then in French. Screenshots go to OUTDIR.
# Nothing waits a fixed time: every step polls for the state it needs, with a deadline
# generous enough for a sanitizer build on a busy machine. Every process it started is
# killed on exit. A missing tool is a failure, not a skip.
set -u

program=${1:?usage: desktop.sh QUILLMERE OUTDIR}
outdir=${2:?usage: desktop.sh QUILLMERE OUTDIR}
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"
isolate "$@"
need_tools Xvfb trayer xdotool xwininfo import faketime
[ -x "$program" ] || die "no program at $program"

mkdir -p "$outdir" || die "cannot create $outdir"
outdir=$(cd "$outdir" && pwd)
rm -f "$outdir"/*.png
make_private_root
start_x
echo "X display $DISPLAY"

# What the screen held when a check failed: a screenshot and the program's windows.
show_screen() {
    import -window root "$outdir/failure-$SECONDS.png" && echo "screenshot: $outdir/failure-$SECONDS.png"
    local w
    for w in $(xdotool search --pid "$gui_pid" 2>/dev/null); do
        xwininfo -id "$w" 2>/dev/null | awk -v id="$w" '/Map State|Absolute upper-left|Width|Height/ {
            printf "%s%s", (n++ ? ", " : "window " id ": "), $0 } END { print "" }'
    done
}

# shot_window WINDOW NAME: once the window is drawn and steady.
shot_window() {
    last_picture=""
    wait_for 30 painted "$1" || echo "note: window $1 not drawn or still changing after 30 s"
    import -window "$1" "$outdir/$2.png" && echo "screenshot: $outdir/$2.png"
}
# The top right corner of the screen with the panel, four times enlarged so the icon can be seen.
shot_tray() {
    local x y width height
    read -r x y width height < <(window_geometry "$panel") || return 1
    x=$((x > 96 ? x - 96 : 0))
    import -window root -crop "$((width + 96))x$((height + 8))+${x}+${y}" +repage -filter point -resize 400% \
        "$outdir/$1.png" && echo "screenshot: $outdir/$1.png"
}

# open_and_close BUTTON TITLE SHOT WHICH: opens the window TITLE by a WHICH click (mouse
# BUTTON) on the icon, saves its screenshot as SHOT and closes it with Escape.
open_and_close() {
    if open_by_click "$1" "$2"; then
        pass "a $4 click on the icon opens \"$2\""
        shot_window "$window" "$3"
        answer "$2" Escape || fail "Escape did not close \"$2\""
    else
        fail "a $4 click opened no \"$2\" window"
        show_screen
    fi
}

# Ends a copy that did not quit: the next start would otherwise end at once.
stop_leftover() {
    if running; then
        kill "$app_pid"
        wait_for 30 ended || kill -9 "$app_pid"
    fi
}

# --- First start ---
# Only the private temporary folder may be cleaned at start: every other source and the trash
# stay off (the trash would include the trash folders of this machine's mounted file systems).
# The lowest analysis power keeps the freeing pass rare: a sanitizer build marks every byte of
# its large claims, which would keep the program too busy to answer the clicks and keys below.
cat >"$conf" <<'EOF'
[General]
StartWithWindowFlag=false
AtStartDelTempFlag=false
DelTempDirFlag=false
DelTempEnvFlag=false
DelTempWinFlag=false
DelTempDrivesFlag=false
AtStartCleanTrashFlag=false
AnalysisPower=7
EOF

start_program || die "the program did not start: $(cat "$root/program.log")"
if wait_for 60 find_icon; then
    pass "the tray icon is embedded in the tray (window $icon at $icon_x,$icon_y)"
else
    fail "no tray icon embedded in trayer's panel within 60 s"
    echo "--- program output"; cat "$root/program.log"
    exit 1
fi

if wait_for 60 find_window "Quillmere: First run"; then
    pass "a first start shows \"Quillmere: First run\""
    shot_window "$window" first-run
    shot_tray tray
    if answer "Quillmere: First run" n && wait_for 60 conf_is FirstScreenDone true; then
        pass "No closes the box and stores FirstScreenDone=true"
    else
        fail "after No: box still open or FirstScreenDone not stored ($(conf_value FirstScreenDone))"
    fi
else
    fail "no \"Quillmere: First run\" box within 60 s"
fi

open_and_close 1 "Quillmere: Statistics" statistics left
# The program handles its events in order: once it has shown the statistics, it has long handled
# the answer No, and a configuration window opened by it would be there.
find_window "Quillmere: Configuration" && fail "No opened the configuration window"
open_and_close 2 "Quillmere: Configuration" configuration middle

# A second copy must end at once, with 0, and leave the first one running.
first_pid=$app_pid
program_env
t0=$(date +%s%N)
if timeout 60 "${quillmere_env[@]}" "$program" >>"$root/program.log" 2>&1; then
    pass "a second start ends with code 0 (after $((($(date +%s%N) - t0) / 1000000)) ms)"
else
    fail "a second start ended with code $? (124: still running after 60 s)"
fi
app_pid=$first_pid
running && pass "the first copy still runs" || fail "the first copy died when a second one started"

quit_through_menu "Exit Quillmere" y menu quit-question

# --- A later start that cleans old files of the private temporary folder ---
# The program's clock runs ahead, while its uptime stays real: both the age limit in hours
# and the system start then lie after the files made now.
stop_leftover
rm -rf "${root:?}/tmp"
mkdir -p "$root/tmp/old-folder/deeper"
printf '12345' >"$root/tmp/old-one"
printf '1234567890' >"$root/tmp/.old-hidden"
printf '123' >"$root/tmp/old-folder/deeper/old-three"
uptime_s=$(cut -d. -f1 /proc/uptime)
ahead=$((uptime_s + 3 * 86400))
# Read and written an hour before the program's "now": recent, so it stays.
printf '1234567' >"$root/tmp/recent"
touch -d "@$(($(date +%s) + ahead - 3600))" "$root/tmp/recent"
sed -i -e '/^AtStartDelTempFlag=/d' -e '/^DelTempDirFlag=/d' -e '/^DelTempHours=/d' "$conf"
sed -i -e 's/^\[General\]$/[General]\nAtStartDelTempFlag=true\nDelTempDirFlag=true\nDelTempHours=24/' "$conf"
grep -q '^DelTempWinFlag=false' "$conf" && grep -q '^DelTempDrivesFlag=false' "$conf" &&
    grep -q '^DelTempEnvFlag=false' "$conf" && grep -q '^AtStartCleanTrashFlag=false' "$conf" ||
    die "the settings file lost a safety key: $(cat "$conf")"

start_ahead "$ahead" ||
    die "the program did not start under faketime: $(cat "$root/program.log")"
if wait_for 60 find_icon; then
    pass "a start with the clock $ahead s ahead reaches the tray"
    # The count is stored once the files are gone, and only after the start-up work got past
    # the first-run box: a box that came back would hold it up.
    if wait_for 60 conf_is TempFilesNumber 3; then
        pass "the three old files of the private temporary folder are counted (TempFilesNumber=3)"
    else
        fail "TempFilesNumber is '$(conf_value TempFilesNumber)', not 3"
    fi
    conf_is TempFilesSizeBytes 18 || fail "TempFilesSizeBytes is '$(conf_value TempFilesSizeBytes)', not 18"
    left=$(find "$root/tmp" -mindepth 1 | sort | tr '\n' ' ')
    if [ "$left" = "$root/tmp/recent " ]; then
        pass "the old files and folders are gone, the recent file stays"
    else
        fail "left in the temporary folder: $left"
    fi
    find_window "Quillmere: First run" && fail "the first-run box came back on a later start"
    quit_through_menu "Exit Quillmere" y
else
    fail "no tray icon within 60 s with the clock ahead"
fi

# --- A start in French ---
# The French texts are longer: the screenshots show whether the dialogs still fit them. French
# puts a no-break space before the colon of the titles; the box's Yes is "&Oui".
stop_leftover
sed -i -e '/^LanguageName=/d' -e 's/^\[General\]$/[General]\nLanguageName=fr/' "$conf"
nbsp=$'\xc2\xa0'
start_program || die "the program did not start in French: $(cat "$root/program.log")"
if wait_for 60 find_icon; then
    pass "a start in French reaches the tray"
    open_and_close 1 "Quillmere${nbsp}: Statistiques" statistics-fr left
    open_and_close 2 "Quillmere${nbsp}: Configuration" configuration-fr middle
    quit_through_menu "Quitter Quillmere" o menu-fr quit-question-fr
else
    fail "no tray icon within 60 s in French"
fi

if [ -s "$root/program.log" ]; then
    echo "--- program output"
    cat "$root/program.log"
fi
if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all end-to-end checks passed"
