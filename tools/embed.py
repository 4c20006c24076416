#!/usr/bin/env python3
"""Makes the one self-contained page: the template with its style, its
script, the worker's script and the core (WebAssembly, gzipped, as base64)
put in, and a Content-Security-Policy that lets run only these and makes no
request.

    embed.py TEMPLATE STYLE WORKER_SCRIPT CORE.wasm OUTPUT.html SCRIPT...

The page's scripts are joined, in the order given, into one.
"""
import base64
import gzip
import hashlib
import sys


def source_hash(text):
    digest = hashlib.sha256(text.encode("utf-8")).digest()
    return "'sha256-" + base64.b64encode(digest).decode("ascii") + "'"


def main(template, style, worker_script, core, output, *scripts):
    with open(template, encoding="utf-8") as f:
        page = f.read()
    with open(style, encoding="utf-8") as f:
        style_text = "\n" + f.read() + "\n"
    script_text = "\n"
    for script in scripts:
        with open(script, encoding="utf-8") as f:
            script_text += f.read()
    with open(worker_script, encoding="utf-8") as f:
        worker_text = f.read()
    with open(core, "rb") as f:
        # Gzipped, the core is a third of its size, and the page half: over
        # a slow connection it shows a second sooner. With no time stamp,
        # the same core makes the same page.
        core_text = base64.b64encode(gzip.compress(f.read(), 9, mtime=0)).decode("ascii")
    csp = "; ".join([
        "default-src 'none'",
        "script-src " + source_hash(script_text) + " 'wasm-unsafe-eval'",
        # The worker runs from the page's own text, handed over as a blob.
        "worker-src blob:",
        "style-src " + source_hash(style_text),
        "img-src data:",
        "base-uri 'none'",
        "form-action 'none'",
    ])
    # The template's placeholders stand alone on their lines, so the hashed
    # texts are exactly what lies between the tags.
    page = (page.replace("<style>\n@STYLE@\n</style>", "<style>" + style_text + "</style>")
                .replace("<script>\n@SCRIPT@\n</script>", "<script>" + script_text + "</script>")
                .replace("@WASM@", core_text)
                .replace("@WORKER@", worker_text)
                .replace("@CSP@", csp))
    with open(output, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main(*sys.argv[1:])
