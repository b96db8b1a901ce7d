#!/usr/bin/env python3
"""Reads back the .res file that the build compiled from the resource script:
the version record, the manifest and the icon group.

    compiled_resources_test.py --res Bramblet.res --manifest Bramblet.manifest --architecture x86
        --version X.Y.Z
"""

import argparse
import pathlib
import struct
import sys
import unittest
import xml.etree.ElementTree as ElementTree

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ENGLISH_US = 0x0409
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

ARGS = None  # set in __main__


def align4(offset):
    return (offset + 3) & ~3


def read_utf16z(data, at):
    """A NUL-terminated UTF-16 string at `at`, and the offset behind it."""
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le"), end + 2


def read_id(data, at):
    """A resource type or name: 0xFFFF and an ordinal, or a string."""
    if struct.unpack_from("<H", data, at)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, at + 2)[0], at + 4
    return read_utf16z(data, at)


def read_res(data):
    """The resources of a .res file as {(type, name): (language, bytes)}."""
    resources, at = {}, 0
    while at < len(data):
        size, header_size = struct.unpack_from("<II", data, at)
        kind, after = read_id(data, at + 8)
        name, after = read_id(data, after)
        _, _, language = struct.unpack_from("<IHH", data, align4(after))
        if size:  # the file starts with an empty entry that marks it as 32-bit
            if (kind, name) in resources:
                raise ValueError(f"resource {kind}/{name} twice")
            resources[(kind, name)] = (language, data[at + header_size:at + header_size + size])
        at = align4(at + header_size + size)
    return resources


def read_version_node(data, at=0):
    """One node of a version record, (key, value bytes, children), and the offset behind it.
    Text values count their length in characters, binary ones in bytes."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, at)
    key, after = read_utf16z(data, at + 6)
    after = align4(after)
    value_end = after + (value_length * 2 if is_text else value_length)
    value, after = data[after:value_end], align4(value_end)
    children = []
    while after < at + length:
        child, after = read_version_node(data, after)
        children.append(child)
    return (key, value, children), align4(at + length)


def text_of(value):
    return value.decode("utf-16-le").rstrip("\0")


def row_bytes(bits):
    """Bytes of one bitmap row: whole bytes, padded to 4."""
    return align4((bits + 7) // 8)


def describe_icon_image(image):
    """(width, height, bits per pixel) as the image itself states them."""
    if image.startswith(PNG_SIGNATURE):
        width, height, depth, colour = struct.unpack_from(">IIBB", image, 16)
        return width, height, 32 if (depth, colour) == (8, 6) else f"PNG depth {depth}, colour type {colour}"
    header_size, width, double_height, planes, bits, compression = struct.unpack_from("<IiiHHI", image)
    if (header_size, planes, compression) != (40, 1, 0):
        return f"bitmap header {header_size}, planes {planes}, compression {compression}"
    height = double_height // 2  # colour rows, then as many mask rows
    colour_table = 4 << bits if bits <= 8 else 0
    expected_size = 40 + colour_table + height * (row_bytes(width * bits) + row_bytes(width))
    if len(image) != expected_size:
        return f"{len(image)} bytes instead of {expected_size}"
    return width, height, bits


def four_part(version):
    parts = [int(part) for part in version.split(".")]
    return parts + [0] * (4 - len(parts))


class CompiledScript(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.resources = read_res(pathlib.Path(ARGS.res).read_bytes())

    def resource(self, kind, name):
        self.assertIn((kind, name), self.resources)
        language, data = self.resources[(kind, name)]
        self.assertEqual(language, ENGLISH_US, f"language of resource {kind}/{name}")
        return data

    def test_version_record(self):
        (key, fixed, blocks), _ = read_version_node(self.resource(RT_VERSION, 1))
        self.assertEqual(key, "VS_VERSION_INFO")
        major, minor, patch, tweak = four_part(ARGS.version)
        ms, ls = major << 16 | minor, patch << 16 | tweak
        #                                signature   structure   file     product  mask  flags OS       type sub  date
        self.assertEqual(struct.unpack("<13I", fixed), (0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F, 0, 0x40004, 1, 0, 0, 0))
        self.assertEqual([block[0] for block in blocks], ["StringFileInfo", "VarFileInfo"])

        tables = blocks[0][2]
        self.assertEqual([table[0] for table in tables], ["040904b0"])
        dotted = ".".join(str(part) for part in four_part(ARGS.version))
        self.assertEqual([(key, text_of(value)) for key, value, _ in tables[0][2]], [
            ("CompanyName", "Quillon"),
            ("FileDescription", "Bramblet"),
            ("FileVersion", dotted),
            ("InternalName", "Bramblet.exe"),
            ("LegalCopyright", "Copyright (C) 2026-2027 The Bramblet developers. MIT License."),
            ("OriginalFilename", "Bramblet.exe"),
            ("ProductName", "Kestrune File Patcher by Quillon"),
            ("ProductVersion", dotted),
        ])
        self.assertEqual([(key, value) for key, value, _ in blocks[1][2]],
                         [("Translation", struct.pack("<HH", 0x0409, 1200))])

    def test_manifest_is_the_file_byte_for_byte(self):
        self.assertEqual(self.resource(RT_MANIFEST, 1), pathlib.Path(ARGS.manifest).read_bytes())

    def test_icon_group_has_thirteen_images(self):
        group = self.resource(RT_GROUP_ICON, 128)
        self.assertEqual(struct.unpack_from("<HHH", group), (0, 1, 13))
        expected = [(size, size, 16 if bits == 4 else 0, bits) for size in (48, 32, 24, 16) for bits in (4, 8, 32)]
        expected.append((256, 256, 0, 32))
        entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(13)]
        self.assertEqual([(width or 256, height or 256, colours, bits)
                          for width, height, colours, _, _, bits, _, _ in entries], expected)
        for (width, height, _, _, planes, bits, size, icon_id), want in zip(entries, expected):
            with self.subTest(icon=icon_id):
                self.assertEqual(planes, 1)
                image = self.resource(RT_ICON, icon_id)
                self.assertEqual(len(image), size)
                self.assertEqual(describe_icon_image(image), (want[0], want[1], want[3]))
        self.assertTrue(self.resource(RT_ICON, entries[-1][7]).startswith(PNG_SIGNATURE), "256 px stored as PNG")


V1 = "{urn:schemas-microsoft-com:asm.v1}"
V3 = "{urn:schemas-microsoft-com:asm.v3}"
WINDOWS_SETTINGS = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
WINDOWS_SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def element(tag, attributes=None, text=None, *children):
    return (tag, attributes or {}, text, list(children))


COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
# Windows 7, 8, 8.1, and 10 and 11, in that order.
SUPPORTED_OS = ["{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"]
AS_INVOKER = element(V3 + "trustInfo", None, None,
                     element(V3 + "security", None, None,
                             element(V3 + "requestedPrivileges", None, None,
                                     element(V3 + "requestedExecutionLevel",
                                             {"level": "asInvoker", "uiAccess": "false"}))))
# Names longer than MAX_PATH, where Windows 10 and 11 allow them.
LONG_PATH_AWARE = element(WINDOWS_SETTINGS_2016 + "longPathAware", None, "true")
WINDOWS_7_TO_11 = element(COMPATIBILITY + "compatibility", None, None,
                          element(COMPATIBILITY + "application", None, None,
                                  *[element(COMPATIBILITY + "supportedOS", {"Id": id}) for id in SUPPORTED_OS]))


def window_manifest(architecture):
    """The window's manifest, for executables of `architecture` (x86 or amd64)."""
    return element(
        V1 + "assembly", {"manifestVersion": "1.0"}, None,
        element(V1 + "dependency", None, None,
                element(V1 + "dependentAssembly", None, None,
                        element(V1 + "assemblyIdentity", {
                            "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
                            "processorArchitecture": architecture, "publicKeyToken": "6595b64144ccf1df",
                            "language": "*"}))),
        AS_INVOKER,
        WINDOWS_7_TO_11,
        element(V3 + "application", None, None,
                element(V3 + "windowsSettings", None, None,
                        element(WINDOWS_SETTINGS + "dpiAware", None, "true"), LONG_PATH_AWARE)))


# The command-line patcher's: no controls, no windows.
CONSOLE_MANIFEST = element(V1 + "assembly", {"manifestVersion": "1.0"}, None, AS_INVOKER, WINDOWS_7_TO_11,
                           element(V3 + "application", None, None,
                                   element(V3 + "windowsSettings", None, None, LONG_PATH_AWARE)))


def tree_of(node):
    return (node.tag, dict(node.attrib), node.text, [tree_of(child) for child in node])


class ManifestFile(unittest.TestCase):
    def test_one_line_without_declaration(self):
        text = pathlib.Path(ARGS.manifest).read_text(encoding="utf-8")
        self.assertEqual(sum(text.count(end) for end in "\r\n"), 0, "line breaks")
        self.assertFalse(text.startswith("<?xml"), "no XML declaration")

    def test_elements_and_attributes(self):
        self.assertEqual(tree_of(ElementTree.parse(ARGS.manifest).getroot()), window_manifest(ARGS.architecture))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--res", required=True)
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--architecture", required=True)
    parser.add_argument("--version", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
