#!/bin/busybox sh
# PID 1 of the test guest, from the initramfs that guest_machine.py builds: loads the modules
# that Bluetooth's emulated controllers need, shows the host's own file system read-only with
# writable places where bluetoothd and the tests write, and runs the guest runner in it. The
# guest powers itself off when the runner ends, whatever its outcome.
/bin/busybox --install -s /bin
export PATH=/bin

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
. /vireo.env

say() {
    echo "vireo-guest: $*" >/dev/console
}

for module in $VIREO_MODULES; do
    insmod "/modules/$module.ko" || say "insmod $module failed"
done

new=/newroot
mkdir -p $new
mount -t 9p -o trans=virtio,version=9p2000.L,ro hostroot $new || say "no host root"
for place in /tmp /run /var/lib/bluetooth; do
    mount -t tmpfs tmpfs "$new$place"
done
mount -t proc proc $new/proc
mount -t sysfs sysfs $new/sys
mount -t devtmpfs devtmpfs $new/dev
mkdir -p $new/run/vireo-share
mount -t 9p -o trans=virtio,version=9p2000.L,rw share $new/run/vireo-share || say "no share"
# The source tree read-only and the build tree writable, each at its host path, so that paths
# mean the same inside and out. Either may lie under /tmp or /run, which the guest's own tmpfs
# hides, so their mount points are made first (on the host's root they exist already).
mkdir -p "$new$VIREO_SOURCE"
mount -t 9p -o trans=virtio,version=9p2000.L,ro source "$new$VIREO_SOURCE" || say "no source tree"
mkdir -p "$new$VIREO_BUILD"
mount -t 9p -o trans=virtio,version=9p2000.L,rw build "$new$VIREO_BUILD" || say "no build tree"

echo "booted $(cut -d' ' -f1 /proc/uptime)" >$new/run/vireo-share/boot-time
chroot $new /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp LANG=C.UTF-8 \
    /usr/bin/python3 "$VIREO_SOURCE/tests/realstack/guest_runner.py" \
    --share /run/vireo-share --build "$VIREO_BUILD" >$new/run/vireo-share/runner.log 2>&1
say "runner ended with $?"
sync
poweroff -f
