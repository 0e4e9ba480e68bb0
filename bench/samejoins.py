#!/usr/bin/env python3
"""Whether two builds of quiltpage-join write the same files for the same pages.

    bench/samejoins.py --baseline OTHER/quiltpage-join [--build BUILD_DIR] [--pages 40]
                       [--site NAME=FOLDER:START ...]

For a change that must not change what is joined (a rework of the code behind it): serves on
127.0.0.1 the generated pages of the join benchmark and each documentation folder given with --site
(a contents page START inside FOLDER, whose pages are joined through --links-of), joins each with
both programs, plainly, as a book (--link-pages --contents --main-only) and self-contained, and
prints for each join whether the two files are byte for byte the same. Exits with 1 when one is not.
Nothing leaves this machine: Chromium resolves no name but this machine's.
"""
import argparse
import filecmp
import functools
import http.server
import os
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import join  # noqa: E402  the generated pages, the server and the program lookup

OPTION_SETS = {
    "plain": [],
    "book": ["--link-pages", "--contents", "--main-only"],
    "self-contained": ["--self-contained"],
}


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
        for corpus, sources in corpora.items():
            for option_set, options in OPTION_SETS.items():
                files = {}
                for who, program in programs.items():
                    files[who] = os.path.join(out, f"{corpus}-{option_set}-{who.replace(' ', '-')}.html")
                    seconds, status = join.time_join(program, sources, files[who], 5, options)
                    if status != 0:
                        print(f"{corpus:>14} {option_set:>15}: {who} exited with {status}")
                same = all(os.path.exists(f) for f in files.values()) and filecmp.cmp(*files.values(), shallow=False)
                size = os.path.getsize(files["this build"]) if os.path.exists(files["this build"]) else 0
                print(f"{corpus:>14} {option_set:>15}: {'same' if same else 'DIFFERENT'} ({size} bytes)")
                different += not same
    return 1 if different else 0


if __name__ == "__main__":
    sys.exit(main())
