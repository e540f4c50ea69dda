#!/bin/sh
# Renders the icons from their SVG sources in src/ into the PNGs that the resource
# bundle embeds. Needs rsvg-convert (Debian package librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for source in src/*.svg; do
    name=$(basename "$source" .svg)
    case "$name" in
    mainPicture) size=256 ;;
    icon16*) size=16 ;;
    *) size=32 ;;
    esac
    rsvg-convert --width "$size" --height "$size" --format png --output "$name.png" "$source"
done
