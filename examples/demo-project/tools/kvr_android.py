#!/usr/bin/env python3
"""Android tools and APK build: not part of the demo project.

A real project folder checks and fetches the Android SDK here, builds the APK
and installs it on a phone. The demo answers every command with an error
event and a failing result, so that the Android wizard shows why nothing
happens instead of waiting.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kvr_events import Reporter, utf8_streams  # noqa: E402

CODE_UNAVAILABLE = 1


def main(argv):
    utf8_streams()
    out = Reporter(json_mode=True)
    command = argv[0] if argv else ""
    message = "Android-Build ist in diesem Demo-Projekt nicht verfügbar"
    if command:
        message += " (Befehl: %s)" % command
    out.error(message)
    return out.result(CODE_UNAVAILABLE, message)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
