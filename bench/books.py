#!/usr/bin/python3
"""Joins documentation sets, and a page in each of several scripts, as PDF and EPUB books, and measures
how they read.

    bench/books.py [--build BUILD_DIR] [--sets pandas,node,...] [--keep FOLDER] [--no-scripts]

The sets are those of bench/generators.py (Debian's documentation packages, installed with apt-get when
missing: run as root), served from /usr/share/doc on 127.0.0.1, each joined from its contents page
three times, to HTML, PDF and EPUB:
    quiltpage-join --links-of INDEX --link-pages --contents --main-only -o BOOK.{html,pdf,epub}
and this prints a row a set:
  - sheets: of the PDF;
  - at size: the share of its sheets with text whose median size (of the text not in a monospace font,
    read with pdfminer) is at least 0.95 of the size the page gives that text (the same median over
    the HTML book's part of that page, shown in Chromium, CSS px at 96 dpi as points);
  - lines cut: lines of text that reach past a sheet's column into its margin (or beyond the sheet);
  - controls: buttons and form controls in the HTML book (the markup the PDF is printed from) and in
    the EPUB's chapters;
  - epubcheck: its errors and warnings on the EPUB;
  - tagged: whether the PDF has a structure tree;
  - time and peak memory (PSS of the whole process tree) of each run, and of the PDF and EPUB runs
    against the HTML run's.
Then, unless --no-scripts, a page of Chinese, Japanese, Korean, Arabic and Hindi text is joined to PDF
and EPUB: whether the PDF's text reads back as the page's, and the fonts it was set in.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import unicodedata
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generators  # noqa: E402  the sets and their server
import join  # noqa: E402  the runs, watched

BOOK = ["--link-pages", "--contents", "--main-only"]
MARGIN_PT = 0.4 * 72  # each sheet's, as quiltpage prints

# The char-weighted median font size (px) of each part of a joined HTML book (the contents first), over
# its shown text that is not set in a monospace font.
PART_SIZES = r"""
(() => {
    const parts = [[]];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.nodeType === Node.ELEMENT_NODE) {
            if (node.localName === 'a' && /^quiltpage-\d+$/.test(node.id))
                parts.push([]);
            continue;
        }
        const text = node.data.replace(/\s+/g, '');
        const parent = node.parentElement;
        if (!text || !parent || !parent.checkVisibility() || parent.closest('pre, code, kbd, samp, tt'))
            continue;
        const style = getComputedStyle(parent);
        if (/mono|courier|consol/i.test(style.fontFamily))
            continue;
        parts[parts.length - 1].push([parseFloat(style.fontSize), text.length]);
    }
    return parts.map(sizes => {
        const total = sizes.reduce((sum, [, n]) => sum + n, 0);
        sizes.sort((a, b) => a[0] - b[0]);
        let seen = 0;
        for (const [size, n] of sizes) {
            seen += n;
            if (seen * 2 >= total)
                return size;
        }
        return 0;
    });
})()
"""

SCRIPTS = {
    "Chinese": ("zh", "活字印刷术是一种古代印刷方法，由北宋毕昇发明。"),
    "Japanese": ("ja", "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"),
    "Korean": ("ko", "훈민정음은 백성을 가르치는 바른 소리라는 뜻이다."),
    "Arabic": ("ar", "الكتاب خير جليس في الزمان."),
    "Hindi": ("hi", "पुस्तकें मनुष्य की सबसे अच्छी मित्र होती हैं।"),
}


def sheet_parts(path):
    """For each sheet of the PDF, the index of the part (top outline entry) it belongs to."""
    from pdfminer.pdfdocument import PDFDocument
    from pdfminer.pdfpage import PDFPage
    from pdfminer.pdfparser import PDFParser
    from pdfminer.pdftypes import resolve1
    with open(path, "rb") as f:
        document = PDFDocument(PDFParser(f))
        sheets = {page.pageid: i for i, page in enumerate(PDFPage.create_pages(document))}
        starts = []
        for level, _title, dest, _action, _se in document.get_outlines():
            if level == 1 and dest:
                starts.append(sheets.get(getattr(resolve1(dest)[0], "objid", None), 0))
        parts, part = [], -1
        for i in range(len(sheets)):
            while part + 1 < len(starts) and starts[part + 1] <= i:
                part += 1
            parts.append(max(part, 0))
        return parts


def sheets_read(path):
    """Each sheet's (median size of its text not in a monospace font, or None; lines reaching past its
    column)."""
    from pdfminer.high_level import extract_pages
    from pdfminer.layout import LTChar, LTTextLine

    def each(item, kind):
        if isinstance(item, kind):
            yield item
        elif hasattr(item, "__iter__"):
            for inner in item:
                yield from each(inner, kind)

    for page in extract_pages(path):
        sizes = [c.size for c in each(page, LTChar)
                 if c.get_text().strip() and not any(m in c.fontname for m in ("Mono", "Courier", "Consol"))]
        cut = sum(1 for line in each(page, LTTextLine)
                  if any(c.get_text().strip() and (c.x1 > page.width - MARGIN_PT + 1 or c.x0 < MARGIN_PT - 1)
                         for c in each(line, LTChar)))
        yield (statistics.median(sizes) if sizes else None), cut


def controls_in(markup):
    import bs4
    return len(bs4.BeautifulSoup(markup, "html.parser").select("button, input, select, textarea"))


def epub_controls(path):
    with zipfile.ZipFile(path) as book:
        return sum(controls_in(book.read(name).decode("utf-8")) for name in book.namelist()
                   if name.endswith(".xhtml") and not name.endswith("nav.xhtml"))


def epubcheck(path):
    check = subprocess.run(["java", "-jar", "/usr/share/java/epubcheck.jar", path], capture_output=True, text=True)
    lines = (check.stdout + check.stderr).splitlines()
    return sum(line.startswith(("ERROR", "FATAL", "WARNING")) for line in lines), \
        [line for line in lines if line.startswith(("ERROR", "FATAL", "WARNING"))][:3]


def tagged(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    return any(line.split() == ["Tagged:", "yes"] for line in info.splitlines())


def measure(name, program, base, folder):
    index_url = base + generators.SETS[name][1]
    runs = {}
    for kind in ("html", "pdf", "epub"):
        output = os.path.join(folder, f"{name}.{kind}")
        seconds, peak, _, _, status = join.watch_join(program, [], output, 5, ["--links-of", index_url, *BOOK])
        runs[kind] = (seconds, peak, status)
    html, pdf, epub = (os.path.join(folder, f"{name}.{kind}") for kind in ("html", "pdf", "epub"))
    expected = join.evaluate_in_page("file://" + html, PART_SIZES) or []
    parts = sheet_parts(pdf)
    at_size = with_text = cut = 0
    for (median, lines), part in zip(sheets_read(pdf), parts):
        cut += lines
        given = expected[part] * 0.75 if part < len(expected) else 0
        if median is None or not given:
            continue
        with_text += 1
        at_size += median >= 0.95 * given
    with open(html, encoding="utf-8") as f:
        html_controls = controls_in(f.read())
    problems, first = epubcheck(epub)
    return {"sheets": len(parts), "at size": 100.0 * at_size / max(with_text, 1), "cut": cut,
            "controls": (html_controls, epub_controls(epub)), "epubcheck": problems, "first": first,
            "tagged": tagged(pdf), "runs": runs}


def letters(text):
    """The text without its blanks, punctuation and marks of direction (which pdftotext places as it
    sees them)."""
    return "".join(c for c in text if unicodedata.category(c)[0] not in "PZC")


def scripts_page(folder):
    """A page with a paragraph in each script, as a file to serve."""
    path = os.path.join(folder, "scripts.html")
    with open(path, "w", encoding="utf-8") as f:
        f.write("<!DOCTYPE html><html><head><meta charset='utf-8'><title>Scripts</title></head><body>")
        for script, (language, text) in SCRIPTS.items():
            direction = " dir='rtl'" if language == "ar" else ""
            f.write(f"<h2>{script}</h2><p lang='{language}'{direction}>{text}</p>")
        f.write("</body></html>")
    return path


def measure_scripts(program, folder):
    server = generators.Server(("127.0.0.1", 0), lambda *a, **k: generators.Quiet(*a, directory=folder, **k))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        scripts_page(folder)
        address = f"http://127.0.0.1:{server.server_address[1]}/scripts.html"
        pdf = os.path.join(folder, "scripts.pdf")
        subprocess.run([program, "-o", pdf, address], capture_output=True,
                       env=dict(os.environ, QUILTPAGE_LOOPBACK_ONLY="1"))
        text = letters(subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout)
        fonts = subprocess.run(["pdffonts", pdf], capture_output=True, text=True).stdout.splitlines()[2:]
        families = sorted({line.split()[0].split("+")[-1] for line in fonts if line.strip()})
        print(f"\n{'script':10} {'PDF text reads back':>20}")
        for script, (_, sample) in SCRIPTS.items():
            reads = letters(sample) in text
            print(f"{script:10} {'yes' if reads else 'NO':>20}")
        print("fonts:", ", ".join(families))
    finally:
        server.shutdown()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--sets", default=",".join(generators.SETS))
    parser.add_argument("--keep", help="a folder to leave the books in")
    parser.add_argument("--no-scripts", action="store_true", help="leave out the page of the world's scripts")
    args = parser.parse_args()
    program = join.join_program(args.build)
    generators.install({"epubcheck", "poppler-utils", "python3-pdfminer"} |
                       {generators.SETS[name][0] for name in args.sets.split(",")})
    server = generators.Server(("127.0.0.1", 0),
                               lambda *a, **k: generators.Quiet(*a, directory=generators.DOC, **k))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    folder = args.keep or tempfile.mkdtemp(prefix="quiltpage-books-")
    os.makedirs(folder, exist_ok=True)
    print(f"{'set':10} {'sheets':>6} {'at size':>8} {'lines cut':>9} {'controls':>9} {'epubcheck':>9} "
          f"{'tagged':>6} {'HTML s':>7} {'MB':>6} {'PDF s':>7} {'MB':>6} {'x time':>6} {'x mem':>6} "
          f"{'EPUB s':>7} {'x time':>6}")
    try:
        for name in args.sets.split(","):
            row = measure(name, program, base, folder)
            (hs, hm, _), (ps, pm, pst), (es, _, est) = (row["runs"][k] for k in ("html", "pdf", "epub"))
            print(f"{name:10} {row['sheets']:>6} {row['at size']:>7.1f}% {row['cut']:>9} "
                  f"{'%d/%d' % row['controls']:>9} {row['epubcheck']:>9} {'yes' if row['tagged'] else 'NO':>6} "
                  f"{hs:>7.1f} {hm:>6.0f} {ps:>7.1f} {pm:>6.0f} {ps / hs:>6.2f} {pm / hm:>6.2f} {es:>7.1f} "
                  f"{es / hs:>6.2f}" + (f"  (exits {pst}, {est})" if pst or est else ""), flush=True)
            for line in row["first"]:
                print(f"{'':12}{line[:160]}")
        if not args.no_scripts:
            measure_scripts(program, folder)
    finally:
        server.shutdown()


if __name__ == "__main__":
    main()
