# Stakes on the boundary of a convex plot: the best total gain of stakes no two of which are
# neighbours along the boundary, the first and the last included.
import math


def best_chain(gains):
    take, skip = 0.0, 0.0
    for g in gains:
        take, skip = skip + g, max(take, skip)
    return max(take, skip)


def main():
    try:
        with open("AGRUM.IN") as f:
            numbers = [int(t) for t in f.read().split()]
    except OSError:
        numbers = [0]
    n = numbers[0] if numbers else 0
    stakes = [tuple(numbers[1 + 3 * k:4 + 3 * k]) for k in range(max(n, 0))]
    answer = 0.0
    if n >= 3:
        cx = sum(s[0] for s in stakes) / n
        cy = sum(s[1] for s in stakes) / n
        stakes.sort(key=lambda s: math.atan2(s[1] - cy, s[0] - cx))
        gains = []
        for k in range(n):
            a, b = stakes[k - 1], stakes[(k + 1) % n]
            gains.append(math.hypot(a[0] - b[0], a[1] - b[1]) * stakes[k][2] / 2)
        answer = max(best_chain(gains[:-1]), best_chain(gains[1:]))
    with open("AGRUM.OUT", "w") as f:
        f.write("%.3f\n" % answer)


main()
