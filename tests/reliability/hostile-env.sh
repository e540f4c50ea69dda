#!/bin/bash
# Starts the real program in hostile or unlucky environments and checks from outside that it
# deletes no file it should keep and keeps running:
#   - TMP or TEMP holding a relative path, from the home or another folder;
#   - variables spelled tmp, temp or Tmp (other variables on Linux);
#   - HOME unset while TMPDIR names the home the account database gives (a private passwd
#     file, bound over /etc/passwd in a mount namespace of this script's own);
#   - TMPDIR a bind mount of the home;
#   - a settings file that cannot be written at start, beside a typed value the program does
#     not use and must keep as it is: a read-only folder or file, a full disk freed after 6 s,
#     another writer's lock held 8 s;
#   - no /proc in the program's view (a mount namespace of its own for that start);
#   - a settings file the user cannot read: root's own with mode 0600, or in a folder of root's;
#   - a relative XDG_CONFIG_HOME, from another folder than the home;
#   - XDG_CONFIG_HOME and XDG_DATA_HOME inside TMPDIR;
#   - a FUSE mount whose daemon stopped answering, inside TMPDIR (held by DEADFUSE, the test
#     tool built beside the program; without it that case is not tried);
#   - a sound server that accepts the connection and never answers, as a hung PulseAudio, while
#     the trash is emptied at start with its sound on (held by HUNGSOUND, the test tool built
#     beside the program; without it that case is not tried).
#
#   hostile-env.sh QUILLMERE [DEADFUSE [HUNGSOUND]]
#
# Needs root (mounts, a second user); without it the script says so and ends. The program
# runs as that second user, with its clock three days ahead (as in corrupt-settings.sh), so a
# file made now is old in its eyes. Every case that must keep a file also has the cleaner
# delete a control file from a private folder it may clean, so that a kept file says something.
set -u

program=${1:?usage: hostile-env.sh QUILLMERE [DEADFUSE [HUNGSOUND]]}
deadfuse=${2:-}
hungsound=${3:-}
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/../e2e/lib.sh"
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
    echo "note: needs root and mount namespaces: hostile environments not tried"
    exit 0
fi
# A mount namespace of our own too: the bind mounts below vanish with the script.
if [ -z "${QUILLMERE_HOSTILE_NS:-}" ]; then
    export QUILLMERE_HOSTILE_NS=1
    exec unshare -m --propagation private bash "$0" "$@"
fi
isolate "$@"
need_tools Xvfb trayer xdotool xwininfo import faketime setpriv
[ -x "$program" ] || die "no program at $program"
# The program runs as a second user, who must reach everything of the run it reads: its own
# copy of the program, the suppressions, the private passwd file. A caller's umask of 077 would
# make each of them ours alone, and a TMPDIR in a folder others cannot enter (a 0700 home) would
# hide the whole private root; the checkout and build tree are never read by that user.
umask 022
uid=65533
as_user=(setpriv --reuid=$uid --regid=$uid --clear-groups)
if ! "${as_user[@]}" test -x "${TMPDIR:-/tmp}"; then
    echo "note: user $uid cannot enter ${TMPDIR:-/tmp}: the private folders go to /tmp"
    TMPDIR=/tmp
fi
make_private_root
mkdir -p "$root/bin"
cp "$program" "$root/bin/quillmere" || die "cannot copy $program"
program="$root/bin/quillmere"
chmod 755 "$root" "$root/bin"
"${as_user[@]}" test -x "$program" || die "user $uid cannot run $program"
"${as_user[@]}" test -r "$root/lsan.supp" || die "user $uid cannot read $root/lsan.supp"
start_x

uptime_s=$(cut -d. -f1 /proc/uptime)
ahead=$((uptime_s + 3 * 86400))
[ "$ahead" -lt $((990 * 3600)) ] || die "up for $uptime_s s: a file older than the system start is older than 999 hours"

# fresh: empties the private folders (and the work folder) and gives them to the user.
fresh() {
    local d
    for d in home config data xdg runtime tmp work ctl; do
        rm -rf "${root:?}/$d"
        mkdir -p "$root/$d"
    done
    chmod 700 "$root/runtime"
    mkdir -p "$(dirname "$conf")"
    chown -R "$uid:$uid" "$root"/{home,config,data,xdg,runtime,tmp,work,ctl}
}
# made PATH...: files written now (old in the program's eyes), owned by the user.
made() {
    local f
    for f in "$@"; do
        mkdir -p "$(dirname "$f")"
        printf '12345' >"$f"
    done
    chown -R "$uid:$uid" "$root"/{ctl,work,home,tmp,acct} 2>/dev/null
}
# settings DIRFLAG ENVFLAG HOURS [LINE]: the store, with the at-start cleaning of the chosen sources.
# With a LINE, StartWithWindowFlag is left out: the program then writes it at start.
settings() {
    printf '[General]\nFirstScreenDone=true\n%s\nAtStartCleanTrashFlag=false\n' "${4:-StartWithWindowFlag=false}" >"$conf"
    printf 'DelTempWinFlag=false\nDelTempDrivesFlag=false\nAtStartDelTempFlag=true\nDelTempDirFlag=%s\n' "$1" >>"$conf"
    printf 'DelTempEnvFlag=%s\nDelTempHours=%s\n' "$2" "$3" >>"$conf"
    chown "$uid:$uid" "$conf"
}
# launch CWD [WRAPPER...]: starts the program as the user from CWD, its clock three days ahead.
launch() {
    local cwd=$1
    shift
    : >"$root/program.log"
    pushd "$cwd" >/dev/null || return 1
    start_program "$@" "${as_user[@]}" faketime -f "+$ahead" env FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1
    local started=$?
    popd >/dev/null || return 1
    # The cases that chain their checks to the start would otherwise say nothing.
    [ "$started" -eq 0 ] || fail "the program did not start from ${cwd#"$root"/}: $(head -c 2000 "$root/program.log")"
    return $started
}
stop() {
    kill "$gui_pid" 2>/dev/null
    wait_for 10 ended || kill -9 "$gui_pid" "$app_pid" 2>/dev/null
    if grep -q 'ERROR: AddressSanitizer\|runtime error:' "$root/program.log"; then
        fail "$1: sanitizer report: $(head -c 4000 "$root/program.log")"
    fi
}
# keeps NAME CONTROL FILE...: once the cleaner has deleted CONTROL, every FILE must still be there.
keeps() {
    local name=$1 control=$2 f
    shift 2
    if ! wait_for 30 test ! -e "$control"; then
        fail "$name: the control file was not deleted: the cleaner did not run ($(head -c 2000 "$root/program.log"))"
        return
    fi
    for f in "$@"; do
        if [ -e "$f" ]; then
            pass "$name: ${f#"$root"/} stays"
        else
            fail "$name: ${f#"$root"/} was deleted"
        fi
    done
}

# --- Sources named by TMP and TEMP ---
# Relative values, from the home as a session autostart starts the program, and from elsewhere.
fresh
settings false true 48
made "$root/ctl/control" "$root/home/Documents/thesis.odt"
launch "$root/home" env TEMP="$root/ctl" TMP=Documents && keeps "TMP=Documents from the home" "$root/ctl/control" \
    "$root/home/Documents/thesis.odt"
stop "TMP=Documents"
made "$root/ctl/control" "$root/home/notes/old/draft.txt"
launch "$root/home" env TMP="$root/ctl" TEMP=notes/old && keeps "TEMP=notes/old" "$root/ctl/control" \
    "$root/home/notes/old/draft.txt"
stop "TEMP=notes/old"
made "$root/ctl/control" "$root/work/project/src/main.c" "$root/work/project/README"
launch "$root/work/project/src" env TEMP="$root/ctl" TMP=.. && keeps "TMP=.. from a project's folder" \
    "$root/ctl/control" "$root/work/project/src/main.c" "$root/work/project/README"
stop "TMP=.."
# Only TMP and TEMP spelled so.
made "$root/ctl/control" "$root/work/lower/a" "$root/work/mixed/b" "$root/work/lowtemp/c"
launch "$root/home" env TMP="$root/ctl" tmp="$root/work/lower" Tmp="$root/work/mixed" temp="$root/work/lowtemp" &&
    keeps "tmp, Tmp and temp" "$root/ctl/control" "$root/work/lower/a" "$root/work/mixed/b" "$root/work/lowtemp/c"
stop "tmp, Tmp and temp"

# --- The home ---
# HOME unset, TMPDIR the home the account database names.
fresh
settings true true 48
mkdir -p "$root/acct"
made "$root/ctl/control" "$root/acct/Documents/thesis.odt" "$root/acct/.profile"
chown -R "$uid:$uid" "$root/acct"
cp /etc/passwd "$root/passwd"
echo "qmvictim:x:$uid:$uid::$root/acct:/bin/sh" >>"$root/passwd"
mount --bind "$root/passwd" /etc/passwd || die "cannot bind a private passwd file"
launch "$root/work" env -u HOME TMPDIR="$root/acct" TMP="$root/ctl" &&
    keeps "HOME unset, TMPDIR the account's home" "$root/ctl/control" "$root/acct/Documents/thesis.odt" \
        "$root/acct/.profile"
stop "HOME unset"
umount /etc/passwd
# TMPDIR a bind mount of the home.
made "$root/ctl/control" "$root/home/Documents/thesis.odt" "$root/home/.profile"
mkdir -p "$root/bound"
mount --bind "$root/home" "$root/bound" || die "cannot bind-mount the home"
launch "$root/work" env TMPDIR="$root/bound" TMP="$root/ctl" &&
    keeps "TMPDIR a bind mount of the home" "$root/ctl/control" "$root/home/Documents/thesis.odt" \
        "$root/home/.profile"
stop "bind mount of the home"
umount "$root/bound"

# --- Settings that cannot be written at start ---
# The user's own choices (999 hours, no first-run box) beside a typed value that the program
# never interprets (a list whose count QSettings would reserve gigabytes for): it reads as the
# default and is kept in the file exactly as it was. The first-run box and a deleted file show
# keys read as defaults.
typed='AnalysisPower=@Variant(\0\0\0\t\x7f\xff\xff\xff)'
holds_settings() {
    local name=$1 old="$root/tmp/three-days-old"
    if ! wait_for 30 find_icon; then
        fail "$name: no tray icon within 30 s ($(head -c 2000 "$root/program.log"))"
        return 1
    fi
    # The at-start work runs a second after the icon; give it that and more.
    sleep 4
    if find_window "Quillmere: First run"; then
        fail "$name: the first-run box came back"
        # Answered as a user would: the at-start work it held up runs then.
        answer "Quillmere: First run" n
        wait_for 10 test ! -e "$old"
    else
        pass "$name: no first-run box"
    fi
    [ -e "$old" ] && pass "$name: a file three days old stays" ||
        fail "$name: a file three days old was deleted"
    running && pass "$name: the program runs" || fail "$name: the program ended ($(tail -c 2000 "$root/program.log"))"
}
# once_free NAME: the obstacle is gone; what the program wrote meanwhile must land, the rest
# stay, the typed line unchanged, and the program run on.
# The program tries again every 2 s, but only between the other work of its main thread: on a
# machine busy writing to disk, the syncs of the lock and the settings file take seconds each,
# and under ASan one freeing pass can take 15 s (the shadow of each 2 GB block is written
# on claim and release, page by page, while the page cache is full of dirty pages). So each
# step is awaited, with a bound far above that, never for a fixed time.
free_wait=90
once_free() {
    local name=$1 freed=$SECONDS
    if wait_for $free_wait conf_is StartWithWindowFlag true; then
        pass "$name: the key written at start lands once the file can be written (waited $((SECONDS - freed)) s)"
    else
        fail "$name: StartWithWindowFlag=true has not landed $free_wait s after the file could be written"
    fi
    conf_is DelTempHours 999 && conf_is FirstScreenDone true && pass "$name: the other keys stay" ||
        fail "$name: keys lost: $(tr '\n' ' ' <"$conf")"
    if [ "$(grep '^AnalysisPower=' "$conf")" = "$typed" ]; then
        pass "$name: the typed line is kept as it was"
    else
        fail "$name: the typed line is gone or changed: \"$(grep '^AnalysisPower=' "$conf" | tr '\n' ' ')\""
    fi
    running && pass "$name: the program still runs" ||
        fail "$name: the program ended ($(tail -c 2000 "$root/program.log"))"
}

for obstacle in folder file disk lock; do
    fresh
    settings true false 999 "$typed"
    made "$root/tmp/three-days-old"
    folder=$(dirname "$conf")
    case $obstacle in
    folder) chmod 555 "$folder" ;;
    file) chmod 444 "$conf" ;;
    disk)
        cp "$conf" "$root/conf.saved"
        mount -t tmpfs -o "size=64k,mode=0755,uid=$uid,gid=$uid" tmpfs "$folder" || die "cannot mount a tmpfs"
        cp "$root/conf.saved" "$conf" && chown "$uid:$uid" "$conf"
        "${as_user[@]}" sh -c "cat /dev/zero >'$folder/filler' 2>/dev/null"
        ;;
    lock)
        # As another program's QLockFile leaves it while it writes: its pid and name, and fresh
        # by the program's clock (QLockFile takes a lock older than 30 s for a stale one).
        "${as_user[@]}" bash -c "printf '%s\nbash\n\n' \$\$ >'$conf.lock'
            touch -d @\$((\$(date +%s) + $ahead)) '$conf.lock'; sleep 8; rm -f '$conf.lock'" &
        pids+=($!)
        wait_for 5 test -e "$conf.lock"
        ;;
    esac
    launch "$root/home"
    holds_settings "settings, $obstacle"
    case $obstacle in
    folder) chmod 755 "$folder" ;;
    file) chmod 644 "$conf" ;;
    disk)
        sleep 2 # freed 6 s after the start
        rm -f "$folder/filler"
        ;;
    esac
    once_free "settings, $obstacle"
    stop "settings, $obstacle"
    [ "$obstacle" = disk ] && umount "$folder"
done

# --- Settings read without /proc ---
# The program in a mount namespace of its own whose /proc is an empty folder: its settings are
# read all the same. A sanitizer runtime reads its options from /proc/self/environ alone, so an
# ASan build finds them there and nothing else; LeakSanitizer, which lists the threads in /proc,
# is off.
build_kind=plain
grep -q __asan_init "$program" && build_kind=sanitizer
no_proc=(unshare -m --propagation private sh -c 'mount -t tmpfs -o size=64k none /proc || exit 125
    if [ "$1" = sanitizer ]; then
        mkdir /proc/self
        ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" env | grep "^[A-Z]*SAN_OPTIONS=" | tr "\n" "\0" >/proc/self/environ
    fi
    mount -o remount,ro /proc || exit 125
    shift
    exec "$@"' no-proc "$build_kind")
# First 48 hours there: the file is three days old in the program's eyes, and the cleaner runs.
# Only the clock and the cleaner are checked here: a first-run box is answered.
fresh
settings true false 48
made "$root/tmp/three-days-old"
if launch "$root/home" "${no_proc[@]}"; then
    for _ in 1 2 3; do
        wait_for 10 test ! -e "$root/tmp/three-days-old" && break
        answer "Quillmere: First run" n
    done
    [ ! -e "$root/tmp/three-days-old" ] && pass "no /proc, 48 hours: a file three days old is deleted" ||
        fail "no /proc, 48 hours: a file three days old stays: a kept one would prove nothing"
fi
stop "no /proc, 48 hours"
made "$root/tmp/three-days-old"
settings true false 999
launch "$root/home" "${no_proc[@]}" && holds_settings "no /proc"
stop "no /proc"

# --- Settings the user cannot read ---
# The file is there but closed to the user: root's own with mode 0600, or in a folder of root's
# that the user cannot enter. Nothing of it is acted on, not even as defaults: no cleaning at
# start, no first-run box, no start-with-session entry; and it is never written over, not even
# by what the program holds back until it quits.
for closed in file folder; do
    fresh
    settings true false 999
    made "$root/tmp/three-days-old"
    chown root:root "$conf"
    case $closed in
    file) chmod 600 "$conf" ;;
    folder) chown root:root "$(dirname "$conf")" && chmod 700 "$(dirname "$conf")" ;;
    esac
    "${as_user[@]}" cat "$conf" >/dev/null 2>&1 && die "unreadable $closed: user $uid can read $conf"
    cp -p "$conf" "$root/conf.before"
    mode=$(stat -c '%u:%g %a' "$conf")
    if launch "$root/home" && holds_settings "unreadable $closed"; then
        [ -z "$(find "$root/config/autostart" "$root/xdg/autostart" -name '*.desktop' 2>/dev/null)" ] &&
            pass "unreadable $closed: no start-with-session entry made" ||
            fail "unreadable $closed: a start-with-session entry was made"
        # Quit through the menu: the writes held back are dropped, never forced out.
        quit_through_menu "Exit Quillmere" y
    fi
    stop "unreadable $closed"
    if cmp -s "$root/conf.before" "$conf" && [ "$(stat -c '%u:%g %a' "$conf")" = "$mode" ]; then
        pass "unreadable $closed: the settings file is unchanged, byte for byte"
    else
        fail "unreadable $closed: the settings file changed ($(stat -c '%u:%g %a' "$conf")): $(tr '\n' ' ' <"$conf")"
    fi
done

# --- Base directories ---
# A relative XDG_CONFIG_HOME names no folder: the settings are the home's, wherever we start.
fresh
conf="$root/home/.config/OSTRAVEN/Quillmere.conf"
mkdir -p "$(dirname "$conf")"
settings true false 999
made "$root/tmp/three-days-old"
launch "$root/work" env XDG_CONFIG_HOME=.config
holds_settings "XDG_CONFIG_HOME=.config from another folder"
[ ! -e "$root/work/.config" ] && pass "XDG_CONFIG_HOME=.config: nothing made in the current folder" ||
    fail "XDG_CONFIG_HOME=.config: $(find "$root/work/.config" | head -n5 | tr '\n' ' ')made in the current folder"
stop "relative XDG_CONFIG_HOME"
# The config and data folders inside the temporary folder: old, and never temporary data.
fresh
conf="$root/tmp/cfg/OSTRAVEN/Quillmere.conf"
mkdir -p "$(dirname "$conf")"
settings true false 48
made "$root/tmp/control" "$root/tmp/cfg/other/rc" "$root/tmp/share/app/state"
launch "$root/home" env XDG_CONFIG_HOME="$root/tmp/cfg" XDG_DATA_HOME="$root/tmp/share" &&
    keeps "config and data folders in TMPDIR" "$root/tmp/control" "$conf" "$root/tmp/cfg/other/rc" \
        "$root/tmp/share/app/state"
conf_is FirstScreenDone true && conf_is DelTempHours 48 && pass "config in TMPDIR: the settings stay" ||
    fail "config in TMPDIR: settings lost: $(tr '\n' ' ' <"$conf" 2>/dev/null)"
stop "config and data folders in TMPDIR"
conf="$root/config/OSTRAVEN/Quillmere.conf"

# --- A mount that stops answering ---
# Inside TMPDIR: the cleaner must not ask it anything, nor the trash count of the configuration
# window (shown by a middle click), and the statistics still open by a left click.
if [ -z "$deadfuse" ]; then
    echo "note: no dead-mount tool given: a mount that stops answering not tried"
else
    fresh
    settings true false 48
    made "$root/tmp/control"
    mkdir -p "$root/tmp/stalled"
    "$deadfuse" "$root/tmp/stalled" >"$root/deadfuse.log" 2>&1 &
    fuse_pid=$!
    pids+=("$fuse_pid")
    if ! wait_for 10 grep -q '^mounted' "$root/deadfuse.log"; then
        echo "note: a FUSE file system cannot be mounted here: $(cat "$root/deadfuse.log")"
    else
        launch "$root/home"
        wait_for 30 test ! -e "$root/tmp/control" && pass "stalled mount: the old file beside it is deleted" ||
            fail "stalled mount: the old file beside it was not deleted: the cleaner did not finish"
        open_by_click 2 "Quillmere: Configuration" &&
            pass "stalled mount: the configuration window opens and counts the trash" ||
            fail "stalled mount: no configuration window"
        open_by_click 1 "Quillmere: Statistics" && pass "stalled mount: the statistics open" ||
            fail "stalled mount: no statistics window"
        running && pass "stalled mount: the program runs" || fail "stalled mount: the program ended"
        # Asked before the program ends: the kernel withdraws the request of a process that dies.
        kill -TERM "$fuse_pid"
        wait "$fuse_pid"
        grep -q '^requests: none$' "$root/deadfuse.log" && pass "stalled mount: no request reached it" ||
            fail "stalled mount: $(grep '^requests' "$root/deadfuse.log")"
        stop "stalled mount"
    fi
fi

# --- A sound server that stops answering ---
# It accepts the connection and never answers, so libpulse waits 30 s for it before giving up;
# the trash is emptied at start with its sound on. The trash is emptied and counted, the
# statistics open well within those 30 s, and Quit ends the program while the sound still waits.
if [ -z "$hungsound" ]; then
    echo "note: no hung sound-server tool given: a sound server that stops answering not tried"
else
    fresh
    printf '[General]\nFirstScreenDone=true\nStartWithWindowFlag=false\nAtStartDelTempFlag=false\n' >"$conf"
    # Paused: what is timed here is the sound, and under ASan on a busy machine one freeing pass
    # can hold the main thread for seconds, which the click and Quit below would wait for too.
    printf 'AtStartCleanTrashFlag=true\nTrashSoundFlag=true\nPauseFlag=true\n' >>"$conf"
    mkdir -p "$root/data/Trash/files" "$root/data/Trash/info"
    for item in letter.odt photo.jpg; do
        made "$root/data/Trash/files/$item"
        printf '[Trash Info]\nPath=%s\nDeletionDate=2026-01-01T10:00:00\n' "$root/home/$item" \
            >"$root/data/Trash/info/$item.trashinfo"
    done
    chown -R "$uid:$uid" "$root/data" "$conf"
    # Where libpulse looks for the user's server, in a folder of the user's own as it demands.
    "$hungsound" "$root/runtime/pulse/native" >"$root/hungsound.log" 2>&1 &
    sound_pid=$!
    pids+=("$sound_pid")
    wait_for 10 grep -q '^listening' "$root/hungsound.log" ||
        die "the hung sound server did not start: $(cat "$root/hungsound.log")"
    chown -R "$uid:$uid" "$root/runtime/pulse"
    launch "$root/home"
    if ! wait_for 30 find_icon; then
        fail "hung sound server: no tray icon within 30 s ($(head -c 2000 "$root/program.log"))"
    else
        # The at-start work runs a second after the icon; give it that and more. A click that
        # falls while the icon is being shown again is lost: click again every 5 s.
        sleep 4
        clicked=$SECONDS
        opened=""
        for _ in 1 2 3; do
            click_icon 1
            wait_for 5 find_window "Quillmere: Statistics" && opened=$((SECONDS - clicked)) && break
        done
        if [ -z "$opened" ]; then
            fail "hung sound server: no statistics window $((SECONDS - clicked)) s after the first click"
        elif [ "$opened" -le 15 ]; then
            pass "hung sound server: the statistics open $opened s after the first click"
        else
            fail "hung sound server: the statistics opened only $opened s after the first click"
        fi
        [ -z "$(ls -A "$root/data/Trash/files")" ] && pass "hung sound server: the trash is emptied" ||
            fail "hung sound server: the trash still holds $(find "$root/data/Trash/files" -mindepth 1 -printf '%f ')"
        wait_for 10 conf_is TrashNumber 2 && pass "hung sound server: the two items are counted" ||
            fail "hung sound server: TrashNumber is \"$(conf_value TrashNumber)\", not 2"
        if quit_through_menu "Exit Quillmere" y; then
            [ "$quit_seconds" -le 10 ] && pass "hung sound server: the program ends $quit_seconds s after Quit" ||
                fail "hung sound server: the program took $quit_seconds s to end after Quit"
        fi
    fi
    stop "hung sound server"
    # Asked once the program has ended: it must have reached the server, or nothing was tried.
    kill -TERM "$sound_pid"
    wait "$sound_pid"
    if grep -q '^connections: [1-9]' "$root/hungsound.log"; then
        pass "hung sound server: the program's sound reached it"
    else
        fail "hung sound server: never reached (libcanberra-pulse missing?): $(cat "$root/hungsound.log")"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all hostile environments passed"
