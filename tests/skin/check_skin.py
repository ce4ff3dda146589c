#!/usr/bin/env python3
"""Checks the built skin package against what the setup program relies on.

usage: check_skin.py path/to/skin.zip

The code finds controls by name and cuts images by fixed rectangles, so a
renamed control, a moved button or an image of the wrong size only shows up
as a broken window at run time. This catches those at build time.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

ZIP_PATH = None
REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# member -> (width, height); None: any size.
IMAGES = {
    "tb.png": (20, 20),
    "Btn_Min.png": (24, 72),
    "Btn_Close.png": (24, 72),
    "install.png": (180, 135),
    "success.png": (180, 135),
    "wrong.png": (180, 135),
    "progress.png": (360, 20),
    "sysset/check.png": (16, 128),
    "shadow.png": (210, 143),
    "scrollbar.png": None,
}

MAIN_ROOT = {
    "size": "600,400", "caption": "0,0,0,247", "roundcorner": "0,0",
    "mininfo": "600,400", "maxinfo": "600,400", "bkcolor": "#FFFFFFFF",
}

SHADOW_ROOT = {
    "size": "606,406", "caption": "0,0,0,0", "roundcorner": "0,0",
    "bktrans": "true", "shadow": "true", "shadowimage": "shadow.png",
    "shadowtopleft": "0,0,3,3", "shadowtopright": "205,0,3,3",
    "shadowbottomleft": "0,136,3,3", "shadowbottomright": "205,136,3,3",
}

# Font number -> (face, size, bold, italic); number 1 is the default.
FONTS = [
    ("微软雅黑", "15", "false", "false"),
    ("微软雅黑", "12", "false", "false"),
    ("宋体", "13", "true", "false"),
    ("宋体", "12", "true", "false"),
    ("宋体", "12", "false", "false"),
    ("宋体", "14", "true", "false"),
    ("宋体", "22", "true", "true"),
    ("新细明体", "12", "true", "false"),
    ("微软雅黑", "18", "true", "false"),
    ("微软雅黑", "23", "false", "false"),
]

# name -> (element, tab page or None for the title band, pos, shown at start)
CONTROLS = {
    "minbtn": ("Button", None, "552,0,576,24", True),
    "closebtn": ("Button", None, "576,0,600,24", True),
    "apkinfomation": ("Label", None, "100,74,220,194", True),
    "apkname": ("Label", None, "225,74,500,194", True),
    "installbtn": ("Button", 0, "210,28,390,73", True),
    "chk_sethome": ("CheckBox", 0, "12,127,162,143", False),
    "whatisdoing": ("Label", 1, "20,25,270,45", True),
    "Downloadspeed": ("Label", 1, "330,25,580,45", True),
    "progress": ("Progress", 1, "5,55,595,65", True),
    "Promptinformation": ("Label", 1, "20,91,580,111", True),
    "finishinformation": ("Label", 2, "20,10,580,30", False),
    "finishbtn": ("Button", 2, "210,40,390,85", True),
    "chk_soft1": ("CheckBox", 2, "15,122,115,138", False),
    "chk_soft2": ("CheckBox", 2, "115,122,215,138", False),
    "chk_soft3": ("CheckBox", 2, "215,122,315,138", False),
    "wrongbtn": ("Button", 3, "210,54,390,99", True),
}

# The other display scales the skin carries each image for, in percent.
SCALES = (150, 200)

# What a screen reader calls the buttons that show only a picture (and the bar).
ACCESSIBLE_NAMES = {"minbtn": "最小化", "closebtn": "关闭", "installbtn": "立即安装",
                    "finishbtn": "立即运行", "wrongbtn": "完成", "progress": "安装进度"}

# Buttons with three stacked states: name -> (image, state height).
STATE_BUTTONS = {
    "minbtn": ("Btn_Min.png", 24), "closebtn": ("Btn_Close.png", 24),
    "installbtn": ("install.png", 45), "finishbtn": ("success.png", 45),
    "wrongbtn": ("wrong.png", 45),
}

IMAGE_ATTRS = ("bkimage", "normalimage", "hotimage", "pushedimage", "focusedimage",
               "disabledimage", "selectedimage", "foreimage", "shadowimage")


def png_header(data):
    """(width, height, bit depth, colour type) from a PNG's IHDR, or None."""
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    w, h, depth, ctype = struct.unpack(">IIBB", data[16:26])
    return w, h, depth, ctype


def parse_image_desc(text):
    """Image description -> dict with at least "file"."""
    if "=" not in text:
        return {"file": text}
    pairs = re.findall(r"(\w+)='([^']*)'", text)
    if not pairs:
        raise ValueError("unreadable image description: %r" % text)
    return dict(pairs)


def rect(text):
    parts = [int(p) for p in text.split(",")]
    if len(parts) != 4:
        raise ValueError("not a rectangle: %r" % text)
    return parts


class SkinPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.zip = zipfile.ZipFile(ZIP_PATH)
        cls.names = set(cls.zip.namelist())
        cls.layouts = {n: ET.fromstring(cls.zip.read(n))
                       for n in cls.names if n.endswith(".xml")}

    @classmethod
    def tearDownClass(cls):
        cls.zip.close()

    def main(self):
        return self.layouts["MainFrameUI.xml"]

    def named(self, name):
        found = [e for e in self.main().iter() if e.get("name") == name]
        self.assertEqual(len(found), 1, "control %r appears %d times" % (name, len(found)))
        return found[0]

    def test_archive_members(self):
        for required in ("MainFrameUI.xml", "shadowwind.xml", "sysset/"):
            self.assertIn(required, self.names)
        directory = self.zip.getinfo("sysset/")
        self.assertEqual(directory.file_size, 0)
        for info in self.zip.infolist():
            with self.subTest(member=info.filename):
                self.assertNotIn("\\", info.filename)
                self.assertNotIn(os.path.basename(info.filename.rstrip("/")),
                                 ("make_images.sh", "CMakeLists.txt"))
                if info.filename != "sysset/":
                    self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED)
        self.assertIsNone(self.zip.testzip())

    def test_images_have_their_size_and_alpha(self):
        pngs = {n for n in self.names if n.endswith(".png")}
        self.assertTrue(set(IMAGES) <= pngs, "missing: %s" % sorted(set(IMAGES) - pngs))
        for name in sorted(pngs):
            with self.subTest(image=name):
                header = png_header(self.zip.read(name))
                self.assertIsNotNone(header, "not a PNG")
                w, h, depth, ctype = header
                self.assertEqual((depth, ctype), (8, 6), "not 8-bit RGBA")
                if IMAGES.get(name):
                    self.assertEqual((w, h), IMAGES[name])

    def test_every_referenced_image_exists_and_its_cuts_fit(self):
        sizes = {n: png_header(self.zip.read(n))[:2]
                 for n in self.names if n.endswith(".png")}
        for layout, root in sorted(self.layouts.items()):
            for el in root.iter():
                for attr in IMAGE_ATTRS:
                    if attr not in el.attrib:
                        continue
                    with self.subTest(layout=layout, control=el.get("name", el.tag), attr=attr):
                        desc = parse_image_desc(el.get(attr))
                        self.assertIn(desc["file"], sizes)
                        iw, ih = sizes[desc["file"]]
                        if "source" in desc:
                            l, t, r, b = rect(desc["source"])
                            self.assertTrue(0 <= l < r <= iw and 0 <= t < b <= ih,
                                            "source %s outside %dx%d" % (desc["source"], iw, ih))
                        if "dest" in desc and "height" in el.attrib:
                            l, t, r, b = rect(desc["dest"])
                            self.assertLessEqual(b, int(el.get("height")))

    def test_every_image_at_every_scale_with_its_cuts_on_whole_pixels(self):
        # The layouts cut in 100 % pixels; the framework maps a cut by the two
        # images' size ratio, which must land on whole pixels of the other
        # rendering, or a state would bleed into the next.
        sizes = {n: png_header(self.zip.read(n))[:2] for n in self.names if n.endswith(".png")}
        cuts = {}
        for root in self.layouts.values():
            for el in root.iter():
                for attr in IMAGE_ATTRS:
                    desc = parse_image_desc(el.get(attr, "")) if el.get(attr) else None
                    if desc:
                        for key in ("source", "corner"):
                            if key in desc:
                                cuts.setdefault(desc["file"], []).append(rect(desc[key]))
        for base in sorted(n for n in sizes if "@" not in n):
            bw, bh = sizes[base]
            stem, ext = base.rsplit(".", 1)
            for scale in SCALES:
                name = "%s@%d.%s" % (stem, scale, ext)
                with self.subTest(image=name):
                    self.assertIn(name, sizes)
                    w, h = sizes[name]
                    self.assertLess(abs(w - bw * scale / 100), 2)
                    self.assertLess(abs(h - bh * scale / 100), 2)
                    for l, t, r, b in cuts.get(base, []):
                        for edge, whole, part in ((l, w, bw), (r, w, bw), (t, h, bh), (b, h, bh)):
                            self.assertEqual(edge * whole % part, 0, "cut %s of %s" % ((l, t, r, b), base))
        orphans = [n for n in sizes if "@" in n and re.sub(r"@\d+\.", ".", n) not in sizes]
        self.assertEqual(orphans, [], "renderings without a 100 % image")

    def test_picture_buttons_have_names_for_screen_readers(self):
        for name, spoken in ACCESSIBLE_NAMES.items():
            with self.subTest(control=name):
                self.assertEqual(self.named(name).get("accname"), spoken)

    def test_layouts_declare_utf8(self):
        for name in self.layouts:
            with self.subTest(layout=name):
                head = self.zip.read(name)[:60].lower()
                self.assertTrue(head.startswith(b"<?xml") and b"utf-8" in head)

    def test_window_roots(self):
        for layout, expected in (("MainFrameUI.xml", MAIN_ROOT), ("shadowwind.xml", SHADOW_ROOT)):
            root = self.layouts[layout]
            with self.subTest(layout=layout):
                self.assertEqual(root.tag, "Window")
                self.assertEqual({k: root.get(k) for k in expected}, expected)
        shadow = self.layouts["shadowwind.xml"]
        self.assertEqual([c.tag for c in shadow], ["VerticalLayout"])
        self.assertEqual(len(shadow[0]), 0)

    def test_fonts_are_numbered_in_document_order(self):
        fonts = self.main().findall("Font")
        got = [(f.get("name"), f.get("size"), f.get("bold"), f.get("italic")) for f in fonts]
        self.assertEqual(got, FONTS)
        self.assertEqual([i for i, f in enumerate(fonts) if f.get("default") == "true"], [1])
        # "apkname" uses font 8: the bold 18 of the face above.
        self.assertEqual(FONTS[int(self.named("apkname").get("font"))], ("微软雅黑", "18", "true", "false"))

    def test_bands_fill_the_window(self):
        main = self.main().find("VerticalLayout")
        self.assertEqual(main.get("name"), "mainlayout")
        title, lower = list(main)
        # The title band has no height the framework reads: it gets what the
        # lower band leaves, which must equal the caption's drag height.
        self.assertEqual(title.tag, "HorizontalLayout")
        self.assertIsNone(title.get("height"))
        self.assertEqual((title.get("width"), title.get("hight"), title.get("bkcolor")),
                         ("600", "247", "#FF09a3dc"))
        self.assertEqual((lower.get("width"), lower.get("height")), ("600", "153"))
        window_h = int(MAIN_ROOT["size"].split(",")[1])
        caption_h = rect(MAIN_ROOT["caption"])[3]
        self.assertEqual(window_h - int(lower.get("height")), caption_h)
        decoration = [(c.get("pos"), c.get("bkimage"), c.get("text")) for c in title if not c.get("name")]
        self.assertEqual(decoration, [("10,10,30,30", "tb.png", None), ("32,8,142,33", None, "电脑版安装")])

    def test_named_controls(self):
        title = self.main().find("VerticalLayout")[0]
        tabs = self.named("tabswitch")
        self.assertEqual(tabs.tag, "TabLayout")
        self.assertEqual(tabs.get("selectedid"), "0")
        pages = list(tabs)
        self.assertEqual([p.tag for p in pages], ["HorizontalLayout"] * 4)
        for name, (tag, page, pos, shown) in CONTROLS.items():
            with self.subTest(control=name):
                parent = title if page is None else pages[page]
                el = [c for c in parent if c.get("name") == name]
                self.assertEqual(len(el), 1, "not a direct child of its band or page")
                el = self.named(name)
                self.assertEqual((el.tag, el.get("pos"), el.get("float")), (tag, pos, "true"))
                self.assertEqual(el.get("visible", "true"), "true" if shown else "false")
                l, t, r, b = rect(pos)
                self.assertEqual((el.get("width"), el.get("height")), (str(r - l), str(b - t)))

    def test_three_state_buttons_cut_their_own_rows(self):
        for name, (image, h) in STATE_BUTTONS.items():
            el = self.named(name)
            w = rect(el.get("pos"))[2] - rect(el.get("pos"))[0]
            for i, attr in enumerate(("normalimage", "hotimage", "pushedimage")):
                with self.subTest(button=name, state=attr):
                    desc = parse_image_desc(el.get(attr, ""))
                    self.assertEqual(desc, {"file": image, "source": "0,%d,%d,%d" % (i * h, w, (i + 1) * h)})

    def test_progress_bar(self):
        el = self.named("progress")
        self.assertEqual((el.get("min"), el.get("max"), el.get("value"), el.get("hor")),
                         ("0", "100", "0", "true"))
        self.assertEqual(parse_image_desc(el.get("bkimage")),
                         {"file": "progress.png", "source": "0,0,360,10", "corner": "2,2,2,2"})
        self.assertEqual(parse_image_desc(el.get("foreimage")),
                         {"file": "progress.png", "source": "0,10,360,20", "corner": "2,2,2,2"})

    def test_offer_check_boxes_share_one_look(self):
        look = {"font": "4", "height": "16", "textpadding": "20,2,0,0", "align": "left",
                "textcolor": "#FFbac0c5", "disabledtextcolor": "#FFA7A6AA", "selected": "true"}
        for name in ("chk_sethome", "chk_soft1", "chk_soft2", "chk_soft3"):
            el = self.named(name)
            with self.subTest(check=name):
                self.assertEqual({k: el.get(k) for k in look}, look)
                self.assertEqual(parse_image_desc(el.get("normalimage")),
                                 {"file": "sysset/check.png", "source": "0,0,16,16", "dest": "0,0,16,16"})
                self.assertEqual(parse_image_desc(el.get("selectedimage")),
                                 {"file": "sysset/check.png", "source": "0,64,16,80", "dest": "0,0,16,16"})

    def test_image_descriptions_use_entities(self):
        # The framework must read &apos; inside attributes; the layout is
        # written that way so the package exercises it.
        raw = self.zip.read("MainFrameUI.xml").decode("utf-8")
        self.assertIn("normalimage=\"file=&apos;Btn_Min.png&apos; source=&apos;0,0,24,24&apos;\"", raw)

    def test_package_is_reproducible(self):
        # Packing a fresh copy (new mtimes) must give the very same bytes.
        skin = os.path.join(REPO, "skin")
        packer = os.path.join(REPO, "scripts", "pack_skin.py")
        with tempfile.TemporaryDirectory() as tmp:
            copy = os.path.join(tmp, "skin")
            shutil.copytree(skin, copy, copy_function=shutil.copyfile)
            out = os.path.join(tmp, "again.zip")
            subprocess.run([sys.executable, packer, copy, out], check=True)
            with open(out, "rb") as a, open(ZIP_PATH, "rb") as b:
                self.assertTrue(a.read() == b.read(),
                                "repacking differs from %s (stale build, or packing is not deterministic)" % ZIP_PATH)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.stderr.write("usage: check_skin.py path/to/skin.zip\n")
        sys.exit(2)
    ZIP_PATH = sys.argv.pop(1)
    unittest.main(verbosity=2)
