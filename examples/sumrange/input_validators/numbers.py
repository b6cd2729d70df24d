# n, then n integers of absolute value at most 10^12, one space between them.
import re
import sys

lines = sys.stdin.read().split("\n")
ok = len(lines) == 3 and lines[2] == "" and re.fullmatch(r"[1-9]\d*", lines[0])
if ok:
    values = lines[1].split(" ")
    ok = len(values) == int(lines[0]) <= 100000 and all(re.fullmatch(r"-?(0|[1-9]\d*)", v) and abs(int(v)) <= 10**12 for v in values)
sys.exit(42 if ok else 43)
