#!/usr/bin/env python3
"""Tests of the demo project's Android script, tools/kvr_android.py.

Like test_demo_project.py, every test runs the script as a real child process
on a fresh copy of the demo project. No phone can be attached to the machines
the tests run on: tests/wizard/android_fake_adb.py stands in for adb on PATH.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import urllib.parse
import urllib.request
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_demo_project as demo  # noqa: E402
from test_demo_project import HANG_GUARD, PY, Run, disc, read  # noqa: E402

FAKE_ADB = os.path.join(demo.SOURCE, "tests", "wizard", "android_fake_adb.py")
LICENSE_SHA1_LEN = 40


def setUpModule():
    demo.setUpModule()


def tearDownModule():
    demo.tearDownModule()


class AndroidCase(demo.ProjectCase):
    """A demo project copy with nothing of an earlier Android run in it."""

    def setUp(self):
        super().setUp()
        shutil.rmtree(os.path.join(self.root, "android", "app", "jni"), ignore_errors=True)
        # An SDK of the machine's own would change what the check reports.
        for name in ("ANDROID_HOME", "ANDROID_SDK_ROOT"):
            self.env.pop(name, None)
        self.sdk = os.path.join(self.root, ".tools", "android")
        self.apk = os.path.join(self.root, "play", "android", "KVR-Collection.apk")

    def android(self, *args, env=None, expect=None, keep_stdin=False):
        return self.script("tools/kvr_android.py", *args, env=env, expect=expect, keep_stdin=keep_stdin)

    def license_sha1(self):
        return self.android("license", expect=0).of("license")[0]["sha1"]

    def provide_tools(self):
        self.android("accept-license", "--sha1", self.license_sha1(), expect=0)
        self.android("fetch", "android", expect=0)
        self.android("fetch", "sdl3", expect=0)

    def set_up_game(self, game_id, image):
        """What the PC build leaves for the Android build: disc.cfg."""
        folder = os.path.join(self.root, "play", "games", game_id)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "disc.cfg"), "w", encoding="utf-8", newline="") as f:
            f.write(image + "\n")

    def build(self, *args, env=None):
        return self.android("build", *args, env=env, keep_stdin=True)


class AndroidToolsTest(AndroidCase):
    def test_check_reports_what_is_missing_with_downloads(self):
        run = self.android("check", expect=2)
        missing = {m["id"]: m for m in run.of("missing")}
        self.assertEqual(list(missing), ["android-license", "android-sdk", "sdl3-source"])
        self.assertTrue(all(m["blocking"] and m["name"] and m["hint"] for m in missing.values()))
        self.assertNotIn("download", missing["android-license"])
        for item in ("android-sdk", "sdl3-source"):
            with self.subTest(item=item):
                download = missing[item]["download"]
                url = urllib.parse.urlparse(download["url"])
                self.assertEqual(url.scheme, "file")
                data = read(urllib.request.url2pathname(url.path), "rb")
                self.assertEqual(download["size"], len(data))
                self.assertEqual(download["sha256"], hashlib.sha256(data).hexdigest())
        self.assertFalse(run.of("sdk"))

        self.provide_tools()
        ready = self.android("check", expect=0)
        self.assertEqual(ready.of("missing"), [])
        # "/" separators, so the launcher can tell its own SDK by the text alone.
        self.assertEqual([e["path"] for e in ready.of("sdk")], [self.sdk.replace("\\", "/")])

    def test_an_sdk_of_the_machine_is_used_without_licence_or_download(self):
        external = os.path.join(self.tmp, "android-sdk")
        for sub in ("build-tools", "platforms"):
            os.makedirs(os.path.join(external, sub))
        for name in ("ANDROID_HOME", "ANDROID_SDK_ROOT"):
            with self.subTest(variable=name):
                run = self.android("check", env={name: external}, expect=2)
                self.assertEqual([m["id"] for m in run.of("missing")], ["sdl3-source"])
                self.assertEqual([e["path"] for e in run.of("sdk")], [external.replace("\\", "/")])
        # A folder that is no SDK is not taken for one.
        run = self.android("check", env={"ANDROID_HOME": self.tmp}, expect=2)
        self.assertIn("android-sdk", [m["id"] for m in run.of("missing")])

    def test_only_the_text_shown_can_be_accepted(self):
        run = self.android("license", expect=0)
        (event,) = run.of("license")
        text = read(os.path.join(self.root, "android", "packages", "android-sdk-license.txt"), "rb")
        self.assertEqual(event["message"], text.decode("utf-8"))
        self.assertEqual(event["sha1"], hashlib.sha1(text).hexdigest())

        for wrong in ("0" * LICENSE_SHA1_LEN, event["sha1"][:-1], ""):
            with self.subTest(sha1=wrong):
                refused = self.android("accept-license", "--sha1", wrong, expect=1)
                self.assertTrue(refused.of("error"))
                self.assertFalse(os.path.exists(os.path.join(self.sdk, "licenses")))
        self.android("accept-license", "--sha1", event["sha1"].upper(), expect=0)
        self.android("accept-license", "--sha1", event["sha1"], expect=0)  # twice is fine
        store = read(os.path.join(self.sdk, "licenses", "android-sdk-license"))
        self.assertEqual(store, event["sha1"] + "\n")
        self.assertNotIn("android-license", [m["id"] for m in self.android("check").of("missing")])

        # A changed text is a new licence: asked again, the old SHA-1 no longer accepts it.
        with open(os.path.join(self.root, "android", "packages", "android-sdk-license.txt"), "ab") as f:
            f.write(b"4. Neu.\n")
        self.assertIn("android-license", [m["id"] for m in self.android("check").of("missing")])
        self.android("accept-license", "--sha1", event["sha1"], expect=1)

    def test_nothing_is_fetched_before_the_licence_is_accepted(self):
        run = self.android("fetch", "android", expect=1)
        self.assertIn("Lizenz", run.of("error")[0]["message"])
        self.assertFalse(run.of("progress"))
        self.assertFalse(os.path.exists(os.path.join(self.sdk, "kvr-sdk.json")))

    def test_fetch_checks_size_and_digest_and_keeps_the_licence(self):
        self.android("accept-license", "--sha1", self.license_sha1(), expect=0)
        for what, item, target, marker in (("android", "android-sdk", self.sdk, "kvr-sdk.json"),
                                           ("sdl3", "sdl3-source",
                                            os.path.join(self.root, "android", "app", "jni", "SDL"),
                                            "kvr-sdl3.json")):
            with self.subTest(package=what):
                run = self.android("fetch", what, expect=0)
                progress = run.of("progress")
                self.assertTrue(progress)
                self.assertTrue(all(p["id"] == item and p["total"] > 0 for p in progress))
                self.assertEqual(progress[-1]["done"], progress[-1]["total"])
                self.assertTrue(os.path.isfile(os.path.join(target, marker)))
                self.assertEqual([n for n in os.listdir(os.path.join(self.root, ".tools")) if ".part" in n], [])
        # Fetching the SDK again replaces it but keeps the accepted licence.
        self.android("fetch", "android", expect=0)
        self.assertTrue(os.path.isfile(os.path.join(self.sdk, "licenses", "android-sdk-license")))
        self.assertFalse(os.path.exists(self.sdk + ".old") or os.path.exists(self.sdk + ".new"))

    def test_damaged_or_resized_packages_are_refused(self):
        self.android("accept-license", "--sha1", self.license_sha1(), expect=0)
        archive = os.path.join(self.root, "android", "packages", "kvr-demo-sdl3-source.zip")
        original = read(archive, "rb")
        damaged = bytearray(original)
        damaged[len(damaged) // 2] ^= 0xFF
        for name, data in (("flipped byte", bytes(damaged)), ("one byte more", original + b"x"),
                           ("cut short", original[:-1])):
            with self.subTest(case=name):
                with open(archive, "wb") as f:
                    f.write(data)
                run = self.android("fetch", "sdl3", expect=1)
                self.assertIn("SHA-256", run.of("error")[0]["message"])
                self.assertFalse(os.path.exists(os.path.join(self.root, "android", "app", "jni", "SDL")))
                self.assertEqual([n for n in os.listdir(os.path.join(self.root, ".tools")) if ".part" in n], [])

    def test_bad_command_lines(self):
        for args in ([], ["fetch"], ["fetch", "toolchain"], ["accept-license"], ["accept-license", "x"],
                     ["build", "--jobs", "2"], ["install"], ["install", "--serial"], ["gibts-nicht"]):
            with self.subTest(args=args):
                run = self.android(*args, expect=2)
                self.assertTrue(run.of("error"))


class AndroidBuildTest(AndroidCase):
    def setUp(self):
        super().setUp()
        self.provide_tools()

    def test_apk_of_both_games(self):
        self.set_up_game("kvr1996", disc("kvr1996.cue"))
        self.set_up_game("kvr2000", disc("kvr2000.iso"))
        run = self.build()
        self.assertEqual(run.rc, 0, run.events)
        self.assertEqual(run.result["games"], ["kvr1996", "kvr2000"])
        for game_id in ("kvr1996", "kvr2000"):
            with self.subTest(game=game_id):
                self.assertEqual([e["phase"] for e in run.of("phase", game=game_id)],
                                 ["configure", "generate", "build", "android"])
                build = run.of("progress", game=game_id, phase="build")
                self.assertTrue(build and build[-1]["done"] == build[-1]["total"] > 0)
                self.assertTrue(os.path.isdir(os.path.join(self.root, "games", game_id,
                                                           "build-release-android-arm64")))
        self.assertEqual([e["path"] for e in run.of("apk")], [self.apk.replace("\\", "/")])
        with zipfile.ZipFile(self.apk) as z:
            self.assertIsNone(z.testzip())
            names = z.namelist()
            self.assertEqual(names[0], "AndroidManifest.xml")
            manifest = z.read("AndroidManifest.xml").decode()
            collection = json.loads(z.read("assets/collection.json"))
        self.assertIn('android:value="kvr1996,kvr2000"', manifest)
        self.assertEqual([g["id"] for g in collection["games"]], ["kvr1996", "kvr2000"])
        for name in ("lib/arm64-v8a/libKalvaro.so", "lib/arm64-v8a/libKalvaro_2.so", "lib/arm64-v8a/libSDL3.so",
                     "assets/games/kvr2000/graphics_presets.toml", "assets/games/kvr1996/game.json",
                     "assets/games/kvr1996/hd-textures/README.txt"):
            self.assertIn(name, names)
        self.assertFalse(os.path.exists(self.apk + ".tmp"))
        self.assertIn("arm64-v8a", read(os.path.join(self.root, "games", "kvr1996", "build-release-android-arm64",
                                                       "generated", "game.json")))

    def test_a_game_whose_disc_is_gone_is_skipped(self):
        self.set_up_game("kvr1996", os.path.join(self.tmp, "weg.iso"))
        self.set_up_game("kvr2000", disc("kvr2000.cue"))
        run = self.build()
        self.assertEqual(run.rc, 0, run.events)
        (skip,) = run.of("skip")
        self.assertEqual(skip["game"], "kvr1996")
        self.assertIn("weg.iso", skip["reason"])
        self.assertEqual(run.result["games"], ["kvr2000"])
        self.assertFalse(run.of("phase", game="kvr1996"))
        with zipfile.ZipFile(self.apk) as z:
            self.assertFalse([n for n in z.namelist() if "kvr1996" in n or "libKalvaro.so" in n])

    def test_discs_that_do_not_match_stop_the_build_with_code_3(self):
        cases = [
            # kvr1996's image, extra arguments, exit code
            ("unknown.iso", [], 3),
            ("kvr2000.iso", [], 3),
            ("kvr1996.chd", [], 3),
            ("unknown.iso", ["--skip-hash-check"], 0),
            ("kvr1996.chd", ["--skip-hash-check"], 0),
        ]
        for image, args, code in cases:
            with self.subTest(image=image, args=args):
                shutil.rmtree(os.path.join(self.root, "play"), ignore_errors=True)
                self.set_up_game("kvr1996", disc(image))
                run = self.build(*args)
                self.assertEqual(run.rc, code, run.events)
                self.assertEqual(os.path.isfile(self.apk), code == 0)
                if code == 3:
                    self.assertIn("--skip-hash-check", run.of("error")[0]["message"])
                    self.assertFalse(run.of("phase", phase="android"))

    def test_a_build_without_games_or_tools_fails(self):
        self.assertIn("Kein Spiel", self.build().of("error")[0]["message"])
        self.set_up_game("kvr1996", disc("kvr1996.iso"))
        shutil.rmtree(os.path.join(self.root, "android", "app", "jni"))
        run = self.build()
        self.assertEqual(run.rc, 1)
        self.assertIn("SDL3", run.of("error")[0]["message"])

    def test_closed_standard_input_stops_the_build(self):
        self.set_up_game("kvr1996", disc("kvr1996.iso"))
        cmd = [PY, os.path.join(self.root, "tools", "kvr_android.py"), "build"]
        # Slow enough that the build is still running when its input closes.
        env = dict(self.env, KVR_DEMO_BUILD_SECONDS="600")
        proc = subprocess.Popen(cmd, cwd=self.root, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        lines = []
        for line in proc.stdout:
            lines.append(line)
            if json.loads(line)["event"] == "phase":
                break
        proc.stdin.close()
        lines += proc.stdout.readlines()
        proc.stdout.close()
        stopped = Run(proc.wait(timeout=HANG_GUARD), b"".join(lines))
        self.check_protocol(stopped)
        self.assertEqual(stopped.rc, 130)
        self.assertFalse(os.path.exists(self.apk))


class AndroidPhoneTest(AndroidCase):
    """Device search and installation through the stand-in adb."""

    def setUp(self):
        super().setUp()
        bin_dir = os.path.join(self.tmp, "bin")
        os.makedirs(bin_dir)
        adb = os.path.join(bin_dir, "adb")
        with open(FAKE_ADB, "rb") as src, open(adb, "wb") as dst:
            dst.write(("#!" + PY + "\n").encode() + src.read())
        os.chmod(adb, 0o755)
        self.calls = os.path.join(self.tmp, "adb-calls.log")
        self.env["PATH"] = bin_dir + os.pathsep + self.env.get("PATH", "")
        self.env["KVR_FAKE_ADB_LOG"] = self.calls

    def adb_calls(self):
        if not os.path.exists(self.calls):
            return []
        return [json.loads(line) for line in read(self.calls).splitlines()]

    def make_apk(self):
        os.makedirs(os.path.dirname(self.apk), exist_ok=True)
        with zipfile.ZipFile(self.apk, "w") as z:
            z.writestr("AndroidManifest.xml", "<manifest/>")

    def test_devices_and_their_states(self):
        devices = ("R58M1 device product:a model:Galaxy_S21 device:b transport_id:1;"
                   "emulator-5554 unauthorized transport_id:2;"
                   "0123ABC no permissions (missing udev rules? user is in the plugdev group) usb:1-1;"
                   "XY9 offline transport_id:4")
        run = self.android("devices", env={"KVR_FAKE_ADB_DEVICES": devices}, expect=0)
        found = [(d["serial"], d["state"]) for d in run.of("device")]
        self.assertEqual(found, [("R58M1", "device"), ("emulator-5554", "unauthorized"),
                                 ("0123ABC", "no permissions"), ("XY9", "offline")])
        hints = {d["serial"]: d["hint"] for d in run.of("device")}
        self.assertEqual(hints["R58M1"], "")
        self.assertIn("USB-Debugging", hints["emulator-5554"])
        self.assertTrue(hints["0123ABC"] and hints["XY9"])
        self.assertEqual(run.of("device")[0]["name"], "Galaxy S21")
        self.assertFalse(run.of("hint"))

        for listing, hint in (("", "Kein Handy gefunden"), ("X1 unauthorized", "Kein Handy ist bereit")):
            with self.subTest(listing=listing):
                none = self.android("devices", env={"KVR_FAKE_ADB_DEVICES": listing}, expect=0)
                self.assertIn(hint, none.of("hint")[0]["message"])
        self.assertEqual(self.adb_calls()[0]["args"], ["devices", "-l"])

    def test_without_adb(self):
        self.make_apk()
        # The interpreter is started by its full path, so a PATH without adb is enough.
        env = {"PATH": os.path.join(self.tmp, "leer")}
        for args in (["devices"], ["install", "--serial", "R58M1"]):
            with self.subTest(args=args):
                run = self.android(*args, env=env, expect=1)
                self.assertIn("adb nicht gefunden", run.of("error")[0]["message"])

    def test_install(self):
        ready = {"KVR_FAKE_ADB_DEVICES": "R58M1 device model:Pixel;E5 unauthorized"}
        self.android("install", "--serial", "R58M1", env=ready, expect=1)  # no APK yet
        self.assertEqual(self.adb_calls(), [])
        self.make_apk()
        self.android("install", "--serial", "R58M1", env=ready, expect=0)
        call = self.adb_calls()[-1]
        self.assertEqual(call["args"], ["-s", "R58M1", "install", "-r", self.apk])
        self.assertIn("AndroidManifest.xml", call["entries"])

        cases = [
            ("refused by the phone", "R58M1", {"KVR_FAKE_ADB_INSTALL": "refuse"}, 1, "INSTALL_FAILED"),
            # Older adb versions exit 0 although the phone refused the APK.
            ("refused, adb exits 0", "R58M1", {"KVR_FAKE_ADB_INSTALL": "refuse-exit0"}, 1, "INSTALL_FAILED"),
            ("phone not ready", "E5", {}, 1, "unauthorized"),
            ("unknown phone", "ZZ", {}, 1, "not found"),
        ]
        for name, serial, extra, code, text in cases:
            with self.subTest(case=name):
                run = self.android("install", "--serial", serial, env=dict(ready, **extra), expect=code)
                self.assertIn(text, run.of("error")[0]["message"])
        before = len(self.adb_calls())
        for serial in ("-d", "a b", "x\ny", "ü"):
            with self.subTest(serial=serial):
                self.android("install", "--serial", serial, env=ready, expect=2)
        self.assertEqual(len(self.adb_calls()), before)


if __name__ == "__main__":
    import unittest
    unittest.main()
