# Two walkers, eight directions a step: the first cell both reach in the same least number of
# steps.
from collections import deque


def wave(grid, n, m, mark):
    start = None
    for i in range(n):
        for j in range(m):
            if grid[i][j] == mark:
                start = (i, j)
    dist = [[-1] * m for _ in range(n)]
    if start is None:
        return dist
    dist[start[0]][start[1]] = 0
    queue = deque([start])
    while queue:
        r, c = queue.popleft()
        for dr in (-1, 0, 1):
            for dc in (-1, 0, 1):
                i, j = r + dr, c + dc
                if 0 <= i < n and 0 <= j < m and grid[i][j] != "X" and dist[i][j] < 0:
                    dist[i][j] = dist[r][c] + 1
                    queue.append((i, j))
    return dist


def main():
    with open("meet.in", newline="") as f:
        text = f.read().replace("\r", "")
    # N and M may stand on one line or two; the grid starts on the line after M.
    pos, header = 0, []
    while len(header) < 2:
        while text[pos] in " \t\n":
            pos += 1
        end = pos
        while end < len(text) and text[end] not in " \t\n":
            end += 1
        header.append(int(text[pos:end]))
        pos = end
    n, m = header
    newline = text.find("\n", pos)
    rows = text[newline + 1:].split("\n") if newline >= 0 else []
    grid = []
    for i in range(n):
        if i < len(rows) and (i < len(rows) - 1 or rows[i] != ""):
            row = rows[i][:m]
            grid.append(row + "." * (m - len(row)))
        else:
            grid.append("X" * m)
    a, b = wave(grid, n, m, "R"), wave(grid, n, m, "J")
    best = None
    for i in range(n):
        for j in range(m):
            if a[i][j] >= 0 and a[i][j] == b[i][j] and (best is None or a[i][j] < best[0]):
                best = (a[i][j], i + 1, j + 1)
    with open("meet.out", "w") as f:
        f.write("256 0 0\n" if best is None else "%d %d %d\n" % (best[0] + 1, best[1], best[2]))


main()
