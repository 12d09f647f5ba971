#!/usr/bin/env bash
# Starts the real program on a virtual X screen, as a user would, with a data
# folder of its own, and checks that its main window appears, that it took
# three quarters of the screen, and that the first start made the data folder.
#   starts_under_xvfb.sh <tabulon executable>
# Exits 77 (skipped) when Xvfb or xdotool is not installed.
set -euo pipefail
program=$1
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
env -u QT_QPA_PLATFORM "$PROGRAM" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tabulon$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window $WIDTH x $HEIGHT at $X,$Y"
# 3/4 of 1280 x 800, at an eighth of the screen.
[[ $WIDTH == 960 && $HEIGHT == 600 ]] || { echo "unexpected size"; exit 1; }
kill -0 $pid
SESSION
chmod +x "$work/session"

XDG_CONFIG_HOME="$work/config" PROGRAM="$program" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$work/session"
[[ -d "$work/config/Orvelle/Tabulon" ]] || { echo "no data folder"; exit 1; }
echo "ok"
