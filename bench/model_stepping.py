"""The cost of stepping a run from Python: korvane.Model played round by round (and agent by
agent) against korvane.run for the same run, best of several repeats.

    PYTHONPATH=build/release/python python3 bench/model_stepping.py [REPEATS]
"""

import sys
import time

import korvane

RUNS = [
    dict(mode="move change", rounds=100, seed=7),
    dict(mode="change", threshold=0.1, seed=3),
    dict(mode="move", search="global", rounds=50, seed=1),
    dict(mode="move change", size=110, agents=10000, shares=(40, 30, 20, 10), seed=1),
]


def best(play, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        play()
        times.append(time.perf_counter() - start)
    return min(times)


def by_rounds(options):
    model = korvane.Model(**options)
    while model.play_round():
        pass
    return model.play()


def by_steps(options):
    model = korvane.Model(**options)
    while model.step():
        pass
    return model.play()


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    print(f"{'run':50} {'run()':>9} {'rounds':>9} {'ratio':>6} {'steps':>9} {'ratio':>6}")
    for options in RUNS:
        whole = best(lambda: korvane.run(**options), repeats)
        rounds = best(lambda: by_rounds(options), repeats)
        steps = best(lambda: by_steps(options), max(1, repeats // 2))
        name = ", ".join(f"{k}={v}" for k, v in options.items())
        print(
            f"{name:50} {whole:8.3f}s {rounds:8.3f}s {rounds / whole:6.3f}"
            f" {steps:8.3f}s {steps / whole:6.3f}"
        )


if __name__ == "__main__":
    main()
