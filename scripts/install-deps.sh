#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test (with --bench, also
# the benchmarks' anchors); skips what is present.
set -euo pipefail

# What building, running and testing need: `make`, `make run` and `make test`.
PACKAGES=(
  build-essential g++ cmake ninja-build ccache pkg-config clang clang-format libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libassimp-dev libpng-dev libjpeg-dev
  # The convex-hull tests compare volumes with Qhull's.
  libqhull-dev
  # The mesh library's sparse solvers are checked against SuiteSparse (AMD,
  # COLAMD, CHOLMOD) and Eigen in its tests and benchmarks.
  libsuitesparse-dev libeigen3-dev
  # The point-set tests and benchmark check neighbour searches against nanoflann.
  libnanoflann-dev
  # The dual octree's meshes are checked with CGAL's mesh predicates (and
  # against a marching-tetrahedra surface of the tests' own, not VTK, whose
  # package brings a JDK).
  libcgal-dev
  # OpenCTM compresses the meshes of the OpenCTM geometry library; its tests
  # check files against ctmconv.
  libopenctm-dev openctm-tools
  # The glTF driver parses and writes through tinygltf (over nlohmann/json) and
  # decodes Draco-compressed meshes with libdraco.
  libtinygltf-dev nlohmann-json3-dev libdraco-dev
  # The glTF writer's tests check every written file with the Khronos
  # validator, which npm installs into the build tree (npm: below).
  nodejs
  # zlib: the VRML driver's gzip files, the compressed arrays of binary FBX records and
  # the compressed model database of old project documents.
  libssl-dev openssl ca-certificates zlib1g-dev
  # The VRML driver's scanner and grammar are generated at build time; it reads and writes gzip.
  flex bison
  libicu-dev libutfcpp-dev libpcre2-dev libexpat1-dev libxml2-utils libocct-modeling-algorithms-dev libocct-modeling-data-dev
  libocct-data-exchange-dev libocct-ocaf-dev
  # OpenCASCADE's CMake targets also link fontconfig by name (-lfontconfig),
  # which only its development package provides.
  libfontconfig-dev
  # OpenCASCADE's CMake targets link libtbb.so and libtbbmalloc.so by path.
  libtbb-dev
  xvfb xauth qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev qtdeclarative5-dev
  # The loading indicator and the toasts over the 3D view are Qt Quick scenes,
  # compiled to byte code at build time (qmlcachegen).
  qml-module-qtquick2 qtdeclarative5-dev-tools
  # The viewer renders its SVG icons to PNG at build time.
  libqt5svg5-dev
  # The start warms the GL driver up on Qt's own X connection, which QX11Info gives.
  libqt5x11extras5-dev
  mesa-utils libgl1-mesa-dri libglew-dev libglu1-mesa-dev libvulkan1 libvulkan-dev mesa-vulkan-drivers
  fonts-dejavu-core
  # The OpenCL probe opens the ICD loader at run time and takes its types from
  # the OpenCL headers; its tests list pocl's CPU device.
  ocl-icd-libopencl1 ocl-icd-opencl-dev pocl-opencl-icd
  # The FBX tests check that assimp's own tool reads every file the driver writes.
  assimp-utils
  # The web client runs over libcurl and parses URLs with uriparser; its tests
  # serve over a Python loopback server.
  libcurl4-openssl-dev liburiparser-dev python3
  # The updater reads its signed manifest with libxml2 and checks its Ed25519
  # signature and the installers' hashes with libcrypto; its tests make their
  # keys and certificates with openssl, serve over Python's ssl and record its
  # desktop notifications on a private bus.
  libxml2-dev python3-dbus python3-gi dbus
  # The export manager's test shows a file through a file-manager service on a
  # bus of its own.
  dbus-daemon
  # The viewer's translations are compiled by lrelease; its typeface is Inter (SIL OFL),
  # whose OpenType files are copied into the viewer's resources at build time.
  qttools5-dev-tools fonts-inter
  # The `make run` tests find the viewer's window and click it with xdotool; the
  # desktop-file tests validate the installed entry and build the MIME cache.
  xdotool desktop-file-utils shared-mime-info
  # The image drivers compress DXT blocks with libsquish; Qt reads TIFF through
  # its image-formats plugin. Their tests check written pictures with libtiff,
  # djpeg, tiffinfo and pngcheck.
  libsquish-dev qt5-image-formats-plugins libtiff-dev libjpeg62-turbo-dev libjpeg-turbo-progs libtiff-tools pngcheck
  # Project thumbnails: the provider decodes with libjpeg-turbo, the thumbnailer
  # writes PNG; its tests name the type with xdg-mime (over GIO) and have
  # tumblerd draw a thumbnail on a private session bus.
  libjpeg62-turbo-dev libpng-dev shared-mime-info xdg-utils libglib2.0-bin desktop-file-utils tumbler dbus pngcheck
  # The search tests read numbers under a process locale with a decimal comma.
  locales-all
  # The mesh drivers deflate scene streams with zlib; their tests read the STL,
  # SVG and DXF files back with admesh, assimp, xmllint, rsvg-convert and ezdxf.
  zlib1g-dev admesh libassimp-dev librsvg2-bin libxml2-utils python3 python3-ezdxf
  # The CouchDB client's tests run pouchdb-server under node (npm: below) and
  # serve Elasticsearch and scripted change feeds with cpp-httplib; the river
  # stores its mappings deflated with zlib.
  nodejs libcpp-httplib-dev zlib1g-dev
  # The software rasteriser's tests compare its planes with Mesa llvmpipe over
  # EGL surfaceless.
  libegl-dev libopengl-dev libgl1-mesa-dri
)

# The anchors the benchmarks compare with; only `make bench` (--bench) installs
# them, since they are most of the download (VTK alone brings a JDK).
BENCH_PACKAGES=(
  # F3D draws the frame and start-up benchmarks' scenes; FCL measures the
  # distance benchmark's pairs; VTK extracts the edge benchmark's feature edges
  # and contours the dual-octree benchmark's field with flying edges.
  f3d libfcl-dev libvtk9-dev
  # The kernel's database, project-document and search benchmarks compare with
  # SQLite (FTS5); its selection walks with oneTBB.
  libsqlite3-dev libtbb-dev
  # The JSON benchmark reads and writes with both.
  rapidjson-dev nlohmann-json3-dev
  # The thumbnail benchmark compares with the desktop's own thumbnailer.
  libgdk-pixbuf2.0-bin
  # The web client's benchmark serves its requests from lighttpd.
  lighttpd
  # The scene analyser's benchmark against OpenSceneGraph's cull traversal.
  libopenscenegraph-dev
  # Picking and hierarchies against Embree; simplification and merging against
  # meshoptimizer and OpenMesh; the OBJ reader against tinyobjloader.
  libembree-dev libmeshoptimizer-dev libopenmesh-dev libtinyobjloader-dev
  # The processor-side clipping and section faces against CGAL's clip, slicer
  # and constrained Delaunay triangulation.
  libcgal-dev
  # The thumbnails' cubic resize against libswscale's.
  libswscale-dev
  # The project save against ctmconv's MG1 compression.
  openctm-tools
  # The image drivers' DXT benchmark prints stb_dxt beside libsquish for scale.
  libstb-dev
  # The software rasteriser's benchmark draws the same triangles with Mesa
  # llvmpipe over EGL surfaceless.
  libegl-dev libopengl-dev libgl1-mesa-dri
)

# Debian's nodejs leaves npm to its own package; NodeSource's brings npm and
# conflicts with that package.
if ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(npm)
fi

if [[ "${1:-}" == "--bench" ]]; then
  PACKAGES+=("${BENCH_PACKAGES[@]}")
fi

# The CouchDB stand-in of the web client's tests, from its committed lock file;
# again only when the lock file changed.
install_test_servers() {
  local dir
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/webclient/tests/servers"
  if [[ ! -f "$dir/node_modules/.package-lock.json" || "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]]; then
    # npm's own words are kept for the failure: --silent would leave make's
    # "Error 1" as the only trace.
    local log
    log="$(mktemp)"
    if ! (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) >"$log" 2>&1; then
      {
        echo "install-deps: npm could not install the CouchDB stand-in of the web client's tests into $dir/node_modules."
        echo "npm said:"
        sed 's/^/  /' "$log"
        echo "npm must reach its registry ($(npm config get registry 2>/dev/null || echo 'the npm registry')): check the network or proxy"
        echo "(npm config set proxy/https-proxy), or give npm the certificate authority it lacks (npm config set cafile <file>),"
        echo "then run again: make deps   (or: cd $dir && npm ci --ignore-scripts)"
      } >&2
      rm -f "$log"
      return 1
    fi
    rm -f "$log"
  fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  install_test_servers
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
install_test_servers
