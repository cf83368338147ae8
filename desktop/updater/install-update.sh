#!/bin/sh
# The system package's update step, run as root (through pkexec):
#   install-update SHA256 PACKAGE.deb
# The program verified PACKAGE.deb in a folder its user can write, so the
# file may have changed since. It is copied into a folder only root can
# write, the copy's SHA-256 must be the one the program verified, and that
# copy is what apt-get installs.
set -eu
umask 022
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
apt_get=/usr/bin/apt-get
changed=65  # the program reads this status as "changed after it was verified"

if [ "$#" -ne 2 ]; then
  echo "usage: install-update SHA256 PACKAGE.deb" >&2
  exit 2
fi
expected=$1
package=$2
case $expected in
  *[!0-9a-f]*) expected= ;;
esac
if [ "${#expected}" -ne 64 ]; then
  echo "install-update: the SHA-256 must be 64 lower-case hexadecimal digits" >&2
  exit 2
fi
case $package in
  /*.deb) ;;
  *)
    echo "install-update: the package must be an absolute path to a .deb" >&2
    exit 2
    ;;
esac

work=$(mktemp -d /var/tmp/kalveron-vuvi-update.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
trap 'exit 130' HUP INT TERM
# Root's alone to write; apt's download user may read the package.
chmod 0755 "$work"
copy=$work/kalveron-vuvi-update.deb
cat -- "$package" >"$copy"
actual=$(sha256sum <"$copy")
actual=${actual%% *}
if [ "$actual" != "$expected" ]; then
  echo "install-update: $package changed after it was verified; nothing was installed" >&2
  exit "$changed"
fi
status=0
DEBIAN_FRONTEND=noninteractive "$apt_get" install -y "$copy" || status=$?
exit "$status"
