#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Fast when everything is already present: apt is only called for what is missing.
set -euo pipefail

PACKAGES=(
    build-essential cmake extra-cmake-modules
    qtbase5-dev qttools5-dev qttools5-dev-tools
    libkf5auth-dev libkf5coreaddons-dev libkf5widgetsaddons-dev
    libsimdjson-dev
    zlib1g-dev
    libxxhash-dev
    gzip
    # Time zones of the timeline tests (half-hour zones and their summer time).
    tzdata
    # Qt's own texts (dialog buttons, file dialogs, context menus) in the desktop's language.
    qttranslations5-l10n
)
# ./run.sh also wants a virtual display for machines without one.
if [ "${1:-}" = "--demo" ]; then
    PACKAGES+=(xvfb xauth)
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
