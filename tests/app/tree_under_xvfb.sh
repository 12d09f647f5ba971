#!/usr/bin/env bash
# Drives the real program on a virtual X screen with real mouse and key
# events through the database panes: "Go..." in the file-system pane to a
# folder of tables, "Add database", expanding the new database in the tree
# (which connects it), a double-click on a table (its object page),
# "Disconnect" from its menu, Alt+X; the next start
# shows the database again, Ctrl+Del removes it and the picture comes back.
# servers.xml is checked after each run.
#   tree_under_xvfb.sh <tabulon executable> [screenshot folder]
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick's import is missing.
set -euo pipefail
program=$1
shots=${2:-${TABULON_SCREENSHOT_DIR:-}}
for tool in xvfb-run xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A folder of two small dBASE III tables.
mkdir -p "$work/home/sales"
python3 - "$work/home/sales" <<'PY'
import struct, sys
def write(path, fields, rows):
    reclen = 1 + sum(f[2] for f in fields)
    with open(path, 'wb') as f:
        f.write(struct.pack('<BBBBIHH20x', 3, 126, 12, 12, len(rows), 33 + 32 * len(fields), reclen))
        for name, typ, length in fields:
            f.write(struct.pack('<11sc4xBB14x', name.encode(), typ.encode(), length, 0))
        f.write(b'\r')
        for row in rows:
            rec = b' '
            for (name, typ, length), value in zip(fields, row):
                text = str(value)
                rec += (text.rjust(length) if typ == 'N' else text.ljust(length)).encode()[:length]
            f.write(rec)
        f.write(b'\x1a')
write(sys.argv[1] + '/customer.dbf', [('ID', 'N', 5), ('NAME', 'C', 20)], [(1, 'Ann'), (2, 'Bob'), (3, 'Cleo')])
write(sys.argv[1] + '/orders.dbf', [('NO', 'N', 6), ('CUST', 'N', 5)], [(10, 1), (11, 3)])
PY

cat >"$work/session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
data="$XDG_CONFIG_HOME/Orvelle/Tabulon"
folder="$HOME/sales"
fail() { echo "FAILED: $*"; exit 1; }
shot() { [[ -z $SHOTS ]] || import -window root "$SHOTS/$1"; }
start() {
  env -u QT_QPA_PLATFORM "$PROGRAM" >>"$WORK/program.log" 2>&1 &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tabulon$' | head -n1)
  sleep 1.5
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [[ "$WIDTH $HEIGHT" == "960 600" ]] || fail "the window is $WIDTH x $HEIGHT, not the first start's 960 x 600"
}
wait_end() {
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || { wait $pid || true; return; }; sleep 0.2; done
  kill $pid; fail "the program did not end"
}
# A busy machine (a sanitized build beside other work) can take seconds to
# act on an event: a check waits for what it expects instead of a fixed time.
wait_for() {
  for _ in $(seq 50); do eval "$1" && return; sleep 0.2; done
  fail "$2"
}
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click ${3:-1}; sleep 0.5; }
# Places inside the window of the first start (the tree pane above the
# file-system pane, whose toolbar holds Show all, Add database and Go...).
add_button=(65 418); go_button=(97 418); first_node=(80 29)

start
shot tree_empty_under_xvfb.png
click "${go_button[@]}"
dialog=$(timeout 10 xdotool search --sync --onlyvisible --name '^Enter folder' | head -n1) ||
  fail "Go... did not open its dialog"
xdotool windowfocus --sync "$dialog" key ctrl+a
xdotool type --delay 20 "$folder"
shot go_dialog_under_xvfb.png
xdotool key Return
sleep 1
shot go_done_under_xvfb.png
# The pane reads the folders on the way in the background and makes the
# folder current only once they are read; until then "Add database" is
# disabled and a click on it is not taken, so a busy machine clicks again.
added() { grep -qs "class=\"DBF\" server=\"$folder\"" "$data/servers.xml"; }
for _ in 1 2 3 4 5; do
  click "${add_button[@]}"
  for _ in $(seq 25); do added && break 2; sleep 0.2; done
done
added || fail "servers.xml after Add database"
shot database_added_under_xvfb.png

# Expanding the database connects it (its SQL editor opens) and lists its tables.
click "${first_node[@]}"
xdotool key Right
sleep 1
xdotool key Down Right Down Right
sleep 1
shot database_expanded_under_xvfb.png
# A double-click on a table opens its object page beside the editor.
xdotool mousemove $((X + 120)) $((Y + 65)) click --repeat 2 --delay 80 1
sleep 1.5
shot object_page_under_xvfb.png

# Disconnect from the database's menu.
click "${first_node[@]}" 3
shot database_menu_under_xvfb.png
xdotool key Down Down Return
sleep 0.5
shot database_disconnected_under_xvfb.png

xdotool windowfocus --sync "$window" key alt+x
wait_end
grep -q "server=\"$folder\"" "$data/servers.xml" || fail "servers.xml kept"

# The next start lists the database; Ctrl+Del on it removes it.
start
shot database_listed_under_xvfb.png
# A busy machine may list the database after the first click lands, which
# then selects nothing: click and press again until it is gone (with the
# list empty, both do nothing).
removed() { ! grep -qs "server=\"$folder\"" "$data/servers.xml"; }
for _ in $(seq 5); do
  click "${first_node[@]}"
  xdotool key ctrl+Delete
  for _ in $(seq 25); do removed && break 2; sleep 0.2; done
done
shot database_removed_under_xvfb.png
removed || fail "servers.xml after Ctrl+Del"
xdotool windowfocus --sync "$window" key alt+x
wait_end
echo "ok"
SESSION
chmod +x "$work/session"

HOME="$work/home" XDG_CONFIG_HOME="$work/config" PROGRAM="$program" WORK="$work" SHOTS="$shots" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$work/session" || { cat "$work/program.log"; exit 1; }
