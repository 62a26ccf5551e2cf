#!/usr/bin/env python3
"""A user's journeys through the real launcher window, under an X server of
their own, with the mouse, the keyboard and the desktop's file dialog
(journey.py tells how). Each works on a copy of the demo project without
play/ and the demo disc images.

Environment: KVR_SOURCE_DIR, KVR_LAUNCHER_EXE (set by ctest);
KVR_JOURNEY_ECHO=1 echoes the launcher's log while it runs.
"""
import json
import os
import shutil
import subprocess
import sys
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journey  # noqa: E402

SKIP = journey.missing_tools()


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


@unittest.skipIf(SKIP, SKIP)
class JourneyCase(unittest.TestCase):
    def setUp(self):
        self.started = time.monotonic()
        self.tmp = journey.new_tmp("kvr-journey-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.desktop = journey.Desktop(self.tmp)
        self.addCleanup(self.desktop.close)
        self.root = os.path.join(self.tmp, "Demo Projekt")  # a space, as in real user folders
        journey.copy_demo(self.root)
        self.discs = os.path.join(self.desktop.home, "Discs")
        journey.make_discs(self.discs)
        self.launcher = None
        self.exe = None  # the build tree's launcher, told where the project is

    def tearDown(self):
        if self.launcher:
            self.launcher.stop()
        print("\n%s: %.1f s" % (self.id().split(".")[-1], time.monotonic() - self.started), file=sys.stderr)

    def start(self, *args, env=None):
        self.launcher = journey.Launcher(self.desktop, self.root, args, env, self.exe)
        return self.launcher

    def disc(self, name):
        return os.path.join(self.discs, name)

    def set_up_both_games(self):
        """Both games built by the console setup, as if the wizard had run."""
        env = dict(os.environ, KVR_DEMO_BUILD_SECONDS="0", HOME=self.desktop.home)
        r = subprocess.run([journey.LAUNCHER, "--setup", "--allow-download", "--project-root", self.root,
                            "--kvr1996", self.disc("kvr1996.cue"), "--kvr2000", self.disc("kvr2000.iso")],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=journey.HANG_GUARD)
        self.assertEqual(r.returncode, 0, r.stdout.decode())

    def game_file(self, game_id, *parts):
        return os.path.join(self.root, "play", "games", game_id, *parts)


class FirstStartTest(JourneyCase):
    def test_wizard_from_the_first_start_to_both_games_ready(self):
        L = self.start()
        L.wait_log("kvr-collection: Startseite: Assistent")
        L.click("Weiter")
        L.wait_log("kvr-collection: Assistent: Seite Werkzeuge")
        # The demo's toolchain is missing until fetched: the page offers it.
        L.wait_log("kvr-collection: Assistent: Werkzeugprüfung beendet (Exit 2)")
        self.assertFalse(L.find("Weiter", enabled=False).enabled)
        L.click("Herunterladen (< 1 MB)")
        L.wait_log("kvr-collection: Assistent: Werkzeugprüfung beendet (Exit 0)")
        L.click("Weiter")
        L.wait_log("kvr-collection: Assistent: Seite Discs")
        self.assertFalse(L.find("Bauen", enabled=False).enabled)

        # Both images through the desktop's own file dialog.
        L.click("Datei wählen...", 0)
        L.pick_in_dialog(self.disc("kvr1996.cue"))
        L.wait_log("kvr-collection: Assistent: Disc kvr1996: Kalvaro (SLES-04417) erkannt")
        L.click("Datei wählen...", 1)
        L.pick_in_dialog(self.disc("kvr2000.iso"))
        L.wait_log("kvr-collection: Assistent: Disc kvr2000: Kalvaro 2 (SLES-05826) erkannt")

        L.click("Bauen")
        L.wait_log("kvr-collection: Assistent: Seite Bauen")
        L.wait_log("kvr-collection: Assistent: Bauen beendet (Exit 0)")
        L.wait_log("kvr-collection: Assistent: Seite Fertig")
        L.click("Verknüpfung auf dem Desktop")
        shortcut = os.path.join(self.desktop.home, "Desktop", "KVR Collection.desktop")
        journey.wait_until("the desktop shortcut", lambda: os.path.isfile(shortcut))
        self.assertIn("Exec=", read(shortcut))

        L.click("Zu den Spielen")
        # The games are scanned again: both are found built.
        L.wait_log("play/games/kvr1996/Kalvaro")
        L.wait_log("play/games/kvr2000/Kalvaro_2")
        # Both cards can be picked and started: ready.
        L.find("Kalvaro##sel")
        L.find("Kalvaro 2##sel")
        L.find("Spielen")
        for game_id, slug in (("kvr1996", "Kalvaro"), ("kvr2000", "Kalvaro_2")):
            self.assertTrue(os.access(self.game_file(game_id, slug), os.X_OK))
        L.click("Beenden")
        self.assertEqual(L.wait_exit(), 0)


RELEASE = os.environ.get("KVR_RELEASE_ARCHIVE", "")


@unittest.skipUnless(RELEASE, "KVR_RELEASE_ARCHIVE is not set: no release archive to unpack")
class ReleaseFirstStartTest(FirstStartTest):
    """The first journey with the release archive unpacked into the project
    folder, as users install it: the launcher beside tools/build_all.py,
    started without --project-root, its fonts beside it."""

    def setUp(self):
        super().setUp()
        shutil.rmtree(self.root)
        subprocess.run(["bash", os.path.join(journey.SOURCE, "scripts", "unpack-release.sh"), RELEASE, self.root],
                       check=True, stdout=subprocess.DEVNULL, timeout=journey.HANG_GUARD)
        self.exe = os.path.join(self.root, "kvr-collection")

    def test_wizard_from_the_first_start_to_both_games_ready(self):
        super().test_wizard_from_the_first_start_to_both_games_ready()


class DiscTroubleTest(JourneyCase):
    """The disc page with the toolchain already fetched (a second start)."""

    def setUp(self):
        super().setUp()
        subprocess.run([sys.executable, os.path.join(self.root, "tools", "kvr_tools.py"), "fetch", "toolchain"],
                       cwd=self.root, check=True, stdout=subprocess.DEVNULL, timeout=journey.HANG_GUARD)
        self.setup_log = os.path.join(self.root, "play", "setup.log")

    def reached(self, phase):
        """The run's log shows it in `phase`."""
        return os.path.isfile(self.setup_log) and '"phase": "%s"' % phase in read(self.setup_log)

    def test_wrong_and_unknown_discs_then_a_build_cancelled_and_resumed(self):
        L = self.start("--setup-page", "2", env={"KVR_DEMO_BUILD_SECONDS": "6"})
        L.wait_log("kvr-collection: Assistent: Seite Discs")
        L.click("Datei wählen...", 0)
        L.pick_in_dialog(self.disc("kvr2000.iso"))
        L.wait_log("kvr-collection: Assistent: Disc kvr1996: Falsches Spiel: das ist Kalvaro 2")
        L.click("Datei wählen...", 1)
        L.pick_in_dialog(self.disc("unknown.iso"))
        L.wait_log("kvr-collection: Assistent: Disc kvr2000: Unbekanntes Image: Prüfsumme passt nicht")
        # The wrong disc can only be taken out; the unknown one tried all the same.
        self.assertEqual(len([it for it in L.items()[1] if it.text == "Trotzdem versuchen"]), 1)
        L.click("Leeren", 0)
        L.click("Trotzdem versuchen")
        # The page is taller than the window now: the wheel brings "Bauen".
        L.scroll_to("Bauen", 40)
        L.click("Bauen")
        L.wait_log("kvr-collection: Assistent: Seite Bauen")
        journey.wait_until("the build phase", lambda: self.reached("build"))
        L.click("Abbrechen")
        L.wait_log("kvr-collection: Assistent: Bauen beendet (Exit 130)")
        self.assertFalse(os.path.exists(self.game_file("kvr2000", "Kalvaro_2")))

        L.click("Erneut versuchen")
        L.wait_log("kvr-collection: Assistent: Bauen beendet (Exit 0)")
        L.wait_log("kvr-collection: Assistent: Seite Fertig")
        self.assertIn("aus dem letzten Lauf übernommen", read(self.setup_log))
        self.assertTrue(os.access(self.game_file("kvr2000", "Kalvaro_2"), os.X_OK))
        self.assertFalse(os.path.exists(self.game_file("kvr1996")))
        L.click("Zu den Spielen")
        L.wait_log("play/games/kvr2000/Kalvaro_2")
        L.click("Beenden")
        self.assertEqual(L.wait_exit(), 0)

    def test_closing_the_window_during_a_build(self):
        L = self.start("--setup-page", "2", env={"KVR_DEMO_BUILD_SECONDS": "600"})
        L.wait_log("kvr-collection: Assistent: Seite Discs")
        L.click("Datei wählen...", 0)
        L.pick_in_dialog(self.disc("kvr1996.cue"))
        L.wait_log("kvr-collection: Assistent: Disc kvr1996: Kalvaro (SLES-04417) erkannt")
        L.click("Bauen")
        L.wait_log("kvr-collection: Assistent: Seite Bauen")
        journey.wait_until("the run under way", lambda: self.reached("configure"))
        # The desktop's close button: the build is stopped, the launcher ends.
        L.close_window()
        self.assertEqual(L.wait_exit(), 0)
        self.assertIn('"code": 130', read(self.setup_log))
        pids = [p for p in os.listdir("/proc") if p.isdigit()]
        for pid in pids:
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    cmd = f.read().decode("utf-8", "replace")
            except OSError:
                continue
            self.assertNotIn(os.path.join(self.root, "tools", "build_all.py"), cmd)


class HomeTest(JourneyCase):
    def setUp(self):
        super().setUp()
        self.set_up_both_games()

    def make_pack(self):
        path = os.path.join(self.desktop.home, "Downloads", "Kalvaro HD.zip")
        os.makedirs(os.path.dirname(path))
        with zipfile.ZipFile(path, "w") as z:
            z.writestr("SLES-04417/replacements/tex-001.png", b"\x89PNG one")
            z.writestr("SLES-04417/replacements/ui/tex-002.png", b"\x89PNG two")
        return path

    def test_preset_texture_pack_and_a_game_run(self):
        pack = self.make_pack()
        L = self.start("--", "--set", "video.vsync=false", "--exit", "7")
        L.wait_log("kvr-collection: Startseite: 2 Spiele")

        # The preset, from the selector's list.
        L.click("##preset")
        L.click("Qualität")
        L.wait_log("kvr-collection: Grafik-Preset qualitaet")
        self.assertEqual(L.find("##preset").text, "Qualität")
        config = os.path.join(self.root, "play", "config")
        journey.wait_until("the shared settings", lambda: os.path.isdir(config) and os.listdir(config))

        # The texture pack, through the popup and the desktop's dialog.
        L.click("Texturpaket importieren...", 0)
        L.click("ZIP-Datei...")
        L.pick_in_dialog(pack)
        L.wait_log("kvr-collection: Texturpaket für Kalvaro übernommen (2 Bilder)")
        self.assertTrue(os.path.isfile(self.game_file("kvr1996", "mods", "texture-packs", "SLES-04417",
                                                      "replacements", "ui", "tex-002.png")))
        L.find("Entfernen", 0)  # the card now has a pack to remove

        # Play: the game gets the shared settings, runs, ends with its code.
        L.click("Kalvaro##sel")
        L.click("Spielen")
        L.wait_log("kvr-collection: kvr1996 gestartet")
        L.wait_log("kvr-collection: kvr1996 beendet (Exit-Code 7)")
        L.sync()  # the settings are collected before the next frame
        settings = read(self.game_file("kvr1996", "settings.toml"))
        self.assertIn('texture_filtering = "xbr"', settings)
        self.assertIn("vsync = false", settings)
        # Back on the home screen, the preset still shown, the settings the
        # game changed collected.
        L.find("Spielen")
        self.assertEqual(L.find("##preset").text, "Qualität")
        shared = "".join(read(os.path.join(config, name)) for name in os.listdir(config))
        self.assertIn("vsync = false", shared)
        self.assertIn('texture_filtering = "xbr"', shared)
        L.click("Beenden")
        self.assertEqual(L.wait_exit(), 0)


class KeyboardTest(JourneyCase):
    """The keyboard alone (what a gamepad drives too): the cursor is moved
    until the launcher logs it on the control wanted."""

    def test_wizard_from_the_first_start_without_the_mouse(self):
        L = self.start()
        L.wait_log("kvr-collection: Startseite: Assistent")
        # The licences popup opens with Return and closes with Escape.
        L.press_until_focus("Right", "Lizenzen anzeigen")
        L.press("Return")
        journey.wait_until("the licences popup", lambda: L.popup_open("Lizenzen"))
        L.find("Schließen")
        L.press("Escape")
        journey.wait_until("the popup closed", lambda: not L.popup_open("Lizenzen"))
        L.press_until_focus("Left", "Weiter")
        L.press("Return")
        L.wait_log("kvr-collection: Assistent: Werkzeugprüfung beendet (Exit 2)")
        L.press_until_focus("Up", "Herunterladen (< 1 MB)")
        L.press("space")
        L.wait_log("kvr-collection: Assistent: Werkzeugprüfung beendet (Exit 0)")
        L.find("Weiter")
        L.press_until_focus("Right", "Weiter")
        L.press("Return")
        L.wait_log("kvr-collection: Assistent: Seite Discs")
        # The desktop's dialog, opened by key; typing the path is keys too.
        L.press_until_focus("Down", "Datei wählen...")
        L.press("Return")
        L.pick_in_dialog(self.disc("kvr1996.cue"))
        L.wait_log("kvr-collection: Assistent: Disc kvr1996: Kalvaro (SLES-04417) erkannt")
        L.press_until_focus("Down", "Zurück")
        L.press_until_focus("Right", "Bauen")
        L.press("Return")
        L.wait_log("kvr-collection: Assistent: Bauen beendet (Exit 0)")
        L.wait_log("kvr-collection: Assistent: Seite Fertig")
        L.press_until_focus("Down", "Zu den Spielen")
        L.press("Return")
        L.wait_log("play/games/kvr1996/Kalvaro")
        L.find("Spielen")
        L.press_until_focus("Down", "Spielen")
        L.press_until_focus("Right", "Beenden")
        L.keys("Return")  # the window goes: nothing to wait for but the end
        self.assertEqual(L.wait_exit(), 0)

    def test_home_screen_popups_preset_and_a_game_without_the_mouse(self):
        self.set_up_both_games()
        L = self.start("--", "--exit", "4")
        L.wait_log("kvr-collection: Startseite: 2 Spiele")
        # The second card: the selection follows the cursor.
        L.press_until_focus("Down", "Kalvaro 2##sel")
        # Its texture popup opens with space and closes with Escape.
        L.press_until_focus("Down", "Texturpaket importieren...")
        L.press("space")
        journey.wait_until("the texture popup", lambda: L.popup_open("Texturpaket"))
        L.find("ZIP-Datei...")
        L.press("Escape")
        journey.wait_until("the popup closed", lambda: not L.popup_open("Texturpaket"))
        # The preset list: opened with space, a row picked with arrows and Return.
        L.press_until_focus("Down", "##preset")
        L.press("space")
        L.find("Leistung")
        L.press_until_focus("Down", "Qualität")
        L.press("Return")
        L.wait_log("kvr-collection: Grafik-Preset qualitaet")
        # "Spielen" starts the selected card's game.
        L.press_until_focus("Down", "Spielen")
        L.press("Return")
        L.wait_log("kvr-collection: kvr2000 gestartet")
        L.wait_log("kvr-collection: kvr2000 beendet (Exit-Code 4)")
        self.assertIn('texture_filtering = "xbr"', read(self.game_file("kvr2000", "settings.toml")))
        L.press_until_focus("Tab", "Beenden")
        L.keys("Return")  # the window goes: nothing to wait for but the end
        self.assertEqual(L.wait_exit(), 0)


class AndroidTest(JourneyCase):
    def setUp(self):
        super().setUp()
        self.set_up_both_games()
        # No phone can be attached here: a stand-in adb on PATH answers.
        self.bin = os.path.join(self.tmp, "bin")
        os.makedirs(self.bin)
        adb = os.path.join(self.bin, "adb")
        with open(adb, "w") as f:
            f.write("#!/bin/sh\nexec %s %s \"$@\"\n" % (sys.executable, journey.FAKE_ADB))
        os.chmod(adb, 0o755)
        self.adb_log = os.path.join(self.tmp, "adb.log")

    def test_android_wizard_from_its_first_page_to_an_installed_apk(self):
        env = {"PATH": self.bin + os.pathsep + os.environ.get("PATH", ""), "KVR_FAKE_ADB_LOG": self.adb_log,
               "KVR_FAKE_ADB_DEVICES": "EMU01 device model:Testhandy"}
        L = self.start("--android-page", "1", env=env)
        L.wait_log("kvr-collection: Android: Seite Werkzeuge")
        # The SDK comes only after its licence is accepted.
        self.assertFalse(L.find("Weiter", enabled=False).enabled)
        self.assertFalse(os.path.exists(os.path.join(self.root, ".tools", "android")))
        L.click("Lizenz annehmen und herunterladen (0 MB)")
        L.click("Weiter")  # enabled once the SDK is there
        self.assertTrue(os.path.isdir(os.path.join(self.root, ".tools", "android")))
        L.wait_log("kvr-collection: Android: Seite Bauen")
        L.click("Bauen")
        L.wait_log("kvr-collection: Android: Seite Aufs Handy")
        apk = os.path.join(self.root, "play", "android", "KVR-Collection.apk")
        self.assertTrue(zipfile.is_zipfile(apk))
        L.click("Geräte suchen")
        L.click("Installieren")
        journey.wait_until("the installation", lambda: os.path.isfile(self.adb_log) and "install" in read(self.adb_log))
        calls = [json.loads(line) for line in read(self.adb_log).splitlines()]
        installs = [c for c in calls if "install" in c.get("args", [])]
        self.assertEqual(len(installs), 1, calls)
        self.assertIn("EMU01", installs[0]["args"])
        L.click("Zur Startseite")
        L.find("Spielen")
        L.click("Beenden")
        self.assertEqual(L.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
