#!/bin/sh
# Draws the application's pictures (our own artwork) with ImageMagick: splash, product and idle
# pictures, the three wait animations, the tool button glyphs and the item list image.
# The eight camera logos are the overlay badges of the display library (display/badges).
# Run it again after changing a drawing; the PNG and GIF files it writes are committed.
set -e
cd "$(dirname "$0")"
mkdir -p pictures animations glyphs
FONT=DejaVu-Sans-Bold
FONT_LIGHT=DejaVu-Sans
BLUE='#1e4fa0'
DEEP='#0b1f45'
YELLOW='#ffd400'
INK='#2b2b2b'

# --- pictures --------------------------------------------------------------------------------

# A kestrel in flight as a polygon on a 200 x 100 grid, scaled and placed by the caller.
# Arguments: scale (percent) x-offset y-offset colour.
bird() {
    s=$1 ox=$2 oy=$3
    pts=""
    for p in 0,40 40,30 80,10 100,35 120,10 160,30 200,40 150,45 118,48 108,70 100,95 92,70 82,48 50,45; do
        x=${p%,*} y=${p#*,}
        pts="$pts $((ox + x * s / 100)),$((oy + y * s / 100))"
    done
    printf 'polygon%s' "$pts"
}

# Splash and product picture: deep blue gradient, the bird, the product name and a rule.
product_picture() {  # name width height
    w=$2 h=$3
    big=$((h / 6)) small=$((h / 18))
    convert -size "${w}x${h}" "gradient:$BLUE-$DEEP" \
        -fill "$YELLOW" -draw "$(bird $((w * 60 / 480)) $((w / 2 - w * 60 / 480)) $((h / 12)))" \
        -fill white -font "$FONT" -pointsize "$big" -gravity center -annotate "+0+$((h / 8))" 'Kestryl Link' \
        -fill "$YELLOW" -draw "rectangle $((w / 4)),$((h * 3 / 4)) $((w * 3 / 4)),$((h * 3 / 4 + 2))" \
        -fill '#c8d4ea' -font "$FONT_LIGHT" -pointsize "$small" -annotate "+0+$((h * 5 / 16))" \
        'ORV  -  high-speed camera control' \
        -strip "PNG24:pictures/$1.png"
}
product_picture splash 480 320
product_picture product 240 160

# Idle picture: what the image area shows with no camera or file selected.
convert -size 640x480 xc:'#1a1a1a' \
    -fill '#262626' -draw "$(bird 150 170 90)" \
    -fill '#5a5a5a' -font "$FONT" -pointsize 34 -gravity center -annotate +0+80 'Kestryl Link' \
    -fill '#6e6e6e' -font "$FONT_LIGHT" -pointsize 15 -annotate +0+122 'File > Connect to find cameras' \
    -strip PNG24:pictures/idle.png

# --- animations (looping GIFs for QMovie) ----------------------------------------------------

# CONNECT: a camera body with a ring of twelve dots, one bright dot running round it.
frames=""
for i in $(seq 0 11); do
    draw=""
    for d in $(seq 0 11); do
        # Dot positions on a circle of radius 26 around (40,40), precomputed in integer steps.
        set -- 40,14 53,17 63,27 66,40 63,53 53,63 40,66 27,63 17,53 14,40 17,27 27,17
        shift "$d"
        cx=${1%,*} cy=${1#*,}
        age=$(((i - d + 12) % 12))
        case $age in 0) c="$YELLOW" r=5 ;; 1) c='#d9b400' r=4 ;; 2) c='#8a7a30' r=3 ;; *) c='#9aa6bf' r=2 ;; esac
        draw="$draw fill $c circle $cx,$cy $((cx + r)),$cy"
    done
    convert -size 80x80 xc:none \
        -fill "$BLUE" -draw 'roundrectangle 28,32 52,50 3,3' -fill "$BLUE" -draw 'rectangle 35,28 45,32' \
        -fill white -draw 'circle 40,41 40,46' -fill "$BLUE" -draw 'circle 40,41 40,44' \
        -draw "$draw" "animations/connect_$i.png"
    frames="$frames animations/connect_$i.png"
done
convert -delay 8 -loop 0 -dispose Background $frames animations/connect.gif

# RESIZE: an area of interest that grows and shrinks inside the sensor outline.
frames=""
for i in $(seq 0 9); do
    k=$((i < 5 ? i : 9 - i))
    m=$((30 - k * 6))
    convert -size 80x80 xc:none \
        -fill none -stroke "$INK" -strokewidth 2 -draw 'rectangle 6,12 73,67' \
        -stroke "$YELLOW" -strokewidth 2 -fill '#1e4fa060' \
        -draw "rectangle $((6 + m)),$((12 + m * 55 / 67)) $((73 - m)),$((67 - m * 55 / 67))" \
        "animations/resize_$i.png"
    frames="$frames animations/resize_$i.png"
done
convert -delay 12 -loop 0 -dispose Background $frames animations/resize.gif

# BF: a lens whose cap closes and opens while the black reference frame is taken.
frames=""
for i in $(seq 0 9); do
    k=$((i < 5 ? i : 9 - i))
    convert -size 80x80 xc:none \
        -fill "$INK" -draw 'circle 40,40 40,8' -fill '#6f8fc8' -draw 'circle 40,40 40,16' \
        -fill '#c8d8f0' -draw 'circle 33,33 33,28' \
        -fill black -draw "circle 40,40 40,$((40 - k * 6))" \
        "animations/bf_$i.png"
    frames="$frames animations/bf_$i.png"
done
convert -delay 15 -loop 0 -dispose Background $frames animations/bf.gif
rm -f animations/*_[0-9]*.png

# --- glyphs (24 x 24, transparent) -----------------------------------------------------------

glyph() {  # name colour draw-commands...
    name=$1 colour=$2
    shift 2
    convert -size 24x24 xc:none -fill "$colour" -stroke none "$@" -strip "PNG32:glyphs/$name.png"
}
camera_body='roundrectangle 3,7 20,19 2,2'
glyph connect "$BLUE" -draw "$camera_body" -draw 'rectangle 8,4 14,7' -fill white -draw 'circle 11,13 11,16' \
    -fill "$YELLOW" -draw 'polygon 18,1 23,1 23,6'
glyph openfile "$INK" -draw 'polygon 2,6 9,6 11,8 21,8 21,20 2,20' -fill "$YELLOW" -draw 'polygon 5,11 23,11 20,20 2,20'
glyph download "$BLUE" -draw 'rectangle 9,2 14,11' -draw 'polygon 5,11 18,11 11,18' -fill "$INK" -draw 'rectangle 3,19 20,21'
glyph formatconvert "$INK" -draw 'rectangle 2,4 10,12' -fill "$BLUE" -draw 'rectangle 13,12 21,20' \
    -fill "$YELLOW" -draw 'polygon 12,5 18,5 18,2 22,7 18,11 18,8 12,8'
glyph bulkconvert "$INK" -draw 'rectangle 2,2 10,8' -draw 'rectangle 2,10 10,16' -fill "$BLUE" -draw 'rectangle 14,8 22,20' \
    -fill "$YELLOW" -draw 'polygon 11,11 13,11 13,9 16,12 13,15 13,13 11,13'
glyph closeitem '#a02020' -draw 'polygon 4,6 6,4 12,10 18,4 20,6 14,12 20,18 18,20 12,14 6,20 4,18 10,12'
glyph closeall '#a02020' -draw 'polygon 2,5 4,3 9,8 14,3 16,5 11,10 16,15 14,17 9,12 4,17 2,15 7,10' \
    -draw 'polygon 9,12 11,10 15,14 19,10 21,12 17,16 21,20 19,22 15,18 11,22 9,20 13,16'
glyph exit "$INK" -draw 'rectangle 3,3 13,21' -fill white -draw 'rectangle 5,5 11,19' \
    -fill '#a02020' -draw 'polygon 10,11 16,11 16,7 22,12 16,17 16,13 10,13'
glyph histogram "$BLUE" -draw 'rectangle 2,16 4,21' -draw 'rectangle 6,10 8,21' -draw 'rectangle 10,4 12,21' \
    -draw 'rectangle 14,8 16,21' -draw 'rectangle 18,14 20,21' -fill "$INK" -draw 'rectangle 1,21 22,22'
glyph view '#1e7a3a' -draw 'ellipse 12,12 10,6 0,360' -fill white -draw 'circle 12,12 12,16' -fill '#1e7a3a' -draw 'circle 12,12 12,14'
glyph arm '#c07000' -draw 'circle 12,12 12,2' -fill white -draw 'circle 12,12 12,6' -fill '#c07000' -draw 'circle 12,12 12,9'
glyph trigger '#c02020' -draw 'polygon 13,1 5,13 11,13 9,23 19,9 13,9 16,1'
glyph play '#1e7a3a' -draw 'polygon 6,3 20,12 6,21'
glyph stop "$INK" -draw 'rectangle 5,5 18,18'
glyph stepback "$INK" -draw 'rectangle 4,4 7,20' -draw 'polygon 20,4 9,12 20,20'
glyph stepforward "$INK" -draw 'rectangle 17,4 20,20' -draw 'polygon 4,4 15,12 4,20'
glyph rewind "$INK" -draw 'rectangle 2,4 4,20' -draw 'polygon 13,4 5,12 13,20' -draw 'polygon 22,4 14,12 22,20'
glyph toend "$INK" -draw 'rectangle 20,4 22,20' -draw 'polygon 2,4 10,12 2,20' -draw 'polygon 11,4 19,12 11,20'
glyph markin "$BLUE" -draw 'rectangle 6,3 9,21' -draw 'rectangle 6,3 16,6' -draw 'rectangle 6,18 16,21'
glyph markout "$BLUE" -draw 'rectangle 15,3 18,21' -draw 'rectangle 8,3 18,6' -draw 'rectangle 8,18 18,21'
glyph autorun "$BLUE" -draw 'polygon 12,2 15,5 12,8' -draw 'circle 12,13 12,21' -fill white -draw 'circle 12,13 12,18' \
    -fill "$BLUE" -draw 'polygon 10,9 17,13 10,17'

# The item list image: a small camera shown in the first column of every row.
convert -size 16x16 xc:none -fill "$BLUE" -draw 'roundrectangle 1,5 14,13 2,2' -draw 'rectangle 5,3 9,5' \
    -fill white -draw 'circle 7,9 7,11' -strip PNG32:glyphs/item.png
