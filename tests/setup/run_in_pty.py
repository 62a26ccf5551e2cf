#!/usr/bin/env python3
"""Runs a program with its standard output on a pseudo-terminal, as a person's
terminal would have it, and its standard error on a pipe, so that a test sees
both streams apart and byte for byte.

    run_in_pty.py OUT_FILE ERR_FILE PROGRAM [ARGS...]

The pseudo-terminal translates nothing ("\\n" stays "\\n"). What the program
wrote goes to OUT_FILE and ERR_FILE; the exit code is the program's (128 + the
signal when one ended it).
"""
import os
import pty
import subprocess
import sys
import termios
import threading


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    out_file, err_file, cmd = argv[1], argv[2], argv[3:]
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.ONLCR  # output flags: keep line ends as written
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.PIPE)
    os.close(slave)
    err = []
    reader = threading.Thread(target=lambda: err.append(proc.stderr.read()))
    reader.start()
    out = []
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:  # EIO: every writer has closed the terminal
            break
        if not data:
            break
        out.append(data)
    code = proc.wait()
    reader.join()
    os.close(master)
    with open(out_file, "wb") as f:
        f.write(b"".join(out))
    with open(err_file, "wb") as f:
        f.write(b"".join(err))
    return code if code >= 0 else 128 - code


if __name__ == "__main__":
    sys.exit(main(sys.argv))
