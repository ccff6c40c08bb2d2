#!/usr/bin/env python3
"""Runs moc behind a cache keyed by content, so that a fresh clone of a commit that was built before
does not run moc again on every header.

Called by the wrapper CMake writes (see cmake/MocCache.cmake) as
    moc_cache.py <real moc> <source root> <build root> <moc arguments...>

An entry is found by the moc binary, the arguments (with the two roots replaced by placeholders, so
that another clone of the same tree finds it) and the content of the file moc reads. It holds the
outputs and the list of every file moc opened with a hash of its content; it is used only when all
of those files still have that content. Anything unexpected runs moc itself: the cache can make a
build faster, never different.
"""

import hashlib
import json
import os
import subprocess
import sys
import tempfile

SRC = "@NIMBREL_SRC@"
BIN = "@NIMBREL_BIN@"
VERSION = "2"


def cache_root():
    explicit = os.environ.get("NIMBREL_MOC_CACHE")
    if explicit:
        return explicit
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "nimbrel", "moc")


def file_hash(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            digest.update(block)
    return digest.hexdigest()


def fingerprint(path, hidden):
    """What must stay the same for an entry to hold: the content of the tree's own files (a clone
    gives them new times), the size and time of the system's (headers of installed packages)."""
    if hidden.startswith(SRC) or hidden.startswith(BIN):
        return file_hash(path)
    st = os.stat(path)
    return "stat:%d:%d" % (st.st_size, st.st_mtime_ns)


class Roots:
    def __init__(self, source, build):
        # The build root usually lies inside the source root: replace it first.
        self.pairs = [(os.path.realpath(build), BIN), (os.path.realpath(source), SRC)]
        if os.path.realpath(build) != build or os.path.realpath(source) != source:
            self.pairs += [(build, BIN), (source, SRC)]

    def hide(self, text):
        for real, mark in self.pairs:
            text = text.replace(real, mark)
        return text

    def show(self, text):
        for real, mark in self.pairs[:2]:
            text = text.replace(mark, real)
        return text


def parse_outputs(args):
    """The file moc writes its code to, the dependency file, and the file it reads; None when the
    arguments ask for anything this cache does not know."""
    out = None
    dep = None
    wants_dep = False
    inputs = []
    i = 0
    while i < len(args):
        a = args[i]
        if a == "-o" and i + 1 < len(args):
            out = args[i + 1]
            i += 2
            continue
        if a.startswith("-o") and len(a) > 2:
            out = a[2:]
        elif a == "--output-dep-file":
            wants_dep = True
        elif a.startswith("--dep-file-path="):
            dep = a.split("=", 1)[1]
        elif a == "--dep-file-path" and i + 1 < len(args):
            dep = args[i + 1]
            i += 2
            continue
        elif a in ("-I", "-D", "-U", "-M", "--include", "-F", "--prepend-include", "--append-include"):
            i += 2
            continue
        elif a.startswith("--output-json") or a.startswith("--collect-json") or a.startswith("@"):
            return None
        elif not a.startswith("-"):
            inputs.append(a)
        i += 1
    if out is None or len(inputs) != 1:
        return None
    if wants_dep and dep is None:
        dep = out + ".d"
    return out, (dep if wants_dep else None), inputs[0]


def read_dep_paths(text):
    """The prerequisites of a make-style dependency file."""
    body = text.replace("\\\n", " ")
    _, _, rest = body.partition(": ")
    paths = []
    current = ""
    escaped = False
    for ch in rest:
        if escaped:
            current += ch
            escaped = False
        elif ch == "\\":
            escaped = True
        elif ch.isspace():
            if current:
                paths.append(current)
                current = ""
        else:
            current += ch
    if current:
        paths.append(current)
    return paths


def write_atomically(path, data):
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".moc-cache-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def run_moc(moc, args):
    return subprocess.call([moc] + args)


def main():
    if len(sys.argv) < 4:
        sys.stderr.write("usage: moc_cache.py <moc> <source root> <build root> <moc arguments...>\n")
        return 2
    moc, source, build, args = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    parsed = parse_outputs(args)
    if parsed is None or os.environ.get("NIMBREL_MOC_CACHE") == "off":
        return run_moc(moc, args)
    out, dep, source_file = parsed
    roots = Roots(source, build)

    try:
        st = os.stat(moc)
        key_parts = [VERSION, moc, str(st.st_size), str(int(st.st_mtime))]
        key_parts += [roots.hide(a) for a in args]
        # moc names the header it read by a path relative to its output, so a build folder placed
        # elsewhere against the sources needs entries of its own.
        key_parts.append(os.path.relpath(os.path.realpath(source), os.path.realpath(build)))
        key_parts.append(file_hash(source_file))
    except OSError:
        return run_moc(moc, args)
    key = hashlib.sha256("\0".join(key_parts).encode()).hexdigest()
    entry = os.path.join(cache_root(), key[:2], key + ".json")

    try:
        with open(entry, "r", encoding="utf-8") as f:
            stored = json.load(f)
        for hidden, digest in stored["deps"].items():
            if fingerprint(roots.show(hidden), hidden) != digest:
                raise LookupError(hidden)
        write_atomically(out, roots.show(stored["out"]).encode("utf-8"))
        if dep is not None:
            write_atomically(dep, roots.show(stored["dep"]).encode("utf-8"))
        if os.environ.get("NIMBREL_MOC_CACHE_DEBUG"):
            sys.stderr.write("moc cache hit %s\n" % source_file)
        return 0
    except (OSError, ValueError, KeyError, LookupError, TypeError) as e:
        if os.environ.get("NIMBREL_MOC_CACHE_DEBUG"):
            sys.stderr.write("moc cache miss %s: %r\n" % (source_file, e))

    status = run_moc(moc, args)
    if status != 0:
        return status
    try:
        with open(out, "r", encoding="utf-8") as f:
            code = f.read()
        dep_text = ""
        deps = {}
        if dep is not None:
            with open(dep, "r", encoding="utf-8") as f:
                dep_text = f.read()
            for path in read_dep_paths(dep_text):
                if os.path.abspath(path) != os.path.abspath(out):
                    hidden = roots.hide(os.path.abspath(path))
                    deps[hidden] = fingerprint(path, hidden)
        else:
            # Without the list of what moc opened only the file it read can be checked: such output is
            # not kept.
            return 0
        stored = {"out": roots.hide(code), "dep": roots.hide(dep_text), "deps": deps}
        write_atomically(entry, json.dumps(stored).encode("utf-8"))
    except (OSError, UnicodeDecodeError):
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
