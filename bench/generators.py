#!/usr/bin/python3
"""Joins documentation sets made by many generators as books, and measures what each book lost and kept.

    bench/generators.py [--build BUILD_DIR] [--sets git,node,...] [--keep FOLDER]

The sets are Debian's documentation packages (installed with apt-get when missing: run as root),
served from /usr/share/doc on 127.0.0.1. Each is joined as a book from its contents page:
    quiltpage-join --links-of INDEX --link-pages --contents --main-only
and this prints a row a set:
  - pages: the pages joined, and whether they are the contents page and then, in order and each once,
    the pages the lists of its content area link to (or, where those are few, its site's menu; links to
    files the site lacks left out): "order";
  - words and headings lost: of each page's content area (the element that the generator puts a
    page's own text in, below), those missing from the page's part of the book;
  - menu words: the words of the book that are in no page's content area (the site's menus left in),
    as a share of the book's words;
  - overlaps: parts of the book, opened in Chromium, with a box reaching into another part;
  - with --epub, the errors epubcheck finds in the same book as an EPUB.
Words are counted as multisets, page by page. The bench uses Debian's python3 (with python3-bs4).
"""
import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import json
import http.server
import socketserver

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import join  # noqa: E402  the Chromium of the join benchmark

DOC = "/usr/share/doc"

# name: (package, contents page under /usr/share/doc, content area, left out of the content area[, what lists
# the pages when the contents page's content area lists few of them])
SETS = {
    "git": ("git-doc", "git-doc/git.html", "#header, #content", ""),
    "node": ("nodejs-doc", "nodejs/api/index.html", "#apicontent", ""),
    "doxygen": ("doxygen-doc", "doxygen/html/index.html", "div.header, div.contents", ""),
    "mkdocs": ("mkdocs-doc", "mkdocs/html/index.html", "[role=main]", "", ".navbar-nav"),
    "pandas": ("python-pandas-doc", "python-pandas-doc/html/user_guide/index.html", "main", ""),
    "sphinx": ("sphinx-doc", "sphinx-doc/html/tutorial/index.html", "div.body", ""),
    "requests": ("python-requests-doc", "python-requests-doc/html/index.html", "div.body", ""),
    "mdbook": ("rust-doc", "rust-doc/html/rustdoc/index.html", "main", "", "#sidebar"),
    "docbook": ("debian-reference-en", "debian-reference-en/docs/index.en.html", "body", ".navheader, .navfooter"),
    "texinfo": ("aspell-doc", "aspell-doc/aspell.html/index.html", "body", "div.header"),
    "gtk-doc": ("libglib2.0-doc", "libglib2.0-doc/gobject/index.html", "body", "table.navigation, div.footer"),
    "gi-docgen": ("libgtk-4-doc", "libgtk-4-doc/gdk4-wayland/index.html", "section#main", ""),
    "javadoc": ("libcommons-lang3-java-doc", "libcommons-lang3-java/api/index.html", "main", ""),
}
SKIPPED = ["script", "style", "noscript", "template", "button"]
WORD = re.compile(r"\w+")
PROGRESS = re.compile(r"^\[\s*\d+%\] Page \d+ of \d+: (\S+)$")


def install(packages):
    missing = [p for p in packages if subprocess.run(["dpkg", "-s", p], capture_output=True).returncode != 0]
    missing += [p for p in ("python3-bs4",) if subprocess.run(["dpkg", "-s", p], capture_output=True).returncode]
    if missing:
        subprocess.run(["apt-get", "install", "-y", "-q", *missing], check=True, stdout=subprocess.DEVNULL)


def soup(markup):
    import bs4
    return bs4.BeautifulSoup(markup, "html.parser")


def content_area(path, selector, excluded):
    """The elements of a page's content area, with what is left out of it taken away."""
    with open(path, encoding="utf-8", errors="replace") as f:
        page = soup(f.read())
    for element in page.select(", ".join(SKIPPED + ([excluded] if excluded else []))):
        element.decompose()
    chosen = page.select(selector)
    return [e for e in chosen if not any(p in chosen for p in e.parents)]


def words_of(elements):
    return collections.Counter(w.lower() for e in elements for w in WORD.findall(e.get_text(" ")))


def headings_of(elements):
    found = set()
    for e in elements:
        for h in e.select("h1, h2, h3, h4, h5, h6"):
            text = " ".join(WORD.findall(h.get_text(" "))).lower()
            if text:
                found.add(text)
    return found


def listed_by(index_path, index_url, selector, excluded):
    """The contents page, then the pages the lists of its content area link to (those the area links to,
    where its lists lead to fewer than half of them), in order, each once, that exist."""
    from urllib.parse import urljoin, urldefrag
    folder = index_url.rsplit("/", 1)[0] + "/"

    def pages_of(elements):
        pages = [index_url]
        for element in elements:
            for link in element.select("a[href]"):
                url = urldefrag(urljoin(index_url, link["href"]))[0]
                if not url.startswith(folder) or url in pages or not url.endswith((".html", ".htm", "/")):
                    continue
                path = os.path.join(DOC, url.split("/", 3)[3])
                if os.path.isfile(path if not path.endswith("/") else path + "index.html"):
                    pages.append(url)
        return pages
    areas = content_area(index_path, selector, excluded)
    lists = [l for area in areas for l in area.select("ul, ol, dl") if not l.find_parent(["ul", "ol", "dl"])]
    everything, listed = pages_of(areas), pages_of(lists)
    return listed if 2 * (len(listed) - 1) >= len(everything) - 1 else everything


OVERLAPS = r"""
(() => {
    const anchors = [...document.querySelectorAll('a[id]')].filter(a => /^quiltpage-\d+$/.test(a.id));
    const top = element => element.getBoundingClientRect().top + scrollY;
    const overlapping = [];
    anchors.forEach((anchor, i) => {
        const next = anchors[i + 1];
        const start = top(anchor), limit = next ? top(next) : Infinity;
        const range = document.createRange();
        range.setStartAfter(anchor);
        if (next) range.setEndBefore(next); else range.setEndAfter(document.body.lastChild);
        for (const element of document.body.querySelectorAll('*')) {
            if (!range.intersectsNode(element) || element.contains(anchor) || (next && element.contains(next)))
                continue;
            const box = element.getBoundingClientRect();
            if (box.width * box.height === 0) continue;
            if (box.bottom + scrollY > limit + 2 || box.top + scrollY < start - 2) {
                overlapping.push(i + 1);
                break;
            }
        }
    });
    return overlapping;
})()
"""


def overlapping_parts(address):
    return join.evaluate_in_page(address, OVERLAPS) or []


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def measure(name, program, base, folder, epub):
    package, index, selector, excluded, *contents = SETS[name]
    index_url = base + index
    output = os.path.join(folder, name + ".html")
    result = subprocess.run([program, "-o", output, "--links-of", index_url, "--link-pages", "--contents", "--main-only"],
                            capture_output=True, text=True, env=dict(os.environ, QUILTPAGE_LOOPBACK_ONLY="1"))
    joined = [m.group(1) for m in map(PROGRESS.match, result.stderr.splitlines()) if m]
    expected = listed_by(os.path.join(DOC, index), index_url, contents[0] if contents else selector, excluded)
    row = {"set": name, "pages": len(joined), "listed": len(expected), "order": joined == expected,
           "status": result.returncode, "lost": 0, "content": 0, "headings lost": 0, "menu": 0, "book": 0,
           "overlaps": 0, "worst": []}
    if not os.path.exists(output):
        row["status"] = result.stderr.strip().splitlines()[-1:]
        return row
    with open(output, encoding="utf-8") as f:
        book = f.read()
    parts = re.split(r'<a id="quiltpage-\d+"></a>', book)[1:]
    for address, part in zip(joined, parts):
        area = content_area(os.path.join(DOC, address.split("/", 3)[3]), selector, excluded)
        wanted, kept = words_of(area), words_of([soup(part)])
        lost = sum((wanted - kept).values())
        row["lost"] += lost
        row["content"] += sum(wanted.values())
        row["menu"] += sum((kept - wanted).values())
        row["book"] += sum(kept.values())
        missing = headings_of(area) - headings_of([soup(part)])
        row["headings lost"] += len(missing)
        if lost or missing:
            row["worst"].append((lost, address.rsplit("/", 1)[1], sorted(missing)[:3]))
    row["overlaps"] = len(overlapping_parts("file://" + output))
    if epub:
        book = os.path.join(folder, name + ".epub")
        subprocess.run([program, "-o", book, "--links-of", index_url, "--main-only"], capture_output=True,
                       env=dict(os.environ, QUILTPAGE_LOOPBACK_ONLY="1"))
        check = subprocess.run(["java", "-jar", "/usr/share/java/epubcheck.jar", book], capture_output=True, text=True)
        row["epub"] = sum(line.startswith(("ERROR", "FATAL")) for line in (check.stdout + check.stderr).splitlines())
    return row


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--sets", default=",".join(SETS))
    parser.add_argument("--keep", help="a folder to leave the books in")
    parser.add_argument("--epub", action="store_true", help="also join each set as an EPUB and count epubcheck's errors")
    args = parser.parse_args()
    names = args.sets.split(",")
    program = join.join_program(args.build)
    install({SETS[name][0] for name in names} | ({"epubcheck"} if args.epub else set()))
    server = Server(("127.0.0.1", 0), lambda *a, **k: Quiet(*a, directory=DOC, **k))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    folder = args.keep or tempfile.mkdtemp(prefix="quiltpage-generators-")
    os.makedirs(folder, exist_ok=True)
    print(f"{'set':10} {'pages':>9} {'order':>6} {'words lost':>12} {'headings lost':>14} {'menu words':>12} "
          f"{'overlaps':>9}" + (f" {'epub errors':>12}" if args.epub else ""))
    try:
        for name in names:
            row = measure(name, program, base, folder, args.epub)
            share = 100.0 * row["menu"] / max(row["book"], 1)
            print(f"{name:10} {row['pages']:>4}/{row['listed']:<4} {'right' if row['order'] else 'WRONG':>6} "
                  f"{row['lost']:>5} of {row['content']:<6} {row['headings lost']:>14} {share:>11.2f}% "
                  f"{row['overlaps']:>9}" + (f" {row['epub']:>12}" if args.epub else "") +
                  (f"  (exit {row['status']})" if row["status"] else ""), flush=True)
            for lost, page, headings in sorted(row["worst"], reverse=True)[:3]:
                print(f"{'':12}{page}: {lost} words, headings {headings}")
    finally:
        server.shutdown()
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
