#!/bin/bash
# Installs the Debian packages that building and testing need, when they are missing:
# tools/install-deps.sh [demo|build|i386]. With "demo" only what building and running the demo needs (run.sh:
# the plug-in, its agent and vellhost, configured without the tests); with "build" also the test and
# benchmark frameworks that the main tree's tests need; with "i386" what the i386 tree needs (the 32-bit
# compilers, the i386 development packages beside the amd64 ones, and qemu-i386 for kernels that run no
# 32-bit code); without, everything test.sh builds, tests and checks as well.
set -euo pipefail
demo_packages=(
    build-essential cmake ninja-build pkg-config python3 ccache
    libcurl4-openssl-dev
    libtag1-dev libexif-dev libjpeg-dev
    libpng-dev libtiff-dev libgif-dev libopenjp2-7-dev
    libplist-dev
    libxml2-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev zlib1g-dev libasound2-dev
)
framework_packages=(libgtest-dev libgmock-dev libbenchmark-dev)
test_packages=(
    gcc-multilib g++-multilib
    imagemagick graphicsmagick netpbm libopenjp2-tools libvips-tools time
    clang libclang-rt-dev
    python3-mutagen
    sox ffmpeg
    # The Windows tree: the MinGW-w64 cross compilers (and widl, in mingw-w64-tools; clang above compiles
    # the agent link's RPC guard), GoogleTest's sources, and Wine with a virtual X display to run its tests:
    # the 64-bit Wine, and its 32-bit half (of the i386 architecture, added below) for the i686 agent.
    mingw-w64 mingw-w64-tools libz-mingw-w64-dev googletest wine64 wine32:i386 libgnutls30 xvfb
    # The Windows media libraries, built from Debian's source packages (tools/windows/media-libs.sh):
    # dpkg-source unpacks them, nasm assembles libjpeg-turbo's and FFmpeg's SIMD code, the autotools with
    # autopoint and gettext remake libexif's build files, and TagLib takes utf8cpp's headers.
    dpkg-dev nasm autoconf automake libtool autopoint gettext libutfcpp-dev
)
# The i386 tree (tools/i386/): the in-process plug-in, vellhost and the agent for i386, through multiarch.
# Each :i386 development package installs beside its amd64 twin (the same version of each shared
# library for both architectures). qemu-user-static runs the 32-bit programs where the kernel does not
# (tools/i386/run.sh).
i386_packages=(
    gcc-multilib g++-multilib qemu-user-static
    libcurl4-openssl-dev:i386
    libtag1-dev:i386 libexif-dev:i386 libjpeg-dev:i386
    libpng-dev:i386 libtiff-dev:i386 libgif-dev:i386 libopenjp2-7-dev:i386
    libplist-dev:i386
    libxml2-dev:i386
    libavformat-dev:i386 libavcodec-dev:i386 libswresample-dev:i386 libavutil-dev:i386 zlib1g-dev:i386
    libasound2-dev:i386
    libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386
)
case "${1:-all}" in
demo) packages=("${demo_packages[@]}") ;;
build) packages=("${demo_packages[@]}" "${framework_packages[@]}") ;;
i386) packages=("${i386_packages[@]}") ;;
all) packages=("${demo_packages[@]}" "${framework_packages[@]}" "${test_packages[@]}" "${i386_packages[@]}") ;;
*)
    echo "usage: $0 [demo|build|i386]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Packages of another architecture (name:arch) are found once dpkg takes that architecture.
for p in "${missing[@]}"; do
    [[ $p == *:* ]] || continue
    arch=${p#*:}
    dpkg --print-foreign-architectures | grep -qx "$arch" || $sudo dpkg --add-architecture "$arch"
done
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
