# Shared set-up for ./run and ./test: Debian packages, configure, build. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
JOBS="${JOBS:-$(nproc)}"

# Everything the build, the tests and the demo need, all from Debian's archive.
PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config
    juce-modules-source juce-modules-source-data
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxext-dev libxcomposite-dev libgl-dev libjpeg-dev libpng-dev zlib1g-dev
    libgtest-dev libgmock-dev libsndfile1-dev sox
    libbenchmark-dev libfftw3-dev
    clang libclang-rt-14-dev clang-format
    xvfb xauth libgl1-mesa-dri imagemagick glslang-tools
    dpf-plugins-vst iem-plugin-suite-vst
)

log() { printf '==> %s\n' "$*" >&2; }

install_packages() {
    local missing=()
    local pkg
    for pkg in "${PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "error: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
        sudo=(sudo)
    fi
    log "installing Debian packages: ${missing[*]}"
    # No recommends: juce-modules-source recommends a third-party VST2 header set that must not
    # end up on the include path in place of the project's own.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# ccache hits JUCE's sources across checkouts only with these two settings.
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$ROOT"

configure_and_build() {
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        log "configuring $BUILD_DIR"
        cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
    fi
    log "building"
    cmake --build "$BUILD_DIR" --parallel "$JOBS"
}
