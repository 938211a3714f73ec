#!/bin/bash
# Makes the seed inputs of the fuzz targets that read media and messages, small valid files from
# independent tools (ImageMagick, sox, ffmpeg, gzip), so that no binary corpus is kept in the repository:
# one folder per target (its name without _fuzz) in the folder given.
# tools/make-fuzz-seeds.sh FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1
mkdir -p "$out"
out=$(cd "$out" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert=/usr/bin/convert
quiet=(-hide_banner -loglevel error -nostdin -y)
# The seeds of each kind are made at the same time; a tool's failure fails the whole.
pids=()
in_background() {
    "$@" &
    pids+=($!)
}

# Images: each format in the forms its reader tells apart; a form is a name, ImageMagick's arguments and
# the format written, up to "--".
images() {
    local name=$1 && shift
    mkdir -p "$out/$name"
    local variant
    while [[ $# -gt 0 ]]; do
        variant=$1 && shift
        local args=()
        while [[ $# -gt 0 && $1 != -- ]]; do args+=("$1") && shift; done
        [[ $# -gt 0 ]] && shift
        "$convert" "${args[@]:0:${#args[@]}-1}" "${args[-1]}:$out/$name/$variant"
    done
}
rgb=(-size 8x6 gradient:red-blue -depth 8)
alpha=(-size 8x6 gradient:red-none -depth 8)
in_background images png rgb "${rgb[@]}" PNG24 -- palette "${rgb[@]}" -colors 4 PNG8 -- gray "${rgb[@]}" -colorspace Gray PNG \
    -- gray16 "${rgb[@]}" -colorspace Gray -depth 16 PNG -- rgba "${alpha[@]}" PNG32 \
    -- interlaced "${rgb[@]}" -interlace PNG PNG24 -- text "${rgb[@]}" -set comment "a comment" PNG24
in_background images gif still "${rgb[@]}" GIF -- transparent "${alpha[@]}" GIF -- interlaced "${rgb[@]}" -interlace GIF GIF \
    -- animated -delay 10 "${rgb[@]}" -size 8x6 xc:green GIF
in_background images jpeg baseline "${rgb[@]}" JPEG -- progressive "${rgb[@]}" -interlace JPEG JPEG \
    -- gray "${rgb[@]}" -colorspace Gray JPEG -- cmyk "${rgb[@]}" -colorspace CMYK JPEG
in_background images tiff rgb "${rgb[@]}" -compress none TIFF -- lzw "${rgb[@]}" -compress lzw TIFF \
    -- gray16 "${rgb[@]}" -colorspace Gray -depth 16 TIFF -- alpha "${alpha[@]}" TIFF \
    -- planar "${rgb[@]}" -interlace plane TIFF -- packbits "${rgb[@]}" -compress rle TIFF \
    -- pages "${rgb[@]}" -size 4x4 xc:green TIFF
in_background images jpeg2000 jp2 "${rgb[@]}" JP2 -- codestream "${rgb[@]}" J2K -- gray "${rgb[@]}" -colorspace Gray JP2 \
    -- alpha "${alpha[@]}" JP2

# Sounds: our own readers' formats, and through the byte-opening importer every format it names; a
# seed of the latter begins with the index of its file name in the target's list.
sine=(-f lavfi -i sine=frequency=440:duration=0.02:sample_rate=8000)
pcm_files() {
    mkdir -p "$out/pcm_file"
    sox -n -r 8000 -c 1 -b 16 "$out/pcm_file/wave16.wav" synth 0.01 sine 440
    sox -n -r 8000 -c 2 -b 8 "$out/pcm_file/wave8.wav" synth 0.01 sine 440
    sox -n -r 8000 -c 1 -b 24 "$out/pcm_file/wave24.wav" synth 0.01 sine 440
    sox -n -r 8000 -c 1 -e floating-point -b 32 "$out/pcm_file/wave_float.wav" synth 0.01 sine 440
    sox -n -r 8000 -c 1 -e u-law "$out/pcm_file/ulaw.wav" synth 0.01 sine 440
    sox -n -r 8000 -c 1 -e a-law "$out/pcm_file/alaw.wav" synth 0.01 sine 440
    sox -n -r 8000 -c 6 -b 16 "$out/pcm_file/six.wav" synth 0.002 sine 440
    sox -n -r 8000 -c 1 -b 16 "$out/pcm_file/aiff16.aiff" synth 0.01 sine 440
    sox -n -r 8000 -c 2 -b 8 "$out/pcm_file/aiff8.aiff" synth 0.01 sine 440
    sox -n -r 8000 -c 1 -e floating-point -b 32 -t aifc "$out/pcm_file/aifc_float.aifc" synth 0.01 sine 440
    ffmpeg "${quiet[@]}" "${sine[@]}" -c:a pcm_s16le -f aiff "$out/pcm_file/sowt.aifc"
    ffmpeg "${quiet[@]}" "${sine[@]}" -c:a adpcm_ima_qt -f aiff "$out/pcm_file/ima4.aifc"
    for file in "$out"/pcm_file/*; do mv "$file" "${file%.*}"; done
}
seed() {
    local index=$1 name=$2 && shift 2
    ffmpeg "${quiet[@]}" "${sine[@]}" "$@" "$tmp/$name"
    { printf "\\x$(printf %02x "$index")"; cat "$tmp/$name"; } >"$out/movie_bytes/$name"
}
movie_bytes() {
    mkdir -p "$out/movie_bytes"
    seed 1 sound.wav -c:a pcm_s16le
    seed 2 sound.aif -c:a pcm_s16be
    seed 4 sound.mp3 -c:a libmp3lame -b:a 32k
    seed 5 sound.aac -c:a aac -b:a 32k -f adts
    seed 9 sound.flac -c:a flac
    seed 10 sound.ogg -c:a libvorbis
    seed 11 sound.au -c:a pcm_mulaw
    seed 12 sound.caf -c:a pcm_s16le
    seed 8 sound.m4a -c:a aac -b:a 32k
    seed 7 movie.mov -c:a pcm_s16be
    seed 13 movie.mp4 -f lavfi -i testsrc=size=16x16:rate=5:duration=0.4 -c:v mpeg4 -c:a aac -b:a 32k -shortest
    seed 0 opus.ogg -c:a libopus
}
in_background pcm_files
in_background movie_bytes

# Downloads: the form byte of the target, the Content-Type value, a zero byte, then the body.
body() {
    local name=$1 form=$2 type=$3 && shift 3
    { printf "\\x$(printf %02x "$form")%s\\0" "$type"; cat; } >"$out/http_body/$name"
}
downloads() {
    mkdir -p "$out/http_body"
    printf 'caf\xe9 au lait' | body latin1 0 "text/plain; charset=ISO-8859-1"
    printf '\xef\xbb\xbfmarked' | body utf8_mark 0 'text/html; charset="utf-8"'
    printf '<html>Not here</html>' | body error_page 16 "text/html"
    printf 'chunked and unsized' | body chunked 12 "text/plain;charset=windows-1252"
    printf 'gzip body' | gzip -9n | body gzip 1 "text/plain; charset=utf-8"
    printf 'deflate body' | python3 -c 'import sys, zlib; sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read()))' |
        body deflate 2 "application/octet-stream"
}
in_background downloads

# The agent link's messages: a request of each host-API message and agent call, and replies.
in_background python3 tools/link_message_seeds.py host/api/catalogue.txt core/functions.txt \
    "$out/link_messages"

for pid in "${pids[@]}"; do wait "$pid"; done

# Beside them, seeds that declare large counts, sizes and channels over little data (some of them the
# seeds above with a field changed).
python3 tools/hostile_fuzz_seeds.py "$out"
