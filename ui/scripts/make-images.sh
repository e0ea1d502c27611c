#!/usr/bin/env bash
# Draws every image the page ships under ui/public/ (brand marks, avatars, service marks,
# placeholders) as plain coloured shapes with a letter or a word, so all of them are our
# own and small. Run it after changing a shape; commit what it writes.
#
#   bash ui/scripts/make-images.sh
#
# Output is reproducible: metadata chunks (dates, comments) are stripped.
set -euo pipefail
cd "$(dirname "$0")/../public"

# A wrapper earlier in PATH may stand in for ImageMagick; take Debian's real binary first.
CONVERT=${CONVERT:-}
if [[ -z $CONVERT ]]; then
  for c in /usr/bin/convert-im6.q16 /usr/bin/convert convert; do
    if command -v "$c" >/dev/null 2>&1; then CONVERT=$c; break; fi
  done
fi
[[ -n $CONVERT ]] || { echo "make-images: ImageMagick's convert is needed" >&2; exit 1; }

FONT=DejaVu-Sans-Bold
BRAND=#5b3df5     # brand violet
ACCENT=#19c3b0    # brand teal
INK=#0b0b10       # near-black background of the logos

# Settings that keep PNGs small and byte-stable between runs.
PNG_OUT=(-strip -depth 8 -define png:exclude-chunks=date,time -define png:compression-level=9)

mkdir -p branch icon profiles

# --- brand ------------------------------------------------------------------------------

# The small brand mark: a violet rounded square with a white "B" and a teal bar.
brand_mark() { # size out [extra convert options before the output]
  local s=$1 out=$2; shift 2
  local r=$((s / 6)) m=$((s / 16))
  "$CONVERT" -size "${s}x${s}" xc:none \
    -fill "$BRAND" -draw "roundrectangle $m,$m $((s - m - 1)),$((s - m - 1)) $r,$r" \
    -fill "$ACCENT" -draw "rectangle $((s * 3 / 10)),$((s * 3 / 4)) $((s * 7 / 10)),$((s * 4 / 5))" \
    -font "$FONT" -pointsize $((s * 6 / 10)) -fill white -gravity center \
    -annotate +0-$((s / 20)) "B" \
    "$@" "${PNG_OUT[@]}" "$out"
}

brand_mark 512 branch/Favicon.png
brand_mark 256 icon/brivanta_mark.png

# The window icon: 512x512, opaque RGB (no alpha channel); the native build reads these bytes.
brand_mark 512 branch/Icon_app.png -background "$INK" -alpha remove -alpha off \
  -type TrueColor -define png:color-type=2

# Wordmark on black: the mark at the left, the name beside it.
wordmark() { # width height out background
  local w=$1 h=$2 out=$3 bg=$4
  local s=$((h * 7 / 10))
  brand_mark "$s" /tmp/brivanta-mark-$$.png
  "$CONVERT" -size "${w}x${h}" "xc:$bg" \
    /tmp/brivanta-mark-$$.png -gravity west -geometry +$((h / 7))+0 -composite \
    -font "$FONT" -pointsize $((h * 42 / 100)) -fill white -gravity west \
    -annotate +$((h / 7 + s + h / 10))+0 "Brivanta" \
    "${PNG_OUT[@]}" "$out"
  rm -f /tmp/brivanta-mark-$$.png
}

wordmark 972 300 branch/Logo-black-background.png "$INK"
wordmark 486 150 icon/logo_black_background.png "$INK"
wordmark 320 100 icon/logo_black_background_mobile.png "$INK"
wordmark 640 200 icon/logo_black_background_tv.png "$INK"
wordmark 486 150 icon/logo_black_transparent.png none

cat > branch/Icon-app.svg <<EOF
<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">
  <rect x="32" y="32" width="448" height="448" rx="85" fill="$BRAND"/>
  <rect x="154" y="384" width="204" height="26" fill="$ACCENT"/>
  <text x="256" y="330" font-family="DejaVu Sans, sans-serif" font-weight="bold" font-size="300"
        fill="#ffffff" text-anchor="middle">B</text>
</svg>
EOF

cat > icon/logo_square.xml <<EOF
<?xml version="1.0" encoding="utf-8"?>
<!-- Square brand mark as a vector drawable: violet rounded square, teal bar. -->
<vector xmlns:android="http://schemas.android.com/apk/res/android"
    android:width="108dp" android:height="108dp"
    android:viewportWidth="108" android:viewportHeight="108">
  <path android:fillColor="$BRAND" android:pathData="M24,6h60a18,18 0 0 1 18,18v60a18,18 0 0 1 -18,18h-60a18,18 0 0 1 -18,-18v-60a18,18 0 0 1 18,-18z"/>
  <path android:fillColor="$ACCENT" android:pathData="M32,80h44v6h-44z"/>
</vector>
EOF

# Two unreferenced vector shapes kept with the page files.
cat > icon/shape_circle.svg <<EOF
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64"><circle cx="32" cy="32" r="28" fill="$ACCENT"/></svg>
EOF
cat > icon/shape_square.svg <<EOF
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64"><rect x="6" y="6" width="52" height="52" rx="10" fill="$BRAND"/></svg>
EOF

# --- marks: a rounded square in the service's colour with a short label -------------------

mark() { # out label background [foreground] [size]
  local out=$1 label=$2 bg=$3 fg=${4:-white} s=${5:-96}
  local r=$((s / 5)) pt
  case ${#label} in
    1) pt=$((s * 6 / 10)) ;;
    2) pt=$((s * 42 / 100)) ;;
    3) pt=$((s * 32 / 100)) ;;
    *) pt=$((s * 24 / 100)) ;;
  esac
  "$CONVERT" -size "${s}x${s}" xc:none \
    -fill "$bg" -draw "roundrectangle 0,0 $((s - 1)),$((s - 1)) $r,$r" \
    -font "$FONT" -pointsize "$pt" -fill "$fg" -gravity center -annotate +0+0 "$label" \
    "${PNG_OUT[@]}" "$out"
}

# Debrid services, add-ons, trackers and media servers.
mark icon/realdebrid.png RD "#2f7d32"
mark icon/alldebrid.png AD "#e0a800" "#111111"
mark icon/premiumize.png PM "#d35400"
mark icon/torbox.png TB "#6a1b9a"
mark icon/debridlink.png DL "#1565c0"
mark icon/easydebrid.png ED "#00897b"
mark icon/offcloud.png OC "#37474f"
mark icon/debrider.png DR "#ad1457"
mark icon/torrin.png TN "#4e342e"
mark icon/orion.png OR "#283593"
mark icon/trakt.png TK "#c62828"
mark icon/simkl.png SK "#212121"
mark icon/jellyfin.png JF "#7b1fa2"
mark icon/emby.png EM "#388e3c"

# Streaming services.
mark icon/netflix.png N "#b71c1c"
mark icon/disney.png D+ "#0d47a1"
mark icon/hbo.png HBO "#4a148c"
mark icon/hulu.png HU "#1b5e20"
mark icon/prime.png PV "#0277bd"
mark icon/paramount.png P+ "#1a237e"
mark icon/peacock.png PC "#263238"
mark icon/apple.png TV "#424242"
mark icon/amc.png AMC "#212121"
mark icon/crunchyroll.png CR "#e65100"
mark icon/discovery.png DS "#01579b"

# Catalogue regions and languages.
mark icon/bollywood.png BW "#f57f17" "#111111"
mark icon/hollywood.png HW "#bf360c"
mark icon/japanese.png JP "#c62828"
mark icon/korean.png KR "#1565c0"
mark icon/chinese.png CN "#b71c1c"
mark icon/british.png UK "#283593"
mark icon/brazilian.png BR "#2e7d32"
mark icon/french.png FR "#1a237e"
mark icon/latin.png LA "#6d4c41"
mark icon/russia.png RU "#455a64"
mark icon/turkey.png TR "#c62828"

# Community services.
mark icon/discord.png DC "#3949ab"
mark icon/reddit.png RE "#e64a19"
mark icon/telegram.png TG "#0288d1"
mark icon/google_icon.png G "#ffffff" "#1a73e8"

# Stream quality marks: wide plates.
quality() { # out label background
  "$CONVERT" -size 96x48 xc:none \
    -fill "$3" -draw "roundrectangle 0,0 95,47 8,8" \
    -font "$FONT" -pointsize 22 -fill white -gravity center -annotate +0+0 "$2" \
    "${PNG_OUT[@]}" "$1"
}
quality icon/hd4k.png 4K "#6a1b9a"
quality icon/hd1080.png 1080 "#1565c0"
quality icon/hd720.png 720 "#2e7d32"
quality icon/sd480.png SD "#616161"

# --- placeholders and other unreferenced images -----------------------------------------

placeholder() { # out label
  "$CONVERT" -size 200x300 xc:"#1c1c24" \
    -fill "#2a2a36" -draw "roundrectangle 60,100 139,179 12,12" \
    -font "$FONT" -pointsize 48 -fill "#8a8aa0" -gravity center -annotate +0-10 "$2" \
    "${PNG_OUT[@]}" "$1"
}
placeholder icon/picture_error.png "!"
placeholder icon/picture_loading.png "…"

# A four-frame spinner: one bright dot going round.
frames=()
for i in 0 1 2 3; do
  f=/tmp/brivanta-spin-$$-$i.gif
  draw=()
  for j in 0 1 2 3; do
    case $j in 0) c="32,10" ;; 1) c="54,32" ;; 2) c="32,54" ;; 3) c="10,32" ;; esac
    x=${c%,*} y=${c#*,}
    col="#3a3a4a"; [[ $j -eq $i ]] && col=$ACCENT
    draw+=(-fill "$col" -draw "circle $x,$y $((x + 6)),$y")
  done
  "$CONVERT" -size 64x64 xc:"$INK" "${draw[@]}" "$f"
  frames+=("$f")
done
"$CONVERT" -delay 15 -loop 0 "${frames[@]}" -layers Optimize -strip icon/loading.gif
rm -f "${frames[@]}"

"$CONVERT" -size 128x128 xc:none \
  -fill "#000000a0" -draw "circle 64,64 64,2" \
  -fill white -draw "polygon 50,38 50,90 94,64" \
  "${PNG_OUT[@]}" icon/play_icon_circle_new_128.png

meter() { # out colour label
  "$CONVERT" -size 64x64 xc:none -fill "$2" -draw "circle 32,32 32,2" \
    -font "$FONT" -pointsize 30 -fill white -gravity center -annotate +0+0 "$3" \
    "${PNG_OUT[@]}" "$1"
}
meter icon/popcornmeter_empty.png "#616161" "?"
meter icon/popcornmeter_negative.png "#5d4037" "-"
meter icon/popcornmeter_positive.png "#f9a825" "+"
meter icon/tomatometer_empty.png "#616161" "?"
meter icon/tomatometer_fresh.png "#d32f2f" "+"
meter icon/tomatometer_rotten.png "#558b2f" "-"

onboarding() { # out label
  "$CONVERT" -size 320x200 xc:"$INK" \
    -fill "$BRAND" -draw "roundrectangle 20,20 299,179 16,16" \
    -font "$FONT" -pointsize 36 -fill white -gravity center -annotate +0+0 "$2" \
    "${PNG_OUT[@]}" "$1"
}
onboarding icon/onboarding_app_2.png "Step 2"
onboarding icon/onboarding_step_1.png "Step 1"
onboarding icon/onboarding_step_3.png "Step 3"

# --- sample catalogue posters (the page's mock data mode) -------------------------------

poster() { # out label background
  "$CONVERT" -size 200x300 xc:"$3" \
    -fill "#00000055" -draw "rectangle 0,220 199,299" \
    -font "$FONT" -pointsize 64 -fill white -gravity center -annotate +0-30 "$2" \
    -font "$FONT" -pointsize 18 -fill white -gravity south -annotate +0+28 "Sample" \
    "${PNG_OUT[@]}" "$1"
}
mkdir -p sample
poster sample/poster-1.png 1 "#283593"
poster sample/poster-2.png 2 "#00695c"
poster sample/poster-3.png 3 "#ad1457"
poster sample/poster-4.png 4 "#e65100"
poster sample/poster-5.png 5 "#4527a0"
poster sample/poster-6.png 6 "#2e7d32"
poster sample/poster-7.png 7 "#c62828"
poster sample/poster-8.png 8 "#37474f"

# --- profile avatars: a coloured disc with a letter or a face-like word -----------------

avatar() { # name label background
  "$CONVERT" -size 128x128 xc:none \
    -fill "$3" -draw "circle 64,64 64,2" \
    -font "$FONT" -pointsize 40 -fill white -gravity center -annotate +0+0 "$2" \
    "${PNG_OUT[@]}" "profiles/ic_profile_$1.png"
}
avatar 01_hero H "#c62828"
avatar 02_happy ":)" "#f9a825"
avatar 100_oldman OM "#5d4037"
avatar 101_oldwoman OW "#6d4c41"
avatar 102_man M "#1565c0"
avatar 103_woman W "#ad1457"
avatar 104_boy B "#0277bd"
avatar 105_girl G "#c2185b"
avatar 200_fox FX "#e65100"
avatar 201_cat CT "#455a64"
avatar 202_dog DG "#795548"
avatar 203_panda PD "#212121"
avatar 204_bear BR "#4e342e"
avatar 205_rabit RB "#8e24aa"
avatar 302_happy ":)" "#fbc02d"
avatar 303_excited ":D" "#ef6c00"
avatar 304_surprised ":O" "#00838f"
avatar 305_focused "-_-" "#37474f"
avatar 306_searching "o_o" "#283593"
avatar 307_love_eyes "<3" "#d81b60"
avatar 308_laughing XD "#f57c00"
avatar 309_sleepy Zz "#3949ab"
avatar 310_disappointed ":(" "#546e7a"
avatar 311_thinking "?" "#00695c"
avatar 312_cool "B)" "#1e88e5"
avatar 313_wink ";)" "#7cb342"

echo "make-images: wrote $(find branch icon profiles sample -type f | wc -l) files"
