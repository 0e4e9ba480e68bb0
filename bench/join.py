#!/usr/bin/env python3
"""How fast quiltpage-join joins pages, against the time Chromium alone takes to load them.

    bench/join.py [--build BUILD_DIR] [--sizes 10,100,500] [--latency MS] [--jobs 1,5] [--repeat 3]
    bench/join.py --against-plain=--self-contained [--sizes 30]
    bench/join.py --pdf [--sizes 100]
    bench/join.py --epub [--sizes 100]

Generates pages of about 50 KB (headings with ids, tables, lists, inline scripts, three pictures of
their own, links to other pages and their sections, non-ASCII text), serves them on 127.0.0.1 and,
for each N:
  - the floor: the same Chromium, started and driven directly over its DevTools pipe, navigating to
    the N pages one after another and waiting for each to reach "complete" (pictures included),
    then ended, so that both sides pay for starting and ending the browser;
  - quiltpage-join joining the N pages with each --jobs value: time per page, against the floor;
    each is the median of --repeat runs, floor and joins taken in turn so that a drift of the
    machine's speed falls on all alike;
  - in one more run of the last --jobs value, watched: the peak memory (PSS) of the whole process
    tree and the CPU time of quiltpage-join itself next to that of its Chromium processes.
--against-plain OPTIONS times quiltpage-join with those options (--self-contained, or --link-pages
--contents, say) against a plain join of the same pages instead, with the peak memory of each; --pdf
(--epub) times a join into a PDF file (an EPUB book) against one into an HTML file.
--latency MS makes the server wait that long before every answer (pages and pictures alike), as
the real web does. Without it, one page that answers after 5 s shows what waiting costs.
Nothing leaves this machine: pages are served on loopback and Chromium resolves no other name.
"""
import argparse
import http.server
import json
import os
import random
import shutil
import socketserver
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CLK = os.sysconf("SC_CLK_TCK")
SLOW_SECONDS = 5.0


def make_page(i):
    rnd = random.Random(i)
    words = ["quilt", "page", "Größe", "naïve", "café", "日本語", "данные", "θέμα", "patch", "stitch", "seam"]
    parts = [f"<!DOCTYPE html><html><head><meta charset='utf-8'><title>Page {i}</title>",
             "<style>body{font-family:sans-serif} table{border-collapse:collapse}</style>",
             f"<script>window.pageNumber={i};</script></head><body>"]
    parts.append(f"<h1 id='top'>Chapter {i}: {' '.join(rnd.choice(words) for _ in range(4))}</h1>")
    pictures = 0
    section = 0
    while sum(len(p) for p in parts) < 48_000:
        section += 1
        other = rnd.randint(1, 500)
        parts.append(f"<h2 id='s{section}'>Section {section}</h2><p>" +
                     " ".join(rnd.choice(words) for _ in range(120)) +
                     f" See <a href='page-{other}.html#s{rnd.randint(1, 8)}'>chapter {other}</a>," +
                     f" <a href='#s{rnd.randint(1, section)}'>above</a>.</p>")
        parts.append("<ul>" + "".join(f"<li>{rnd.choice(words)} {k}</li>" for k in range(12)) + "</ul>")
        parts.append("<table>" + "".join(
            "<tr>" + "".join(f"<td>{rnd.randint(0, 10**6)}</td>" for _ in range(6)) + "</tr>" for _ in range(8)) +
            "</table>")
        if pictures < 3:
            pictures += 1
            parts.append(f"<img src='images/page-{i}-{pictures}.png' alt='figure {pictures}'>")
        parts.append(f"<script>document.write('<p>written by script {rnd.randint(1, 9)}</p>')</script>")
    parts.append("</body></html>")
    return "".join(parts).encode("utf-8")


def make_picture(size=64):
    """A valid PNG of size x size pixels."""
    rows = b"".join(b"\0" + bytes(v for x in range(size) for v in (x * 4 % 256, y * 4 % 256, 128)) for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


class Handler(http.server.BaseHTTPRequestHandler):
    pages = {}
    picture = b""
    latency = 0.0  # seconds every answer waits

    def do_GET(self):
        time.sleep(self.latency)
        path = self.path.split("?")[0]
        if path == "/slow":
            time.sleep(SLOW_SECONDS)
            self.answer(b"<!DOCTYPE html><body><p>slow</p></body>", "text/html; charset=utf-8")
        elif path in self.pages:
            self.answer(self.pages[path], "text/html; charset=utf-8")
        elif path.startswith("/images/"):
            self.answer(self.picture, "image/png")
        else:
            self.send_error(404)

    def answer(self, body, content_type):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a browser that no longer wants an answer closes its connection


def descendants(pid):
    """pid and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                pass
    result, todo = [], [pid]
    while todo:
        p = todo.pop()
        result.append(p)
        todo.extend(children.get(p, []))
    return result


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK  # utime + stime


def pss_kb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def start_join(program, urls, output, jobs, options=(), timeout=60):
    env = dict(os.environ, QUILTPAGE_LOOPBACK_ONLY="1")
    return subprocess.Popen([program, "-o", output, "--timeout", str(timeout), "--jobs", str(jobs), *options, *urls],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)


def time_join(program, urls, output, jobs, options=()):
    """Runs quiltpage-join, looked at by no one; returns (seconds, exit code)."""
    start = time.monotonic()
    proc = start_join(program, urls, output, jobs, options)
    proc.wait()
    return time.monotonic() - start, proc.returncode


def watch_join(program, urls, output, jobs, options=()):
    """Runs quiltpage-join; returns (seconds, peak tree PSS in MB, own CPU s, browser CPU s, exit code)."""
    start = time.monotonic()
    proc = start_join(program, urls, output, jobs, options)
    peak, own, browser = 0, 0.0, {}
    while proc.poll() is None:
        tree = descendants(proc.pid)
        peak = max(peak, sum(pss_kb(p) for p in tree))
        try:
            own = cpu_seconds(proc.pid)
        except OSError:
            pass
        for p in tree[1:]:
            try:
                browser[p] = cpu_seconds(p)
            except OSError:
                pass
        # Reading the memory of every process costs: a look every quarter second, and the times
        # are taken in runs of their own.
        time.sleep(0.25)
    return time.monotonic() - start, peak / 1024, own, sum(browser.values()), proc.returncode


class Chromium:
    """Chromium alone over its DevTools pipe, started as quiltpage-join starts it."""

    def __init__(self, executable, extra_args=()):
        self.profile = tempfile.mkdtemp(prefix="quiltpage-bench-")
        # Chromium leaves a folder in its temporary folder on every run: it goes with the profile.
        temporary = os.path.join(self.profile, "t")
        os.mkdir(temporary)
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The switches quiltpage-join starts it with, so that both load the same pages the same way.
        args = [executable, "--headless=new", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-extensions", "--disable-default-apps", "--mute-audio", "--password-store=basic",
                "--window-size=1280,800",
                "--disable-features=BackForwardCache,SpareRendererForSitePerProcess,WebUIOmniboxPopup,"
                "WebUIOmniboxAimPopup",
                "--remote-debugging-pipe", f"--user-data-dir={self.profile}",
                "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1", *extra_args,
                "about:blank"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")

        def setup():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.proc = subprocess.Popen(args, preexec_fn=setup, pass_fds=(3, 4), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=self.profile, TMPDIR=temporary))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer, self.next_id = b"", 0

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                chunk = os.read(self.from_browser, 1 << 16)
                if not chunk:
                    raise RuntimeError("browser ended")
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(raw)
            if reply.get("id") == self.next_id:
                return reply.get("result", {})

    def close(self):
        os.close(self.to_browser)
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)


def evaluate_in_page(address, expression):
    """The value of a script's expression in the page at that address, once loaded in Chromium."""
    browser = Chromium(os.environ.get("QUILTPAGE_CHROMIUM", "/usr/lib/chromium/chromium"))
    try:
        target = browser.call("Target.createTarget", {"url": "about:blank", "newWindow": True, "width": 1280,
                                                      "height": 800})["targetId"]
        session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        browser.call("Page.navigate", {"url": address}, session)
        evaluate = lambda text: browser.call("Runtime.evaluate", {"expression": text, "returnByValue": True},
                                             session).get("result", {}).get("value")
        while evaluate("document.readyState") != "complete":
            time.sleep(0.01)
        return evaluate(expression)
    finally:
        browser.close()


def join_program(build):
    """The quiltpage-join of a build folder; exits when it has not been built."""
    program = os.path.join(build, "src", "cli", "quiltpage-join")
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} not found: build first (scripts/test or cmake --build)")
    return program


def floor_seconds(executable, urls):
    """Like quiltpage-join's run, from starting Chromium to having ended it."""
    start = time.monotonic()
    browser = Chromium(executable)
    try:
        # A visible tab of a 1280x800 window, as quiltpage-join's loading views are.
        target = browser.call("Target.createTarget", {"url": "about:blank", "newWindow": True, "width": 1280,
                                                      "height": 800})["targetId"]
        session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for url in urls:
            browser.call("Page.navigate", {"url": url}, session)
            while browser.call("Runtime.evaluate", {"expression": "document.readyState", "returnByValue": True},
                               session)["result"]["value"] != "complete":
                time.sleep(0.002)
    finally:
        browser.close()
    return time.monotonic() - start


def compare_against_plain(program, base, sizes, jobs, repeat, output, options, optioned_output=None):
    """A join with these options (or into this other file) against a plain one of the same pages:
    time and peak memory."""
    optioned_output = optioned_output or output
    print(f"{'N':>5} {'plain s/page':>13} {'with options':>13} {'x plain':>8} {'plain MB':>9} {'options MB':>11} "
          f"{'x plain':>8}")
    for n in sizes:
        urls = [f"{base}/page-{i}.html" for i in range(1, n + 1)]
        plain, optioned = [], []
        for _ in range(repeat):
            plain.append(time_join(program, urls, output, jobs)[0] / n)
            optioned.append(time_join(program, urls, optioned_output, jobs, options)[0] / n)
        plain_peak = watch_join(program, urls, output, jobs)[1]
        optioned_peak = watch_join(program, urls, optioned_output, jobs, options)[1]
        p, o = statistics.median(plain), statistics.median(optioned)
        print(f"{n:>5} {p:>13.4f} {o:>13.4f} {o / p:>8.2f} {plain_peak:>9.0f} {optioned_peak:>11.0f} "
              f"{optioned_peak / plain_peak:>8.2f}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--sizes", default="10,100,500")
    parser.add_argument("--latency", type=int, default=0, help="milliseconds every answer of the server waits")
    parser.add_argument("--jobs", default="1,5", help="the --jobs values to time, the default last")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each, taken in turn; the median is shown")
    parser.add_argument("--against-plain", metavar="OPTIONS",
                        help="time a join with these options against a plain join instead of the floor")
    parser.add_argument("--pdf", action="store_true",
                        help="time a join into a PDF against one into an HTML file instead of the floor")
    parser.add_argument("--epub", action="store_true",
                        help="time a join into an EPUB against one into an HTML file instead of the floor")
    args = parser.parse_args()
    program = join_program(args.build)
    executable = os.environ.get("QUILTPAGE_CHROMIUM", "/usr/lib/chromium/chromium")

    sizes = [int(s) for s in args.sizes.split(",")]
    jobs = [int(j) for j in args.jobs.split(",")]
    Handler.pages = {f"/page-{i}.html": make_page(i) for i in range(1, max(sizes) + 1)}
    Handler.picture = make_picture()
    Handler.latency = args.latency / 1000
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    average = sum(len(p) for p in Handler.pages.values()) / len(Handler.pages)
    print(f"pages of {average / 1024:.1f} KB with 3 pictures each, served on {base}, "
          f"every answer after {args.latency} ms; median of {args.repeat} runs taken in turn")
    work = tempfile.mkdtemp(prefix="quiltpage-bench-out-")
    output = os.path.join(work, "joined.html")
    if args.against_plain or args.pdf or args.epub:
        try:
            compare_against_plain(program, base, sizes, jobs[-1], args.repeat, output,
                                  (args.against_plain or "").split(),
                                  os.path.join(work, "joined.pdf") if args.pdf
                                  else os.path.join(work, "joined.epub") if args.epub else None)
        finally:
            shutil.rmtree(work, ignore_errors=True)
            server.shutdown()
        return
    print(f"{'N':>5} {'floor s/page':>13}" + "".join(f" {f'-j {j} s/page':>12} {'x floor':>7}" for j in jobs) +
          f" {'peak MB':>8} {'own CPU s':>10} {'browser CPU s':>14} {'own/browser':>11}")
    first_per_page = None
    try:
        for n in sizes:
            urls = [f"{base}/page-{i}.html" for i in range(1, n + 1)]
            floors, joins, failed = [], {j: [] for j in jobs}, set()
            for _ in range(args.repeat):
                floors.append(floor_seconds(executable, urls) / n)
                for j in jobs:
                    seconds, code = time_join(program, urls, output, j)
                    joins[j].append(seconds / n)
                    if code != 0:
                        failed.add(f"-j {j} exit {code}")
            floor = statistics.median(floors)
            line = f"{n:>5} {floor:>13.4f}"
            for j in jobs:
                per_page = statistics.median(joins[j])
                line += f" {per_page:>12.4f} {per_page / floor:>7.2f}"
            first_per_page = first_per_page or per_page
            _, peak, own, browser, _ = watch_join(program, urls, output, jobs[-1])
            print(line + f" {peak:>8.0f} {own:>10.2f} {browser:>14.2f} {own / browser * 100:>10.1f}%" +
                  (f"  ({', '.join(sorted(failed))})" if failed else ""), flush=True)
        print(f"with -j {jobs[-1]}, per-page time at N={sizes[-1]} is {per_page / first_per_page:.2f} x "
              f"that at N={sizes[0]}")

        if args.latency == 0:
            fast = watch_join(program, [f"{base}/page-1.html"], output, jobs[-1])
            slow = watch_join(program, [f"{base}/slow"], output, jobs[-1])
            print(f"a page that takes {SLOW_SECONDS:.0f} s: {slow[0]:.1f} s in all, quiltpage-join's own CPU "
                  f"{slow[2] * 1000:.0f} ms against {fast[2] * 1000:.0f} ms for a fast page "
                  f"(waiting cost {max(0.0, slow[2] - fast[2]) * 1000:.0f} ms)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
        server.shutdown()


if __name__ == "__main__":
    main()
