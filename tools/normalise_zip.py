#!/usr/bin/env python3
"""Rewrites a zip so that the same contents always give the same bytes:
entries in name order, every time SOURCE_DATE_EPOCH (zip times begin in
1980), Unix permissions 755 for folders and programs and 644 for the rest.
Usage: normalise_zip.py IN.zip OUT.zip"""
import os
import sys
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01, the earliest time a zip entry can hold


def main():
    source, target = sys.argv[1], sys.argv[2]
    epoch = max(int(os.environ.get("SOURCE_DATE_EPOCH", ZIP_EPOCH)), ZIP_EPOCH)
    stamp = time.gmtime(epoch)[:6]
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w") as zout:
        for entry in sorted(zin.infolist(), key=lambda e: e.filename):
            out = zipfile.ZipInfo(entry.filename, stamp)
            out.create_system = 3  # Unix, so that the permissions below count
            if entry.is_dir():
                out.external_attr = (0o40755 << 16) | 0x10
                out.compress_type = zipfile.ZIP_STORED
            else:
                mode = 0o755 if entry.filename.lower().endswith(".exe") else 0o644
                out.external_attr = (0o100000 | mode) << 16
                out.compress_type = zipfile.ZIP_DEFLATED
            zout.writestr(out, zin.read(entry), compresslevel=9)


if __name__ == "__main__":
    main()
