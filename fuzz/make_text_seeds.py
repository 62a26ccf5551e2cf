#!/usr/bin/env python3
"""Writes small seed corpora for the text fuzz targets: OUT/<target>/<name>."""
import os
import sys

SETTINGS = (b"settings_format = 1\n[video]\nscale = 2\nvsync = true\n[audio]\nvolume = 80\n"
            b"[hotkeys]\nscreenshot = \"F12\"\n[controller]\n# shared\ndeadzone = 0.15\np1_mode = \"analog\"\n"
            b"button_map = [\n  \"cross\",\n  \"circle\",\n]\nshader = \"\"\"\nline\n[x]\n\"\"\"\n[game]\nlanguage = \"de\"\n")
PRESETS = (b"order = [\"niedrig\", \"hoch\"]\n[niedrig]\nlabel = \"Niedrig\"\nscale = \"1\"\nvsync = false\n"
           b"[hoch]\nlabel = \"Hoch\"  # comment\nscale = \"4\"\nvsync = true\n")
STATE = (b"format_version = 2\n\n[[package]]\nid = \"psx.widescreen\"\n[package.meta]\nx = 1\n\n"
         b"[[package]]\nid = \"psx.enhancement.hd-textures\"\nversion = \"1.0\"\n\n[[feature]]\n"
         b"package_id = \"psx.enhancement.hd-textures\"\nid = \"hd-textures\"\nenabled = true\n"
         b"[feature.values]\ndump = \"false\"\n")
NAMES = (b"SLES-04417/replacements/a.png\nSLES-04417/replacements/ui/b.webp\nSLES-04417/config.yaml\n"
         b"SLES-04417/dumps/c.png\n__MACOSX/._a.png\npack\\replacements\\d.jpg\n./replacements//e.png\n")
EVENTS = (b"{\"event\":\"phase\",\"game\":\"kvr1996\",\"phase\":\"build\"}\n"
          b"{\"event\":\"progress\",\"done\":3,\"total\":1e400}\n{\"event\":\"result\",\"ok\":false,\"code\":2.9}\n"
          b"{\"event\":\"missing\",\"id\":\"python\",\"download\":{\"url\":\"x\",\"sha256\":\"ab\",\"size\":-1}}\n"
          b"plain text line\n{\"event\":\"disc\",\"games\":[\"a\",1,null]}\n")

SEEDS = {
    "settings_fuzz": {"game-and-shared": SETTINGS + SETTINGS.replace(b"2", b"4"), "crlf": SETTINGS.replace(b"\n", b"\r\n")},
    "presets_fuzz": {"file-and-settings": PRESETS + b"\0" + SETTINGS, "file-only": PRESETS},
    "mod_state_fuzz": {"state": STATE, "crlf": STATE.replace(b"\n", b"\r\n")},
    "pack_plan_fuzz": {"names": NAMES, "loose": b"a.png\nP/b.png\nreadme.txt\n"},
    "events_fuzz": {"events": EVENTS},
}


def main(out_dir):
    for target, seeds in SEEDS.items():
        folder = os.path.join(out_dir, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "text-seeds")
