#!/usr/bin/env bash
# Installs what is missing, builds, prepares the demo journal and runs the viewer on it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh --demo
bash scripts/build.sh
exec bash scripts/demo.sh "$@"
