#!/bin/sh
# Draws the overlay badge pictures (our own artwork) with ImageMagick.
# Style 1: 48 x 16 badges by family (SC: model codes below 20, E: 20-30, CC: 31 and above)
# and colour/mono. Style 2: one 86 x 50 badge each for colour and mono cameras.
set -e
cd "$(dirname "$0")"
FONT=DejaVu-Sans-Bold
badge() {  # name background foreground label width height pointsize
    convert -size "$5x$6" "xc:$2" -fill none -stroke "$3" -strokewidth 1 \
        -draw "rectangle 0,0 $(($5 - 1)),$(($6 - 1))" -stroke none -fill "$3" -font "$FONT" \
        -pointsize "$7" -gravity center -annotate +0+0 "$4" -strip "PNG24:$1.png"
}
badge colour_sc  '#1e4fa0' '#ffd400' 'KY SC' 48 16 9
badge colour_e   '#1e7a3a' '#ffd400' 'KY E'  48 16 9
badge colour_cc  '#8a1e1e' '#ffd400' 'KY CC' 48 16 9
badge mono_sc    '#303030' '#ffffff' 'KY SC' 48 16 9
badge mono_e     '#505050' '#ffffff' 'KY E'  48 16 9
badge mono_cc    '#707070' '#ffffff' 'KY CC' 48 16 9
badge panel_colour '#1e4fa0' '#ffd400' 'KESTRYL' 86 50 13
badge panel_mono   '#303030' '#ffffff' 'KESTRYL' 86 50 13
