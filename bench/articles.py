#!/usr/bin/python3
"""How close Main only comes to an article reader on real pages joined alone of their sites.

    bench/articles.py CORPUS [--build BUILD_DIR] [--worst 10]

CORPUS is a folder of real pages (NAME.html or NAME.html.gz). Each page is served on 127.0.0.1 on a
port of its own, so that each is a site of its own, and all are joined in one run:
    quiltpage-join --main-only --link-pages PAGES...
The reference is what Mozilla's Readability (the article reader that the join itself carries) takes
for the article of the same page, loaded in the same Chromium. Texts are compared as the
article-extraction benchmarks compare them: the sets of 4-word shingles of each, precision and
recall per page, averaged over the pages where the reader finds an article; F1 of those averages.
Pages the join failed, or for which it kept nothing, are counted apart. Uses Debian's python3 (with
python3-bs4).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import http.server
import socketserver
import signal
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import join  # noqa: E402  the Chromium of the join benchmark
import realpages  # noqa: E402  the corpus unpacked

READER = os.path.join(HERE, "..", "src", "platform", "chromium", "scripts", "thirdparty", "readability",
                      "Readability.js")
WORD = re.compile(r"\w+")


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def shingles(text):
    words = [w.lower() for w in WORD.findall(text)]
    return {tuple(words[i:i + 4]) for i in range(max(len(words) - 3, 1 if words else 0))}


class Late(Exception):
    pass


def reader_texts(addresses):
    """What the article reader takes for each page's article: its text, or None (also for a page that
    keeps the browser busy past 30 s, after which the browser is started again)."""
    with open(READER, encoding="utf-8") as f:
        reader = f.read()
    expression = ("(() => {" + reader + "; try { const a = new Readability(document.cloneNode(true)).parse();"
                  " return a ? a.textContent : null; } catch (e) { return null; } })()")

    def late(*_):
        raise Late()
    signal.signal(signal.SIGALRM, late)
    texts, browser = [], None
    try:
        for address in addresses:
            if browser is None:
                browser = join.Chromium(os.environ.get("QUILTPAGE_CHROMIUM", "/usr/lib/chromium/chromium"))
                target = browser.call("Target.createTarget", {"url": "about:blank", "newWindow": True,
                                                              "width": 1280, "height": 800})["targetId"]
                session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            evaluate = lambda e: browser.call("Runtime.evaluate", {"expression": e, "returnByValue": True},
                                              session).get("result", {}).get("value")
            signal.alarm(30)
            try:
                browser.call("Page.navigate", {"url": address}, session)
                while evaluate("document.readyState") != "complete":
                    time.sleep(0.05)
                time.sleep(0.5)
                texts.append(evaluate(expression))
                signal.alarm(0)
            except Late:
                texts.append(None)
                browser.proc.kill()
                browser.close()
                browser = None
    finally:
        signal.alarm(0)
        if browser is not None:
            browser.close()
    return texts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus")
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--worst", type=int, default=10)
    args = parser.parse_args()
    import bs4
    program = join.join_program(args.build)
    folder = tempfile.mkdtemp(prefix="quiltpage-articles-")
    servers = []
    try:
        names = realpages.unpack(args.corpus, folder)
        addresses = []
        for name in names:
            server = Server(("127.0.0.1", 0), lambda *a, **k: Quiet(*a, directory=folder, **k))
            threading.Thread(target=server.serve_forever, daemon=True).start()
            servers.append(server)
            addresses.append(f"http://127.0.0.1:{server.server_address[1]}/{name}")
        references = reader_texts(addresses)
        output = os.path.join(folder, "joined.html")
        result = subprocess.run([program, "-o", output, "--main-only", "--link-pages", "-j", "5", *addresses],
                                capture_output=True, text=True, env=dict(os.environ, QUILTPAGE_LOOPBACK_ONLY="1"))
        failed = {line.split(": ")[1] for line in result.stderr.splitlines()
                  if line.startswith("quiltpage-join: http") and "marks no main content" not in line
                  and "taken as it stood" not in line and "the picture" not in line}
        with open(output, encoding="utf-8") as f:
            book = f.read()
        parts = iter(re.split(r'<a id="quiltpage-\d+"></a>', book)[1:])
        scores, apart = [], []
        for name, address, reference in zip(names, addresses, references):
            if address in failed:
                apart.append((name, "failed"))
                continue
            ours = shingles(bs4.BeautifulSoup(next(parts, ""), "html.parser").get_text(" "))
            wanted = shingles(reference or "")
            if len(wanted) < 20:
                continue  # no article
            if not ours:
                apart.append((name, "kept nothing"))
                continue
            shared = len(ours & wanted)
            scores.append((shared / len(ours), shared / len(wanted), name))
        precision = sum(s[0] for s in scores) / len(scores)
        recall = sum(s[1] for s in scores) / len(scores)
        print(f"pages with an article: {len(scores)}; apart: {len(apart)} {apart}")
        print(f"precision {precision:.3f}  recall {recall:.3f}  F1 {2 * precision * recall / (precision + recall):.3f}")
        print("worst F1:")
        for p, r, name in sorted(scores, key=lambda s: 2 * s[0] * s[1] / max(s[0] + s[1], 1e-9))[:args.worst]:
            print(f"  {name}: precision {p:.2f} recall {r:.2f}")
    finally:
        for server in servers:
            server.shutdown()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
