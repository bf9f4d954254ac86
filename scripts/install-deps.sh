#!/usr/bin/env bash
# Installs the Debian packages needed to build and test; skips what is present.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build ccache pkg-config clang clang-format libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libassimp-dev libembree-dev libmeshoptimizer-dev libpng-dev libjpeg-dev libtinyobjloader-dev libqhull-dev
  libopenmesh-dev libsqlite3-dev
  # OpenCTM compresses the meshes of the OpenCTM geometry library.
  libopenctm-dev
  # zlib: the VRML driver's gzip files, the compressed arrays of binary FBX records and
  # the compressed model database of old project documents.
  libssl-dev openssl ca-certificates zlib1g-dev
  # The VRML driver's scanner and grammar are generated at build time; it reads and writes gzip.
  flex bison
  libicu-dev libutfcpp-dev libpcre2-dev libexpat1-dev libxml2-utils libocct-modeling-algorithms-dev libocct-modeling-data-dev
  libocct-data-exchange-dev
  xvfb xauth qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev qtdeclarative5-dev
  # The loading indicator and the toasts over the 3D view are Qt Quick scenes.
  qml-module-qtquick2
  # The viewer renders its SVG icons to PNG at build time.
  libqt5svg5-dev
  mesa-utils libgl1-mesa-dri libglew-dev libglu1-mesa-dev libvulkan1 libvulkan-dev mesa-vulkan-drivers
  fonts-dejavu-core
  # The OpenCL probe opens the ICD loader at run time and takes its types from
  # the OpenCL headers; its tests list pocl's CPU device.
  ocl-icd-libopencl1 ocl-icd-opencl-dev pocl-opencl-icd
  # Benchmark anchors only: F3D draws the frame benchmarks' scenes; FCL measures
  # the distance benchmark's pairs; VTK extracts the edge benchmark's feature edges.
  f3d libfcl-dev libvtk9-dev
  # Benchmark anchors only: the kernel's database, project-document and search
  # benchmarks compare with SQLite (FTS5); its selection walks with oneTBB.
  libsqlite3-dev libtbb-dev
  # Benchmark anchors only: the JSON benchmark reads and writes with both.
  rapidjson-dev nlohmann-json3-dev
  # The FBX tests check that assimp's own tool reads every file the driver writes.
  assimp-utils
  # The web client runs over libcurl and parses URLs with uriparser; its tests
  # serve over a Python loopback server.
  libcurl4-openssl-dev liburiparser-dev python3
  # Benchmark anchor only: the web client's benchmark serves its requests from lighttpd.
  lighttpd
  # Benchmark anchor only: the scene analyser's benchmark against OpenSceneGraph's
  # cull traversal (meshoptimizer, above, is the background simplification's).
  libopenscenegraph-dev
  # The viewer's translations are compiled by lrelease; its typeface is Inter (SIL OFL),
  # whose OpenType files are copied into the viewer's resources at build time.
  qttools5-dev-tools fonts-inter
  # Benchmark anchor only: the processor-side clipping and section faces
  # against CGAL's clip, slicer and constrained Delaunay triangulation.
  libcgal-dev
  # Benchmark anchor only: the thumbnails' cubic resize against libswscale's.
  libswscale-dev
  # Benchmark anchor only: the project save against ctmconv's MG1 compression.
  openctm-tools
  # The `make run` tests find the viewer's window and click it with xdotool; the
  # desktop-file tests validate the installed entry and build the MIME cache.
  xdotool desktop-file-utils shared-mime-info
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
