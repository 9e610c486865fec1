#!/usr/bin/env bash
# Builds the Debian package from a build folder, as `make package` does, and checks it the way
# Debian and software centres do: lintian with no error and no warning, the AppStream metadata and
# the desktop entry valid, the manual page in step with --help, and the packaged game playing from
# /usr/games with its data in /usr/share/pebblerun and the font of fonts-lato.
# Usage: check-package.sh BUILD_DIR VERSION
set -uo pipefail

build=$1
version=$2

# The packaged game is played on an X display of its own, so that no other test's window takes
# the keyboard's focus from it.
if [ -z "${CHECK_PACKAGE_OWN_DISPLAY:-}" ]; then
    export CHECK_PACKAGE_OWN_DISPLAY=1
    exec env -u DISPLAY bash "$(dirname "$0")/../../tools/with-display.sh" bash "$0" "$@"
fi
work=$(mktemp -d)
game=
cleanup() {
    [ -n "$game" ] && kill "$game" 2>/dev/null && wait "$game" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The package, into a folder of its own so a `make package` of the same build is left alone.
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack could not build the package"
    exit 1
fi
deb=$(ls "$work"/out/pebblerun_"$version"_*.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
    ls -l "$work/out"
    echo "FAIL: no pebblerun_${version}_*.deb"
    exit 1
fi

# lintian: no error and no warning (informational notes are allowed).
lintian_out=$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1)
lintian_status=$?
echo "$lintian_out"
[ "$lintian_status" -eq 0 ] || fail "lintian exited with status $lintian_status"
if grep -Eq '^[EW]: ' <<<"$lintian_out"; then
    fail "lintian reported errors or warnings"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb could not unpack $deb"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
grep -Eq '(^|, )fonts-lato(,| |$)' <<<"$depends" || fail "Depends lacks fonts-lato: $depends"

for file in usr/games/pebblerun usr/share/pebblerun/config.json \
    usr/share/pebblerun/res/levels/levels.json usr/share/man/man6/pebblerun.6.gz \
    usr/share/doc/pebblerun/copyright usr/share/doc/pebblerun/changelog.gz \
    usr/share/applications/pebblerun.desktop \
    usr/share/metainfo/org.pebblerun.pebblerun.metainfo.xml \
    usr/share/icons/hicolor/48x48/apps/pebblerun.png usr/share/icons/hicolor/64x64/apps/pebblerun.png \
    usr/share/icons/hicolor/128x128/apps/pebblerun.png \
    usr/share/icons/hicolor/256x256/apps/pebblerun.png \
    usr/share/icons/hicolor/scalable/apps/pebblerun.svg; do
    [ -f "$root/$file" ] || fail "the package lacks /$file"
done
[ -e "$root/usr/bin" ] && fail "the package has /usr/bin (the game belongs in /usr/games)"
font="$root/usr/share/pebblerun/res/fonts/Lato-Regular.ttf"
link=$(readlink "$font")
[ "$link" = "../../../fonts/truetype/lato/Lato-Regular.ttf" ] ||
    fail "the font is not a link into fonts-lato: '$link'"
copies=$(find "$root" -type f -iname '*.ttf')
[ -z "$copies" ] || fail "the package holds a font file: $copies"

# The metadata and the desktop entry.
appstream_out=$(appstreamcli validate --no-net \
    "$root/usr/share/metainfo/org.pebblerun.pebblerun.metainfo.xml" 2>&1)
appstream_status=$?
echo "$appstream_out"
[ "$appstream_status" -eq 0 ] || fail "appstreamcli validate exited with status $appstream_status"
desktop_out=$(desktop-file-validate "$root/usr/share/applications/pebblerun.desktop" 2>&1)
desktop_status=$?
[ "$desktop_status" -eq 0 ] && [ -z "$desktop_out" ] ||
    fail "desktop-file-validate ($desktop_status): $desktop_out"

# One version everywhere: the package's, the changelog's, the release's and the manual page's.
changelog_version=$(dpkg-parsechangelog -l "$root/usr/share/doc/pebblerun/changelog.gz" -S Version 2>&1)
[ "$changelog_version" = "$version" ] || fail "the changelog's version is $changelog_version"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.pebblerun.pebblerun.metainfo.xml" ||
    fail "the metadata has no release $version"
zcat "$root/usr/share/man/man6/pebblerun.6.gz" | grep -q "^\.TH PEBBLERUN 6 .*\"Pebblerun $version\"" ||
    fail "the manual page is not that of version $version"

# The manual page covers every option and argument --help lists, and the variables the game reads.
manual=$(MANWIDTH=200 man -P cat -l "$root/usr/share/man/man6/pebblerun.6.gz" 2>&1)
help=$("$root/usr/games/pebblerun" --help)
words=$(grep -oE -- '--[a-z]+|\b[A-Z]{3,}\b' <<<"$help" | sort -u)
[ -n "$words" ] || fail "--help printed no options: $help"
for word in $words DISPLAY HOME XDG_CONFIG_HOME XDG_DATA_HOME config.json records.json; do
    grep -qF -- "$word" <<<"$manual" || fail "the manual page does not mention $word"
done

# The packaged game finds its data beside /usr/games: every reference run verifies from an empty
# folder.
home="$work/home"
mkdir -p "$home/.config/pebblerun" "$work/empty"
cd "$work/empty" || exit 1
replays=("$root"/usr/share/pebblerun/res/levels/replays/*.replay)
verify_out=$(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" \
    "$root/usr/games/pebblerun" --verify "${replays[@]}" 2>&1)
verify_status=$?
[ "$verify_status" -eq 0 ] || fail "--verify of the packaged reference runs ($verify_status): $verify_out"
for replay in "${replays[@]}"; do
    grep -qF "$replay: $(basename "$replay" .replay).json finished after " <<<"$verify_out" ||
        fail "no finish for $replay: $verify_out"
done

# The packaged game plays and draws its text with the font of fonts-lato: started from the empty
# folder, it pauses and resumes once (the text is drawn in between), and says whether it could
# load the font. Without fonts-lato's file (the first run) it cannot; with it, it can.
cat >"$home/.config/pebblerun/config.json" <<'JSON'
{
    "system": {"width": 160, "height": 120, "vsync": false, "msaa-samples": 1,
               "shadow-size": 512, "target-fps": 0, "menus": false},
    "sounds": [], "music": []
}
JSON
# Waits until the game's output holds the line $1, or the game ended; 120 s at most.
wait_for() {
    local tries=1200
    until grep -qx -- "$1" "$work/game.log"; do
        kill -0 "$game" 2>/dev/null || return 1
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}
# Holds key $1 until the game printed $2 (keys are read as held, once per press).
press_until() {
    xdotool keydown --window "$window" "$1" >/dev/null 2>&1
    wait_for "$2"
    local seen=$?
    xdotool keyup --window "$window" "$1" >/dev/null 2>&1
    return $seen
}
play() {
    : >"$work/game.log"
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" \
        "$root/usr/games/pebblerun" >"$work/game.log" 2>&1 &
    game=$!
    window=$(timeout 120 xdotool search --sync --name '^Pebblerun$' 2>/dev/null | head -n 1)
    if [ -z "$window" ]; then
        fail "the packaged game opened no window: $(cat "$work/game.log")"
    else
        xdotool windowfocus --sync "$window" >/dev/null 2>&1
        press_until p Paused && press_until p Unpaused ||
            fail "the packaged game did not pause and resume: $(cat "$work/game.log")"
    fi
    kill "$game" 2>/dev/null
    wait "$game" 2>/dev/null
    game=
}
if [ -z "${DISPLAY:-}" ]; then
    fail "no X display could be started"
else
    data="$root/usr/share/pebblerun/"
    play
    grep -qxF "Error: FreeType: Could not load font:${data}res/fonts/Lato-Regular.ttf" "$work/game.log" ||
        fail "without fonts-lato's file the game did not say it lacks the font: $(cat "$work/game.log")"
    # fonts-lato as Debian installs it, beside the unpacked package.
    mkdir -p "$root/usr/share/fonts/truetype"
    ln -s /usr/share/fonts/truetype/lato "$root/usr/share/fonts/truetype/lato"
    play
    grep -qxF "Message: Paths: Game data: $data" "$work/game.log" ||
        fail "the packaged game did not find its data in $data: $(cat "$work/game.log")"
    grep -qxF "Message: FreeType: Font loaded: ${data}res/fonts/Lato-Regular.ttf" "$work/game.log" &&
        ! grep -q "^Error: FreeType:" "$work/game.log" ||
        fail "the packaged game did not load the font: $(cat "$work/game.log")"
    [ -z "$(ls -A "$work/empty")" ] || fail "the game wrote into the working folder"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "The package is clean: lintian, appstreamcli and desktop-file-validate accept it, and it plays"
