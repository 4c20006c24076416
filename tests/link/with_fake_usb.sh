#!/bin/sh
# Runs a command that finds one USB device, the fake calculator standing in
# for libusb-1.0.so.0 in FAKE_LIBUSB_DIR, and nothing else:
#
#   with_fake_usb.sh FAKE_LIBUSB_DIR COMMAND [ARG...]
#
# libticables2 looks for USB devices only where /dev/bus/usb exists, or
# /proc/bus/usb holds something. The command runs in a mount namespace of
# its own (as root, or in a user namespace of its own otherwise), with a
# tmpfs there: nothing outside it changes. Where no such namespace can be
# made, it says why on stderr and exits with 77, for the caller to skip.
set -eu
if [ -z "${WEXAL_IN_NAMESPACE:-}" ]; then
  if [ "$(id -u)" = 0 ]; then how=-m; else how=-Urm; fi
  # unshare makes the new namespace's mounts private from / down, which it
  # cannot where / is no mount point (a plain chroot). A mount made without
  # that could reach the host's, so then nothing is run: the caller skips.
  if ! refused=$(unshare "$how" true 2>&1); then
    if ! mountpoint -q /; then refused="$refused; / is not a mount point here, as in a plain chroot"; fi
    echo "skipped: no mount namespace of its own can be made for the fake USB ($refused)" >&2
    exit 77
  fi
  WEXAL_IN_NAMESPACE=1 exec unshare "$how" sh "$0" "$@"
fi
if [ -d /dev/bus/usb ]; then
  mount -t tmpfs none /dev/bus/usb
else
  mount -t tmpfs none /proc/bus
  mkdir /proc/bus/usb
  : >/proc/bus/usb/devices
fi
libraries=$1
shift
LD_LIBRARY_PATH=$libraries exec "$@"
