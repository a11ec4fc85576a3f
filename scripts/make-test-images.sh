#!/usr/bin/env bash
# Writes the image fixtures of the image loader's tests that Qt cannot write
# itself: a GIF, HEIC/HEIF/AVIF files, JPEGs with each EXIF orientation and two
# large single-colour PNGs (one interlaced). Needs ImageMagick and heif-enc
# (libheif-examples). Not run by CI; the files are committed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../desktop/tests/fixtures/images"
convert=/usr/bin/convert
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# 40 x 20 upright: white with a red 12 x 12 block in the top left corner.
"$convert" -size 40x20 xc:white -fill red -draw 'rectangle 0,0 11,11' "$work/upright.png"

"$convert" "$work/upright.png" "$out/marked.gif"

heif-enc -q 90 -o "$work/marked.heic" "$work/upright.png"
cp "$work/marked.heic" "$out/marked.heic"
# 4:2:2: the AV1 encoder of Debian 12 aborts on 4:4:4 and 4:2:0 here.
heif-enc -A -p chroma=422 -q 90 -o "$out/marked.avif" "$work/upright.png"
# The HEIC file with its major brand rewritten to mif1.
cp "$out/marked.heic" "$out/marked.heif"
printf 'mif1' | dd of="$out/marked.heif" bs=1 seek=8 conv=notrunc status=none

# Stored pixels are the inverse of each orientation (EXIF 1 to 8), so every file shows upright.
inverse=("" "-flop" "-rotate 180" "-flip" "-transpose" "-rotate 270" "-transverse" "-rotate 90")
for index in 0 1 2 3 4 5 6 7; do
  # shellcheck disable=SC2086
  "$convert" "$work/upright.png" ${inverse[$index]} -quality 95 "$work/stored.jpg"
  # An EXIF segment holding only the orientation, after the JFIF segment.
  python3 - "$work/stored.jpg" "$out/orientation-$((index + 1)).jpg" "$((index + 1))" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], 'rb').read()
tiff = b'MM\0*' + struct.pack('>IH', 8, 1) + struct.pack('>HHIHH', 0x0112, 3, 1, int(sys.argv[3]), 0) + b'\0\0\0\0'
segment = b'\xff\xe1' + struct.pack('>H', len(tiff) + 8) + b'Exif\0\0' + tiff
at = 2
if data[2:4] == b'\xff\xe0':
    at = 4 + struct.unpack('>H', data[4:6])[0]
open(sys.argv[2], 'wb').write(data[:at] + segment + data[at:])
PYTHON
done

"$convert" -size 9000x9000 'xc:rgba(40,120,200,0.5)' -define png:color-type=6 -define png:bit-depth=8 \
  -interlace none "$out/large-rgba.png"
"$convert" -size 9000x9000 'xc:rgba(40,120,200,0.5)' -define png:color-type=6 -define png:bit-depth=8 \
  -interlace PNG "$out/large-rgba-interlaced.png"
