#!/usr/bin/env python3
"""How long quiltpage-join takes over one large page full of <noscript> elements.

    bench/largepage.py [--build BUILD_DIR] [--megabytes 5] [--noscripts 2000] [--repeat 3]

Serves on 127.0.0.1 one page whose body holds about --megabytes MB of paragraphs with --noscripts
<noscript> elements spread among them, and times quiltpage-join joining it (read as soon as it has
loaded), against the same join of a page of the same size without them. Reading the body keeps
each <noscript> as the page wrote it, so their number must not make the read slower than linear.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import join  # noqa: E402  the server of the join benchmark


def make_page(megabytes, noscripts):
    paragraph = "<p>" + "quilt page stitch seam Größe " * 20 + "</p>"
    count = megabytes * 1024 * 1024 // len(paragraph.encode())
    every = max(1, count // noscripts) if noscripts else 0
    parts, placed = [], 0
    for i in range(count):
        parts.append(paragraph)
        if every and i % every == 0 and placed < noscripts:
            parts.append(f"<noscript><img src='fallback-{placed}.png' alt='{placed}'></noscript>")
            placed += 1
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>large</title></head><body>" +
            "".join(parts) + "</body></html>").encode()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--megabytes", type=int, default=5)
    parser.add_argument("--noscripts", type=int, default=2000)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    program = join.join_program(args.build)
    join.Handler.pages = {"/with.html": make_page(args.megabytes, args.noscripts),
                          "/without.html": make_page(args.megabytes, 0)}
    server = join.Server(("127.0.0.1", 0), join.Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    env = dict(os.environ, QUILTPAGE_LOOPBACK_ONLY="1")
    with tempfile.TemporaryDirectory(prefix="quiltpage-bench-") as work:
        times = {"with": [], "without": []}
        for _ in range(args.repeat):
            for kind in times:
                start = time.monotonic()
                status = subprocess.run([program, "-o", os.path.join(work, "joined.html"), "--settle", "0",
                                         "--timeout", "120", f"{base}/{kind}.html"],
                                        stderr=subprocess.DEVNULL, env=env).returncode
                times[kind].append(time.monotonic() - start)
                if status != 0:
                    print(f"the join of {kind}.html exited with {status}")
    server.shutdown()
    with_noscripts, without = statistics.median(times["with"]), statistics.median(times["without"])
    print(f"a page of {args.megabytes} MB, median of {args.repeat} joins: {without:.2f} s; with "
          f"{args.noscripts} <noscript> elements: {with_noscripts:.2f} s ({with_noscripts / without:.2f} x)")


if __name__ == "__main__":
    main()
