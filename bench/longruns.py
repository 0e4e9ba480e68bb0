#!/usr/bin/python3
"""Long runs against servers that limit, challenge, stop and change: quiltpage-join's politeness,
retries, resumes and updates.

    bench/longruns.py [--build BUILD_DIR] [--only unlimited,limited,challenge,resume,update]

Serves bench/join.py's generated pages (about 50 KB, three pictures each) on 127.0.0.1, each with an
ETag and a Last-Modified that conditional requests are answered by (304), and prints:
  - unlimited: 100 pages joined with the defaults against the sequential reference (the same
    Chromium loading them one after another, each to "complete"), with every answer at once and
    with every answer 300 ms late;
  - limited: the same 100 pages from a server that answers 429 (Retry-After: 2) to every third
    burst of five page requests (a page it refused comes through when asked again), and 503 once to
    every seventh page: pages missing, retries made sooner than asked, and whether the book is the
    one the unlimited server gave;
  - challenge: a page behind a check of the browser that passes after 5 s (a script sets a cookie
    and reloads), and one whose check never passes: which was joined, what was said;
  - resume: 1000 pages, the run killed (SIGKILL, browser and all) once half the pages were served,
    then run again with --resume: the pages loaded twice, and whether the book is the
    uninterrupted run's;
  - update: 10 of the 1000 pages changed, then --update: pages loaded again (200) and asked (304),
    its time against the first run's, and whether its book is a fresh join's.
Nothing leaves this machine.
"""
import argparse
import hashlib
import http.server
import os
import signal
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import join as joinbench  # noqa: E402

CHALLENGE = (b"<!DOCTYPE html><html><head><title>Just a moment...</title></head><body>"
             b"<div id='challenge-running'>Checking your browser before accessing the site.</div>%s</body></html>")
PASS_SCRIPT = (b"<script>setTimeout(() => { document.cookie = 'passed=1; path=/'; location.reload(); }, 5000);"
               b"</script>")


class Site:
    """The pages, what the server did, and how it limits."""

    def __init__(self, count):
        self.pages = {f"/page-{i}.html": joinbench.make_page(i) for i in range(1, count + 1)}
        self.picture = joinbench.make_picture()
        self.lock = threading.Lock()
        self.log = []  # (time, path, status)
        self.latency = 0.0
        self.limiting = False
        self.started = time.monotonic()
        self.refused_once = set()
        self.page_requests = 0
        self.slowed_down = set()

    def change(self, path):
        self.pages[path] = self.pages[path].replace(b"</body>", b"<p>Changed since.</p></body>")

    def record(self, path, status):
        with self.lock:
            self.log.append((time.monotonic(), path, status))

    def documents(self, since=0.0):
        return [(t, p, s) for t, p, s in self.log if t >= since and p.startswith(("/page-", "/challenge"))]


def etag_of(body):
    return '"' + hashlib.sha1(body).hexdigest()[:16] + '"'


def handler_for(site):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            time.sleep(site.latency)
            path = self.path.split("?")[0]
            if path in site.pages:
                if site.limiting:
                    number = int(path[len("/page-"):-len(".html")])
                    with site.lock:
                        burst = site.page_requests // 5
                        site.page_requests += 1
                        slow_down = burst % 3 == 2 and path not in site.slowed_down
                        if slow_down:
                            site.slowed_down.add(path)
                        first = not slow_down and number % 7 == 0 and path not in site.refused_once
                        if first:
                            site.refused_once.add(path)
                    if slow_down:
                        return self.refuse(429, {"Retry-After": "2"}, path)
                    if first:
                        return self.refuse(503, {}, path)
                body = site.pages[path]
                etag = etag_of(body)
                if self.headers.get("If-None-Match") == etag:
                    site.record(path, 304)
                    self.send_response(304)
                    self.send_header("ETag", etag)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                site.record(path, 200)
                self.answer(200, body, "text/html; charset=utf-8", {"ETag": etag,
                                                                    "Last-Modified": "Tue, 01 Dec 2026 10:00:00 GMT"})
            elif path == "/challenge-pass":
                if "passed=1" in (self.headers.get("Cookie") or ""):
                    site.record(path, 200)
                    self.answer(200, b"<!DOCTYPE html><title>Behind the check</title><p>The page behind the check.</p>",
                                "text/html; charset=utf-8")
                else:
                    site.record(path, 503)
                    self.answer(503, CHALLENGE % PASS_SCRIPT, "text/html; charset=utf-8")
            elif path == "/challenge-never":
                site.record(path, 403)
                self.answer(403, CHALLENGE % b"", "text/html; charset=utf-8")
            elif path.startswith("/images/"):
                self.answer(200, site.picture, "image/png")
            else:
                self.answer(404, b"not here", "text/plain")

        def refuse(self, status, headers, path):
            site.record(path, status)
            self.answer(status, b"<p>Slow down.</p>", "text/html", headers)

        def answer(self, status, body, content_type, headers=None):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            for name, value in (headers or {}).items():
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    return Handler


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


def serve(site):
    server = Server(("127.0.0.1", 0), handler_for(site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


class Joiner:
    def __init__(self, program, work):
        self.program = program
        self.env = dict(os.environ, QUILTPAGE_LOOPBACK_ONLY="1", XDG_CACHE_HOME=os.path.join(work, "cache"))

    def start(self, urls, output, options=()):
        listing = output + ".list"
        with open(listing, "w") as f:
            f.write("\n".join(urls) + "\n")
        return subprocess.Popen([self.program, "-o", output, "-l", listing, *options], stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, env=self.env, start_new_session=True)

    def run(self, urls, output, options=()):
        start = time.monotonic()
        proc = self.start(urls, output, options)
        _, err = proc.communicate()
        return time.monotonic() - start, proc.returncode, err.decode(errors="replace")


def tell_lines(err, word):
    """Prints what the run said on the lines that hold the word."""
    for line in err.splitlines():
        if word in line:
            print(f"  it said: {line}")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def unlimited(joiner, work):
    site = Site(100)
    server, base = serve(site)
    urls = [f"{base}/page-{i}.html" for i in range(1, 101)]
    executable = os.environ.get("QUILTPAGE_CHROMIUM", "/usr/lib/chromium/chromium")
    print("unlimited server, 100 pages                     reference s   join s   x reference")
    for latency in (0.0, 0.3):
        site.latency = latency
        reference = joinbench.floor_seconds(executable, urls)
        for options in ([], ["--per-host", "5"]):
            seconds, code, _ = joiner.run(urls, os.path.join(work, "unlimited.html"), options)
            print(f"  answers after {latency * 1000:3.0f} ms, {' '.join(options) or 'defaults':15}  {reference:12.1f} "
                  f"{seconds:8.1f} {seconds / reference:13.2f}{'' if code == 0 else f'  (exit {code})'}", flush=True)
    server.shutdown()


def limited(joiner, work):
    site = Site(100)
    server, base = serve(site)
    urls = [f"{base}/page-{i}.html" for i in range(1, 101)]
    _, _, _ = joiner.run(urls, os.path.join(work, "never-limited.html"))
    site.log.clear()
    site.limiting = True
    site.started = time.monotonic()
    seconds, code, err = joiner.run(urls, os.path.join(work, "limited.html"))
    book = read(os.path.join(work, "limited.html"))
    missing = sum(1 for i in range(1, 101) if f">Chapter {i}:".encode() not in book)
    early, refused = 0, 0
    last_refusal = {}
    for t, path, status in site.log:
        if path in last_refusal and t < last_refusal[path] + 2.0:
            early += 1
        if status == 429:
            refused += 1
            last_refusal[path] = t
        elif status != 503:
            last_refusal.pop(path, None)
    print(f"limited server: {refused} answers 429, {len(site.refused_once)} pages 503 once; join {seconds:.1f} s, "
          f"exit {code}; pages missing {missing}; retries sooner than asked {early}; "
          f"book as from the unlimited server: {book == read(os.path.join(work, 'never-limited.html'))}")
    tell_lines(err, "waited for the server")
    server.shutdown()


def challenge(joiner, work):
    site = Site(3)
    server, base = serve(site)
    urls = [f"{base}/page-1.html", f"{base}/challenge-pass", f"{base}/page-2.html", f"{base}/challenge-never",
            f"{base}/page-3.html"]
    seconds, code, err = joiner.run(urls, os.path.join(work, "challenge.html"))
    book = read(os.path.join(work, "challenge.html"))
    print(f"challenge: join {seconds:.1f} s, exit {code}; the page behind the passing check joined: "
          f"{b'The page behind the check.' in book}; the check's own text in the book: "
          f"{b'Checking your browser' in book or b'Just a moment' in book}; pages joined "
          f"{sum(1 for i in (1, 2, 3) if f'>Chapter {i}:'.encode() in book)} of 3 others")
    tell_lines(err, "did not pass")
    server.shutdown()


def resume_and_update(joiner, work, do_resume, do_update):
    site = Site(1000)
    server, base = serve(site)
    urls = [f"{base}/page-{i}.html" for i in range(1, 1001)]
    whole = os.path.join(work, "whole.html")
    first_seconds, code, _ = joiner.run(urls, whole)
    print(f"1000 pages, uninterrupted: {first_seconds:.1f} s, exit {code}", flush=True)
    if do_resume:
        book = os.path.join(work, "resumed.html")
        site.log.clear()
        proc = joiner.start(urls, book)
        while len({p for _, p, _ in site.documents()}) < 500 and proc.poll() is None:
            time.sleep(0.05)
        tree = joinbench.descendants(proc.pid)
        for pid in tree:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        proc.wait()
        before = {p for _, p, _ in site.documents()}
        mark = time.monotonic()
        seconds, code, err = joiner.run(urls, book, ["--resume"])
        after = [p for _, p, _ in site.documents(mark)]
        twice = len(before & set(after))
        print(f"  killed after {len(before)} pages were served; --resume: {seconds:.1f} s, exit {code}, loaded "
              f"{len(after)} pages, {twice} of them loaded twice ({twice / 10:.1f} %); the book is the uninterrupted "
              f"run's: {os.path.exists(book) and read(book) == read(whole)}", flush=True)
        tell_lines(err, "before the stop")
    if do_update:
        changed = [f"/page-{i}.html" for i in range(50, 1001, 100)]
        for path in changed:
            site.change(path)
        mark = time.monotonic()
        seconds, code, err = joiner.run(urls, whole, ["--update"])
        asked = site.documents(mark)
        # A changed page is answered 200 twice: to the question (whose body is not read) and to its load.
        loaded = sorted({p for _, p, s in asked if s == 200})
        not_modified = sum(1 for _, _, s in asked if s == 304)
        fresh = os.path.join(work, "fresh.html")
        joiner.run(urls, fresh)
        print(f"  10 pages changed; --update: {seconds:.1f} s = {seconds / first_seconds * 100:.1f} % of the first run, "
              f"exit {code}; loaded again {len(loaded)} (the changed ones: {loaded == sorted(changed)}), answered "
              f"304 (not changed): {not_modified}; the book is a fresh join's: {read(whole) == read(fresh)}")
        tell_lines(err, "unchanged")
    server.shutdown()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--only", default="unlimited,limited,challenge,resume,update")
    args = parser.parse_args()
    parts = args.only.split(",")
    joiner_program = joinbench.join_program(args.build)
    with tempfile.TemporaryDirectory(prefix="quiltpage-longruns-") as work:
        joiner = Joiner(joiner_program, work)
        if "unlimited" in parts:
            unlimited(joiner, work)
        if "limited" in parts:
            limited(joiner, work)
        if "challenge" in parts:
            challenge(joiner, work)
        if "resume" in parts or "update" in parts:
            resume_and_update(joiner, work, "resume" in parts, "update" in parts)


if __name__ == "__main__":
    main()
