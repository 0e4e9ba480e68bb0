#!/usr/bin/env python3
"""How much each page of a join with --page-styles looks as it did, and what the styles cost.

    bench/pagestyles.py [--build BUILD_DIR] [--repeat 3] [--site NAME=FOLDER:PAGE,PAGE,... ...]

Serves each documentation set on 127.0.0.1 (by default those of Debian's documentation packages
that are installed: a Sphinx manual, a Publican book, a DocBook reference and an mdBook book), joins
its pages with quiltpage-join once plainly and once with --page-styles, and prints for each set:
  - for each page, the share of pixels that are the same in a screenshot of its first screen (in a
    tab of a Chromium window of 1 280 x 800, as the loading views of quiltpage-join are) and in one
    of its part in the joined file, in the same window, scrolled to its top;
  - the time of a styled join against a plain one (median of --repeat runs of each, taken in turn);
  - how much the styled file is larger: the style sheets it carries (once), and the rest, a page.
Nothing leaves this machine: pages are served on loopback and Chromium resolves no other name.
"""
import argparse
import base64
import functools
import json
import os
import re
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import join  # noqa: E402  the server, the Chromium and the program lookup
import samejoins  # noqa: E402  the file server

SITES = {
    "sphinx": ("/usr/share/doc/python-jinja2-doc/html",
               ["intro.html", "api.html", "templates.html", "extensions.html", "faq.html"]),
    "publican": ("/usr/share/doc/debian-handbook/html/en-US",
                 ["foreword.html", "sect.apt-cache.html", "apt.html", "basic-configuration.html",
                  "sect.apparmor.html"]),
    "docbook": ("/usr/share/doc/debian-reference-en/docs",
                ["ch01.en.html", "ch02.en.html", "ch03.en.html", "ch04.en.html", "ch05.en.html"]),
    "mdbook": ("/usr/share/doc/rust-doc/html/book",
               ["ch01-01-installation.html", "ch02-00-guessing-game-tutorial.html", "ch03-01-variables-and-mutability.html",
                "ch04-01-what-is-ownership.html", "ch05-01-defining-structs.html"]),
}

# Draws both screenshots and counts the pixels that are the same.
COMPARE = """(async (a, b) => {
    const bitmap = async url => createImageBitmap(await (await fetch(url)).blob());
    const [one, two] = [await bitmap(a), await bitmap(b)];
    const pixels = bitmap => {
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    };
    const [p, q] = [pixels(one), pixels(two)];
    let same = 0;
    for (let i = 0; i < p.length; i += 4)
        same += p[i] === q[i] && p[i + 1] === q[i + 1] && p[i + 2] === q[i + 2] ? 1 : 0;
    return same / (p.length / 4);
})"""


class Screens:
    """A tab of a window of 1 280 x 800 of a Chromium of its own, as quiltpage-join's loading views are,
    for screenshots of its viewport."""

    def __init__(self, executable):
        self.browser = join.Chromium(executable)
        self.target = None

    def open_tab(self):
        """A tab of its own for each page, as each loading view is: what a page before it left in its
        tab (its session storage) would change what it shows."""
        if self.target:
            self.browser.call("Target.closeTarget", {"targetId": self.target})
        self.target = self.browser.call("Target.createTarget", {"url": "about:blank", "newWindow": True,
                                                                 "width": 1280, "height": 800})["targetId"]
        self.session = self.browser.call("Target.attachToTarget",
                                         {"targetId": self.target, "flatten": True})["sessionId"]
        self.call("Page.enable")

    def call(self, method, params=None):
        return self.browser.call(method, params, self.session)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True, "returnByValue": True})
        return result.get("result", {}).get("value")

    def load(self, address):
        self.open_tab()
        self.call("Page.navigate", {"url": address})
        # Left alone while it loads: asked meanwhile, it runs its own scripts at other moments of its
        # layout (a sidebar scrolled to its chapter before its fonts came, or after).
        time.sleep(2.5)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.evaluate("document.readyState") != "complete":
            time.sleep(0.1)

    def shot(self):
        time.sleep(0.3)
        return "data:image/png;base64," + self.call("Page.captureScreenshot", {"format": "png"})["data"]

    def same(self, one, two):
        return self.evaluate(f"{COMPARE}({json.dumps(one)}, {json.dumps(two)})")

    def close(self):
        self.browser.close()


def head_styles(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    head = text[:text.index("</head>")]
    return sum(len(m.encode()) for m in re.findall(r"<style>.*?</style>", head, re.S))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--site", action="append", default=[], metavar="NAME=FOLDER:PAGE,PAGE,...")
    parser.add_argument("--only", help="the one set to look at, by name")
    parser.add_argument("--shots", metavar="FOLDER", help="keep the screenshots there, NAME-N-page.png and NAME-N-part.png")
    args = parser.parse_args()
    program = join.join_program(args.build)
    executable = os.environ.get("QUILTPAGE_CHROMIUM", "/usr/lib/chromium/chromium")
    sites = {name: site for name, site in SITES.items() if os.path.isdir(site[0]) and args.only in (None, name)}
    for site in args.site:
        name, place = site.split("=", 1)
        folder, pages = place.rsplit(":", 1)
        sites[name] = (folder, pages.split(","))

    work = tempfile.mkdtemp(prefix="quiltpage-styles-")
    screens = Screens(executable)
    worst = 1.0
    try:
        for name, (folder, pages) in sites.items():
            _, base = samejoins.serve(functools.partial(samejoins.QuietFiles, directory=folder))
            addresses = [f"{base}/{page}" for page in pages]
            plain, styled = os.path.join(work, f"{name}-plain.html"), os.path.join(work, f"{name}-styled.html")
            times = {"plain": [], "styled": []}
            for _ in range(args.repeat):
                for kind, output, options in (("plain", plain, ()), ("styled", styled, ("--page-styles",))):
                    seconds, status = join.time_join(program, addresses, output, 5, options)
                    if status != 0:
                        print(f"{name}: the {kind} join exited with {status}")
                    times[kind].append(seconds)
            print(f"{name} ({len(pages)} pages, {folder})")
            for i, address in enumerate(addresses):
                screens.load(address)
                original = screens.shot()
                screens.load("file://" + styled)
                screens.evaluate(f"scrollTo(0, document.querySelectorAll('.quiltpage-part')[{i}]"
                                 ".getBoundingClientRect().top + scrollY)")
                joined = screens.shot()
                same = screens.same(original, joined)
                if args.shots:
                    for kind, shot in (("page", original), ("part", joined)):
                        with open(os.path.join(args.shots, f"{name}-{i + 1}-{kind}.png"), "wb") as f:
                            f.write(base64.b64decode(shot.split(",", 1)[1]))
                worst = min(worst, same)
                print(f"  {same * 100:6.2f} % of the pixels the same: {pages[i]}")
            plain_s, styled_s = statistics.median(times["plain"]), statistics.median(times["styled"])
            sheets = head_styles(styled)
            growth = os.path.getsize(styled) - os.path.getsize(plain)
            print(f"  time: {styled_s:.2f} s styled against {plain_s:.2f} s plain ({styled_s / plain_s:.2f} x)")
            print(f"  size: {os.path.getsize(styled)} bytes against {os.path.getsize(plain)}: {sheets} bytes of style"
                  f" sheets once, and {(growth - sheets) / len(pages) / 1024:.2f} KB more a page")
    finally:
        screens.close()
    print(f"the least alike page: {worst * 100:.2f} % of its pixels the same")
    return 0


if __name__ == "__main__":
    sys.exit(main())
