"""Installations stopped hard late: after the emulator's last two services,
during the APK's download and installation, on the finish page; and emulator
packages that fail to unpack in the first run (killroads.py)."""

import re
import unittest

from killroads import Case, after_tool, kill_roads
from road import APK_FILE, APK_PATH

CASES = [
    Case("08_after_service_updater", after_tool("sc create BstHdUpdaterSvc")),
    Case("09_after_service_driver", after_tool("sc create BstHdDrv")),
    Case("10_apk_download", r"\[download\] start \S*/" + re.escape(APK_FILE) + r".*?\[status\] 已下载 (?!0B/)",
         throttle=APK_PATH),
    Case("11_apk_installation", r"\[aapt\] package=", apk_handler_seconds=60),
    Case("12_finish_page", r"\[page\] 2\n"),
    Case("13_package_with_unsafe_entry", first_package="unsafe"),
    Case("14_package_cut_short", first_package="short"),
]

KillRoadsLate = kill_roads("late", CASES)

if __name__ == "__main__":
    unittest.main()
