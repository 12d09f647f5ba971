#!/usr/bin/env bash
# Drives the real program on a virtual X screen with real mouse and key
# events: the window is moved and resized and the splitter dragged, Alt+X
# closes it, and the next start must show it where it was left, with the tree
# as wide. Then desktop.xml is made unwritable: Alt+X must show the message
# dialog, Return must close it, and the program must end.
#   layout_under_xvfb.sh <tabulon executable> [screenshot folder]
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick's import is missing.
set -euo pipefail
program=$1
shots=${2:-${TABULON_SCREENSHOT_DIR:-}}
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
data="$XDG_CONFIG_HOME/Orvelle/Tabulon"
fail() { echo "FAILED: $*"; exit 1; }
shot() { [[ -z $SHOTS ]] || import -window root "$SHOTS/$1"; }
# Starts the program and waits for its main window; sets $pid and $window.
start() {
  env -u QT_QPA_PLATFORM "$PROGRAM" >>"$WORK/program.log" 2>&1 &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tabulon$' | head -n1)
  sleep 1
}
# Waits for the program to end; fails when it does not within 20 seconds.
wait_end() {
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || { wait $pid || true; return; }; sleep 0.2; done
  kill $pid; fail "the program did not end"
}
geometry() { eval "$(xdotool getwindowgeometry --shell "$window")"; }
# Waits until the window has the geometry "W H X Y" (a loaded machine may be slow).
wait_geometry() {
  for _ in $(seq 50); do
    geometry
    [[ "$WIDTH $HEIGHT $X $Y" == "$1" ]] && return
    sleep 0.2
  done
  fail "the window is $WIDTH x $HEIGHT at $X,$Y, not $1"
}

start
geometry
echo "first start: $WIDTH x $HEIGHT at $X,$Y"
[[ $WIDTH == 960 && $HEIGHT == 600 && $X == 160 && $Y == 100 ]] || fail "default place"

# Move and resize the window, then drag the splitter 100 pixels to the right.
xdotool windowmove "$window" 60 40 windowsize "$window" 900 640
wait_geometry "900 640 60 40"
sleep 0.5
tree_edge=$((X + 250))   # the splitter handle sits right of the 250-pixel tree
xdotool mousemove $((tree_edge + 2)) $((Y + 300)) mousedown 1
xdotool mousemove $((tree_edge + 50)) $((Y + 300))
xdotool mousemove $((tree_edge + 102)) $((Y + 300)) mouseup 1
sleep 0.5
shot main_under_xvfb.png
xdotool windowfocus --sync "$window"
xdotool key alt+x
wait_end
grep -q 'Rect="\[60,40,900,640\]"' "$data/desktop.xml" || { cat "$data/desktop.xml"; fail "saved place"; }
grep -q 'tree="350"' "$data/desktop.xml" || { cat "$data/desktop.xml"; fail "saved tree width"; }

start
geometry
echo "second start: $WIDTH x $HEIGHT at $X,$Y"
[[ $WIDTH == 900 && $HEIGHT == 640 && $X == 60 && $Y == 40 ]] || fail "restored place"

# A layout that cannot be saved is reported, and the program still ends.
rm "$data/desktop.xml"
mkdir "$data/desktop.xml"
xdotool windowfocus --sync "$window"
xdotool key alt+x
dialog=$(timeout 10 xdotool search --sync --onlyvisible --name '^Warning$' | head -n1)
sleep 0.5
shot message_dialog_under_xvfb.png
kill -0 $pid || fail "the program ended before the message was answered"
xdotool windowfocus --sync "$dialog"
xdotool key Return
wait_end
grep -q "The window layout could not be saved" "$WORK/program.log" && fail "message went to the log"
echo "ok"
SESSION
chmod +x "$work/session"

XDG_CONFIG_HOME="$work/config" PROGRAM="$program" WORK="$work" SHOTS="$shots" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$work/session"
