#!/usr/bin/env bash
# The one list of LUMO's build and run dependencies (Debian package names), and the step
# that installs whichever of them are missing. Sourced by scripts/run and scripts/test.

LUMO_DEPS=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libqt6sql6-sqlite libqt6sql6-psql libpq-dev postgresql
  libhidapi-dev
  libxlsxwriter-dev
  libxml2-dev
  libqpdf-dev qpdf
  libcli11-dev
  nlohmann-json3-dev
  zlib1g-dev
  fonts-liberation
  poppler-utils
  imagemagick
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev clang-format
  locales
  dpkg-dev file
)

lumo_install_deps() {
  local missing=()
  local pkg
  for pkg in "${LUMO_DEPS[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  # Locale tests check that our texts keep a decimal point under a decimal-comma locale.
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
    local sudo=()
    if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
    if [[ -f /etc/locale.gen ]]; then
      "${sudo[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
      grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
      "${sudo[@]}" locale-gen >/dev/null
    fi
  fi
}
