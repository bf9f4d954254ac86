#!/bin/bash
# Starts the built viewer, by default on the generated sample, as `make run`
# does after building:
#
#   scripts/run-viewer.sh [build folder] [files...]
#
# The viewer gets private XDG folders under <build>/run/ (or $KYD_RUN_FOLDER:
# the tests' own) for settings, data, cache and runtime, documents and
# pictures folders, and a temporary folder of its own: the developer's own
# settings and home folder stay untouched, and a viewer already running
# elsewhere does not receive the files as a second start would. The first run seeds the settings
# so that scene streams open. The viewer starts as a user starts it, through
# the launcher, whose "--start" takes it straight to the viewer; the launcher
# replaces this script's process, so its exit code and its process id are the
# script's.
set -eu

given=${1:-build}
[ $# -gt 0 ] && shift
build=$(cd "$given" 2>/dev/null && pwd) || {
    echo "run-viewer: no build folder $given; run make first" >&2
    exit 1
}
program="$build/viewer/3DTrelkQor"
if [ ! -x "$program" ]; then
    echo "run-viewer: $program is not built; run make first" >&2
    exit 1
fi
if [ $# -eq 0 ]; then
    set -- "$build/viewer/samples/sample.obj"
    if [ ! -f "$1" ]; then
        echo "run-viewer: the sample $1 is not built; run make first" >&2
        exit 1
    fi
fi

# The viewer is a window program: without a display Qt would abort with a
# message that does not say what to do.
if [ -z "${DISPLAY:-}" ]; then
    echo "run-viewer: no display (DISPLAY is not set): start it from a desktop session, or under xvfb-run -a" >&2
    exit 1
fi
if command -v xdotool >/dev/null && ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "run-viewer: the display $DISPLAY does not answer" >&2
    exit 1
fi

run=${KYD_RUN_FOLDER:-$build/run}
mkdir -p "$run/config/3DTrelkQorX64" "$run/config-dirs" "$run/data" "$run/cache" "$run/state" "$run/tmp" \
    "$run/runtime" "$run/documents" "$run/pictures"
# The user-folder file below takes absolute paths only.
run=$(cd "$run" && pwd)
# The XDG rule for the runtime folder, and the single-instance socket's.
chmod 700 "$run/runtime"
settings="$run/config/3DTrelkQorX64/Settings.ini"
if [ ! -f "$settings" ]; then
    # A file without a settings version is taken for a broken one and
    # replaced by the defaults: the seed carries the version. A developer's
    # killed run sends no crash report.
    printf '[General]\nsettingsVersion=1\n\n[Formats]\nUseOxCoreFormats=true\n\n[Privacy]\nsendreport=false\n' \
        > "$settings"
fi

# The export folder (Documents/3dTrelk) and the screenshots' folder come
# from the user folders of the configuration folder, which is the run's.
printf 'XDG_DOCUMENTS_DIR="%s"\nXDG_PICTURES_DIR="%s"\n' "$run/documents" "$run/pictures" \
    > "$run/config/user-dirs.dirs"

export XDG_CONFIG_HOME="$run/config"
export XDG_CONFIG_DIRS="$run/config-dirs"
export XDG_DATA_HOME="$run/data"
export XDG_CACHE_HOME="$run/cache"
export XDG_STATE_HOME="$run/state"
export XDG_RUNTIME_DIR="$run/runtime"
export TMPDIR="$run/tmp"
unset TEMP
exec "$program" "$@" --start
