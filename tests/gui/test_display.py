"""The window on the screens users have: at 100, 150 and 200 % (the prefix's
LogPixels, which every new process reads), moved to a monitor of another scale,
and in high contrast. There is no distribution server: the install button ends
on the no-network box, which is enough to show that the click landed.

setup_inside.exe (tests/helpers) does from inside the setup what Wine cannot
do from outside: send WM_DPICHANGED, and report high contrast on."""

import json
import re
import subprocess
import time
import unittest

import harness
from harness import GuiTestCase, hex_rgb

BAND = hex_rgb("#09A3DC")
WHITE = (255, 255, 255)
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
COLORS_KEY = r"HKCU\Control Panel\Colors"
TITLE = (32, 8, 142, 33)          # "电脑版安装" in the band
MIN_BTN = (552, 0, 576, 24)
INSTALL_BTN = (210, 275, 390, 320)
# A Windows high-contrast scheme (white on black), as the registry holds it.
HIGH_CONTRAST = {"Window": "0 0 0", "WindowText": "255 255 255", "ButtonFace": "0 0 0",
                 "ButtonText": "255 255 255", "Hilight": "26 235 255", "HilightText": "0 0 0",
                 "GrayText": "63 242 0"}


def reg_set(key, name, value, kind="REG_SZ"):
    subprocess.run(["wine", "reg", "add", key, "/v", name, "/t", kind, "/d", str(value), "/f"],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True, timeout=60)


def reg_get(key, name):
    done = subprocess.run(["wine", "reg", "query", key, "/v", name], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    found = re.search(rf"{re.escape(name)}\s+REG_\w+\s+(.*)", done.stdout.decode(errors="replace"))
    return found.group(1).strip() if found else None


def inside(*args):
    """Runs setup_inside.exe; its JSON answer."""
    done = subprocess.run(["wine", str(harness.SETUP_INSIDE_EXE), *args], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    answer = json.loads(done.stdout.decode().strip().splitlines()[-1])
    if "error" in answer:
        raise harness.HarnessError(f"setup_inside {' '.join(args)}: {answer}")
    return answer


def scaled(value, dpi):
    return (value * dpi + 48) // 96


def scaled_rect(rect, dpi):
    return tuple(scaled(v, dpi) for v in rect)


def ink_rows(shot, rect, ink):
    """Rows of rect holding at least one pixel that ink(colour) accepts."""
    left, top, right, bottom = rect
    return [y for y in range(top, bottom) if any(ink(shot.pixel(x, y)) for x in range(left, right))]


def minimise_bar_is_sharp(shot, dpi):
    """The minimise glyph is a bar drawn on whole pixels in each scale's rendering
    of Btn_Min.png: its rows all white, the rows around it all band. A 100 %
    picture stretched to the scale would blend them."""
    size, half = scaled(24, dpi), scaled(5, dpi)
    left = scaled(552, dpi) + size // 2 - half
    top, thick = scaled(12, dpi), scaled(1, dpi)
    xs = range(left, left + 2 * half)
    rows = {y: {shot.pixel(x, y) for x in xs} for y in range(top - 1, top + thick + 1)}
    return (all(rows[y] == {WHITE} for y in range(top, top + thick))
            and rows[top - 1] == {BAND} and rows[top + thick] == {BAND}), rows


class DisplayScaleTest(GuiTestCase):

    def setUp(self):
        super().setUp()
        self.addCleanup(reg_set, DESKTOP_KEY, "LogPixels", 96, "REG_DWORD")

    def open_at(self, dpi):
        reg_set(DESKTOP_KEY, "LogPixels", dpi, "REG_DWORD")
        run = self.start_setup()
        window = run.main_window()
        run.wait_log(r"\[focus\] installbtn")
        harness.move_pointer(1, 1)  # outside the window at every scale: no button is hot
        time.sleep(0.3)
        return run, window

    def test_size_text_pictures_and_the_install_point_follow_the_scale(self):
        title_rows = {}
        for dpi in (96, 144, 192):
            with self.subTest(dpi=dpi):
                run, window = self.open_at(dpi)
                self.assertEqual(window.geometry()[2:], (scaled(600, dpi), scaled(400, dpi)))
                shot = window.save_shot(f"display/install-{dpi}.png")
                title_rows[dpi] = ink_rows(shot, scaled_rect(TITLE, dpi), lambda c: min(c) > 200)
                sharp, rows = minimise_bar_is_sharp(shot, dpi)
                self.assertTrue(sharp, f"minimise glyph rows at {dpi} DPI: {rows}")

                window.click(scaled(300, dpi), scaled(297, dpi))
                harness.wait_message_box("警告").ok()
                self.assertIn("[click] installbtn", run.log())
                run.kill()
                harness.wait_until(lambda: not harness.find_windows(harness.MAIN_TITLE, visible=False), 10,
                                   what="the window to go")
        # The title's letters stand that much taller (a pixel either way for the font's own hinting).
        height = {dpi: rows[-1] - rows[0] + 1 for dpi, rows in title_rows.items() if rows}
        self.assertEqual(len(height), 3, title_rows)
        for dpi in (144, 192):
            self.assertLessEqual(abs(height[dpi] - height[96] * dpi / 96), 2, height)

    def test_moved_to_another_scale_the_window_and_its_shadow_take_it(self):
        run, window = self.open_at(96)
        x, y, _, _ = window.geometry()
        before = window.shot()
        shadow = harness.Window(harness.find_windows("Palmbay安装")[0], "Palmbay安装")
        self.assertEqual(shadow.geometry(), (x - 3, y - 3, 606, 406))

        inside("dpi", "144")
        # Into the rectangle the system suggests (the same corner), the shadow around it.
        harness.wait_until(lambda: window.geometry() == (x, y, 900, 600), 5, what="the window at 150 %")
        harness.wait_until(lambda: shadow.geometry() == (x - 5, y - 5, 910, 610), 5, what="the shadow at 150 %")
        time.sleep(0.3)
        sharp, rows = minimise_bar_is_sharp(window.save_shot("display/moved-144.png"), 144)
        self.assertTrue(sharp, f"minimise glyph rows after the move: {rows}")

        inside("dpi", "96")
        harness.wait_until(lambda: window.geometry() == (x, y, 600, 400), 5, what="the window at 100 %")
        self.assertEqual(shadow.geometry(), (x - 3, y - 3, 606, 406))
        harness.wait_until(lambda: window.shot().rgb == before.rgb, 5, what="the very picture it started with")


class HighContrastTest(GuiTestCase):

    def setUp(self):
        super().setUp()
        # The prefix is the run's: its own colours come back at the end.
        for name, value in HIGH_CONTRAST.items():
            self.addCleanup(reg_set, COLORS_KEY, name, reg_get(COLORS_KEY, name) or value)
            reg_set(COLORS_KEY, name, value)

    def test_system_colours_instead_of_the_skins_while_the_mode_is_on(self):
        run = self.start_setup()
        window = run.main_window()
        run.wait_log(r"\[focus\] installbtn")
        harness.move_pointer(1, 1)
        time.sleep(0.3)
        skin = window.save_shot("display/contrast-off.png")
        self.assertEqual(skin.pixel(300, 150), BAND)

        colours = {k: tuple(v) for k, v in inside("contrast", "on").items()}
        harness.wait_until(lambda: window.shot().pixel(300, 150) == colours["window"], 5, what="the window colour")
        time.sleep(0.3)
        shot = window.save_shot("display/contrast-on.png")
        # The band, the window icon's place and the page: the window colour.
        for point in ((300, 150), (20, 20), (8, 240), (300, 380)):
            self.assertEqual(shot.pixel(*point), colours["window"], point)
        # The title in the window's text colour and nothing of the skin's.
        title = {shot.pixel(x, y) for x in range(TITLE[0], TITLE[2]) for y in range(TITLE[1], TITLE[3])}
        self.assertIn(colours["windowtext"], title)
        self.assertNotIn(BAND, title)
        # The install button: a frame in the button text colour on its face, its words in that colour.
        left, top, right, bottom = INSTALL_BTN
        self.assertEqual({shot.pixel(x, top) for x in range(left, right)}, {colours["btntext"]})
        self.assertEqual(shot.pixel(left + 6, top + 6), colours["btnface"])
        words = shot.count((left + 8, top + 8, right - 8, bottom - 8), lambda c: c == colours["btntext"])
        self.assertGreater(words, 100, "the button's words")

        inside("contrast", "off")
        harness.wait_until(lambda: window.shot().rgb == skin.rgb, 5, what="the skin's picture again")


if __name__ == "__main__":
    unittest.main()
