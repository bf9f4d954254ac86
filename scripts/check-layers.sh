#!/usr/bin/env bash
# Fails when a library includes a header of a library above it. Every file in
# a library's folder counts, its tests, test support, benchmarks and fuzz
# targets included: they may use their own library and the ones below.
#
#   scripts/check-layers.sh [source-tree]
#
# `make test` runs it through CTest.
set -euo pipefail

ROOT=$(cd "${1:-$(dirname "$0")/..}" && pwd)

# One line per library, lowest layers first: the library's folder, then the
# folders of the libraries it may include (its own is always allowed).
# A new library adds one line, e.g.
#   rendering       scenegraph system platform/wm4
# A tests folder with a line of its own may also reach a sibling library, for
# tests that read shipped data through that library's real driver (so may a
# bench folder, for benchmarks drawing with the shipped shaders); the
# integration folder holds only tests, of several libraries together.
LAYERS='
platform/wm4
platform/fbxsdk
platform/jpegscans
system
scenegraph      system platform/wm4
drivers/txtdrivers scenegraph system platform/wm4
drivers/imgdrivers scenegraph system platform/wm4 platform/jpegscans
drivers/vrml    scenegraph system platform/wm4
drivers/openctm scenegraph system platform/wm4
drivers/meshdrivers scenegraph system platform/wm4
drivers/fbx     platform/fbxsdk scenegraph system platform/wm4
platform/cadkernel
drivers/coretechno scenegraph system platform/wm4
drivers/coretechnoimpl drivers/coretechno platform/cadkernel system platform/wm4
drivers/coretechnoimpl/tests drivers/coretechnoimpl drivers/coretechno platform/cadkernel scenegraph system platform/wm4
rendering       scenegraph system platform/wm4
simplification  scenegraph system platform/wm4
rendering/tests rendering scenegraph system platform/wm4 drivers/txtdrivers
rendering/bench rendering scenegraph system platform/wm4 drivers/txtdrivers
platform/clew
opencl          platform/clew system platform/wm4
json            system platform/wm4
crypto          system platform/wm4
webclient       json crypto system platform/wm4
glview          rendering opencl scenegraph system platform/wm4
addons          scenegraph system platform/wm4
meshlib         addons scenegraph system platform/wm4
softrenderer    addons scenegraph system platform/wm4
contouring      addons scenegraph system platform/wm4
measure         contouring addons scenegraph system platform/wm4
kernel          manipulation measure contouring addons glview rendering softrenderer simplification opencl drivers/coretechno drivers/fbx drivers/vrml drivers/openctm webclient json crypto scenegraph system platform/wm4
controlcenter   kernel glview rendering softrenderer simplification opencl drivers/coretechno drivers/fbx drivers/vrml drivers/openctm webclient json crypto scenegraph system platform/wm4
manipulation    rendering scenegraph system platform/wm4
viewer          controlcenter kernel measure contouring meshlib addons manipulation glview rendering simplification opencl drivers/coretechno drivers/fbx drivers/vrml drivers/meshdrivers drivers/txtdrivers drivers/imgdrivers drivers/openctm webclient json crypto scenegraph system platform/wm4
manipulation/tests manipulation rendering scenegraph system platform/wm4 drivers/txtdrivers
screenshot
updater         webclient json crypto system platform/wm4
launcher        viewer
platform/com
platform/imageresize
thumbnail       platform/com platform/imageresize platform/jpegscans
thumbnail/tests thumbnail platform/com platform/imageresize platform/jpegscans kernel scenegraph system platform/wm4
integration     glview rendering softrenderer addons drivers/txtdrivers drivers/imgdrivers scenegraph system platform/wm4
drivers/fbx     platform/fbxsdk scenegraph system platform/wm4
'

# Folders that stay part of their library for whoever includes them, but
# whose own files may also include the libraries listed: header-only test
# helpers that load shipped data through a sibling library's real driver, for
# the tests and benchmarks that link it; the kernel's tests and benchmarks,
# whose renderer reads the shader catalogue through the material XML driver
# and the environment map's JPEG faces through the image drivers (the frame
# benchmark also shares the rendering benchmarks' scene).
EXTRAS='
rendering/testsupport drivers/txtdrivers
kernel/tests drivers/txtdrivers drivers/imgdrivers
kernel/bench drivers/txtdrivers drivers/imgdrivers rendering/bench
integration/tests drivers/gltf drivers/fbx drivers/vrml drivers/meshdrivers
'

declare -A allowed=()
libraries=()
while read -r library below; do
    [[ -n "$library" ]] || continue
    libraries+=("$library")
    allowed[$library]=" $library $below "
done <<<"$LAYERS"

# Sets OWNER to the library owning a path relative to the tree: the longest
# library folder that is a prefix of it (empty for none).
owner_of() {
    local path=$1 library
    OWNER=""
    for library in "${libraries[@]}"; do
        if [[ "$path" == "$library/"* && ${#library} -gt ${#OWNER} ]]; then
            OWNER=$library
        fi
    done
}

declare -A extras=()
while read -r extra more; do
    [[ -n "$extra" ]] || continue
    extras[$extra]="$more"
done <<<"$EXTRAS"

failures=0
for library in "${libraries[@]}"; do
    [[ -d "$ROOT/$library" ]] || continue
    # file:line:include-path for every #include "..." or <...> of the library's files.
    while IFS=: read -r file line included; do
        relative=${file#"$ROOT/"}
        folder=${relative%/*}
        # An include is found beside the including file first, then from the tree's root.
        if [[ -e "$ROOT/$folder/$included" ]]; then
            target="$folder/$included"
            if [[ "$target" == *..* ]]; then
                target=$(realpath -m --relative-to="$ROOT" "$ROOT/$target")
            fi
        elif [[ -e "$ROOT/$included" ]]; then
            target=$included
        else
            continue # a system or third-party header
        fi
        # A file of a library nested in this one's folder answers to its own line.
        owner_of "$relative"
        [[ "$OWNER" == "$library" ]] || continue
        may="${allowed[$library]}"
        for extra in "${!extras[@]}"; do
            if [[ "$relative" == "$extra/"* ]]; then
                may+="${extras[$extra]} "
            fi
        done
        owner_of "$target"
        owner=$OWNER
        if [[ -n "$owner" && "$may" != *" $owner "* ]]; then
            echo "$relative:$line: includes \"$included\" of $owner, which $library may not include (it may include:${may% })"
            failures=$((failures + 1))
        fi
    done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.inl' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+[">]' "$ROOT/$library" |
        sed -E 's/^([^:]*):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1:\2:\3/')
done

if ((failures > 0)); then
    echo "$failures include(s) point to a higher layer" >&2
    exit 1
fi
echo "layers: no include points upward"
