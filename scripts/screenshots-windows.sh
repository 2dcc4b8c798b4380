#!/usr/bin/env bash
# screenshots-windows.sh <build-dir> <out-dir>: shows the About box of each library and the
# alerts through the real window system of the Windows build, under wine on a virtual display
# of 800 x 600, and leaves a picture of the screen taken while each one is open in
# <out-dir>/<name>.png, for a person to look at. <build-dir> is a tree that
# scripts/build-windows.sh made. The dialogs are those of the Windows tests
# (tests/e2e/dialogs_on_screen_test.cpp), which check them and close them with a key.
#
# Wine runs in a prefix of its own under <build-dir>, set to keep its windows in a desktop
# window of its own: the virtual display has no window manager, and wine's desktop draws the
# frames and captions that Windows would.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != --on-display ]; then
  [ $# -eq 2 ] || { echo "usage: $0 <build-dir> <out-dir>" >&2; exit 2; }
  bash "$root/scripts/deps.sh" windows
  build="$(cd "$1" && pwd)"
  mkdir -p "$2"
  out="$(cd "$2" && pwd)"
  [ -f "$build/tests/kx_test_e2e.exe" ] || { echo "$build has no Windows tests" >&2; exit 2; }
  export WINEPREFIX="$build/wineprefix-screens" WINEDEBUG=-all
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null
    wineserver -w
  fi
  handshake="$(mktemp -d)"
  trap 'rm -rf "$handshake"' EXIT
  rm -f "$out"/*.png
  xvfb-run -a -s "-screen 0 800x600x24" bash "$0" --on-display "$build" "$out" "$handshake"
  exit
fi

# On the virtual display: the test leaves <name>.ready in the handshake folder once a dialog
# is open and read, and waits for <name>.taken before it closes the dialog.
build="$2"; out="$3"; handshake="$4"
export LANG=en_US.UTF-8 KX_SCREENSHOT_DIR="Z:$handshake"
unset LC_ALL WAYLAND_DISPLAY
wine "$build/tests/kx_test_e2e.exe" \
  --gtest_filter='DialogsOnScreen.AboutBoxOfEachLibrary*:DialogsOnScreen.Alerts*' \
  >"$handshake/test.log" 2>&1 &
test_pid=$!
while kill -0 "$test_pid" 2>/dev/null; do
  for ready in "$handshake"/*.ready; do
    [ -e "$ready" ] || continue
    name="$(basename "$ready" .ready)"
    [ -e "$handshake/$name.taken" ] && continue
    import -window root "$out/$name.png"
    touch "$handshake/$name.taken"
    echo "$out/$name.png"
  done
  sleep 0.1
done
status=0
wait "$test_pid" || status=$?
# The desktop and the wine server of this prefix end with the display.
wineserver -k 2>/dev/null || true
tr -d '\r' <"$handshake/test.log" | grep -E '^\[|Failure|Expected|Which is' || true
exit "$status"
