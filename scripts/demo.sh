#!/usr/bin/env bash
# Prepares a demo root from the bundled data, fills its journal with demo events, keeps
# appending new ones while the viewer runs, and starts the viewer on it.
#   DEMO_LINES  events written up front (default 20000)
#   DEMO_RATE   events appended per second while the viewer runs (default 2)
#   KELV_BUILD_DIR  build tree holding bin/ (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
TOP="$PWD"
BIN="${KELV_BUILD_DIR:-$TOP/build}/bin"
DEMO="$TOP/demo"
ROOT="$DEMO/root"
SETTINGS_HOME="$DEMO/config"
LINES="${DEMO_LINES:-20000}"
RATE="${DEMO_RATE:-2}"
JOURNAL="$ROOT/tavrel/log/orvan/events"

# The system data the viewer reads, laid out under the demo root as on a real system.
rm -rf "$ROOT"
mkdir -p "$ROOT/etc/kelv-event-viewer" "$ROOT/usr/share/syslog-ng-mod-orvan" "$ROOT/etc/logrotate.d" \
    "$ROOT/tavrel/log/orvan" "$SETTINGS_HOME"
cp -r data/sources "$ROOT/etc/kelv-event-viewer/sources"
cp -r data/emp "$ROOT/etc/kelv-event-viewer/emp"
cp -r data/event-settings "$ROOT/usr/share/syslog-ng-mod-orvan/event-settings"
cp data/logrotate/syslog-ng-mod-orvan "$ROOT/etc/logrotate.d/"
# Notifications are on for a few IDs of the demo journal, so that its context menu offers
# both "Enable" and "Disable"; the demo user may remove these files with their own rights.
mkdir -p "$ROOT/etc/syslog-ng/conf.d"
for id in failed_authorization sudo_exec usb_attach; do
    printf '# Desktop notifications for %s (demo)\n' "$id" > "$ROOT/etc/syslog-ng/conf.d/mod-orvan-$id.conf"
done

if [ ! -x "$BIN/demo-journal" ]; then
    echo "demo-journal is not built; run ./run.sh (or scripts/build.sh) first." >&2
    exit 1
fi
"$BIN/demo-journal" --lines "$LINES" --days 7 --output "$JOURNAL"
# An older, rotated log beside it, as logrotate leaves them.
"$BIN/demo-journal" --lines 2000 --days 14 --seed 7 | gzip -c > "$ROOT/tavrel/log/orvan/events.1.gz"

describe() {
    echo "Demo root:      $ROOT"
    echo "Main log:       $JOURNAL ($(wc -l < "$JOURNAL") lines over the last 7 days, a few of them defective)"
    echo "Rotated log:    $ROOT/tavrel/log/orvan/events.1.gz"
    echo "Message sources: $(ls "$ROOT/etc/kelv-event-viewer/sources" | tr '\n' ' ')"
    echo "Event types:    $(ls "$ROOT/usr/share/syslog-ng-mod-orvan/event-settings" | tr '\n' ' ')"
    echo "Notifications:  $(ls "$ROOT/etc/syslog-ng/conf.d" | tr '\n' ' ')"
    echo "Settings home:  $SETTINGS_HOME"
}

VIEWER="$BIN/kelv-event-viewer"
if [ ! -x "$VIEWER" ]; then
    describe
    if [ -x "$BIN/journal-bench" ]; then
        echo "The viewer is not built yet; counting the demo journal instead:"
        "$BIN/journal-bench" count "$JOURNAL"
    fi
    exit 0
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    describe
    echo
    echo "No display is available. To see the viewer on a virtual display run:"
    echo "    xvfb-run -s '-screen 0 1920x1080x24' ./run.sh"
    exit 0
fi

describe
echo "Appending $RATE events per second while the viewer runs."
"$BIN/demo-journal" --lines 0 --follow "$RATE" --seed "$RANDOM" --output "$JOURNAL" --append &
APPENDER=$!
trap 'kill "$APPENDER" 2>/dev/null || true' EXIT

status=0
KELV_EVENT_VIEWER_ROOT="$ROOT" XDG_CONFIG_HOME="$SETTINGS_HOME" "$VIEWER" "$@" || status=$?
exit "$status"
