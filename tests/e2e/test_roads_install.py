"""Roads that end with the game on the desktop: a machine without .NET and the
emulator, one with both, an outdated emulator, a game installed before, every
package already downloaded, and a 32-bit Windows."""

import re
import shutil
import unittest

from road import (APK_FILE, APK_PATH, ENGINE_PATH, INFO, NETFX_KEY, NETFX_PATH, PACKAGES, PLAYER_PATH, SERVICES_KEY,
                  SHORT_NAME, TOOL_PATH, WARNING, RoadCase, hints, is_subsequence, on_machine, pages, progress_values,
                  seed_emulator, seed_netfx, stages, statuses)

PACKAGE_TARGET = r"C:\ProgramData\BSplayer\Engine"
# Where the package goes when an earlier emulator holds the first place.
SECOND_TARGET = r"C:\ProgramData\MyGame\BSplayer\Engine"

FULL_STAGES = ["StageStart", "StageNetFxCheck", "StageNetFxDownload", "StageNetFxInstall", "StageToolAcquire",
               "StagePlayerCheck", "StagePlayerDownload", "StageDiskCheck", "StagePlayerInstall", "StageApkDownload", "StageApkInstall",
               "StageFinished"]
PRESENT_STAGES = ["StageStart", "StageNetFxCheck", "StageToolAcquire", "StagePlayerCheck", "StageApkDownload",
                  "StageApkInstall", "StageFinished"]
FULL_HINTS = [
    "友情提示:电脑版引擎运行需要.NET环境，正在下载该环境... " + INFO,
    "重要提示:电脑版版引擎运行需要.NET环境，请正确安装该环境... " + WARNING,
    "友情提示:正在下载电脑版必须的模拟器，请耐心等待... " + INFO,
    "重要提示:引擎安装过程中如果杀毒软件误报，请选择允许 " + WARNING,
    f"友情提示:正在下载《{SHORT_NAME}》游戏文件,请耐心等待 " + INFO,
    "友情提示:apk安装过程中，会预加载模拟器系统，请不要关闭下载器... " + INFO,
]
PRESENT_HINTS = [
    f"友情提示:正在下载《{SHORT_NAME}》游戏文件,请耐心等待... " + INFO,
    "友情提示:apk安装过程中，会预加载模拟器系统，请不要关闭下载器... " + INFO,
]
UPGRADE_CAPTION, UPGRADE_QUESTION = "系统", "你的安卓模拟器版本较低，是否选择升级?"
REINSTALL_QUESTION = f"《{SHORT_NAME}》已经安装,或者未被成功移除,是否重复安装?"


class InstallRoads(RoadCase):

    # ------------------------------------------------------------ the whole installation

    def whole_installation(self):
        """A machine without .NET and without the emulator, to the game's start."""
        # Slow enough to see the amount and speed on the progress page.
        self.control(path=PLAYER_PATH, throttle=600000)
        run, window = self.open_setup()
        self.install(run, window)
        run.wait_log(r"\[status\] 已下载 .*/1\.83MB\n(.*\n)*.*\[status\] 已下载 [^/]*/1\.83MB", timeout=60)
        self.snap(window, "progress-page-downloading")
        run.wait_log(r"\[status\] 正在写注册表", timeout=60)
        self.snap(window, "progress-page-installing")
        self.wait_page(run, 2)
        log = run.log()
        self.finish(run, window, PACKAGE_TARGET)

        self.assertEqual(stages(log), FULL_STAGES)
        self.assertEqual(pages(log), [1, 2])
        self.assertEqual(hints(log), FULL_HINTS)
        self.assertTrue(is_subsequence(
            ["开始检测运行环境,请稍后...", "正在获取软件信息...", "开始检测模拟器环境,请稍后...",
             "开始安装模拟器,请稍后...", "正在解压,请稍后...", "正在写注册表,请稍后...", "正在安装apk，请稍等..."],
            statuses(log)), statuses(log))
        self.assertNotIn("正在删除旧版的数据,请稍后...", statuses(log), "no old services to remove")
        self.assertIn("[speed] 下载速度 ", log)
        # .NET package 10, .NET installed 10, emulator package 60, APK 30: 110, shown as it is.
        bar = progress_values(log)
        self.assertEqual(bar, sorted(bar))
        self.assertTrue(is_subsequence([10, 20, 80, 110], bar), bar)
        self.assertEqual(bar[-1], 110)
        self.assertGreater(len(set(bar) - {10, 20, 80, 110}), 0, "the bar moves during the emulator's download")
        for path in (ENGINE_PATH, NETFX_PATH, TOOL_PATH, PLAYER_PATH, APK_PATH):
            self.assertEqual(self.hits(path), 1, path)

        registry = self.machine_left()
        self.assertEqual(registry.value(self.machine.software_key(NETFX_KEY), "Install"), 1)
        self.assert_emulator_registered(registry, PACKAGE_TARGET)
        self.assert_services(registry, PACKAGE_TARGET)
        self.assert_shortcut(PACKAGE_TARGET)
        self.assertEqual(self.installer_runs(PACKAGE_TARGET), 1)
        self.assertTrue(self.machine.unix(PACKAGE_TARGET + r"\Install_NEW.reg").is_file())
        self.assert_temp_clean()
        # The engine stays for the next setup; the tool's package and the game's icon go with the window.
        self.assertTrue((self.machine.roaming / "xlsdk" / "download_engine.dll").is_file())
        self.assertFalse((self.machine.roaming / "xlsdk.rar").exists())
        self.assertTrue((self.machine.icon_folder / "apptool" / "aapt.exe").is_file())
        self.assertEqual(sorted(p.name for p in self.machine.icon_folder.iterdir()), ["apptool"])
        return registry

    def test_road01_clean_machine_to_the_game(self):
        registry = self.whole_installation()
        self.assertEqual(registry.value(SERVICES_KEY + r"\BstHdDrv", "ImagePath"),
                         PACKAGE_TARGET + r"\HD-Hypervisor-amd64.sys")
        self.assertEqual(registry.value(r"Software\Wow6432Node\BlueStacks\Guests\Android", "Memory"), 0x740)

    @on_machine("win32")
    def test_road12_32_bit_windows_to_the_game(self):
        registry = self.whole_installation()
        self.assertEqual(registry.value(SERVICES_KEY + r"\BstHdDrv", "ImagePath"),
                         PACKAGE_TARGET + r"\HD-Hypervisor-x86.sys")
        self.assertEqual(registry.value(r"Software\BlueStacks\Guests\Android", "Memory"), 0x332)

    # ------------------------------------------------------------ what is there already

    def test_road02_netfx_and_emulator_present(self):
        seed_netfx(self.machine)
        seed_emulator(self.machine, PACKAGE_TARGET)
        run, window = self.open_setup()
        self.install(run, window)
        self.wait_page(run, 2)
        log = run.log()
        self.finish(run, window, PACKAGE_TARGET)

        self.assertEqual(stages(log), PRESENT_STAGES)
        self.assertEqual(hints(log), PRESENT_HINTS)
        self.assertEqual(sorted(set(progress_values(log))), [10, 70, 100])
        self.assertEqual(progress_values(log)[0], 10)
        self.assertEqual(self.hits(PLAYER_PATH), 0, "the emulator package is never fetched")
        self.assertEqual(self.hits(NETFX_PATH), 0)
        self.assertFalse((self.machine.temp / "player.rar").exists())
        registry = self.machine_left()
        self.assert_emulator_registered(registry, PACKAGE_TARGET)
        self.assert_shortcut(PACKAGE_TARGET)
        self.assert_temp_clean()

    def test_road09_every_package_already_downloaded(self):
        for name in ("net.rar", "player.rar"):
            shutil.copyfile(PACKAGES / name, self.machine.temp / name)
        shutil.copyfile(PACKAGES / "games" / APK_FILE, self.machine.temp / APK_FILE)
        run, window = self.open_setup()
        self.install(run, window)
        self.wait_page(run, 2)
        log = run.log()
        self.finish(run, window, PACKAGE_TARGET)

        self.assertEqual(stages(log), FULL_STAGES)
        self.assertEqual(len(re.findall(r"\[download\] already present: ", log)), 3)
        self.assertNotIn("[download] start", log, "no download thread")
        self.assertNotIn("[engine]", log, "the download engine is not even fetched")
        for path in (ENGINE_PATH, NETFX_PATH, PLAYER_PATH, APK_PATH):
            self.assertEqual(self.hits(path), 0, path)
        self.assertEqual(progress_values(log), [10, 20, 80, 110])
        registry = self.machine_left()
        self.assert_emulator_registered(registry, PACKAGE_TARGET)
        self.assert_shortcut(PACKAGE_TARGET)
        self.assert_temp_clean()

    # ------------------------------------------------------------ an outdated emulator

    def outdated_emulator(self):
        seed_netfx(self.machine)
        seed_emulator(self.machine, PACKAGE_TARGET, version="0.10.16.9999", started=["BstHdLogRotatorSvc"])
        run, window = self.open_setup()
        self.install(run, window)
        return run, window

    def test_road03_outdated_emulator_upgraded(self):
        run, window = self.outdated_emulator()
        self.answer(UPGRADE_CAPTION, "y", "upgrade-question")
        run.wait_log(r"\[status\] 正在删除旧版的数据", timeout=60)
        self.snap(window, "progress-page-removing-old-services")
        self.wait_page(run, 2)
        log = run.log()
        self.finish(run, window, SECOND_TARGET)

        self.assertIn(f"[messagebox] caption={UPGRADE_CAPTION} text={UPGRADE_QUESTION}", log)
        self.assertIn("[messagebox] answer=Yes", log)
        self.assertEqual(stages(log), ["StageStart", "StageNetFxCheck", "StageToolAcquire", "StagePlayerCheck",
                                       "StagePlayerDownload", "StageDiskCheck", "StagePlayerInstall", "StageApkDownload", "StageApkInstall",
                                       "StageFinished"])
        self.assertEqual(self.hits(PLAYER_PATH), 1)
        self.assertIn("old service BstHdLogRotatorSvc: removed", log)
        self.assertEqual(progress_values(log)[0], 10)
        self.assertEqual(progress_values(log)[-1], 100)
        # The running old service was told to stop before it was deleted.
        self.assertIn("BstHdLogRotatorSvc\tstopped", self.record(PACKAGE_TARGET, "services.txt"))
        registry = self.machine_left()
        self.assert_emulator_registered(registry, SECOND_TARGET)
        self.assert_services(registry, SECOND_TARGET)
        self.assert_shortcut(SECOND_TARGET)
        self.assertEqual(self.installer_runs(SECOND_TARGET), 1)
        self.assert_temp_clean()

    def test_road03_outdated_emulator_kept(self):
        run, window = self.outdated_emulator()
        self.answer(UPGRADE_CAPTION, "n", "upgrade-question")
        self.wait_page(run, 2)
        log = run.log()
        self.finish(run, window, PACKAGE_TARGET)

        self.assertIn("[messagebox] answer=No", log)
        self.assertEqual(stages(log), PRESENT_STAGES)
        self.assertEqual(sorted(set(progress_values(log))), [10, 70, 100])
        self.assertEqual(self.hits(PLAYER_PATH), 0)
        registry = self.machine_left()
        self.assert_emulator_registered(registry, PACKAGE_TARGET, version="0.10.16.9999")
        self.assert_shortcut(PACKAGE_TARGET)
        self.assertFalse(self.machine.unix(SECOND_TARGET).exists())

    # ------------------------------------------------------------ a game installed before

    def game_installed_before(self):
        seed_netfx(self.machine)
        seed_emulator(self.machine, PACKAGE_TARGET)
        apk = self.machine.drive_c / APK_FILE
        shutil.copyfile(PACKAGES / "games" / APK_FILE, apk)
        self.machine.run(PACKAGE_TARGET + r"\HD-ApkHandler.exe", "C:\\" + APK_FILE)
        apk.unlink()
        self.assertEqual(self.installer_runs(PACKAGE_TARGET), 1)
        run, window = self.open_setup()
        self.install(run, window)
        return run, window

    def test_road04_game_installed_before_kept(self):
        run, window = self.game_installed_before()
        self.answer("系统", "n", "reinstall-question")
        self.wait_page(run, 2)
        log = run.log()
        self.finish(run, window, PACKAGE_TARGET)

        self.assertIn(f"[messagebox] caption=系统 text={REINSTALL_QUESTION}", log)
        self.assertIn("[messagebox] answer=No", log)
        self.assertEqual(statuses(log)[-1], "apk安装完成.")
        self.assertEqual(self.installer_runs(PACKAGE_TARGET), 1, "the installer does not run again")
        self.machine_left()
        self.assert_shortcut(PACKAGE_TARGET)

    def test_road04_game_installed_before_installed_again(self):
        run, window = self.game_installed_before()
        self.answer("系统", "y", "reinstall-question")
        self.wait_page(run, 2)
        log = run.log()
        self.finish(run, window, PACKAGE_TARGET)

        self.assertIn("[messagebox] answer=Yes", log)
        self.assertNotIn("apk安装完成.", statuses(log))
        self.assertEqual(self.installer_runs(PACKAGE_TARGET), 2)
        self.machine_left()
        self.assert_shortcut(PACKAGE_TARGET)


if __name__ == "__main__":
    unittest.main()
