#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12, fetches the
# SDL3 and Dear ImGui sources as Debian source packages and builds SDL3 into a
# cache outside the clone. Safe to run again: finished steps are skipped.
#
#   scripts/bootstrap.sh            Linux build, tests, demo
#   scripts/bootstrap.sh --windows  also the mingw-w64 cross build and Wine
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
want_windows=0
for a in "$@"; do
  case "$a" in
    --windows) want_windows=1 ;;
    *) echo "bootstrap: unknown argument $a" >&2; exit 2 ;;
  esac
done

step() { printf '== %s\n' "$*"; }
fail() { printf 'bootstrap: FAILED: %s\n' "$*" >&2; exit 1; }
# Temporary folders of this run, removed however it ends.
cleanup_dirs=()
cleanup() { local d; for d in "${cleanup_dirs[@]}"; do rm -rf "$d"; done; }
trap cleanup EXIT

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || fail "not root and no sudo"
  SUDO="sudo"
fi

# shellcheck source=deps.env
. "$here/deps.env"
CACHE="${KVR_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kvr-collection/deps}"
mkdir -p "$CACHE/src"

# --- 1. Debian 12 packages -------------------------------------------------
pkgs=(build-essential cmake ninja-build pkg-config git zlib1g-dev libcurl4-openssl-dev
      nlohmann-json3-dev libstb-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-lato python3
      xvfb xauth libgl1-mesa-dri zenity xdg-utils dpkg-dev curl x11-utils xdotool
      libx11-dev libxext-dev libxcursor-dev libxi-dev libxfixes-dev libxrandr-dev
      libxss-dev libgl-dev libegl-dev libwayland-dev libxkbcommon-dev libdbus-1-dev
      libudev-dev
      clang libclang-rt-14-dev openssl libarchive-tools
      dbus-daemon python3-dbus python3-gi libglib2.0-bin xdg-user-dirs)
if [ "$want_windows" = 1 ]; then
  pkgs+=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  step "apt: installing ${#missing[@]} packages"
  $SUDO apt-get update -qq || fail "apt-get update"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    >/dev/null || fail "apt-get install ${missing[*]}"
else
  step "apt: all packages present"
fi

# --- 2. Source packages of SDL3 and Dear ImGui ------------------------------
# A private apt configuration with deb-src lines for the newer suites. The
# archive address and keyring come from the machine's own apt sources, so no
# host name is written here.
archive_uri=""; archive_key=""
find_archive() {
  local f uri="" key="" suites="" types=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822: paragraphs separated by blank lines
    while IFS= read -r line || [ -n "$line" ]; do
      case "$line" in
        Types:*) types=${line#Types:} ;;
        URIs:*) uri=$(echo ${line#URIs:} | awk '{print $1}') ;;
        Suites:*) suites=${line#Suites:} ;;
        Signed-By:*) key=$(echo ${line#Signed-By:}) ;;
        "")
          if [[ "$types" == *deb* && "$suites" =~ (^|[[:space:]])(bookworm|stable)([[:space:]]|$) && -n "$uri" ]]; then
            archive_uri=$uri; archive_key=$key; return 0
          fi
          uri=""; key=""; suites=""; types="" ;;
      esac
    done < <(cat "$f"; echo)
  done
  # one-line format
  local l
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    l=$(grep -E '^[[:space:]]*deb[[:space:]]' "$f" | grep -E '[[:space:]](bookworm|stable)[[:space:]]' | head -n1 || true)
    [ -n "$l" ] || continue
    key=$(echo "$l" | sed -n 's/.*signed-by=\([^] ]*\).*/\1/p')
    uri=$(echo "$l" | sed 's/\[[^]]*\]//' | awk '{print $2}')
    archive_uri=$uri; archive_key=${key:-/usr/share/keyrings/debian-archive-keyring.gpg}
    return 0
  done
  return 1
}

have_sources() {
  [ -f "$CACHE/src/libsdl3_${SDL3_DEB_VERSION%-*}.orig.tar.xz" ] || ls "$CACHE/src"/libsdl3_*.dsc >/dev/null 2>&1 || return 1
  ls "$CACHE/src"/imgui_*.dsc >/dev/null 2>&1 || return 1
}

fetch_source() { # name version suite
  local name=$1 version=$2 suite=$3 got
  local O=(-o "Dir::Etc::SourceList=$APTDIR/sources.list" -o Dir::Etc::SourceParts=/dev/null
           -o "Dir::State::Lists=$APTDIR/lists" -o "Dir::Cache=$APTDIR/cache"
           -o APT::Get::List-Cleanup=0 -o Debug::NoDropPrivs=1 -o APT::Sandbox::User=root)
  if (cd "$CACHE/src" && apt-get "${O[@]}" source -qq --download-only "$name=$version" >/dev/null 2>&1); then
    echo "   $name $version"
    return 0
  fi
  # The pin is gone: take the suite's current version of the same upstream release.
  local upstream=${version%%+*}
  got=$(apt-cache "${O[@]}" showsrc "$name" 2>/dev/null | awk '/^Version:/{print $2}' | grep -F "$upstream" | sort -V | tail -n1 || true)
  [ -n "$got" ] || fail "source package $name $version (or $upstream) is not offered by $suite"
  (cd "$CACHE/src" && apt-get "${O[@]}" source -qq --download-only "$name=$got" >/dev/null 2>&1) \
    || fail "apt-get source $name=$got"
  echo "   $name $got (pinned $version no longer offered)"
}

if have_sources; then
  step "sources: cached in $CACHE/src"
else
  step "sources: fetching Debian source packages"
  find_archive || fail "no Debian archive found in the apt configuration"
  APTDIR=$(mktemp -d)
  cleanup_dirs+=("$APTDIR")
  mkdir -p "$APTDIR/lists/partial" "$APTDIR/cache/archives/partial"
  {
    echo "deb-src [signed-by=$archive_key] $archive_uri $SDL3_SUITE main"
    [ "$IMGUI_SUITE" = "$SDL3_SUITE" ] || echo "deb-src [signed-by=$archive_key] $archive_uri $IMGUI_SUITE main"
  } > "$APTDIR/sources.list"
  apt-get -o "Dir::Etc::SourceList=$APTDIR/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o "Dir::State::Lists=$APTDIR/lists" -o "Dir::Cache=$APTDIR/cache" -o APT::Get::List-Cleanup=0 \
    -o Debug::NoDropPrivs=1 -o APT::Sandbox::User=root -qq update >/dev/null 2>&1 || fail "apt-get update of the source lists"
  fetch_source libsdl3 "$SDL3_DEB_VERSION" "$SDL3_SUITE"
  fetch_source imgui "$IMGUI_DEB_VERSION" "$IMGUI_SUITE"
fi

unpack() { # name -> prints folder
  local name=$1 dsc dest
  dsc=$(ls "$CACHE/src/${name}"_*.dsc | sort -V | tail -n1)
  dest="$CACHE/$(basename "$dsc" .dsc)"
  if [ ! -f "$dest/.unpacked" ]; then
    rm -rf "$dest"
    dpkg-source --no-check -x "$dsc" "$dest" >/dev/null || fail "dpkg-source -x $dsc"
    touch "$dest/.unpacked"
  fi
  echo "$dest"
}

SDL_SRC=$(unpack libsdl3)
IMGUI_SRC=$(unpack imgui)
sdl_version=$(basename "$SDL_SRC" | sed 's/^libsdl3_//; s/+.*//')
imgui_version=$(basename "$IMGUI_SRC" | sed 's/^imgui_//; s/+.*//')
[ -f "$IMGUI_SRC/imgui.h" ] && [ -f "$IMGUI_SRC/backends/imgui_impl_sdl3.cpp" ] || fail "ImGui source incomplete in $IMGUI_SRC"
step "sources: SDL3 $sdl_version, Dear ImGui $imgui_version"

# --- 3. SDL3, static, with the working-folder backport ----------------------
patch_key=$(cat "$here/sdl3_working_dir.py" | sha256sum | cut -c1-8)
build_sdl() { # platform prefix [extra cmake args...]
  local platform=$1 prefix=$2; shift 2
  if [ -f "$prefix/.complete" ]; then
    step "SDL3 ($platform): cached in $prefix"
    return 0
  fi
  step "SDL3 ($platform): building into $prefix"
  local work
  work=$(mktemp -d "$CACHE/sdl-build.XXXXXX")
  cleanup_dirs+=("$work")
  cp -a "$SDL_SRC/." "$work/src"
  python3 "$here/sdl3_working_dir.py" "$work/src" "$sdl_version" "$platform" || fail "SDL3 working-folder backport"
  cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST_LIBRARY=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF \
    -DSDL_AUDIO=OFF -DSDL_CAMERA=OFF -DSDL_GPU=OFF -DSDL_RENDER=OFF -DSDL_VULKAN=OFF \
    -DSDL_VIDEO=ON -DSDL_OPENGL=ON -DSDL_JOYSTICK=ON -DSDL_HAPTIC=ON -DSDL_HIDAPI=ON \
    -DSDL_DIALOG=ON -DSDL_PROCESS=ON -DSDL_POWER=ON -DSDL_SENSOR=ON \
    "$@" > "$work/configure.log" 2>&1 || { tail -n 30 "$work/configure.log" >&2; fail "SDL3 configure ($platform)"; }
  local cfg
  cfg=$(find "$work/build" -name SDL_build_config.h | head -n1)
  [ -n "$cfg" ] || fail "SDL3 generated no SDL_build_config.h"
  local needed
  if [ "$platform" = linux ]; then
    needed=(SDL_VIDEO_DRIVER_X11 SDL_VIDEO_DRIVER_WAYLAND SDL_VIDEO_OPENGL SDL_VIDEO_OPENGL_GLX
            SDL_VIDEO_OPENGL_EGL HAVE_DBUS_DBUS_H HAVE_LIBUDEV_H SDL_JOYSTICK_HIDAPI SDL_JOYSTICK_LINUX
            SDL_PROCESS_POSIX)
  else
    needed=(SDL_VIDEO_DRIVER_WINDOWS SDL_VIDEO_OPENGL SDL_VIDEO_OPENGL_WGL SDL_JOYSTICK_HIDAPI
            SDL_PROCESS_WINDOWS)
  fi
  local d
  for d in "${needed[@]}"; do
    grep -Eq "^#define $d( |$)" "$cfg" || fail "SDL3 ($platform) configured without $d: a development package is missing"
  done
  grep -Eq '^#define SDL_DIALOG_DUMMY' "$cfg" && fail "SDL3 ($platform) configured without file dialogs"
  cmake --build "$work/build" > "$work/build.log" 2>&1 || { tail -n 30 "$work/build.log" >&2; fail "SDL3 build ($platform)"; }
  rm -rf "$prefix"
  cmake --install "$work/build" > /dev/null || fail "SDL3 install ($platform)"
  echo "$sdl_version $patch_key" > "$prefix/.complete"
  rm -rf "$work"
}

SDL_PREFIX="$CACHE/sdl3-$sdl_version-linux-$patch_key"
build_sdl linux "$SDL_PREFIX"

# Writes standard input to $CACHE/NAME through a temporary sibling of its
# own: two bootstraps at once (a second checkout, a second suite) must never
# rename each other's half-written file.
publish() {
  local tmp
  tmp=$(mktemp "$CACHE/$1.XXXXXX") || fail "no temporary file in $CACHE"
  cat > "$tmp" && chmod 644 "$tmp" && mv -f "$tmp" "$CACHE/$1" || { rm -f "$tmp"; fail "writing $CACHE/$1"; }
}

publish deps.cmake <<CM
set(KVR_SDL3_PREFIX "$SDL_PREFIX")
set(KVR_IMGUI_DIR "$IMGUI_SRC")
CM

if [ "$want_windows" = 1 ]; then
  SDL_WIN_PREFIX="$CACHE/sdl3-$sdl_version-mingw64-$patch_key"
  build_sdl windows "$SDL_WIN_PREFIX" -DCMAKE_TOOLCHAIN_FILE="$here/../cmake/mingw-w64-x86_64.cmake"

  # GoogleTest for the Windows tests, from the sources Debian ships with libgtest-dev.
  gtest_src=/usr/src/googletest
  [ -f "$gtest_src/CMakeLists.txt" ] || fail "$gtest_src missing (package googletest)"
  gtest_version=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null | sed 's/[^A-Za-z0-9.+~-]/_/g')
  GTEST_WIN_PREFIX="$CACHE/gtest-$gtest_version-mingw64"
  if [ -f "$GTEST_WIN_PREFIX/.complete" ]; then
    step "GoogleTest (windows): cached in $GTEST_WIN_PREFIX"
  else
    step "GoogleTest (windows): building into $GTEST_WIN_PREFIX"
    gwork=$(mktemp -d "$CACHE/gtest-build.XXXXXX")
    cleanup_dirs+=("$gwork")
    cmake -S "$gtest_src" -B "$gwork" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$here/../cmake/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$GTEST_WIN_PREFIX" \
      -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF > "$gwork/configure.log" 2>&1 \
      || { tail -n 30 "$gwork/configure.log" >&2; fail "GoogleTest configure (windows)"; }
    cmake --build "$gwork" > "$gwork/build.log" 2>&1 || { tail -n 30 "$gwork/build.log" >&2; fail "GoogleTest build (windows)"; }
    rm -rf "$GTEST_WIN_PREFIX"
    cmake --install "$gwork" > /dev/null || fail "GoogleTest install (windows)"
    echo "$gtest_version" > "$GTEST_WIN_PREFIX/.complete"
    rm -rf "$gwork"
  fi

  publish deps-windows.cmake <<CM
set(KVR_SDL3_PREFIX "$SDL_WIN_PREFIX")
set(KVR_IMGUI_DIR "$IMGUI_SRC")
set(KVR_GTEST_PREFIX "$GTEST_WIN_PREFIX")
CM
fi

step "bootstrap done (deps in $CACHE)"
