"""The test guest on the host's side: what it needs, its kernel, its initramfs, and the QEMU
process that runs it.

The guest is Debian's own kernel under QEMU without KVM (TCG), with the host's root file system
shared in read-only over 9p, so that it runs the host's bluetoothd, btvirt and the build itself.
The kernel package is downloaded once into a cache outside the source tree.
"""

import fcntl
import lzma
import os
import pathlib
import shutil
import signal
import struct
import subprocess
import time

# In load order: 9p over virtio for the shared folders, then Bluetooth with the emulated
# controllers' driver, then the crypto that btvirt's controllers need to be created at all.
MODULES = ("virtio_ring virtio_pci_modern_dev virtio_pci_legacy_dev virtio virtio_pci "
           "virtio_console 9pnet 9pnet_virtio netfs fscache 9p ecc ecdh_generic rfkill crc16 "
           "bluetooth hci_vhci af_alg algif_hash algif_skcipher ecb cmac").split()

# Programs the guest runs from the host's root, and the Debian package of each.
GUEST_PROGRAMS = {
    "btvirt": "bluez-test-tools",
    "btmgmt": "bluez",
    "bluetoothd": "bluez",
    "dbus-daemon": "dbus",
}
BLUETOOTHD_PLACES = ("/usr/libexec/bluetooth/bluetoothd", "/usr/sbin/bluetoothd")


class Missing(Exception):
    """What the guest cannot boot without, said so that a user knows what to install."""


def cache_dir():
    configured = os.environ.get("VIREO_REALSTACK_CACHE")
    if configured:
        return pathlib.Path(configured)
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return pathlib.Path(base) / "vireo-realstack"


def find_program(name, places=()):
    for place in places:
        if os.access(place, os.X_OK):
            return place
    return shutil.which(name, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")


def is_static_elf(path):
    """True when the ELF file asks for no program interpreter, so it runs in an initramfs."""
    with open(path, "rb") as file:
        header = file.read(64)
        if header[:4] != b"\x7fELF" or header[4] != 2:
            return False
        phoff, = struct.unpack_from("<Q", header, 32)
        phentsize, phnum = struct.unpack_from("<HH", header, 54)
        for index in range(phnum):
            file.seek(phoff + index * phentsize)
            if struct.unpack("<I", file.read(4))[0] == 3:  # PT_INTERP
                return False
    return True


def host_tools():
    """The host programs the guest needs; raises Missing naming every one that is not there."""
    missing = []
    tools = {"qemu": find_program("qemu-system-x86_64"), "cpio": find_program("cpio")}
    if not tools["qemu"]:
        missing.append("qemu-system-x86_64 (Debian package qemu-system-x86)")
    if not tools["cpio"]:
        missing.append("cpio (Debian package cpio)")
    busybox = next((place for place in ("/bin/busybox", "/usr/bin/busybox")
                    if os.path.exists(place) and is_static_elf(place)), None)
    if not busybox:
        missing.append("a static busybox (Debian package busybox-static)")
    tools["busybox"] = busybox
    for name, package in GUEST_PROGRAMS.items():
        places = BLUETOOTHD_PLACES if name == "bluetoothd" else ()
        if not find_program(name, places):
            missing.append(f"{name} (Debian package {package})")
    python = "/usr/bin/python3"
    if subprocess.run([python, "-c", "import dbus, dbus.mainloop.glib, gi.repository.GLib"],
                      capture_output=True, check=False).returncode != 0:
        missing.append(f"{python} with dbus and gi (Debian packages python3-dbus, python3-gi)")
    if missing:
        raise Missing("needs " + ", ".join(missing))
    return tools


def kernel_package_name():
    """The versioned kernel package that Debian's linux-image-amd64 stands for today."""
    try:
        answer = subprocess.run(["apt-cache", "depends", "linux-image-amd64"],
                                capture_output=True, text=True, check=False, timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        return None
    for line in answer.stdout.splitlines():
        name = line.strip().removeprefix("Depends:").strip()
        if line.strip().startswith("Depends:") and name.startswith("linux-image-"):
            return name
    return None


def extracted_kernel(cache):
    """The extracted tree of the current kernel package: downloaded and unpacked on first use,
    reused after that. Raises Missing when neither apt nor the cache has one. Runs of several
    build trees share the cache, so one at a time fills it."""
    cache.mkdir(parents=True, exist_ok=True)
    with open(cache / ".lock", "w", encoding="ascii") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        return extracted_kernel_locked(cache)


def extracted_kernel_locked(cache):
    name = kernel_package_name()
    if name is None:
        trees = sorted(cache.glob("linux-image-*/boot"))
        if trees:
            return trees[-1].parent
        raise Missing("needs Debian's kernel package: apt-cache names no linux-image-amd64 "
                      "(apt-get update), and " + str(cache) + " holds none")
    tree = cache / name
    if (tree / ".complete").exists():
        return tree
    for old in cache.glob(name + "_*.deb"):
        old.unlink()
    download = subprocess.run(["apt-get", "download", name], cwd=cache, capture_output=True,
                              text=True, check=False, timeout=1800)
    packages = sorted(cache.glob(name + "_*.deb"))
    if download.returncode != 0 or not packages:
        raise Missing(f"needs Debian's kernel package {name}: apt-get download failed: "
                      + (download.stderr.strip().splitlines() or ["no output"])[-1])
    shutil.rmtree(tree, ignore_errors=True)
    subprocess.run(["dpkg-deb", "-x", str(packages[-1]), str(tree)], check=True, timeout=600)
    packages[-1].unlink()
    (tree / ".complete").write_text(name + "\n", encoding="utf-8")
    return tree


def kernel_files(tree):
    """The kernel image and the module directory of an extracted kernel package."""
    images = sorted((tree / "boot").glob("vmlinuz-*"))
    if not images:
        raise Missing(f"needs a kernel image: {tree}/boot holds no vmlinuz")
    release = images[-1].name.removeprefix("vmlinuz-")
    return images[-1], tree / "lib" / "modules" / release


def module_file(modules, name):
    """One module's file, whatever compression the package uses."""
    for suffix in (".ko", ".ko.xz", ".ko.zst"):
        found = list(modules.rglob(name + suffix))
        if found:
            return found[0]
    raise Missing(f"needs the kernel module {name}, which {modules} does not hold")


def module_bytes(path):
    if path.name.endswith(".xz"):
        return lzma.decompress(path.read_bytes())
    if path.name.endswith(".zst"):
        return subprocess.run(["zstd", "-dc", str(path)], capture_output=True,
                              check=True).stdout
    return path.read_bytes()


def build_initramfs(tools, modules, work, source, build):
    """Writes the guest's initramfs: a static busybox, /init, the modules, and where to find
    the runner and the build tree."""
    root = work / "initramfs"
    shutil.rmtree(root, ignore_errors=True)
    for folder in ("bin", "proc", "sys", "dev", "modules", "newroot"):
        (root / folder).mkdir(parents=True)
    shutil.copy2(tools["busybox"], root / "bin" / "busybox")
    init = root / "init"
    shutil.copy2(pathlib.Path(__file__).with_name("guest-init.sh"), init)
    init.chmod(0o755)
    for name in MODULES:
        (root / "modules" / (name + ".ko")).write_bytes(module_bytes(module_file(modules, name)))
    (root / "vireo.env").write_text(
        f"VIREO_MODULES='{' '.join(MODULES)}'\nVIREO_SOURCE='{source}'\nVIREO_BUILD='{build}'\n",
        encoding="utf-8")
    image = work / "initramfs.cpio"
    names = subprocess.run(["find", "."], cwd=root, capture_output=True, check=True).stdout
    with open(image, "wb") as out:
        subprocess.run([tools["cpio"], "--quiet", "-o", "-H", "newc"], cwd=root, input=names,
                       stdout=out, check=True)
    shutil.rmtree(root)
    return image


def start(tools, kernel, initramfs, share, source, build, log, processors):
    """Starts QEMU in a session of its own, detached from the caller's output, so that the
    caller may end while the guest runs; returns its process id."""
    command = [
        tools["qemu"], "-accel", "tcg,thread=multi", "-cpu", "max", "-m", "1536",
        "-smp", str(processors), "-display", "none", "-monitor", "none", "-no-reboot",
        "-serial", "file:" + str(log),
        "-kernel", str(kernel), "-initrd", str(initramfs),
        "-append", "console=ttyS0 panic=-1 quiet loglevel=4",
        "-virtfs", "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,"
                   "multidevs=remap",
        "-virtfs", f"local,path={share},mount_tag=share,security_model=none",
        "-virtfs", f"local,path={source},mount_tag=source,security_model=none,readonly=on,"
                   "multidevs=remap",
        "-virtfs", f"local,path={build},mount_tag=build,security_model=none,multidevs=remap",
    ]
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=open(str(log) + ".qemu", "wb"), start_new_session=True)
    return process.pid


def is_running(pid):
    try:
        finished, _ = os.waitpid(pid, os.WNOHANG)
        if finished == pid:
            return False
    except ChildProcessError:
        pass
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A process that ended but whose parent has not reaped it yet still answers.
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def stop(pid, deadline_seconds):
    """Waits for the guest to power itself off, then ends QEMU by its process id."""
    deadline = time.monotonic() + deadline_seconds
    while is_running(pid) and time.monotonic() < deadline:
        time.sleep(0.2)
    if is_running(pid):
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 10
        while is_running(pid) and time.monotonic() < deadline:
            time.sleep(0.1)
    if is_running(pid):
        os.kill(pid, signal.SIGKILL)
