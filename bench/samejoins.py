#!/usr/bin/env python3
"""Whether two builds of quiltpage-join write the same files for the same pages.

    bench/samejoins.py --baseline OTHER/quiltpage-join [--build BUILD_DIR] [--pages 40]
                       [--site NAME=FOLDER:START ...] [--folder NAME=FOLDER ...] [--kinds html,pdf,epub]

For a change that must not change what is joined (a rework of the code behind it): serves on
127.0.0.1 the generated pages of the join benchmark, each documentation folder given with --site
(a contents page START inside FOLDER, whose pages are joined through --links-of) and each folder of
pages given with --folder (every NAME.html or NAME.html.gz in it, joined in the order of their
names), joins each with both programs, plainly, as a book (--link-pages --contents --main-only),
self-contained and with the pages' styles, into each kind of file, and prints for each join whether
the two files are the same: an HTML file byte for byte, an EPUB entry by entry (but for the book's
identifier and date, new each time), a PDF in its text and its outline. Exits with 1 when one is
not. Nothing leaves this machine: Chromium resolves no name but this machine's.
"""
import argparse
import filecmp
import functools
import gzip
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import join  # noqa: E402  the generated pages, the server and the program lookup

OPTION_SETS = {
    "plain": [],
    "book": ["--link-pages", "--contents", "--main-only"],
    "self-contained": ["--self-contained"],
    "page-styles": ["--page-styles"],
}


def epub_entries(path):
    """The entries of an EPUB, the book's identifier and date left out of them."""
    with zipfile.ZipFile(path) as book:
        return {name: re.sub(rb"urn:uuid:[0-9a-f-]+|\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", b"", book.read(name))
                for name in book.namelist()}


def pdf_reading(path):
    """What a reader gets of a PDF: its text, and its outline."""
    text = subprocess.run(["pdftotext", path, "-"], capture_output=True).stdout
    structure = subprocess.run(["pdftohtml", "-xml", "-stdout", "-i", path], capture_output=True).stdout
    outline = re.search(rb"<outline>.*</outline>", structure, re.S)
    return text, outline.group(0) if outline else b""


def same(kind, one, other):
    if not (os.path.exists(one) and os.path.exists(other)):
        return False
    if kind == "epub":
        return epub_entries(one) == epub_entries(other)
    if kind == "pdf":
        return pdf_reading(one) == pdf_reading(other)
    return filecmp.cmp(one, other, shallow=False)


def unpacked(folder, into):
    """The pages of a folder, unpacked into another, in the order of their names."""
    names = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".html.gz"):
            with gzip.open(os.path.join(folder, name)) as packed, open(os.path.join(into, name[:-3]), "wb") as out:
                shutil.copyfileobj(packed, out)
            names.append(name[:-3])
        elif name.endswith(".html"):
            shutil.copy(os.path.join(folder, name), into)
            names.append(name)
    return names


def serve(handler):
    server = join.Server(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


class QuietFiles(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--baseline", required=True, help="the other quiltpage-join program")
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--pages", type=int, default=40, help="how many generated pages")
    parser.add_argument("--site", action="append", default=[], metavar="NAME=FOLDER:START")
    parser.add_argument("--folder", action="append", default=[], metavar="NAME=FOLDER")
    parser.add_argument("--kinds", default="html,pdf,epub")
    args = parser.parse_args()
    programs = {"baseline": os.path.abspath(args.baseline), "this build": join.join_program(args.build)}

    join.Handler.pages = {f"/page-{i}.html": join.make_page(i) for i in range(1, args.pages + 1)}
    join.Handler.picture = join.make_picture()
    _, generated = serve(join.Handler)
    corpora = {"generated": [f"{generated}/page-{i}.html" for i in range(1, args.pages + 1)]}
    for site in args.site:
        name, place = site.split("=", 1)
        folder, start = place.rsplit(":", 1)
        _, address = serve(functools.partial(QuietFiles, directory=folder))
        corpora[name] = ["--links-of", f"{address}/{start}"]

    different = 0
    with tempfile.TemporaryDirectory(prefix="quiltpage-same-") as out:
        for folder in args.folder:
            name, place = folder.split("=", 1)
            pages = os.path.join(out, name)
            os.mkdir(pages)
            _, address = serve(functools.partial(QuietFiles, directory=pages))
            corpora[name] = [f"{address}/{page}" for page in unpacked(place, pages)]
        for corpus, sources in corpora.items():
            for option_set, options in OPTION_SETS.items():
                for kind in args.kinds.split(","):
                    files = {}
                    for who, program in programs.items():
                        files[who] = os.path.join(out, f"{corpus}-{option_set}-{who.replace(' ', '-')}.{kind}")
                        seconds, status = join.time_join(program, sources, files[who], 5, options)
                        if status != 0:
                            print(f"{corpus:>14} {option_set:>15} {kind:>4}: {who} exited with {status}")
                    alike = same(kind, *files.values())
                    size = os.path.getsize(files["this build"]) if os.path.exists(files["this build"]) else 0
                    print(f"{corpus:>14} {option_set:>15} {kind:>4}: {'same' if alike else 'DIFFERENT'} ({size} bytes)")
                    different += not alike
    return 1 if different else 0


if __name__ == "__main__":
    sys.exit(main())
