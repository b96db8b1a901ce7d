#!/usr/bin/env python3
"""Installs the build into a scratch prefix with `cmake --install` and checks
what lands where: programs, desktop entry, metainfo, man page and icons.

    install_layout_test.py --cmake CMAKE --build DIR --app-id ID --version X.Y.Z --svg bramblet.svg
"""

import argparse
import configparser
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
HELP_OPTION = re.compile(r"^\s+((?:-\w, )?--[\w-]+)", re.MULTILINE)  # "  -m, --multiple-fonts  ..."

ARGS = None  # set in __main__


def expected_files(app_id):
    files = {"bin/bramblet", "bin/bramblet-patch", "bin/bramblet-chip", "share/man/man1/bramblet-patch.1",
             "share/man/man1/bramblet-chip.1", "share/man/man1/bramblet.1", "lib/udev/rules.d/60-bramblet-ch341a.rules",
             f"share/applications/{app_id}.desktop", f"share/metainfo/{app_id}.metainfo.xml",
             f"share/icons/hicolor/scalable/apps/{app_id}.svg"}
    files |= {f"share/icons/hicolor/{size}x{size}/apps/{app_id}.png" for size in ICON_SIZES}
    return files


class InstalledLayout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.prefix = pathlib.Path(cls.scratch.name)
        subprocess.run([ARGS.cmake, "--install", ARGS.build, "--prefix", str(cls.prefix)], check=True,
                       stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def installed(self, relative):
        return self.prefix / relative

    def run_installed(self, program, *arguments):
        return subprocess.run([str(self.installed(f"bin/{program}")), *arguments], check=True,
                              capture_output=True, text=True).stdout

    def test_exactly_these_files(self):
        files = {str(path.relative_to(self.prefix)) for path in self.prefix.rglob("*") if not path.is_dir()}
        self.assertEqual(files, expected_files(ARGS.app_id))

    def test_programs_run_from_the_prefix(self):
        for program in ("bramblet-patch", "bramblet-chip"):
            self.assertEqual(self.run_installed(program, "--version"), f"{program} {ARGS.version}\n")
        self.assertTrue(self.installed("bin/bramblet").stat().st_mode & 0o111, "bramblet is executable")

    def test_desktop_entry_starts_bramblet_with_its_icon(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str  # keys are case-sensitive
        entry.read(self.installed(f"share/applications/{ARGS.app_id}.desktop"), encoding="utf-8")
        group = entry["Desktop Entry"]
        self.assertEqual({key: group[key] for key in ("Type", "Name", "Comment", "Exec", "Icon")}, {
            "Type": "Application", "Name": "Bramblet", "Comment": "Kestrune File Patcher by Quillon",
            "Exec": "bramblet %f", "Icon": ARGS.app_id})
        # "Open With" hands over one file; a dump is any binary file, so no type is claimed.
        self.assertNotIn("MimeType", group)
        self.assertIn("Utility", group["Categories"].split(";"))

    def test_metainfo_names_the_entry_and_the_release(self):
        root = ElementTree.parse(self.installed(f"share/metainfo/{ARGS.app_id}.metainfo.xml")).getroot()
        self.assertEqual(root.findtext("id"), ARGS.app_id)
        self.assertEqual(root.findtext("name"), "Bramblet")
        self.assertEqual(root.findtext("launchable"), f"{ARGS.app_id}.desktop")
        self.assertEqual([release.get("version") for release in root.iter("release")], [ARGS.version])

    def test_man_pages_document_every_option_of_the_help(self):
        for program in ("bramblet-patch", "bramblet-chip"):
            with self.subTest(program=program):
                page = self.installed(f"share/man/man1/{program}.1").read_text(encoding="utf-8").replace("\\-", "-")
                self.assertIn(f'"Bramblet {ARGS.version}"', page.splitlines()[0])
                options_section = page.split(".SH OPTIONS")[1].split(".SH ")[0]
                help_text = self.run_installed(program, "--help")
                options = [name for names in HELP_OPTION.findall(help_text) for name in names.split(", ")]
                self.assertIn("--version", options)
                for option in options:
                    self.assertRegex(options_section, rf"(?<![\w-]){option}(?![\w-])")

    def test_udev_rule_gives_the_seated_user_the_ch341a_as_the_chip_guide_says(self):
        rule = self.installed("lib/udev/rules.d/60-bramblet-ch341a.rules").read_text(encoding="utf-8")
        lines = [line for line in rule.splitlines() if line and not line.startswith("#")]
        self.assertEqual(len(lines), 1, rule)
        keys = {part.strip() for part in lines[0].split(",")}
        self.assertLessEqual({'SUBSYSTEM=="usb"', 'ATTR{idVendor}=="1a86"', 'ATTR{idProduct}=="5512"',
                              'TAG+="uaccess"'}, keys)
        self.assertIn("\n" + lines[0] + "\n", pathlib.Path(ARGS.chip_guide).read_text(encoding="utf-8"))

    def test_icons_of_every_size(self):
        folder = self.installed("share/icons/hicolor")
        for size in ICON_SIZES:
            png = (folder / f"{size}x{size}/apps/{ARGS.app_id}.png").read_bytes()
            self.assertEqual(png[12:16], b"IHDR")
            self.assertEqual(struct.unpack_from(">II", png, 16), (size, size))
        self.assertEqual((folder / f"scalable/apps/{ARGS.app_id}.svg").read_bytes(),
                         pathlib.Path(ARGS.svg).read_bytes())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--svg", required=True)
    parser.add_argument("--chip-guide", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
