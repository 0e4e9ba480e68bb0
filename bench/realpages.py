#!/usr/bin/env python3
"""Joins real web pages (as their sites served them) in every mode, and says what went wrong.

    bench/realpages.py CORPUS [--build BUILD_DIR] [--modes plain,main-only,...] [--each] [--pictures] [--jobs 5]

CORPUS is a folder of pages saved as NAME.html or NAME.html.gz (tag managers, <noscript> snippets,
cookie banners, custom elements, broken markup: where joins break). They are served on 127.0.0.1;
what they point at elsewhere fails fast, as a page whose resources are gone would. For each mode
(plain, main-only, page-styles, self-contained, pdf, epub), quiltpage-join joins all the pages in one
run and, with --each, every page in a run of its own, and this prints:
  - the pages that failed, with the reason (none may fail for what its markup does);
  - the pictures left out or kept as addresses, by reason (a picture the page showed may not be lost);
  - for an EPUB, the errors epubcheck finds (none may remain);
  - the time each run took.
With --pictures, the addresses of other sites in the pages lead to this machine instead, which answers
those of pictures with a picture (and every other with 404): the pages then show their pictures, and
every one they show must be kept. Nothing leaves this machine: Chromium resolves no name but localhost.
"""
import argparse
import collections
import gzip
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import join  # noqa: E402  the server of the join benchmark

MODES = {
    "plain": ([], "html"),
    "main-only": (["--main-only"], "html"),
    "page-styles": (["--page-styles"], "html"),
    "self-contained": (["--self-contained"], "html"),
    "pdf": ([], "pdf"),
    "epub": ([], "epub"),
}

PICTURE = re.compile(r"^quiltpage-join: (\S+): the picture (\S+) (?:is left out of the \w+|stays an address): (.*)$")
PAGE_LINE = re.compile(r"^quiltpage-join: (\S+): (.*)$")
NOTES = ("it marks no main content", "taken as it stood", "its ", "the picture ")


# A picture of 8 by 8 pixels, and one as SVG.
PNG = bytes.fromhex("89504e470d0a1a0a0000000d49484452000000080000000808020000004b6d29dc0000001149444154789c63"
                    "3811a08115310c2d09006a995001cfce70a00000000049454e44ae426082")
SVG = b'<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>'
PICTURE_PATH = re.compile(r"\.(png|jpe?g|gif|webp|avif|bmp|ico)$|/images?/|/img/|/photos?/", re.IGNORECASE)


class Handler(http.server.SimpleHTTPRequestHandler):
    """The pages of the folder, and with --pictures a picture for each picture of another site."""
    answer = join.Handler.answer
    log_message = join.Handler.log_message

    def do_GET(self):
        if not self.path.startswith("/elsewhere/"):
            return super().do_GET()
        path = self.path.split("?")[0]
        if path.lower().endswith(".svg"):
            self.answer(SVG, "image/svg+xml")
        elif PICTURE_PATH.search(path):
            self.answer(PNG, "image/png")
        else:
            self.send_error(404)


def unpack(corpus, folder):
    """The pages of the corpus as files of the folder; their names."""
    names = []
    for name in sorted(os.listdir(corpus)):
        source = os.path.join(corpus, name)
        if name.endswith(".html.gz"):
            with gzip.open(source, "rb") as packed, open(os.path.join(folder, name[:-3]), "wb") as out:
                shutil.copyfileobj(packed, out)
            names.append(name[:-3])
        elif name.endswith(".html"):
            shutil.copy(source, folder)
            names.append(name)
    return names


def lead_here(folder, names, base):
    """Makes the addresses of other sites in the pages lead to this machine's /elsewhere/."""
    for name in names:
        path = os.path.join(folder, name)
        with open(path, "rb") as page:
            markup = page.read()
        markup = re.sub(rb"(?:https?:)?//(?=[a-z0-9.-]+\.[a-z]{2,}/)", base.encode() + b"elsewhere/", markup)
        with open(path, "wb") as page:
            page.write(markup)


def epub_errors(path):
    result = subprocess.run(["java", "-jar", "/usr/share/java/epubcheck.jar", path], capture_output=True, text=True)
    return [line for line in (result.stdout + result.stderr).splitlines() if line.startswith(("ERROR", "FATAL"))]


def run_join(program, options, extension, addresses, jobs, folder):
    output = os.path.join(folder, "joined." + extension)
    env = dict(os.environ, QUILTPAGE_LOOPBACK_ONLY="1")
    start = time.monotonic()
    result = subprocess.run([program, "-o", output, "-j", str(jobs)] + options + addresses,
                            capture_output=True, text=True, env=env)
    seconds = time.monotonic() - start
    failures, pictures = [], []
    for line in result.stderr.splitlines():
        picture = PICTURE.match(line)
        if picture:
            pictures.append((picture.group(1), picture.group(2), picture.group(3)))
            continue
        page = PAGE_LINE.match(line)
        if page and page.group(1) in addresses and not page.group(2).startswith(NOTES):
            failures.append((page.group(1), page.group(2)))
    errors = epub_errors(output) if extension == "epub" and os.path.exists(output) else []
    if os.path.exists(output):
        os.remove(output)
    return {"status": result.returncode, "seconds": seconds, "failures": failures, "pictures": pictures,
            "epub": errors, "summary": result.stderr.strip().splitlines()[-1:] or [""]}


def report(mode, label, runs):
    failures = [f for run in runs for f in run["failures"]]
    pictures = [p for run in runs for p in run["pictures"]]
    errors = [e for run in runs for e in run["epub"]]
    seconds = sum(run["seconds"] for run in runs)
    print(f"{mode:15} {label:12} runs {len(runs):4}  pages failed {len(failures):3}  pictures not kept "
          f"{len(pictures):4}  epubcheck errors {len(errors):4}  {seconds:7.1f} s")
    for address, reason in failures[:20]:
        print(f"    failed: {address}: {reason}")
    for reason, count in collections.Counter(re.sub(r"\S+://\S+", "ADDRESS", p[2]) for p in pictures).most_common(5):
        print(f"    picture not kept ({count}): {reason}")
    # An error's kind and words, without the file and place it was found at.
    kinds = collections.Counter(re.sub(r"^(\w+\([^)]*\)) \S+?\(-?\d+,-?\d+\): ", r"\1 ", e) for e in errors)
    for error, count in kinds.most_common(12):
        print(f"    epubcheck ({count}): {error[:200]}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus")
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--modes", default=",".join(MODES))
    parser.add_argument("--each", action="store_true", help="also join every page in a run of its own")
    parser.add_argument("--pictures", action="store_true", help="answer the pictures of other sites here")
    parser.add_argument("--jobs", type=int, default=5)
    args = parser.parse_args()
    program = os.path.join(args.build, "src", "cli", "quiltpage-join")
    with tempfile.TemporaryDirectory() as folder:
        served = os.path.join(folder, "pages")
        os.mkdir(served)
        names = unpack(args.corpus, served)
        os.chdir(served)
        server = join.Server(("127.0.0.1", 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        base = f"http://127.0.0.1:{server.server_address[1]}/"
        if args.pictures:
            lead_here(served, names, base)
        addresses = [base + name for name in names]
        print(f"{len(addresses)} pages")
        for mode in args.modes.split(","):
            options, extension = MODES[mode]
            report(mode, "all at once", [run_join(program, options, extension, addresses, args.jobs, folder)])
            if args.each:
                report(mode, "one a run",
                       [run_join(program, options, extension, [address], args.jobs, folder) for address in addresses])
        server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
