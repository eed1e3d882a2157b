#!/usr/bin/env bash
# Installs the packages the project builds and tests with. Idempotent: returns at once
# when everything is present.
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang-format lld
  qtbase5-dev qttools5-dev qttools5-dev-tools libqt5opengl5-dev libqt5serialport5-dev
  qtmultimedia5-dev libqt5svg5-dev libqt5x11extras5-dev libqwt-qt5-dev
  libprotobuf-dev protobuf-compiler zlib1g-dev libgsl-dev libssl-dev libspdlog-dev libfmt-dev
  libudev-dev libcurl4-openssl-dev libopenscenegraph-dev libassimp-dev
  libxcb1-dev libxcb-keysyms1-dev libglu1-mesa-dev libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool mesa-utils fonts-liberation2 fonts-dejavu-core fonts-crosextra-carlito fonts-crosextra-caladea
  libqt5multimedia5-plugins gstreamer1.0-plugins-good
  clang libclang-rt-14-dev llvm valgrind iproute2 openssl
  python3-protobuf fonts-wqy-zenhei qttranslations5-l10n openscenegraph assimp-utils
  desktop-file-utils shared-mime-info libglib2.0-bin imagemagick
)

missing=()
while IFS= read -r line; do
  pkg=${line%% *}
  status=${line#* }
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
# Packages dpkg has never heard of are not listed at all.
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || {
    case " ${missing[*]-} " in *" $p "*) ;; *) missing+=("$p") ;; esac
  }
done

[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
