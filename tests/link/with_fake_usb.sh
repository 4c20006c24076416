#!/bin/sh
# Runs a command that finds one USB device, the fake calculator standing in
# for libusb-1.0.so.0 in FAKE_LIBUSB_DIR, and nothing else:
#
#   with_fake_usb.sh FAKE_LIBUSB_DIR COMMAND [ARG...]
#
# libticables2 looks for USB devices only where /dev/bus/usb exists, or
# /proc/bus/usb holds something. The command runs in a mount namespace of
# its own (as root, or in a user namespace of its own otherwise), with a
# tmpfs there: nothing outside it changes.
set -eu
if [ -z "${WEXAL_IN_NAMESPACE:-}" ]; then
  if [ "$(id -u)" = 0 ]; then how=-m; else how=-Urm; fi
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
