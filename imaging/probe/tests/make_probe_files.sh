#!/usr/bin/env bash
# One file of every format the probe names, each made by a tool that writes
# that format: two TIFF pages joined by libtiff's tiffcp, three JPEG pages by
# img2pdf, JPEG by libjpeg's cjpeg (exiftool takes the JFIF segment out, puts
# an Exif one in, or sets the JFIF density), BMP, GIF and CALS by
# ImageMagick, Sun raster by netpbm's pnmtorast (plain and coded), PNG by
# Pillow; the EDMICS files and the colour-fax segment come from Python, as no
# installed tool writes them (make_probe_files.py).
# Usage: make_probe_files.sh <folder> [seeds]; "seeds" leaves out the
# pictures the files are made from.
set -euo pipefail
d=$1
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
[ -x "$py" ] || py=python3
mkdir -p "$d"
cd "$d"
"$py" "$here/make_probe_files.py" .
convert in.ppm -units PixelsPerInch -density 300 rgb.tif
convert in.pgm -units PixelsPerInch -density 200 gray.tif
tiffcp rgb.tif gray.tif two.tif
cjpeg -outfile cjpeg.jpg in.ppm
cjpeg -grayscale -outfile gray.jpg in.pgm
cjpeg -outfile small.jpg small.ppm
"$py" -m img2pdf -o three.pdf cjpeg.jpg gray.jpg small.jpg
# exiftool never writes over a file.
rm -f nojfif.jpg nojfif_gray.jpg exif.jpg jfif150.jpg
exiftool -q -JFIF:all= -o nojfif.jpg cjpeg.jpg
exiftool -q -JFIF:all= -o nojfif_gray.jpg gray.jpg
"$py" "$here/make_probe_files.py" . fax
exiftool -q -JFIF:all= -EXIF:XResolution=240 -EXIF:YResolution=240 \
  -EXIF:ResolutionUnit=inches "-EXIF:DateTimeOriginal=2026:12:16 07:00:00" -o exif.jpg cjpeg.jpg
exiftool -q -JFIF:ResolutionUnit=inches -JFIF:XResolution=150 -JFIF:YResolution=150 \
  -o jfif150.jpg cjpeg.jpg
convert in.ppm -units PixelsPerInch -density 300 magick.bmp
convert in.ppm magick.gif
convert in.pbm -density 300 CALS:magick.cal
pnmtorast -standard in.ppm >standard.ras 2>/dev/null
pnmtorast -rle in.pbm >rle.ras 2>/dev/null
if [ "${2:-}" = seeds ]; then
  rm -f in.ppm in.pgm in.pbm small.ppm rgb.tif gray.tif gray.jpg small.jpg nojfif_gray.jpg
fi
