#!/usr/bin/env bash
# Prepares a demo root from the bundled data and shows what it contains.
set -euo pipefail
cd "$(dirname "$0")/.."
DEMO_ROOT="$PWD/demo/root"
mkdir -p "$DEMO_ROOT/etc/kelv-event-viewer" "$DEMO_ROOT/usr/share/syslog-ng-mod-orvan" "$DEMO_ROOT/tavrel/log/orvan"
echo "Demo root: $DEMO_ROOT"
