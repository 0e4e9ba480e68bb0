#!/usr/bin/python3
"""Lists a whole manual from its first page and joins it, and lists a generated site from its sitemap
and its feed; prints how the lists compare with the site's reading order, and the time and memory of
each join.

    sudo bench/sites.py [--build BUILD_DIR] [--jobs N] [--outputs html,epub,pdf] [--keep FOLDER]

The manual is the PostgreSQL 15 one (postgresql-doc-15, installed with apt-get when missing), served
from /usr/share/doc on 127.0.0.1. Its reading order is the chain of the <link rel="next"> of its pages'
files, from index.html. Printed:
  - listing: the pages that `quiltpage-join --dry-run` lists with --links-of index.html --depth all,
    and with --follow-next index.html: how many, whether exactly the reading order, how many twice,
    and how long the listing took;
  - floor: loading the pages alone, one after another in one tab of the same Chromium, each until its
    document is complete (bench/join.py's floor);
  - each join of the listed pages (from a list file) to HTML, EPUB and PDF: time against the floor,
    peak memory (PSS of the whole process tree), EPUB time and PDF memory against the HTML run's, and
    epubcheck's errors on the EPUB.
Then a generated site of 300 pages with a sitemap index (naming a gzipped sitemap and a plain one) and
an Atom feed (entries newest first, dated): whether --sitemap and --feed list every page, in order,
none twice.
"""
import argparse
import gzip
import http.server
import os
import re
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import books  # noqa: E402  epubcheck
import generators  # noqa: E402  installing, the quiet server
import join  # noqa: E402  the runs, watched, and the floor

DOC = "/usr/share/doc"
MANUAL = "postgresql-doc-15/html/"
NEXT = re.compile(r'<link rel="next" href="([^"]+)"')


def reading_order(folder):
    chain, page, seen = [], "index.html", set()
    while page and page not in seen:
        seen.add(page)
        chain.append(page)
        with open(os.path.join(folder, page), encoding="utf-8", errors="replace") as f:
            found = NEXT.search(f.read())
        page = found.group(1) if found else None
    return chain


def dry_run(program, options):
    start = time.monotonic()
    result = subprocess.run([program, "--dry-run", *options], capture_output=True, text=True,
                            env=dict(os.environ, QUILTPAGE_LOOPBACK_ONLY="1"))
    return time.monotonic() - start, result.stdout.split(), result.returncode


def compare(name, seconds, listed, expected, status):
    twice = len(listed) - len(set(listed))
    print(f"{name:34} {len(listed):5} of {len(expected):5}  in order: {'yes' if listed == expected else 'NO'}  "
          f"twice: {twice}  {seconds:6.1f} s  exit {status}")


def serve(root):
    handler = lambda *a, **k: generators.Quiet(*a, directory=root, **k)  # noqa: E731
    server = generators.Server(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


def generated_site(folder, base, pages=300):
    """Pages p1..pN, a sitemap index naming a gzipped sitemap (the first half) and a plain one, and an
    Atom feed with one entry a page, newest first."""
    names = [f"p{i}.html" for i in range(1, pages + 1)]
    for i, name in enumerate(names, 1):
        with open(os.path.join(folder, name), "w") as f:
            f.write(f"<!DOCTYPE html><html><head><title>Page {i}</title></head><body><h1>Page {i}</h1>"
                    f"<p>The text of page {i}.</p></body></html>")
    urlset = lambda part: ("<?xml version='1.0'?><urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>" +  # noqa: E731
                           "".join(f"<url><loc>{base}{n}</loc></url>" for n in part) + "</urlset>")
    half = pages // 2
    with gzip.open(os.path.join(folder, "sitemap-1.xml.gz"), "wt") as f:
        f.write(urlset(names[:half]))
    with open(os.path.join(folder, "sitemap-2.xml"), "w") as f:
        f.write(urlset(names[half:]))
    with open(os.path.join(folder, "sitemap.xml"), "w") as f:
        f.write("<?xml version='1.0'?><sitemapindex xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>"
                f"<sitemap><loc>{base}sitemap-1.xml.gz</loc></sitemap><sitemap><loc>{base}sitemap-2.xml</loc>"
                "</sitemap></sitemapindex>")
    entries = "".join(f"<entry><title>Page {i}</title><link href='{base}{names[i - 1]}'/>"
                      f"<updated>2026-{1 + i // 28 % 12:02}-{1 + i % 28:02}T{i % 24:02}:00:00Z</updated></entry>"
                      for i in range(pages, 0, -1))
    with open(os.path.join(folder, "feed.atom"), "w") as f:
        f.write(f"<?xml version='1.0'?><feed xmlns='http://www.w3.org/2005/Atom'><title>Site</title>{entries}</feed>")
    dated = sorted(range(1, pages + 1), key=lambda i: (1 + i // 28 % 12, 1 + i % 28, i % 24))
    return [base + n for n in names], [base + names[i - 1] for i in dated]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--jobs", type=int, default=5)
    parser.add_argument("--outputs", default="html,epub,pdf")
    parser.add_argument("--keep", help="a folder to keep the books in")
    args = parser.parse_args()
    program = join.join_program(args.build)
    generators.install(["postgresql-doc-15"])
    folder = args.keep or tempfile.mkdtemp(prefix="quiltpage-sites-")
    os.makedirs(folder, exist_ok=True)

    server, base = serve(DOC)
    index = base + MANUAL + "index.html"
    expected = [base + MANUAL + page for page in reading_order(os.path.join(DOC, MANUAL))]
    print(f"PostgreSQL 15 manual: {len(expected)} pages in its Next chain")
    seconds, tree, status = dry_run(program, ["--links-of", index, "--depth", "all"])
    compare("contents, all levels (--depth all)", seconds, tree, expected, status)
    seconds, chain, status = dry_run(program, ["--follow-next", index])
    compare("Next chain (--follow-next)", seconds, chain, expected, status)

    floor = join.floor_seconds(os.environ.get("QUILTPAGE_CHROMIUM", "/usr/lib/chromium/chromium"), expected)
    print(f"floor: the {len(expected)} pages loaded alone in {floor:.1f} s ({floor / len(expected):.3f} s a page)")
    listfile = os.path.join(folder, "manual.txt")
    with open(listfile, "w") as f:
        f.write("\n".join(tree) + "\n")
    runs = {}
    for kind in args.outputs.split(","):
        output = os.path.join(folder, f"manual.{kind}")
        seconds, peak, _, _, status = join.watch_join(program, [], output, args.jobs, ["-l", listfile])
        runs[kind] = (seconds, peak)
        line = (f"join to {kind.upper():4}: {seconds:7.1f} s ({seconds / floor:.2f} x floor)  peak {peak:6.0f} MB  "
                f"exit {status}  {os.path.getsize(output) / 1e6 if os.path.exists(output) else 0:.1f} MB file")
        if kind == "epub" and os.path.exists(output):
            problems, first = books.epubcheck(output)
            line += f"  epubcheck: {problems} errors/warnings {first[:1]}"
        if kind != "html" and "html" in runs:
            line += (f"  ({seconds / runs['html'][0]:.2f} x HTML time, "
                     f"{peak / runs['html'][1]:.2f} x HTML memory)")
        print(line, flush=True)
    server.shutdown()

    site = tempfile.mkdtemp(prefix="quiltpage-site-")
    server, base = serve(site)
    pages, oldest_first = generated_site(site, base)
    print(f"generated site: {len(pages)} pages")
    seconds, listed, status = dry_run(program, ["--sitemap", base + "sitemap.xml"])
    compare("sitemap index (gzipped + plain)", seconds, listed, pages, status)
    seconds, listed, status = dry_run(program, ["--feed", base + "feed.atom"])
    compare("Atom feed, oldest first", seconds, listed, oldest_first, status)
    server.shutdown()


if __name__ == "__main__":
    main()
