#!/usr/bin/env python3
"""Makes the one self-contained page: the template with its style, its
script and the core (WebAssembly, gzipped, as base64) put in, and a
Content-Security-Policy that lets run only these and makes no request.

    embed.py TEMPLATE STYLE CORE.wasm OUTPUT.html SCRIPT...

The page's scripts are joined, in the order given, into one. The first is
the worker's too: the page starts its worker from that part of its own
script, whose length it is told, rather than from a second copy.
"""
import base64
import gzip
import hashlib
import sys


def source_hash(text):
    digest = hashlib.sha256(text.encode("utf-8")).digest()
    return "'sha256-" + base64.b64encode(digest).decode("ascii") + "'"


def main(template, style, core, output, *scripts):
    with open(template, encoding="utf-8") as f:
        page = f.read()
    with open(style, encoding="utf-8") as f:
        style_text = "\n" + f.read() + "\n"
    texts = []
    for script in scripts:
        with open(script, encoding="utf-8") as f:
            texts.append(f.read())
    script_text = "\n" + "".join(texts)
    # The worker's part, in the page's own units: a JavaScript string's, UTF-16's.
    worker_length = len(("\n" + texts[0]).encode("utf-16-le")) // 2
    with open(core, "rb") as f:
        # Gzipped, the core is a third of its size, and the page half: over
        # a slow connection it shows a second sooner. With no time stamp,
        # the same core makes the same page.
        core_text = base64.b64encode(gzip.compress(f.read(), 9, mtime=0)).decode("ascii")
    csp = "; ".join([
        "default-src 'none'",
        "script-src " + source_hash(script_text) + " 'wasm-unsafe-eval'",
        # The worker runs from the first part of the page's own script,
        # handed over as a blob.
        "worker-src blob:",
        "style-src " + source_hash(style_text),
        "img-src data:",
        "base-uri 'none'",
        "form-action 'none'",
    ])
    # The template's placeholders stand alone on their lines, so the hashed
    # texts are exactly what lies between the tags.
    page = (page.replace("<style>\n@STYLE@\n</style>", "<style>" + style_text + "</style>")
                .replace(">\n@SCRIPT@\n</script>", ">" + script_text + "</script>")
                .replace("@WASM@", core_text)
                .replace("@WORKER_LENGTH@", str(worker_length))
                .replace("@CSP@", csp))
    with open(output, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main(*sys.argv[1:])
