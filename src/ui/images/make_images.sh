#!/bin/sh
# Draws the program's icons and artwork with ImageMagick; the PNGs are kept in the
# repository, so this runs only when a picture changes: sh make_images.sh
set -e
cd "$(dirname "$0")"
S=24
icon() { name=$1; shift; convert -size ${S}x${S} xc:none -strokewidth 1.5 "$@" "$name.png"; }

BLUE='#1f4e79'; LIGHT='#dbe8f5'; GREEN='#2e7d32'; RED='#c62828'; AMBER='#e8a317'; GREY='#5f6b76'

# a blank sheet with a folded corner
page="path 'M 5,2 L 15,2 L 20,7 L 20,22 L 5,22 Z'"
fold="path 'M 15,2 L 15,7 L 20,7'"
icon new -fill white -stroke $GREY -draw "$page" -fill none -draw "$fold"
icon open -fill $AMBER -stroke '#8a5a00' -draw "path 'M 2,6 L 9,6 L 11,8 L 21,8 L 21,20 L 2,20 Z'" \
     -fill '#f7cf6a' -draw "path 'M 2,20 L 6,11 L 23,11 L 20,20 Z'"
icon save -fill $BLUE -stroke '#12324f' -draw "roundrectangle 3,3 21,21 2,2" \
     -fill white -stroke none -draw "rectangle 7,4 17,10" -fill $LIGHT -draw "rectangle 7,14 17,20"
icon saveas -fill $BLUE -stroke '#12324f' -draw "roundrectangle 2,4 17,19 2,2" \
     -fill white -stroke none -draw "rectangle 5,5 14,10" \
     -fill $AMBER -stroke '#8a5a00' -draw "path 'M 13,21 L 14,17 L 21,10 L 23,12 L 16,19 Z'"
icon send -fill white -stroke $BLUE -draw "rectangle 2,6 22,18" -fill none -draw "polyline 2,6 12,13 22,6"
icon subjects -fill $LIGHT -stroke $BLUE -draw "path 'M 3,6 L 9,3 L 15,6 L 21,3 L 21,18 L 15,21 L 9,18 L 3,21 Z'" \
     -fill none -draw "line 9,3 9,18" -draw "line 15,6 15,21"
icon exit -fill $LIGHT -stroke $GREY -draw "rectangle 4,2 14,22" \
     -stroke $RED -strokewidth 2.5 -draw "line 10,12 21,12" -draw "polyline 17,8 21,12 17,16"
icon add -fill $GREEN -stroke none -draw "circle 12,12 12,2" -fill white -draw "rectangle 11,6 13,18" -draw "rectangle 6,11 18,13"
icon delete -fill $RED -stroke none -draw "circle 12,12 12,2" -fill white -draw "rectangle 6,11 18,13"
icon doclist -fill white -stroke $GREY -draw "rectangle 7,2 20,18" -draw "rectangle 4,5 17,22" \
     -stroke $BLUE -draw "line 7,10 14,10" -draw "line 7,14 14,14" -draw "line 7,18 12,18"
icon form -fill white -stroke $GREY -draw "$page" -fill none -draw "$fold" \
     -stroke $GREEN -draw "line 7,11 18,11" -draw "line 7,15 18,15" -draw "line 7,19 18,19" -draw "line 11,9 11,21"
icon formall -fill white -stroke $GREY -draw "rectangle 8,2 21,17" -draw "rectangle 3,6 16,22" \
     -stroke $GREEN -draw "line 5,11 14,11" -draw "line 5,15 14,15" -draw "line 5,19 14,19" -draw "line 9,9 9,21"
icon summary -fill white -stroke $GREY -draw "rectangle 2,3 22,21" -fill $LIGHT -draw "rectangle 2,3 22,8" \
     -fill none -stroke $BLUE -draw "line 2,13 22,13" -draw "line 2,17 22,17" -draw "line 9,3 9,21" -draw "line 15,3 15,21"
icon help -fill $BLUE -stroke none -draw "circle 12,12 12,2" -fill white -font DejaVu-Sans-Bold -pointsize 15 \
     -gravity center -annotate +0+1 '?'
icon about -fill $BLUE -stroke none -draw "circle 12,12 12,2" -fill white -font DejaVu-Serif-Bold -pointsize 15 \
     -gravity center -annotate +0+1 'i'

# The mark: three strata under a drill tower, in the program's blue and amber.
mark() { size=$1; out=$2
  convert -size 64x64 xc:none \
    -fill $BLUE -draw "roundrectangle 1,1 62,62 10,10" \
    -fill '#f7cf6a' -stroke none -draw "path 'M 4,40 Q 32,30 60,40 L 60,48 Q 32,38 4,48 Z'" \
    -fill $AMBER -draw "path 'M 4,49 Q 32,40 60,49 L 60,56 Q 32,48 4,56 Z'" \
    -stroke white -strokewidth 3 -fill none -draw "polyline 22,38 32,8 42,38" -draw "line 26,26 38,26" -draw "line 32,8 32,44" \
    -resize ${size}x${size} "$out"; }
mark 56 logo.png
mark 24 logo_small.png

# Splash artwork: the mark beside the product's name over layered ground.
convert -size 440x150 xc:white \
  -fill $LIGHT -draw "path 'M 0,92 Q 220,62 440,92 L 440,150 L 0,150 Z'" \
  -fill '#f7cf6a' -draw "path 'M 0,110 Q 220,84 440,110 L 440,150 L 0,150 Z'" \
  -fill $AMBER -draw "path 'M 0,128 Q 220,106 440,128 L 440,150 L 0,150 Z'" \
  \( logo.png -resize 72x72 \) -geometry +24+8 -composite \
  -fill $BLUE -font DejaVu-Sans-Bold -pointsize 34 -annotate +112+52 '3-ЖК' \
  -fill $GREY -font DejaVu-Sans -pointsize 14 -annotate +114+76 'отчётность недропользователя' \
  splash.png
