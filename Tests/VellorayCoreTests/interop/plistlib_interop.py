#!/usr/bin/env python3
"""Checks our property-list reader and writer against Python's plistlib, an independent
implementation.

1. An icon state written by plistlib, in XML and in binary, decodes to the same layout as ours:
   the list payload we make from either file is the icon state plistlib wrote.
2. Trees we serialise in both formats are read back by plistlib as equal trees.

Usage: plistlib_interop.py PATH_TO_PlistInteropTool
"""
import datetime
import math
import plistlib
import subprocess
import sys
import tempfile
from pathlib import Path

TOOL = sys.argv[1]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def run(*args):
    result = subprocess.run([TOOL, *args], capture_output=True)
    if result.returncode != 0:
        raise RuntimeError(f"{args[0]} failed: {result.stderr.decode(errors='replace')}")
    return result.stdout


def app(identifier, name, **extra):
    entry = {"bundleIdentifier": identifier, "displayIdentifier": identifier, "displayName": name}
    entry.update(extra)
    return entry


ICON_STATE = [
    [app("com.apple.mobilephone", "Phone"), "com.apple.mobilesafari", app("com.apple.MobileSMS", "Messages")],
    [
        {
            "iconType": "custom",
            "gridSize": "medium",
            "elementType": "widget",
            "containerBundleIdentifier": "com.apple.weather",
            "uniqueIdentifier": "W-1",
        },
        {
            "displayName": "Utilities ⚙️",
            "listType": "folder",
            "iconLists": [
                [app("com.apple.calculator", "Calculator"), {"displayName": "Inner", "listType": "folder",
                                                            "iconLists": [["com.apple.compass"], []]}],
                [],
                [app("com.apple.VoiceMemos", "Sprachmemos", badgeValue=-3)],
            ],
        },
        {
            "webClipIdentifier": "8F2C",
            "displayIdentifier": "8F2C",
            "webClipURL": "https://example.org/straße",
            "displayName": "Straße",
            "iconModDate": datetime.datetime(2024, 2, 29, 23, 59, 58),
        },
        app("jp.example.metro", "東京メトロ", bundleVersion="1.2", iconData=bytes(range(7)), ratio=-0.25),
        {"mystery": 42, "displayName": "Unknown"},
        -17,
    ],
    [],
    [app("com.example.big", "Big", size=2**63 - 1, debt=-(2**63), stamp=datetime.datetime(2100, 1, 1))],
]

TREES = {
    "integers": [0, 1, -1, 255, 256, -256, 65535, 65536, -70000, 2**32, -(2**32), 2**63 - 1, -(2**63)],
    "reals": [0.0, -0.0, 0.1, -2.5, 1e300, -1e-300, 123456789.125, math.inf, -math.inf],
    "dates": [datetime.datetime(2001, 1, 1), datetime.datetime(1970, 1, 1),
              datetime.datetime(2100, 12, 31, 23, 59, 59), datetime.datetime(1901, 6, 15, 12, 0, 0)],
    "data": [b"", bytes(range(256)), b"\x00" * 100],
    "text": ["", "plain", "Grüße", "東京", "🏠 emoji", "a<b>&c", "tab\tand\nnewline", "\u00e9" * 40,
             "x" * 300],
    "booleans": [True, False],
    "nested": {"a": {"b": {"c": [[[]], {}]}}, "ключ": "значение", "": "empty key"},
    "icon state": ICON_STATE,
}


def main():
    with tempfile.TemporaryDirectory(prefix="velloray-interop-") as folder:
        folder = Path(folder)

        # 1. plistlib writes, we decode.
        payloads = {}
        for name, fmt in (("xml", plistlib.FMT_XML), ("binary", plistlib.FMT_BINARY)):
            path = folder / f"state.{name}.plist"
            path.write_bytes(plistlib.dumps(ICON_STATE, fmt=fmt, sort_keys=False))
            payloads[name] = run("layout", str(path))
            check(plistlib.loads(payloads[name]) == ICON_STATE,
                  f"the layout decoded from plistlib's {name} file is not the icon state written")
        check(payloads["xml"] == payloads["binary"], "XML and binary files decode to different layouts")

        # 2. We write, plistlib reads.
        for name, tree in TREES.items():
            source = folder / "source.plist"
            source.write_bytes(plistlib.dumps(tree, fmt=plistlib.FMT_BINARY))
            ours_xml, ours_binary = folder / "ours.xml", folder / "ours.bplist"
            run("convert", str(source), str(ours_xml), str(ours_binary))
            for label, path in (("XML", ours_xml), ("binary", ours_binary)):
                read_back = plistlib.loads(path.read_bytes())
                check(read_back == tree, f"{name}: plistlib reads our {label} as a different tree: {read_back!r}")
            check(ours_binary.read_bytes().startswith(b"bplist00"), f"{name}: binary output lacks its header")

        # Dates below a second survive the binary form, as plistlib keeps them.
        precise = {"when": datetime.datetime(2023, 11, 14, 22, 13, 20, 250000)}
        source = folder / "precise.plist"
        source.write_bytes(plistlib.dumps(precise, fmt=plistlib.FMT_BINARY))
        run("convert", str(source), str(folder / "p.xml"), str(folder / "p.bplist"))
        check(plistlib.loads((folder / "p.bplist").read_bytes()) == precise, "binary dates lose microseconds")
        check(plistlib.loads((folder / "p.xml").read_bytes())["when"] == precise["when"].replace(microsecond=0),
              "XML dates are not whole seconds")

    if failures:
        print(f"{len(failures)} interoperability check(s) failed")
        return 1
    print("plistlib interoperability: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
