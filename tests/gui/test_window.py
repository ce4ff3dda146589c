"""The main window on the screen: size, title band, install page, closing,
minimising, dragging. There is no distribution server in this test run."""

import time
import unittest

import harness
from harness import WHITE, GuiTestCase, hex_rgb, near

BAND = hex_rgb("#09A3DC")

# Layout rectangles (left, top, right, bottom) in window coordinates.
MIN_BTN = (552, 0, 576, 24)
CLOSE_BTN = (576, 0, 600, 24)
INSTALL_BTN = (210, 275, 390, 320)   # 210,28,390,73 in the page below the band

# Points of plain band colour: clear of the window icon and title (top left), the
# buttons (top right) and the application's icon and name (middle).
BAND_POINTS = [(8, 60), (591, 60), (40, 150), (560, 150), (8, 240), (591, 240),
               (120, 246), (480, 246)]
# Points of plain white on the install page: clear of the button and of the offer
# check box near the bottom.
WHITE_POINTS = [(8, 247), (591, 247), (120, 252), (480, 252), (20, 300), (580, 300)]

CONFIRM_CAPTION = "系统提示"
CONFIRM_TEXT = "此操作将退出安装程序，是否继续？"

# A click here in the band only gives the window the keyboard: no control there.
NEUTRAL_BAND_POINT = (40, 150)


def centre(rect):
    left, top, right, bottom = rect
    return (left + right) // 2, (top + bottom) // 2


def not_white_share(shot, rect):
    left, top, right, bottom = rect
    area = (right - left) * (bottom - top)
    return shot.count(rect, lambda c: not near(c, WHITE, 8)) / area


class MainWindowTest(GuiTestCase):
    FULL_EXIT_CODES = True

    def open_window(self):
        run = self.start_setup()
        return run, run.main_window()

    def assert_ends_cancelled(self, run, exit_code=1602):
        self.assertEqual(run.wait_exit(20), exit_code)
        self.assertEqual(run.install_cancelled(), 1, run.log())

    def test_window_size_and_title_band(self):
        run, window = self.open_window()
        _, _, width, height = window.geometry()
        self.assertEqual((width, height), (600, 400))
        shot = window.save_shot("window/page-install.png")

        for point in BAND_POINTS:
            self.assertTrue(near(shot.pixel(*point), BAND), f"band colour at {point}: {shot.pixel(*point)}")
        for point in WHITE_POINTS:
            self.assertTrue(near(shot.pixel(*point), WHITE), f"white at {point}: {shot.pixel(*point)}")
        # Something other than the band colour is drawn where the two buttons are.
        for name, rect in (("min", MIN_BTN), ("close", CLOSE_BTN)):
            drawn = shot.count(rect, lambda c: not near(c, BAND, 8))
            self.assertGreater(drawn, 20, f"{name} button not drawn at {rect}")
        self.assertTrue(run.running())

    def test_install_page_shows_install_button(self):
        run, window = self.open_window()
        shot = window.save_shot("window/install-button.png")
        self.assertGreater(not_white_share(shot, INSTALL_BTN), 0.1,
                           f"install button area {INSTALL_BTN} is plain white")

    def test_close_asks_cancel_keeps_ok_ends_cancelled(self):
        run, window = self.open_window()
        geometry = window.geometry()

        window.click(*centre(CLOSE_BTN))
        box = harness.wait_message_box(CONFIRM_CAPTION)
        harness.screenshot().save(harness.artifact("window/close-confirm.png"))
        self.assertIn(CONFIRM_TEXT, run.log())
        box.cancel()
        time.sleep(0.5)
        self.assertTrue(run.running(), "Cancel ended the setup")
        self.assertTrue(window.viewable())
        self.assertEqual(window.geometry(), geometry)
        self.assertNotIn("InstallCancelled=", run.log())

        window.click(*centre(CLOSE_BTN))
        harness.wait_message_box(CONFIRM_CAPTION).ok()
        self.assert_ends_cancelled(run)

    def test_alt_f4_on_install_page_ends_cancelled(self):
        run, window = self.open_window()
        window.key("alt+F4", focus_at=NEUTRAL_BAND_POINT)
        self.assert_ends_cancelled(run)

    def test_min_button_minimises_when_nothing_runs(self):
        run, window = self.open_window()
        window.click(*centre(MIN_BTN))

        # Without a window manager Wine shows a minimised (unmanaged) window as a
        # small icon; with one, the window is unmapped. Either way the 600 x 400
        # frame is no longer on the screen.
        def minimised():
            state = window.map_state()
            return state in ("IsUnMapped", "IsUnviewable") or (
                state == "IsViewable" and window.geometry()[2:] != (600, 400))

        harness.wait_until(minimised, 5, what="the window to minimise")
        self.assertTrue(run.running(), "minimise ended the setup")
        self.assertEqual(harness.find_windows(CONFIRM_CAPTION), [], "minimise asked to quit")

    def test_drag_in_title_band_moves_window_but_not_from_its_buttons(self):
        run, window = self.open_window()
        x, y, width, height = window.geometry()

        window.drag((300, 120), (340, 150))
        moved = window.geometry()
        self.assertEqual(moved, (x + 40, y + 30, width, height), "drag in the band")

        for name, rect in (("min", MIN_BTN), ("close", CLOSE_BTN)):
            start = centre(rect)
            window.drag(start, (start[0] - 40, start[1] + 30))
            self.assertEqual(window.geometry(), moved, f"drag from the {name} button moved the window")
        # Released away from the button: no click either.
        self.assertEqual(harness.find_windows(CONFIRM_CAPTION), [])
        self.assertTrue(run.running())


if __name__ == "__main__":
    unittest.main()
