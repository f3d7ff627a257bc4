#!/usr/bin/env python3
"""Builds Thumbkeep's distribution disks: disk1 holds KSETUP.EXE, the
compressed setup.inf and THUMBKP1.CMP; each later disk holds one archive.
Every file is packed with thumbkp-cmp; no disk holds more than the given
number of bytes.

  make_disks.py --bin DIR --files files.txt --cmp CMD --strip STRIP
                --out DISKS_DIR --work WORK_DIR [--disk-bytes N]

CMD is the packer's command line (a Win32 one may start with the emulator),
its words separated by '|'.
"""
import argparse
import os
import shutil
import subprocess
import sys

SETUP_INF = """[General]
AppName=Thumbkeep
SetupAppName=Thumbkeep Setup
DefaultDir=C:\\THUMBKP
TotalBytes={total}
NumCmps={archives}
CmpPrefix=THUMBKP
AddToProgMan=1
NumApps=1
{sections}
[ProgMan]
DefaultGroupName=Thumbkeep
GroupFileName=THUMBKP.GRP
CmdLine1=THUMBKP.EXE
AppName1=Thumbkeep
"""


def read_list(path):
    entries = []
    with open(path) as listing:
        for line in listing:
            line = line.split("#", 1)[0].split()
            if line:
                entries.append((line[0], line[1], set(line[2:])))
    return entries


def pack(cmp, archive, files, single=False):
    command = cmp + ["pack"] + (["--single"] if single else []) + [archive] + files
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return os.path.getsize(archive)


def stage(args, entries, staging):
    os.makedirs(staging, exist_ok=True)
    staged = []
    for source, name, flags in entries:
        path = os.path.join(args.bin, source)
        if not os.path.exists(path):
            if "optional" in flags:
                continue
            sys.exit(f"make_disks: {path} is missing")
        target = os.path.join(staging, name)
        if "strip" in flags:
            subprocess.run([args.strip, "-o", target, path], check=True)
        else:
            shutil.copyfile(path, target)
        staged.append(target)
    return staged


def layout(members, first_room, disk_bytes):
    """Files into archives in order: archive 1 within first_room, the others
    within a disk each (an archive ends with one byte)."""
    archives = [[]]
    used = 1
    room = first_room
    for path, size in members:
        if size + 1 > disk_bytes:
            sys.exit(f"make_disks: {os.path.basename(path)} ({size} bytes packed) does not fit on a disk")
        if used + size > room:
            archives.append([])
            used = 1
            room = disk_bytes
        archives[-1].append(path)
        used += size
    return archives


def setup_inf(archives, total):
    sections = []
    for number, files in enumerate(archives, 1):
        lines = [f"[CMP{number}]"]
        for index, path in enumerate(files):
            lines += [f"FileName{index}={os.path.basename(path)}", f"FilePlace{index}=0", f"FileReplace{index}=0"]
        sections.append("\n".join(lines) + "\n")
    return SETUP_INF.format(total=total, archives=len(archives), sections="\n".join(sections)).replace("\n", "\r\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--files", required=True)
    parser.add_argument("--cmp", required=True)
    parser.add_argument("--strip", required=True)
    parser.add_argument("--ksetup", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--disk-bytes", type=int, default=1457664)
    args = parser.parse_args()
    cmp = [word for word in args.cmp.split("|") if word]

    shutil.rmtree(args.work, ignore_errors=True)
    staging = os.path.join(args.work, "staging")
    staged = stage(args, read_list(args.files), staging)
    ksetup = os.path.join(args.work, "KSETUP.EXE")
    subprocess.run([args.strip, "-o", ksetup, args.ksetup], check=True)

    members = []
    for path in staged:
        members.append((path, pack(cmp, os.path.join(args.work, "one.cmp"), [path]) - 1))
    total = sum(os.path.getsize(path) for path in staged)

    # The compressed setup.inf's size depends on the layout, the layout on
    # the room it leaves on disk 1.
    inf_path = os.path.join(args.work, "setup.inf")
    packed_inf = os.path.join(args.work, "SETUP.INF.cmp")
    inf_bytes = 0
    while True:
        first_room = args.disk_bytes - os.path.getsize(ksetup) - inf_bytes
        archives = layout(members, first_room, args.disk_bytes)
        with open(inf_path, "w", newline="") as inf:
            inf.write(setup_inf(archives, total))
        packed = pack(cmp, packed_inf, [inf_path], single=True)
        if packed <= inf_bytes:
            break
        inf_bytes = packed

    for entry in os.listdir(args.out) if os.path.isdir(args.out) else []:
        if entry.startswith("disk"):
            shutil.rmtree(os.path.join(args.out, entry))
    disk1 = os.path.join(args.out, "disk1")
    os.makedirs(disk1)
    shutil.copyfile(ksetup, os.path.join(disk1, "KSETUP.EXE"))
    shutil.copyfile(packed_inf, os.path.join(disk1, "SETUP.INF"))
    for number, files in enumerate(archives, 1):
        disk = os.path.join(args.out, f"disk{number}")
        os.makedirs(disk, exist_ok=True)
        pack(cmp, os.path.join(disk, f"THUMBKP{number}.CMP"), files)
    for number in range(1, len(archives) + 1):
        disk = os.path.join(args.out, f"disk{number}")
        used = sum(os.path.getsize(os.path.join(disk, name)) for name in os.listdir(disk))
        if used > args.disk_bytes:
            sys.exit(f"make_disks: disk {number} holds {used} bytes, more than {args.disk_bytes}")
    print(f"make_disks: {len(archives)} disks in {args.out}")


if __name__ == "__main__":
    main()
