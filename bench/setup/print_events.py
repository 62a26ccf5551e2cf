"""Prints N progress events, one JSON object per line, the way a build script
reports: one print per event (the runner sets PYTHONUNBUFFERED, so every
line is its own write)."""
import json
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 500000
for i in range(n):
    print(json.dumps({"event": "progress", "game": "kvr1996", "phase": "compile", "done": i, "total": n}))
print(json.dumps({"event": "result", "ok": True, "games": ["kvr1996"]}))
