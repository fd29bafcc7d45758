#!/usr/bin/env bash
# Times closing the program as a user does it: the program runs on a virtual display under a
# window manager, with a settings and data folder of its own (the demo database, the register
# emulators, the workstation's desk "Касса ресепшн (АТОЛ)"); the user logs in, opens the tabs
# "Пользователи", "Кассы", "Товары / услуги" and "Продажи", and closes the main window with the
# window manager's close command (what its close box sends). Per round it prints the time from the
# command until the window is gone and until the program has ended.
#
# The program is this script's own child and is reaped the moment it ends. A program left to
# another parent (started in the background of a shell that has gone, say) stays listed as a
# zombie until that parent reaps it, and a watch on its process id then sees it "running" for
# as long as the parent takes; such a figure is the parent's, not the program's.
#
# Needs the virtual display, window manager and input tool of `scripts/deps.sh --with-x`.
# Usage: bench/shell/close_timing.sh [path to brindova] [rounds]
# CLOSE_TIMING_DISPLAY=:N runs it on a display of one's own (a window manager on it) instead of a
# private one.
set -euo pipefail
cd "$(dirname "$0")/../.."
BIN=${1:-build/test/shell/app/brindova}
ROUNDS=${2:-5}
for tool in Xvfb openbox xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/deps.sh --with-x" >&2; exit 1; }
done
[ -x "$BIN" ] || { echo "no program at $BIN" >&2; exit 1; }
BIN=$(realpath "$BIN")

WORK=$(mktemp -d)
DISPLAY_NO=""
XPID="" WMPID="" PPID_=""
cleanup() {
    for p in $PPID_ $WMPID $XPID; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

if [ -n "${CLOSE_TIMING_DISPLAY:-}" ]; then
    # A display of the caller's, with its window manager running.
    export DISPLAY="$CLOSE_TIMING_DISPLAY"
else
    for n in $(seq 90 130); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISPLAY_NO=$n; break; }
    done
    [ -n "$DISPLAY_NO" ] || { echo "no free display" >&2; exit 1; }
    export DISPLAY=":$DISPLAY_NO"
    Xvfb "$DISPLAY" -screen 0 1366x768x24 >/dev/null 2>&1 &
    XPID=$!
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
    openbox >/dev/null 2>&1 &
    WMPID=$!
    sleep 0.5
fi

export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME/.config/Selvant" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cat >"$HOME/.config/Selvant/SelvantBrindova.ini" <<'INI'
[Automation]
Emulators=1

[Consts]
IdKassa=1
INI

# The window whose title starts so; waits at most 60 s.
window() {
    local w=""
    for _ in $(seq 300); do
        w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.2
    done
    echo "no window \"$1\"" >&2
    return 1
}
# Clicks at x,y of the window's client area.
click() {
    local x0 y0
    x0=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
    y0=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
    xdotool mousemove $((x0 + $2)) $((y0 + $3)) click 1
    sleep 1.5
}
now() { date +%s.%N; }
ms() { echo "($2 - $1) * 1000 / 1" | bc; }

printf '%-6s %18s %20s\n' round "window gone, ms" "program ended, ms"
for round in $(seq "$ROUNDS"); do
    "$BIN" >"$WORK/out.log" 2>&1 &
    PPID_=$!
    login=$(window "Авторизация")
    sleep 0.5
    xdotool windowactivate --sync "$login" key Return
    main=$(window "Селвант. Бриндова 1")
    sleep 1.5
    # The ribbon's buttons, from the window's top left corner.
    click "$main" 58 66   # Справочники: Пользователи
    click "$main" 682 66  # Кассы
    click "$main" 144 66  # Товары, услуги
    click "$main" 149 13  # the page "Журналы"
    click "$main" 59 66   # Продажи
    xdotool windowactivate --sync "$main"
    start=$(now)
    xdotool key --clearmodifiers alt+F4
    gone=""
    while kill -0 "$PPID_" 2>/dev/null && ! grep -q 'State:.*Z' "/proc/$PPID_/status" 2>/dev/null; do
        if [ -z "$gone" ] && ! xwininfo -id "$main" 2>/dev/null | grep -q IsViewable; then
            gone=$(now)
        fi
        sleep 0.005
    done
    wait "$PPID_" || true
    ended=$(now)
    PPID_=""
    [ -n "$gone" ] || gone=$ended
    printf '%-6s %18s %20s\n' "$round" "$(ms "$start" "$gone")" "$(ms "$start" "$ended")"
done
