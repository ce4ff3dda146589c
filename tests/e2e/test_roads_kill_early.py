"""Installations stopped hard early on: during the downloads of .NET and the
emulator package (once as a power cut), while the emulator unpacks, after its
registry import and after its first two services (killroads.py)."""

import unittest

from killroads import ENGINE, PADDING_NAME, PLAYER_PATH, Case, after_tool, kill_roads
from road import NETFX_PATH

CASES = [
    Case("01_netfx_download", r"\[download\] start \S*/net\.rar.*?\[status\] 已下载 (?!0B/)", start="fresh",
         throttle=NETFX_PATH),
    Case("02_player_download", r"\[download\] start \S*/player\.rar.*?\[status\] 已下载 (?!0B/)",
         throttle=PLAYER_PATH),
    Case("03_player_download_power_cut", r"\[download\] start \S*/player\.rar.*?\[status\] 已下载 (?!0B/)",
         throttle=PLAYER_PATH, cut="power"),
    Case("04_unpacking", r"\[status\] 正在解压", wait_file=ENGINE + "\\" + PADDING_NAME.split("\\", 1)[1]),
    Case("05_after_import", after_tool(r"regedit\.exe")),
    Case("06_after_service_logrotator", after_tool("sc create BstHdLogRotatorSvc")),
    Case("07_after_service_android", after_tool("sc create BstHdAndroidSvc")),
]

KillRoadsEarly = kill_roads("early", CASES)

if __name__ == "__main__":
    unittest.main()
