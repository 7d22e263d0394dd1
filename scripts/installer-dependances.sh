#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the fuzzers need.
# Idempotent: apt-get skips what is already there.
set -euo pipefail

PAQUETS=(
  build-essential cmake ninja-build pkg-config git
  nlohmann-json3-dev libsimdjson-dev libasio-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libssl-dev uuid-dev zlib1g-dev libminizip-dev libzstd-dev zstd libbrotli-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libsecret-1-dev libsodium-dev libsoup-3.0-dev glib-networking libgmime-3.0-dev
  dovecot-imapd python3-aiosmtpd libsecret-tools libglib2.0-bin openssl
  libx11-dev libxtst-dev
  xvfb xauth dbus-daemon dbus-bin dbus-x11 gnome-keyring
  zip unzip libarchive-tools python3 coreutils procps curl
  # bench/bench_sauvegarde: the parallel gzip reference
  pigz
  # the fuzz harnesses (scripts/construire-fuzz.sh, run by scripts/tester.sh): clang with libFuzzer and sanitizers
  clang libclang-rt-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${PAQUETS[@]}"
