# One line: two decimals from 0 to 1000000, one space between them.
import re
import sys

text = sys.stdin.read()
m = re.fullmatch(r"(\d+(?:\.\d+)?) (\d+(?:\.\d+)?)\n", text)
if not m or max(float(m.group(1)), float(m.group(2))) > 1e6:
    print("expected two decimals from 0 to 1000000 on one line")
    sys.exit(43)
sys.exit(42)
