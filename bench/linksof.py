#!/usr/bin/env python3
"""How long quiltpage-join --links-of takes to list the pages of a contents page with many links.

    bench/linksof.py [--build BUILD_DIR] [--links 500] [--repeat 3]

Serves on 127.0.0.1 a contents page that builds a list of --links links by script once it has
loaded (as documentation viewers do), and times, from the start of the process:
  - the floor: the same Chromium, started as quiltpage-join starts it, loading the contents page
    until it is complete;
  - quiltpage-join --links-of: until it asks for the first listed page, that is until it has
    loaded the contents page, let it settle, read its links and made its list.
The difference is what listing costs over loading the page.
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import join  # noqa: E402  the server and the Chromium of the join benchmark


def contents_page(links):
    items = ",".join(f"['chapter-{i}.html', 'Chapter {i}']" for i in range(1, links + 1))
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>Contents</title></head><body>"
            "<h1>Contents</h1><ol id='toc'></ol><script>addEventListener('load', () => { toc.innerHTML = "
            f"[{items}].map(([to, text]) => `<li><a href='${{to}}'>${{text}}</a>`).join(''); }});"
            "</script></body></html>").encode()


def time_listing(program, address, output):
    """Seconds from the start of quiltpage-join until it asks for the first listed page."""
    env = dict(os.environ, QUILTPAGE_LOOPBACK_ONLY="1")
    start = time.monotonic()
    process = subprocess.Popen([program, "-o", output, "--links-of", address], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, env=env)
    process.stderr.readline()  # "[  0%] <the contents page>": its step has begun
    seconds = time.monotonic() - start
    process.send_signal(signal.SIGINT)
    process.wait()
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--links", type=int, default=500)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    program = join.join_program(args.build)
    executable = os.environ.get("QUILTPAGE_CHROMIUM", "/usr/lib/chromium/chromium")
    join.Handler.pages = {"/book/index.html": contents_page(args.links)}
    server = join.Server(("127.0.0.1", 0), join.Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    address = f"http://127.0.0.1:{server.server_address[1]}/book/index.html"
    floors, listings = [], []
    with tempfile.TemporaryDirectory(prefix="quiltpage-bench-") as work:
        for _ in range(args.repeat):
            floors.append(join.floor_seconds(executable, [address]))
            listings.append(time_listing(program, address, os.path.join(work, "book.html")))
    server.shutdown()
    floor, listing = statistics.median(floors), statistics.median(listings)
    print(f"a contents page with {args.links} links, median of {args.repeat}: loading it {floor:.2f} s, "
          f"listing its pages {listing:.2f} s ({listing - floor:+.2f} s)")


if __name__ == "__main__":
    main()
