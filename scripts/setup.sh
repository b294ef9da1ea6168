#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, only those missing.
set -euo pipefail

PACKAGES=(
  # toolchain and test tools
  build-essential cmake ninja-build pkg-config git python3
  # a linker several times faster than gold on the large test programs; the
  # build takes gold where it is missing
  mold
  # what CPack needs to build the Debian package, and lintian, which judges it
  dpkg-dev file lintian
  # clang with libFuzzer for the fuzz runs of scripts/test.sh
  clang libclang-rt-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the programs link
  libssl-dev
  omniorb omniidl omniorb-idl libomniorb4-dev
  libsnmp-dev
  libxalan-c-dev libxerces-c-dev
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql
  # sd_notify, with which the server says when it serves
  libsystemd-dev
  qt6-base-dev qt6-base-dev-tools
  # Qt's platform interface, whose window-system event handler is the one
  # place a close request to a window blocked by a wait can be answered
  qt6-base-private-dev
  # the reports' fonts, so pagination is the same on every machine, and
  # poppler's pdfinfo/pdftotext/pdftoppm, which read the reports' PDFs in the tests
  fonts-dejavu-core poppler-utils
  # two more font sets common on desktops, which the pages' suites run under
  fonts-urw-base35 fonts-liberation2
  # real peers the tests and the demo start
  snmpd snmp tftpd-hpa tftp-hpa postgresql
  # the reference receiver of the trap-storm benchmark
  snmptrapd
  # what the unpacked atftpd below links
  libwrap0 libpcre2-8-0
  # service and network tests
  systemd iproute2 util-linux procps
  # the client-fill benchmark's run of the real client: an X server, a
  # screenshot tool beside it, and the tracer that times its event loop
  xvfb x11-apps strace
  # the X client library with which the client program's test sends its
  # window a close request, as a window manager does
  libxcb1-dev
)

# A second TFTP server for the TFTP client suites. Debian's atftpd package
# conflicts with tftpd-hpa (both are the system's in.tftpd), so its program is
# unpacked on its own below /opt instead of being installed.
ATFTPD_DIR=/opt/fleetwarden-peers/atftpd
if [ ! -x "$ATFTPD_DIR/usr/sbin/atftpd" ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  tmp=$(mktemp -d)
  chmod 755 "$tmp"
  if (cd "$tmp" && apt-get download -qq atftpd) && $SUDO mkdir -p "$ATFTPD_DIR" &&
     $SUDO dpkg-deb -x "$tmp"/atftpd_*.deb "$ATFTPD_DIR"; then
    echo "setup: atftpd unpacked in $ATFTPD_DIR"
  else
    echo "setup: atftpd could not be unpacked; the TFTP suites will fail"
  fi
  rm -rf "$tmp"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# Debian starts services from postinst; we run our own instances, never the packaged ones.
$SUDO apt-get install -y -qq "${missing[@]}"
for svc in snmpd snmptrapd tftpd-hpa postgresql; do
  $SUDO service "$svc" stop >/dev/null 2>&1 || true
done
