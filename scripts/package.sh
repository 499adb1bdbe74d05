#!/usr/bin/env bash
# Builds the Debian package of the viewer and prints its path as the last line.
#
# CPack's DEB generator packs what `cmake --install` of a release build puts under /usr and
# /etc, so the package holds exactly what the install rules give (the helper and its KAuth
# files included once they are built), and dpkg-shlibdeps turns the linked libraries into
# the package's dependencies. Build output goes to stderr; stdout is the path alone.
#   KELV_PACKAGE_BUILD_DIR  build tree of the package (default build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
TOP="$PWD"
BUILD_DIR="${KELV_PACKAGE_BUILD_DIR:-$TOP/build-package}"

bash scripts/install-deps.sh >&2

# Tools of the packaging step itself: dpkg-shlibdeps (dpkg-dev), file (used by CPack to
# find the binaries to strip and to scan), appstreamcli to check the metainfo.
tools=(dpkg-dev file appstream)
missing=()
for p in "${tools[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        SUDO="sudo"
    fi
    echo "Installing: ${missing[*]}" >&2
    $SUDO apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

for metainfo in data/*.metainfo.xml; do
    appstreamcli validate --no-net "$metainfo" >&2
done

if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
    export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
fi
# Installed under /usr, where the program looks for its translations and where D-Bus finds
# the helper; no tests and no sanitizer in a package.
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF -DKELV_SANITIZE= >&2
cmake --build "$BUILD_DIR" -j"$(nproc)" >&2

rm -f "$BUILD_DIR"/packaging/*.deb
(cd "$BUILD_DIR" && cpack -G DEB) >&2
shopt -s nullglob
debs=("$BUILD_DIR"/packaging/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
    echo "package.sh: expected one package in $BUILD_DIR/packaging, found ${#debs[@]}" >&2
    exit 1
fi
deb="${debs[0]}"

# Every file under /etc must be a conffile, or an upgrade would overwrite an
# administrator's edits.
etc_files="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed -n 's|^\./etc/|/etc/|p' | sort)"
conffiles="$(dpkg-deb -I "$deb" conffiles 2>/dev/null | sort || true)"
if [ "$etc_files" != "$conffiles" ]; then
    echo "package.sh: the conffiles of $deb do not list every file under /etc" >&2
    diff <(echo "$etc_files") <(echo "$conffiles") >&2 || true
    exit 1
fi
if command -v lintian >/dev/null; then
    lintian --no-tag-display-limit "$deb" >&2 || true
fi
echo "$deb"
