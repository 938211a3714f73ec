#!/bin/bash
# Builds the media libraries of the Windows trees from Debian's source packages (Debian's patches
# applied), for x86_64-w64-mingw32 and i686-w64-mingw32 with the -posix compilers, as static libraries
# with their headers and pkg-config files:
#   zlib           Debian's libz-mingw-w64-dev (its libz.a), with a zlib.pc written here
#   libjpeg-turbo  with its SIMD code (nasm)
#   libpng, giflib, openjpeg
#   libtiff        with JPEG and zlib only
#   libxml2        without network, iconv or ICU
#   TagLib         with utf8cpp's headers from libutfcpp-dev
#   libexif, lame  (lame's encoder only)
#   FFmpeg         LGPL only, with the components that media/framework asks it for (below)
# The libraries go to a cache folder outside the checkout, one per key: the pinned source versions, the
# versions of the toolchain's packages, the toolchain files and this script. A complete folder is reused.
#   tools/windows/media-libs.sh [-j JOBS]   builds what is missing; prints the folder
#   tools/windows/media-libs.sh --folder    prints the folder; exits 1 when it is not complete
# The folder is ${XDG_CACHE_HOME:-~/.cache}/vellarion/mingw-media/<key>, with <triple>/{include,lib,
# lib/pkgconfig} for each triple and logs/ with every step's output. Progress goes to standard error.
# apt-get source fetches the sources through a source list and an apt state of its own (deb-src entries
# for the Debian mirror that the machine uses, in the build's work folder, gone with it), so that the
# machine's apt configuration stays as it is; apt checks every file against the archive's signed indexes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
triples=(x86_64-w64-mingw32 i686-w64-mingw32)
jobs=$(nproc)
folder_only=false
while [[ $# -gt 0 ]]; do
    case $1 in
    --folder) folder_only=true ;;
    -j) jobs=$2; shift ;;
    *) echo "usage: media-libs.sh [--folder] [-j JOBS]" >&2; exit 2 ;;
    esac
    shift
done

# The sources, pinned: what Debian 12 (bookworm and its security updates) holds. A pin that the archive
# no longer holds fails the fetch: `apt-cache showsrc` (with these deb-src entries) names the newer one.
pins=(ffmpeg=7:5.1.9-0+deb12u1 taglib=1.13-2+deb12u1 libexif=0.6.24-1+deb12u1 libjpeg-turbo=1:2.1.5-2
    libpng1.6=1.6.39-2+deb12u5 tiff=4.5.0-6+deb12u4 giflib=5.2.1-2.5+deb12u1 openjpeg2=2.5.0-2+deb12u3
    libxml2=2.9.14+dfsg-1.3~deb12u6 lame=3.100-6)
suite=bookworm

# What media/framework asks FFmpeg for. Demuxers: those its importer names (mp3, aac, flac, au, ogg,
# caf, wav, aiff, mov for mp4) and the containers of the video tracks it describes (avi, matroska).
# Decoders: those of the codec ids it names; where FFmpeg has two for one id, the one FFmpeg prefers
# (lists first), as the Linux build picks it (mp3float, mp2, aac, ac3). Encoders and muxers: its
# exporters'. Parsers: those of its sound codecs, with which the demuxers split and time packets as on
# Linux. configure adds what these select (the mov muxer's bitstream filters, the mp3 demuxer's parser).
ffmpeg_demuxers=(aac aiff au avi caf flac matroska mov mp3 ogg wav)
ffmpeg_decoders=(aac ac3 adpcm_ima_qt adpcm_ima_wav adpcm_ms alac amrnb flac gsm mace3 mace6 mp2 mp3float opus
    qcelp qdm2 vorbis pcm_alaw pcm_mulaw pcm_u8 pcm_s8 pcm_s16be pcm_s16le pcm_s24be pcm_s24le pcm_s32be
    pcm_s32le pcm_f32be pcm_f32le pcm_f64be pcm_f64le)
ffmpeg_encoders=(aac flac libmp3lame pcm_mulaw pcm_s16be)
ffmpeg_muxers=(au caf flac ipod mp3)
ffmpeg_parsers=(aac ac3 amr flac gsm mpegaudio opus vorbis)

# The packages whose versions decide what is built.
toolchain=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
    binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 mingw-w64-x86-64-dev mingw-w64-i686-dev libz-mingw-w64-dev
    cmake nasm autoconf automake libtool libutfcpp-dev)
if ! versions=$(dpkg-query -W -f='${Package}=${Version}\n' "${toolchain[@]}" 2>&1); then
    echo "media libraries: packages are missing (tools/install-deps.sh installs them):" >&2
    echo "$versions" | grep -v = >&2
    exit 2
fi
key=$( {
    printf '%s\n' "${pins[@]}" "$versions"
    cat "$0" "$here/toolchain.cmake" "$here/toolchain-i686.cmake"
} | sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vellarion/mingw-media
folder=$cache/$key

if [[ -e $folder/.complete ]]; then
    echo "$folder"
    exit 0
fi
if $folder_only; then
    echo "$folder"
    exit 1
fi

# One build per key at a time: a second run waits for the first and then finds its folder complete.
mkdir -p "$cache"
exec 9>"$folder.lock"
if ! flock -n 9; then
    echo "media libraries: waiting for the build that another run makes in $folder" >&2
    flock 9
fi
if [[ -e $folder/.complete ]]; then
    echo "$folder"
    exit 0
fi
started=$SECONDS
work=$folder.work
logs=$folder/logs
rm -rf "$folder" "$work"
mkdir -p "$logs" "$work/src"
trap 'rm -rf "$work"' EXIT
# Nothing of the builds lands in the caller's folder.
cd "$work"

# step NAME COMMAND...: runs one step with its output in logs/NAME.log; a failure shows the log's end.
step() {
    local name=$1 start=$SECONDS
    shift
    # In a process of its own, so that errexit holds in the step (a condition's commands ignore it).
    "$@" >"$logs/$name.log" 2>&1 &
    if ! wait $!; then
        echo "media libraries: $name failed; the end of $logs/$name.log:" >&2
        tail -n 25 "$logs/$name.log" >&2
        exit 1
    fi
    echo "media libraries: $name ($((SECONDS - start)) s)" >&2
}

# The sources through deb-src entries of a source list of the build's own: the mirror that the machine's
# apt uses for the suite (Debian's own when it uses none), and its security archive.
fetch_sources() {
    local apt=$work/apt
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts"
    local targets archive security
    # shellcheck disable=SC2016 # apt's own field names, not the shell's
    targets=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null || true)
    archive=$(awk -v s="$suite" '$2 == s { print $1; exit }' <<<"$targets")
    security=$(awk -v s="$suite-security" '$2 == s { print $1; exit }' <<<"$targets")
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    cat >"$apt/sources.list" <<EOF
deb-src [signed-by=$keyring] ${archive:-http://deb.debian.org/debian/} $suite main
deb-src [signed-by=$keyring] ${archive:-http://deb.debian.org/debian/} $suite-updates main
deb-src [signed-by=$keyring] ${security:-http://deb.debian.org/debian-security/} $suite-security main
EOF
    local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
    apt-get "${options[@]}" update
    cd "$work/src"
    apt-get "${options[@]}" source "${pins[@]}"
}

# The folder that `apt-get source` unpacks PIN (package=version) into: package-upstream version.
source_dir() {
    local package=${1%%=*} version=${1#*=}
    version=${version#*:}
    echo "$work/src/$package-${version%-*}"
}

# cmake_library TRIPLE NAME OPTIONS...: configures, builds and installs one CMake project.
cmake_library() {
    local triple=$1 name=$2
    shift 2
    local toolchain_file=$here/toolchain.cmake
    [[ $triple == i686-* ]] && toolchain_file=$here/toolchain-i686.cmake
    local build=$work/build/$triple/$name
    cmake -S "$(source_dir "$(pin "$name")")" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" \
        -DVELL_MINGW_MEDIA_PREFIX="$folder/$triple" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$folder/$triple" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
        -DZLIB_LIBRARY="/usr/$triple/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triple/include" "$@"
    cmake --build "$build" -j "$jobs"
    cmake --install "$build"
}

# The items of an array joined by commas, as configure takes lists.
comma_list() {
    local IFS=,
    echo "$*"
}

# The pin of a package.
pin() {
    local p
    for p in "${pins[@]}"; do
        [[ ${p%%=*} == "$1" ]] && echo "$p" && return
    done
    echo "no pin for $1" >&2
    return 1
}

# autotools_library TRIPLE NAME CONFIGURE-OPTIONS...: configures out of the source tree, builds, installs.
autotools_library() {
    local triple=$1 name=$2
    shift 2
    local build=$work/build/$triple/$name
    mkdir -p "$build"
    cd "$build"
    # Under dash, which configure would otherwise leave for bash, configure and libtool run about twice
    # as fast; what they make is the same.
    CONFIG_SHELL=/bin/dash "$(source_dir "$(pin "$name")")/configure" --host="$triple" --prefix="$folder/$triple" --disable-shared \
        --enable-static CC="$triple-gcc-posix" CFLAGS=-O2 "$@"
    make -j "$jobs"
    make install
}

# Debian's libz-mingw-w64-dev has no pkg-config file; libpng's and libtiff's name one. It links the
# static library by its file name: beside it lies the import library of zlib's DLL, which -lz prefers.
write_zlib_pc() {
    local triple=$1 version
    version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
    version=${version#*:}
    cat >"$folder/$triple/lib/pkgconfig/zlib.pc" <<EOF
prefix=/usr/$triple
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library (libz-mingw-w64-dev, static)
Version: ${version%%[-+]*}
Libs: -L\${libdir} -l:libz.a
Cflags: -I\${includedir}
EOF
}

gif_library() {
    local triple=$1
    local build=$work/build/$triple/giflib
    cp -a "$(source_dir "$(pin giflib)")" "$build"
    make -C "$build" -j "$jobs" CC="$triple-gcc-posix" AR="$triple-ar" CFLAGS="-O2 -std=gnu99" libgif.a
    install -m 644 "$build/libgif.a" "$folder/$triple/lib/"
    install -m 644 "$build/gif_lib.h" "$folder/$triple/include/"
}

ffmpeg_library() {
    local triple=$1 arch=x86_64
    local build=$work/build/$triple/ffmpeg prefix=$folder/$triple
    [[ $triple == i686-* ]] && arch=x86
    mkdir -p "$build"
    cd "$build"
    "$(source_dir "$(pin ffmpeg)")/configure" \
        --prefix="$prefix" --enable-cross-compile --target-os=mingw32 --arch="$arch" --cross-prefix="$triple-" \
        --cc="$triple-gcc-posix" --cxx="$triple-g++-posix" --pkg-config=pkg-config --pkg-config-flags=--static \
        --extra-cflags="-I$prefix/include" --extra-ldflags="-L$prefix/lib" \
        --enable-static --disable-shared --disable-programs --disable-doc --disable-network --disable-autodetect \
        --enable-w32threads --enable-zlib --enable-libmp3lame \
        --disable-everything --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc \
        --enable-protocol=file --enable-demuxer="$(comma_list "${ffmpeg_demuxers[@]}")" \
        --enable-decoder="$(comma_list "${ffmpeg_decoders[@]}")" --enable-encoder="$(comma_list "${ffmpeg_encoders[@]}")" \
        --enable-muxer="$(comma_list "${ffmpeg_muxers[@]}")" --enable-parser="$(comma_list "${ffmpeg_parsers[@]}")" \
        | tee configure.out
    # configure only warns of a component name it does not know: here that is a failure.
    if grep "did not match anything" configure.out; then
        exit 1
    fi
    # No GPL or non-free part may come in: the agent links these libraries statically.
    grep -qx '#define FFMPEG_LICENSE "LGPL version 2.1 or later"' config.h || {
        grep FFMPEG_LICENSE config.h
        echo "FFmpeg's configuration is not LGPL version 2.1 or later"
        exit 1
    }
    # Nor may one that was asked for be left out (configure drops a component whose needs are missing).
    local kind name missing=0
    for kind in demuxer decoder encoder muxer parser; do
        local list="ffmpeg_${kind}s[@]"
        for name in "${!list}"; do
            grep -q "&ff_${name}_${kind}\b" libavcodec/*_list.c libavformat/*_list.c ||
                { echo "FFmpeg's configuration has no $kind $name"; missing=1; }
        done
    done
    [[ $missing == 0 ]]
    make -j "$jobs"
    make install
}

# The static libraries' users must say so on Windows (else they expect the DLLs' imports); their
# pkg-config files do not.
add_cflags() {
    local file=$1 flag=$2
    grep -q -- "$flag" "$file" || sed -i "s|^Cflags:.*|& $flag|" "$file"
    grep -q -- "$flag" "$file"
}

build_triple() {
    local t=$1
    local prefix=$folder/$t
    mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
    # pkg-config finds the triple's libraries only, never the build machine's.
    export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
    write_zlib_pc "$t"
    # libjpeg-turbo takes a relative library folder as relative to the current folder, not to the prefix.
    step "$t-libjpeg-turbo" cmake_library "$t" libjpeg-turbo -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF \
        -DREQUIRE_SIMD=ON -DCMAKE_INSTALL_LIBDIR="$prefix/lib"
    step "$t-libpng" cmake_library "$t" libpng1.6 -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    step "$t-giflib" gif_library "$t"
    step "$t-tiff" cmake_library "$t" tiff -Djpeg=ON -Dzlib=ON -Djpeg12=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF \
        -Djbig=OFF -Dlerc=OFF -Dlibdeflate=OFF -Dcxx=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
        -Dtiff-docs=OFF
    # libtiff leaves out a codec whose library it does not find; these two must be in.
    if ! grep -qx "#define JPEG_SUPPORT 1" "$prefix/include/tiffconf.h" ||
        ! grep -qx "#define ZIP_SUPPORT 1" "$prefix/include/tiffconf.h"; then
        echo "media libraries: $t's libtiff has no JPEG or no zlib (see $logs/$t-tiff.log)" >&2
        exit 1
    fi
    step "$t-openjpeg" cmake_library "$t" openjpeg2 -DBUILD_CODEC=OFF -DBUILD_TESTING=OFF
    step "$t-libxml2" cmake_library "$t" libxml2 -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF \
        -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_PYTHON=OFF \
        -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF
    # Debian's TagLib sources lack utf8cpp (a submodule upstream): libutfcpp-dev's headers stand in.
    step "$t-taglib" cmake_library "$t" taglib -DWITH_ZLIB=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_BINDINGS=OFF -DCMAKE_CXX_FLAGS=-I/usr/include/utf8cpp
    step "$t-libexif" autotools_library "$t" libexif --disable-nls --disable-docs
    step "$t-lame" autotools_library "$t" lame --disable-frontend --disable-decoder
    step "$t-ffmpeg" ffmpeg_library "$t"
    add_cflags "$prefix/lib/pkgconfig/taglib.pc" -DTAGLIB_STATIC
    add_cflags "$prefix/lib/pkgconfig/libopenjp2.pc" -DOPJ_STATIC
    add_cflags "$prefix/lib/pkgconfig/libxml-2.0.pc" -DLIBXML_STATIC
    # libxml2's pkg-config file gives its prefix relative to its own folder, which FindLibXml2 does not
    # take for the folder of the library it found: it would leave out the file's flags (LIBXML_STATIC).
    sed -i "s|^prefix=.*|prefix=$prefix|" "$prefix/lib/pkgconfig/libxml-2.0.pc"
}

echo "media libraries: building in $folder with $jobs jobs" >&2
step fetch fetch_sources
# libexif's release has build files older than the autotools here: they are made again.
step libexif-autoreconf bash -c "cd '$(source_dir "$(pin libexif)")' && autoreconf -fi"
# The triples side by side, so that the one's single-threaded configure steps overlap the other's
# compiling; each is waited for, so that none outlives a failure of the other.
builds=()
for triple in "${triples[@]}"; do
    build_triple "$triple" &
    builds+=($!)
done
failed=false
for build in "${builds[@]}"; do
    wait "$build" || failed=true
done
if $failed; then
    exit 1
fi
{
    printf '%s\n' "${pins[@]}" "$versions"
} >"$folder/versions.txt"
touch "$folder/.complete"
echo "media libraries: built in $((SECONDS - started)) s" >&2
echo "$folder"
