#!/usr/bin/env bash
# Drives the real program on a virtual X screen with real mouse and key
# events over a copy of real tables: the folder is added from the
# file-system pane ("Go..." and "Add database"), expanded in the tree (which
# connects it and opens its SQL editor), a table is opened by a double-click,
# a query and a change are run from the editor with F9, the window is moved
# and closed with Alt+X; the next start must show it where it was left with
# the database still listed.
#   pages_under_xvfb.sh <tabulon executable> <fixtures folder> [screenshot folder]
# Exits 77 (skipped) when Xvfb, xdotool, ImageMagick's import or the sample
# tables are missing.
set -euo pipefail
program=$1
fixtures=${TABULON_FIXTURES_DIR:-$2}
shots=${3:-${TABULON_SCREENSHOT_DIR:-}}
for tool in xvfb-run xdotool import /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[[ -f $fixtures/xbase-perl/rooms.dbf ]] ||
  { echo "skipped: the sample tables are not in $fixtures (set TABULON_FIXTURES_DIR)"; exit 77; }
/usr/bin/python3 -c 'import dbfread' 2>/dev/null || { echo "skipped: python3-dbfread is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$fixtures/xbase-perl" "$work/data"
chmod -R u+w "$work/data"

cat >"$work/session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
conf="$XDG_CONFIG_HOME/Orvelle/Tabulon"
fail() { echo "FAILED: $*"; [[ -z $SHOTS ]] || import -window root "$SHOTS/pages_failed.png"; exit 1; }
shot() { [[ -z $SHOTS ]] || import -window root "$SHOTS/$1"; }
start() {
  env -u QT_QPA_PLATFORM "$PROGRAM" >>"$WORK/program.log" 2>&1 &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tabulon$' | head -n1)
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
}
wait_end() {
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || { wait $pid || true; return; }; sleep 0.2; done
  kill $pid; fail "the program did not end"
}
# Clicks at a place of the window (relative to its top left corner).
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click ${3:-1}; }
# The colour of the screen's pixel at a place of the window, as "r,g,b".
pixel() {
  import -window root -crop 1x1+$((X + $1))+$((Y + $2)) -depth 8 txt:- |
    sed -n 2p | sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1,\2,\3/'
}
# Waits until Command succeeds (up to 10 seconds).
wait_for() {
  for _ in $(seq 50); do eval "$1" && return; sleep 0.2; done
  fail "$2"
}
light_blue="224,236,254"

start
[[ $WIDTH == 960 && $HEIGHT == 600 ]] || fail "default size $WIDTH x $HEIGHT"

# Add the folder: "Go..." in the file-system pane's toolbar, its path, then
# "Add database" once the pane has found the folder.
click 98 419
timeout 10 xdotool search --sync --onlyvisible --name '^Enter folder' >/dev/null
xdotool key ctrl+a
xdotool type --delay 10 "$DATA"
xdotool key Return
added=no
for _ in $(seq 25); do
  sleep 0.4
  click 65 419
  grep -q "server=\"$DATA\"" "$conf/servers.xml" 2>/dev/null && { added=yes; break; }
done
[[ $added == yes ]] || fail "the folder was not added to servers.xml"
sleep 0.5
shot pages_1_added.png

# Expand the database: it connects and its SQL editor opens; then its tables.
click 10 29
wait_for '[[ $(pixel 600 250) == 255,255,255 ]]' "no SQL editor opened when the database connected"
click 30 47
wait_for '[[ $(pixel 71 155) != 255,255,255 ]]' "the tables were not listed"
sleep 0.3
shot pages_2_expanded.png
# The sixth table, rooms: a double-click opens its object page on the data tab.
click 104 155 "--repeat 2 --delay 80 1"
wait_for '[[ $(pixel 270 160) == $light_blue ]]' "no record grid on the object page"
shot pages_3_table.png

# The SQL editor's tab, a query and F9.
click 377 36
sleep 0.5
click 540 230
xdotool type --delay 15 "select FACILITY, count(*) from rooms group by FACILITY"
xdotool key F9
wait_for '[[ $(pixel 270 422) == $light_blue ]]' "no result grid in the SQL editor"
shot pages_4_query.png
# A change, run the same way, reaches the file.
click 540 230
xdotool key ctrl+a
xdotool type --delay 15 "update rooms set FACILITY = 'Checked' where ROOMNAME = 'Bay 14'"
xdotool key F9
wait_for '/usr/bin/python3 -c "import dbfread,sys; sys.exit(0 if any(r[\"FACILITY\"] == \"Checked\" for r in dbfread.DBF(\"$DATA/rooms.dbf\")) else 1)"' \
  "the update did not reach rooms.dbf"
shot pages_5_update.png

# Move the window, close it, start again.
xdotool windowmove "$window" 40 30 windowsize "$window" 1000 700
wait_for 'eval "$(xdotool getwindowgeometry --shell "$window")"; [[ "$WIDTH $HEIGHT $X $Y" == "1000 700 40 30" ]]' \
  "the window did not move"
xdotool windowfocus --sync "$window"
xdotool key alt+x
wait_end
grep -q 'Rect="\[40,30,1000,700\]"' "$conf/desktop.xml" || { cat "$conf/desktop.xml"; fail "saved place"; }
cp "$conf/servers.xml" "$WORK/servers.before"

start
[[ "$WIDTH $HEIGHT $X $Y" == "1000 700 40 30" ]] || fail "restored place $WIDTH x $HEIGHT at $X,$Y"
grep -q "server=\"$DATA\"" "$conf/servers.xml" || fail "the database list lost the folder"
cmp -s "$conf/servers.xml" "$WORK/servers.before" || fail "servers.xml changed on start"
shot pages_6_restarted.png
xdotool windowfocus --sync "$window"
xdotool key alt+x
wait_end
echo "ok"
SESSION
chmod +x "$work/session"

XDG_CONFIG_HOME="$work/config" PROGRAM="$program" WORK="$work" DATA="$work/data" SHOTS="$shots" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$work/session"
