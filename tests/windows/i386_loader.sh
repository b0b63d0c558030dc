# Makes the 32-bit Wine loader run, which a kernel without 32-bit support does not do by itself:
# qemu's user-mode emulator, qemu-i386, is registered with the kernel's binfmt_misc for 32-bit x86
# ELF programs. That is kernel state, lost at every boot and shared by the whole machine, so it is
# checked, and made again when it is missing, at every run. Sourced by scripts/windows.sh.
#
# ready_i386_loader LOADER: 0 when LOADER (/usr/lib/wine/wine) runs, natively or under qemu-i386;
# otherwise 1, with the reason in i386_loader_problem, and i386_loader_refused true when the
# machine withholds the kernel state it takes (binfmt_misc cannot be mounted or written, as in a
# container without the rights) rather than the project's installs falling short.

i386_loader_problem=""
i386_loader_refused=false

# The 32-bit x86 ELF programs, as binfmt_misc matches them on their first 20 bytes: the ELF magic,
# 32-bit objects (class 1), least significant byte first (data 1), version 1; any OS ABI and
# padding; an executable or a shared object (type 2 or 3); the Intel 80386 (machine 3).
i386_elf_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
i386_elf_mask='\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00\x00\x00\x00\xfe\xff\xff\xff'
binfmt=/proc/sys/fs/binfmt_misc

i386_loader_runs() {
  timeout -k 5 60 "$1" --version >"$work/i386-loader.log" 2>&1
}

ready_i386_loader() {
  local loader=$1 qemu entry=qemu-i386
  i386_loader_problem=""
  i386_loader_refused=false
  if [[ -z $loader || ! -x $loader ]]; then
    i386_loader_problem="no 32-bit Wine loader is installed (Debian's wine32:i386)"
    return 1
  fi
  if i386_loader_runs "$loader"; then
    return 0
  fi
  qemu=$(command -v qemu-i386 || true)
  if [[ -z $qemu ]]; then
    i386_loader_problem="the kernel does not run $loader and qemu-i386 (qemu-user) is missing"
    return 1
  fi
  if [[ ! -e $binfmt/register ]] &&
    ! mount -t binfmt_misc binfmt_misc "$binfmt" >"$work/binfmt.log" 2>&1; then
    i386_loader_problem="binfmt_misc cannot be mounted at $binfmt: $(tail -1 "$work/binfmt.log")"
    i386_loader_refused=true
    return 1
  fi
  if [[ $(cat "$binfmt/status" 2>/dev/null) == disabled ]]; then
    echo 1 >"$binfmt/status" 2>/dev/null || true
  fi
  # An entry of that name that did not make the loader run (another interpreter, or one gone)
  # is taken out and made anew: F opens the interpreter now, so that it serves every process.
  if [[ -e $binfmt/$entry ]]; then
    echo -1 >"$binfmt/$entry" 2>/dev/null || true
  fi
  if ! (printf '%s' ":$entry:M::$i386_elf_magic:$i386_elf_mask:$qemu:F" >"$binfmt/register") \
    2>"$work/binfmt.log"; then
    i386_loader_problem="qemu-i386 cannot be registered with binfmt_misc: $(tail -1 "$work/binfmt.log" |
      sed 's/^.*: //')"
    i386_loader_refused=true
    return 1
  fi
  if ! i386_loader_runs "$loader"; then
    i386_loader_problem="$loader does not run under qemu-i386: $(tail -2 "$work/i386-loader.log" | tr '\n' ' ')"
    return 1
  fi
}
