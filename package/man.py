#!/usr/bin/env python3
"""Makes the man pages from the DOS manuals, so that each fact of a manual
is kept in one place.

  package/man.py [--check] [SRC]

rask/rask.1 is made from package/RASK.TXT and package/rask-host.txt,
envlift/envlift.1 from package/ENVLIFT.TXT and package/envlift-host.txt:
the name line, then the host file's SYNOPSIS, the DOS manual's opening
paragraphs as DESCRIPTION, its sections, then the host file's other
sections. Edit those files, never the .1 files, and run this again; with
--check it only says whether the .1 files are what it would write (the
package test runs it so).

The DOS text's forms, as it is written: a heading is a line of capitals at
the margin; a paragraph starts at the margin; a list item starts with "- "
and goes on indented by 2; a message ("RASK: ..." at the margin, maybe over
several lines) has its explanation indented below it; any other indented
block (examples, tables) is shown as it stands.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = [  # (program, DOS manual, host part, man page)
    ("rask", "package/RASK.TXT", "package/rask-host.txt", "rask/rask.1"),
    ("envlift", "package/ENVLIFT.TXT", "package/envlift-host.txt", "envlift/envlift.1"),
]
MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
          "September", "October", "November", "December"]


def is_heading(line):
    return bool(re.fullmatch(r"[A-Z][A-Z0-9 .,'()/-]*[A-Z0-9)]", line)) and not line.endswith(".")


def indent(line):
    return len(line) - len(line.lstrip(" "))


# A DOS manual names its companion by its file; a man page by its page.
SEE = {"RASK.TXT": "rask(1)", "ENVLIFT.TXT": "envlift(1)"}


def esc(text):
    """Text for roff: backslashes shown as they are, no line taken for a request."""
    for doc, man in SEE.items():
        text = text.replace(doc, man)
    text = text.replace("\\", "\\e")
    return "\\&" + text if text[:1] in (".", "'") else text


def literal(lines, base):
    """Lines shown as they stand, less BASE columns."""
    out = [".nf"]
    out += [esc(l[base:]).replace("-", "\\-") if l.strip() else "" for l in lines]
    return out + [".fi"]


def sections(text, program):
    """The text as (heading, blocks); the first heading is None (the text
    before any heading). A block is (kind, lines)."""
    lines = text.split("\n")
    out = [[None, []]]
    i = 0
    msg = re.compile(re.escape(program.upper()) + r": ")
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
            continue
        if indent(line) == 0 and is_heading(line):
            out.append([line, []])
            i += 1
            continue
        start = i
        i += 1
        if indent(line) == 0 and line.startswith("- "):
            while i < len(lines) and lines[i].strip() and indent(lines[i]) >= 2:
                i += 1
            kind = "item"
        elif indent(line) == 0 and msg.match(line):
            while i < len(lines) and lines[i].strip() and indent(lines[i]) == 0:
                i += 1
            head = i
            while i < len(lines) and lines[i].strip() and indent(lines[i]) > 0:
                i += 1
            out[-1][1].append(("message", (lines[start:head], lines[head:i])))
            continue
        elif indent(line) == 0:
            while i < len(lines) and lines[i].strip() and indent(lines[i]) == 0 \
                    and not lines[i].startswith("- "):
                i += 1
            kind = "para"
        else:
            while i < len(lines) and lines[i].strip():
                i += 1
            kind = "literal"
        out[-1][1].append((kind, lines[start:i]))
    return out


def roff_blocks(blocks):
    out = []
    for kind, lines in blocks:
        if kind == "para":
            out += [".PP"] + [esc(l) for l in lines]
        elif kind == "literal":
            base = min(indent(l) for l in lines)
            out += [".PP", ".RS %d" % base] + literal(lines, base) + [".RE"]
        elif kind == "item":
            out += [".IP \\(bu 2"]
            first = True
            j = 0
            while j < len(lines):
                l = lines[j]
                if first or indent(l) == 2:
                    out.append(esc(l[2:].strip()))
                    first = False
                    j += 1
                    continue
                k = j
                while k < len(lines) and indent(lines[k]) > 2:
                    k += 1
                out += literal(lines[j:k], min(indent(x) for x in lines[j:k]))
                j = k
        elif kind == "message":
            head, body = lines
            out += [".TP", "\\fB" + esc(" ".join(l.strip() for l in head)) + "\\fR"]
            for l in body:   # a list within the explanation: one line break per item
                item = l.strip().startswith("- ")
                out += ([".br", "\\(bu " + esc(l.strip()[2:])] if item else [esc(l.strip())])
    return out


def page(src, program, manual, host, date, version):
    text = open(os.path.join(src, manual), encoding="ascii").read()
    doc = sections(text.split("\n", 1)[1], program)   # less its name line
    extra = sections(open(os.path.join(src, host), encoding="ascii").read(), program)
    title = open(os.path.join(src, manual), encoding="ascii").readline().strip()
    name, what = title.split(" - ", 1)
    assert name == program.upper(), "%s: its first line is not \"%s - ...\"" % (manual, program.upper())
    year, month, day = (int(x) for x in date.split("-"))
    out = ['.\\" Made by package/man.py from %s and %s: edit those, then run it again.' % (manual, host),
           '.TH %s 1 "%s %d, %d" "%s %s"' % (program.upper(), MONTHS[month - 1], day, year, program.upper(), version),
           ".nh", ".ad l", ".SH NAME", "%s \\- %s" % (program, esc(what))]
    # The host file's own text before its first heading has no place here.
    host_sections = dict((h, b) for h, b in extra if h)
    if "SYNOPSIS" in host_sections:
        out += [".SH SYNOPSIS"]
        for kind, lines in host_sections.pop("SYNOPSIS"):
            for l in lines:
                words = l.split()
                out += [".B " + words[0]] + ([esc(" ".join(words[1:]))] if words[1:] else []) + [".br"]
    heading, blocks = doc[0]
    out += [".SH DESCRIPTION"] + roff_blocks(blocks)
    for heading, blocks in doc[1:] + [s for s in extra[1:] if s[0] in host_sections]:
        out += [".SH " + esc(heading)] + roff_blocks(blocks)
    return "\n".join(out) + "\n"


def package_info(src):
    text = open(os.path.join(src, "package", "package.cmake")).read()
    return (re.search(r"set\(PACKAGE_DATE (\S+)\)", text).group(1),
            re.search(r"set\(PACKAGE_VERSION (\S+)\)", text).group(1))


def main():
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    src = args[0] if args else os.path.dirname(HERE)
    date, version = package_info(src)
    stale = []
    for program, manual, host, man in PAGES:
        text = page(src, program, manual, host, date, version)
        path = os.path.join(src, man)
        old = open(path).read() if os.path.exists(path) else None
        if old == text:
            continue
        if check:
            stale.append(man)
        else:
            with open(path, "w") as f:
                f.write(text)
            print("wrote", man)
    if stale:
        print("%s: not what package/man.py makes of the DOS manuals: run it" % ", ".join(stale))
        sys.exit(1)


if __name__ == "__main__":
    main()
