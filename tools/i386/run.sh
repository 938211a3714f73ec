#!/bin/bash
# Runs a command whose programs may be i386 ones: tools/i386/run.sh COMMAND [ARGUMENTS...]
# Where the kernel runs 32-bit programs the command runs as it is. Elsewhere it runs in a user and mount
# namespace of its own, whose own binfmt_misc instance hands i386 programs to qemu-i386-static: the
# registration lives and dies with the namespace and nothing is registered on the machine itself. The
# interpreter is opened at registration (flag F), so it serves the namespace's programs wherever they run.
set -euo pipefail
[[ $# -gt 0 ]] || { echo "usage: $0 COMMAND [ARGUMENTS...]" >&2; exit 2; }
# The i386 C library's loader is itself an i386 program: the probe of the kernel.
probe=/lib/ld-linux.so.2
[[ -x $probe ]] || { echo "$0: $probe is missing (tools/install-deps.sh i386)" >&2; exit 2; }
if "$probe" --version >/dev/null 2>&1; then
    exec "$@"
fi
qemu=/usr/bin/qemu-i386-static
[[ -x $qemu ]] || { echo "$0: this kernel runs no 32-bit program and $qemu is missing" >&2; exit 2; }
# The ELF header of an i386 executable or shared object (class 32, little-endian, machine 3) and its mask,
# in binfmt_misc's own escapes, which the kernel decodes.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
exec unshare --user --map-root-user --mount sh -c '
    mount -t binfmt_misc none /proc/sys/fs/binfmt_misc &&
        printf "%s\n" "$1" >/proc/sys/fs/binfmt_misc/register || exit 2
    shift
    exec "$@"' sh ":qemu-i386:M::$magic:$mask:$qemu:F" "$@"
