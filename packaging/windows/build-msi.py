#!/usr/bin/python3
"""Builds the Windows installer from corvalt.wxs with wixl (msitools).

    build-msi.py FILES_FOLDER ICON VERSION OUTPUT.msi

FILES_FOLDER holds what the package installs (the names corvalt.wxs lists); ICON is the program's
icon, which the shortcut and the entry among installed programs show. The package's texts
are Chinese and its database code page is 936. wixl and msibuild (msitools 0.101) crash on any
text outside ASCII, so every such text in corvalt.wxs goes through them as an ASCII stand-in of
the same length in code page 936; afterwards the stand-ins' bytes in the string pool and the
summary information are overwritten with the real texts' bytes. Same length, so no stream, string
length or offset changes.
"""
import os
import re
import subprocess
import sys
import tempfile

import olefile

CODEPAGE = "cp936"
HERE = os.path.dirname(os.path.abspath(__file__))


def stand_ins(source):
    """Maps each non-ASCII attribute value of the source to a unique ASCII text of its length."""
    texts = {}
    for value in re.findall(r'="([^"]*)"', source):
        if value.isascii() or value in texts:
            continue
        length = len(value.encode(CODEPAGE))
        if length < 8:
            sys.exit(f"build-msi: the text {value!r} is too short to stand in for safely")
        texts[value] = f"ZQ{len(texts):02d}".ljust(length, "Q")
    return texts


def replace_in_streams(package, texts):
    """Overwrites each stand-in with its text wherever the package's streams hold it."""
    found = {text: 0 for text in texts}
    with olefile.OleFileIO(package, write_mode=True) as ole:
        for stream in ole.listdir(streams=True, storages=False):
            data = ole.openstream(stream).read()
            patched = data
            for text, stand_in in texts.items():
                found[text] += patched.count(stand_in.encode("ascii"))
                patched = patched.replace(stand_in.encode("ascii"), text.encode(CODEPAGE))
            if patched != data:
                ole.write_stream(stream, patched)
    missing = [text for text, count in found.items() if count == 0]
    if missing:
        sys.exit(f"build-msi: not found in the package: {missing}")


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: build-msi.py FILES_FOLDER ICON VERSION OUTPUT.msi")
    files, version = sys.argv[1], sys.argv[3]
    icon = os.path.relpath(sys.argv[2], files)  # wixl takes only paths relative to its working folder
    output = os.path.abspath(sys.argv[4])
    with open(os.path.join(HERE, "corvalt.wxs"), encoding="utf-8") as f:
        source = f.read()
    texts = stand_ins(source)
    for text, stand_in in texts.items():
        source = source.replace(f'="{text}"', f'="{stand_in}"')
    product_name = re.search(r'<Product [^>]*Name="([^"]*)"', source).group(1)
    manufacturer = re.search(r'<Product [^>]*Manufacturer="([^"]*)"', source).group(1)

    with tempfile.TemporaryDirectory() as work:
        wxs = os.path.join(work, "corvalt.wxs")
        with open(wxs, "w", encoding="utf-8") as f:
            f.write(source)
        if os.path.exists(output):
            os.remove(output)
        # wixl finds the files named in the source in its working folder.
        subprocess.run(["wixl", "-a", "x64", "-D", f"Version={version}", "-D", f"Icon={icon}", "-o", output, wxs], cwd=files, check=True)
        # The summary says Chinese (wixl writes 1033 whatever the source asks); the database's code
        # page is 936 (wixl leaves it neutral, which Windows would read in the system's code page).
        subprocess.run(["msibuild", output, "-s", product_name, manufacturer, "x64;2052"], check=True)
        force = os.path.join(work, "_ForceCodepage.idt")
        with open(force, "wb") as f:
            f.write(b"\r\n\r\n936\t_ForceCodepage\r\n")
        subprocess.run(["msibuild", output, "-i", force], check=True)
    replace_in_streams(output, texts)


if __name__ == "__main__":
    main()
