#!/usr/bin/env python3
"""Checks of the DOS package and of its documentation.

  package_test.py docs SRC               the DOS text sources and the man pages
                                         name every message and exit status
  package_test.py zip SRC BUILD          build/dos/RASK.ZIP: layout, LSM fields,
                                         DOS text form, BIN/ = the built programs
  package_test.py rebuild SRC BUILD CMAKE ARGS...
                                         the package's SOURCE/RASK/, configured with
                                         ARGS, rebuilds the .COM files of its BIN/
"""
import datetime
import glob
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def literals(code):
    """The string literals of C++ code, adjacent ones joined, unescaped."""
    code = re.sub(r'//[^\n]*|/\*.*?\*/', ' ', code, flags=re.S)
    out = []
    for m in re.finditer(r'"(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*', code):
        parts = re.findall(r'"((?:[^"\\\n]|\\.)*)"', m.group(0))
        text = ''.join(parts)
        text = re.sub(r'\\x([0-9A-Fa-f]{2})', lambda h: chr(int(h.group(1), 16)), text)
        text = re.sub(r'\\(.)', lambda e: {'n': '\n', 'r': '\r', 't': '\t'}.get(e.group(1), e.group(1)), text)
        out.append(text)
    return out


def rask_code(src):
    code = ''.join(open(f, encoding='latin-1').read() for f in sorted(glob.glob(os.path.join(src, 'rask', '*.cpp'))))
    # In RASK's texts CFGFILE is a one-byte code that its Put writes out as these words.
    return re.sub(r'\bCFGFILE\b', '"CONFIG.SYS file"', code)


def call_args(code, names):
    """The argument text of every call of the named functions."""
    out = []
    for m in re.finditer(r'\b(?:' + '|'.join(names) + r')\s*\(', code):
        depth, i = 1, m.end()
        while depth and i < len(code):
            lit = re.match(r'"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', code[i:])
            if lit:
                i += lit.end()
                continue
            depth += {'(': 1, ')': -1}.get(code[i], 0)
            i += 1
        out.append(code[m.end():i - 1])
    return out


def rask_messages(src):
    """Every message RASK prints: "RASK: " and a text that Say, Fail or
    StopRead is given, as a literal or as a named constant; %d written as n,
    blanks collapsed."""
    code = re.sub(r'//[^\n]*|/\*.*?\*/', ' ', rask_code(src), flags=re.S)
    consts = {m.group(1): literals(m.group(2))[0] for m in
              re.finditer(r'\bconst\s+char\s+(\w+)\s*\[\s*\]\s*=\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+);', code)}
    texts = []
    for args in call_args(code, ['Say', 'Fail', 'StopRead']):
        texts += literals(args)
        texts += [consts[w] for w in re.findall(r'\b\w+\b', re.sub(r'"(?:[^"\\\n]|\\.)*"', ' ', args)) if w in consts]
    msgs = {squeeze('RASK: ' + t.replace('%d', 'n')) for t in texts}
    assert len(msgs) >= 10, 'the messages were not found in rask/*.cpp'
    return msgs


def bootmux_messages(src):
    """Every line BOOTMUX.SYS prints: "BOOTMUX: " and the text that Say is
    given, or that Refuse is given followed by "; nothing changed"; %u
    written as n, %s as "...", blanks collapsed. Then the reasons a SET
    string is left out (the texts given to why)."""
    code = ''.join(open(f, encoding='latin-1').read() for f in sorted(glob.glob(os.path.join(src, 'bootmux', '*.cpp'))))
    code = re.sub(r'//[^\n]*|/\*.*?\*/', ' ', code, flags=re.S)
    msgs = set()
    for name, tail in (('Say', ''), ('Refuse', '; nothing changed')):
        for args in call_args(code, [name]):
            for text in literals(args)[:1]:
                msgs.add(squeeze('BOOTMUX: ' + text.replace('%u', 'n').replace('%s', '...') + tail))
    assert len(msgs) >= 15, 'the messages were not found in bootmux/*.cpp'
    reasons = {literals(m.group(1))[0] for m in re.finditer(r'\bwhy\s*=\s*("(?:[^"\\\n]|\\.)*")', code)}
    assert reasons, 'the reasons for leaving a SET string out were not found'
    return msgs, reasons


def check_bootmux_txt(text, src, where):
    doc = squeeze(text)
    msgs, reasons = bootmux_messages(src)
    for msg in sorted(msgs):
        check(msg in doc, f'{where}: the message "{msg}" is not described')
    for why in sorted(reasons):
        check(f'"{why}"' in doc, f'{where}: the reason "{why}" for leaving a SET string out is not described')
    # A heading may go on over unindented lines; two messages may share an explanation.
    for heading in re.findall(r'^BOOTMUX: .*(?:\n(?![ \n]|BOOTMUX: ).+)*', text, re.M):
        check(squeeze(heading) in msgs, f'{where}: describes "{squeeze(heading)}", which BOOTMUX.SYS does not print')
    for topic in ('/D:n', '/T:s', 'Up and Down', 'DEVICE=BOOTMUX SET NAME=value', 'XMAEM.SYS', 'FreeDOS'):
        check(topic in text, f'{where}: says nothing of {topic}')


def rask_statuses(src):
    """Every exit status of RASK: the ends of the run in the code, the 0 of a
    written file and the 255 of a failed close."""
    found = {int(s) for s in re.findall(r'\b(?:Fail|StopRead|Exit)\s*\(\s*(\d+)\s*[,)]', rask_code(src))}
    assert found, 'no exit status found in rask/*.cpp'
    return found | {0, 255}


def squeeze(text):
    return ' '.join(text.split())


def section(text, title):
    """The lines under a heading of the DOS text, up to the next heading."""
    m = re.search(r'^' + re.escape(title) + r'\n(.*?)(?=^[A-Z][A-Z ]+\n|\Z)', text, re.S | re.M)
    return m.group(1) if m else ''


def check_rask_txt(text, src, where):
    doc = squeeze(text)
    msgs = rask_messages(src)
    for msg in sorted(msgs):
        check(msg in doc, f'{where}: the message "{msg}" is not described')
    # Each message heading of the text (it may go on over unindented lines)
    # is one that RASK prints.
    for heading in re.findall(r'^RASK: .*(?:\n(?![ \n]).+)*', text, re.M):
        check(squeeze(heading) in msgs, f'{where}: describes "{squeeze(heading)}", which RASK does not print')
    listed = {int(s) for s in re.findall(r'^ {4}(\d+) {2,}\S', section(text, 'EXIT STATUS'), re.M)}
    check(listed == rask_statuses(src),
          f'{where}: EXIT STATUS lists {sorted(listed)}, RASK has {sorted(rask_statuses(src))}')


def envlift_lines(src):
    """The lines ENVLIFT prints: its help, and the line of a variable left
    out, with NAME for the name and the number of its characters shown."""
    code = open(os.path.join(src, 'envlift', 'envlift.cpp'), encoding='latin-1').read()
    texts = {m.group(1): literals(m.group(2))[0] for m in
             re.finditer(r'\bconst\s+char\s+(\w+)\s*\[\s*\]\s*=\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+);', code)}
    assert {'Help', 'Full'} <= set(texts), 'envlift/envlift.cpp: its texts Help and Full were not found'
    return texts['Help'], texts['Full'] + 'NAME', 79 - len(texts['Full'])


def check_envlift_txt(text, where, src=None):
    if src:
        help_line, not_set, shown = envlift_lines(src)
        messages = squeeze(section(text, 'MESSAGES'))
        for line in (help_line, not_set):
            check(squeeze(line) in messages, f'{where}: MESSAGES does not show "{line}"')
        check(f'A name longer than {shown} characters is shown by its first {shown}' in messages,
              f'{where}: MESSAGES does not say that a name is cut to {shown} characters')
    check('modulo 256' in squeeze(section(text, 'EXIT STATUS')),
          f'{where}: EXIT STATUS does not say that the status is the selection number modulo 256')
    check(re.search(r'IF ERRORLEVEL \d+ GOTO', text) and '%BOOTMUX%' in text,
          f'{where}: no AUTOEXEC.BAT that branches on the status and on %BOOTMUX%')


def code_value(src, path, pattern):
    """The number that PATTERN's group finds in the source file PATH."""
    m = re.search(pattern, open(os.path.join(src, path), encoding='latin-1').read())
    assert m, f'{path}: no match for {pattern}: the limit moved, make the pattern follow it'
    return int(m.group(1), 0)


def limit_phrases(src):
    """What the manuals say of each limit, with the number the code has."""
    lines = code_value(src, 'rask/rask.h', r'MaxSlots\s*=\s*(\d+)')       # a file of this many is refused
    width = code_value(src, 'rask/rask.h', r'LineMax\s*=\s*(\d+)')
    mark = code_value(src, 'rask/rask.h', r'MarkLen\s*=\s*(\d+)')
    blocks = code_value(src, 'rask/rask.cpp', r'SelBlock\s*>\s*(\d+)')
    entry = code_value(src, 'envlift/envlift.cpp', r'EntryMax\s*=\s*(\d+)')
    steps = code_value(src, 'envlift/mstrenv.cpp', r'if \(i\s*>\s*(\d+)')
    return {
        'package/RASK.TXT': [
            f'RASK n keep selection block n (1 to {blocks})',
            f'a number from 1 to {blocks}.',
            f'At most {lines - 1} lines, each of at most {width} characters.',
            f'may have up to {width + mark} ({width} and the {mark} characters of the mark)',
            f'Line n has {width + 1} characters or more ({width + mark + 1} or more when it begins with REM {{!!}})',
            f'The file has {lines} lines or more.',
            f'A line of {width - mark + 1} to {width} characters becomes {width + 1} to {width + mark} once marked',
        ],
        'package/ENVLIFT.TXT': [
            f'at most {steps} steps',
            f'A listed string of more than {entry} characters is not put',
        ],
    }


def anchor(heading):
    """The anchor a heading gets where Markdown is shown (lower case, no
    punctuation, blanks as hyphens)."""
    return re.sub(r'[^\w\- ]', '', heading.strip().lower()).replace(' ', '-')


def check_links(src):
    """Every link and picture of the README and of docs/*.md leads to a file
    of the tree, and to a heading there when it names one."""
    pages = [os.path.join(src, 'README.md')] + sorted(glob.glob(os.path.join(src, 'docs', '*.md')))
    for page in pages:
        text = open(page, encoding='utf-8').read()
        where = os.path.relpath(page, src)
        prose = re.sub(r'```.*?```', '', text, flags=re.S)
        for target in re.findall(r'\]\(([^)\s]+)\)', prose) + re.findall(r'<img [^>]*src="([^"]+)"', prose):
            if re.match(r'[a-z]+:', target):
                continue
            path, _, name = target.partition('#')
            dest = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            check(os.path.exists(dest), f'{where}: links to {target}, which is not there')
            if name and os.path.exists(dest) and dest.endswith('.md'):
                heads = re.findall(r'^#+ (.*)$', re.sub(r'```.*?```', '', open(dest, encoding='utf-8').read(),
                                                          flags=re.S), re.M)
                check(name in {anchor(h) for h in heads}, f'{where}: links to {target}, a heading that is not there')


def worked_batch(text):
    """A manual's AUTOEXEC.BAT, from its @ECHO OFF to its PROMPT line, as printed."""
    m = re.search(r'^    @ECHO OFF\n.*?^    PROMPT[^\n]*\n', text, re.S | re.M)
    return m.group(0) if m else None


def check_shared_examples(src):
    """An example that one manual says is another's is that one, as printed there."""
    readme = os.path.join(src, 'package', 'README.TXT')
    if not os.path.exists(readme):
        return
    text = open(readme, encoding='ascii').read()
    if 'the one of ENVLIFT.TXT' in squeeze(text):
        envlift = open(os.path.join(src, 'package', 'ENVLIFT.TXT'), encoding='ascii').read()
        check(worked_batch(text) is not None and worked_batch(text) == worked_batch(envlift),
              'package/README.TXT: its AUTOEXEC.BAT is not the one of ENVLIFT.TXT, as printed there')


def check_docs(src):
    check_links(src)
    check_shared_examples(src)
    check_rask_txt(open(os.path.join(src, 'package', 'RASK.TXT'), encoding='ascii').read(), src, 'package/RASK.TXT')
    check_envlift_txt(open(os.path.join(src, 'package', 'ENVLIFT.TXT'), encoding='ascii').read(), 'package/ENVLIFT.TXT',
                      src)
    # The limits the manuals give are the code's.
    for doc, phrases in limit_phrases(src).items():
        text = squeeze(open(os.path.join(src, doc), encoding='ascii').read())
        for phrase in phrases:
            check(squeeze(phrase) in text, f'{doc}: does not say "{phrase}" (the limit in the code)')
    # The man pages are made from the DOS manuals, so they say the same.
    r = subprocess.run([sys.executable, os.path.join(src, 'package', 'man.py'), '--check', src],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(r.returncode == 0, r.stdout.strip() or 'package/man.py --check failed')
    check_bootmux_txt(open(os.path.join(src, 'package', 'BOOTMUX.TXT'), encoding='ascii').read(), src,
                      'package/BOOTMUX.TXT')


def dos_text(data, where):
    """Checks the form of a DOS text file; returns its text with LF line ends."""
    check(data.endswith(b'\r\n'), f'{where}: does not end with CR LF')
    check(b'\n' not in data.replace(b'\r\n', b''), f'{where}: a line ends with LF alone')
    check(b'\r' not in data.replace(b'\r\n', b''), f'{where}: a CR stands without its LF')
    check(not re.search(rb'[\x00-\x09\x0b\x0c\x0e-\x1f\x7f]', data), f'{where}: holds control characters or tabs')
    try:
        if re.search(rb'[\x80-\xff]', data):
            data.decode('utf-8')
            check(False, f'{where}: holds UTF-8, not code page 437')
    except UnicodeDecodeError:
        pass
    text = data.decode('cp437').replace('\r\n', '\n')
    for n, line in enumerate(text.split('\n'), 1):
        check(len(line) <= 79, f'{where}: line {n} has {len(line)} columns')
    return text


PROGRAMS = ('RASK.COM', 'ENVLIFT.COM', 'BOOTMUX.SYS')
LSM_FIELDS = ['Title', 'Version', 'Entered-date', 'Description', 'Keywords', 'Author',
              'Maintained-by', 'Primary-site', 'Platforms', 'Copying-policy']


def check_lsm(text, src):
    lines = text.rstrip('\n').split('\n')
    check(lines[0] == 'Begin3' and lines[-1] == 'End', 'RASK.LSM: not framed by Begin3 and End')
    fields = {}
    for line in lines[1:-1]:
        m = re.match(r'([A-Za-z-]+):\s*(.*)$', line)
        check(m is not None, f'RASK.LSM: "{line}" is no field')
        if m:
            fields[m.group(1)] = m.group(2).strip()
    for f in LSM_FIELDS:
        check(fields.get(f), f'RASK.LSM: no {f}')
    check(fields.get('Title') == 'RASK', 'RASK.LSM: Title is not RASK')
    check(fields.get('Platforms') == 'DOS', 'RASK.LSM: Platforms is not DOS')
    try:
        datetime.date.fromisoformat(fields.get('Entered-date', ''))
    except ValueError:
        check(False, 'RASK.LSM: Entered-date is not YYYY-MM-DD')
    usage = re.search(r'Remarker v(\d+\.\d+)', rask_code(src))
    check(usage and fields.get('Version') == usage.group(1),
          f'RASK.LSM: Version {fields.get("Version")} differs from the usage screen')


def check_diz(text):
    lines = text.rstrip('\n').split('\n')
    check(1 <= len(lines) <= 10, f'FILE_ID.DIZ: {len(lines)} lines, at most 10 wanted')
    for n, line in enumerate(lines, 1):
        check(len(line) <= 45, f'FILE_ID.DIZ: line {n} has {len(line)} columns, at most 45 wanted')
    check(lines[0].startswith('RASK ') and '@' not in text, 'FILE_ID.DIZ: no "RASK version" first, or unset fields')


def dos_name(part):
    """True for a DOS 8.3 name in upper case."""
    return re.fullmatch(r'[A-Z0-9_$~!#%&{}()@^`\'-]{1,8}(\.[A-Z0-9_$~!#%&{}()@^`\'-]{1,3})?', part) is not None


def sources_zip(z):
    """The archive of the sources inside the package."""
    return zipfile.ZipFile(io.BytesIO(z.read('SOURCE/RASK/SOURCES.ZIP')))


def check_zip(src, build, img):
    dos = os.path.join(build, 'dos')
    z = zipfile.ZipFile(os.path.join(dos, 'RASK.ZIP'))
    names = [i.filename for i in z.infolist() if not i.filename.endswith('/')]
    for i in z.infolist():
        check(i.compress_type in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED) and not i.flag_bits & 1,
              f'{i.filename}: neither stored nor deflated, or encrypted')
    fixed = {'APPINFO/RASK.LSM', 'BIN/RASK.COM', 'BIN/ENVLIFT.COM', 'BIN/BOOTMUX.SYS', 'DOC/RASK/RASK.TXT',
             'DOC/RASK/ENVLIFT.TXT', 'DOC/RASK/BOOTMUX.TXT', 'DOC/RASK/README.TXT',
             'FILE_ID.DIZ', 'SOURCE/RASK/SOURCES.ZIP'}
    check(set(names) == fixed, f'unexpected members: {sorted(set(names) - fixed)}, '
                               f'missing: {sorted(fixed - set(names))}')
    check(len(names) == len(set(names)), 'a member is there twice')
    # Unpacked on DOS, every name must be one that DOS can hold.
    for i in z.infolist():
        for part in i.filename.rstrip('/').split('/'):
            check(dos_name(part), f'{i.filename}: "{part}" is not an 8.3 name')
    if 'FILE_ID.DIZ' in names:
        check_diz(dos_text(z.read('FILE_ID.DIZ'), 'FILE_ID.DIZ'))

    # BIN/ holds exactly the built programs.
    for com in PROGRAMS:
        if 'BIN/' + com in names:
            check(z.read('BIN/' + com) == open(os.path.join(dos, com), 'rb').read(),
                  f'BIN/{com} differs from the built {com}')

    if 'APPINFO/RASK.LSM' in names:
        check_lsm(dos_text(z.read('APPINFO/RASK.LSM'), 'RASK.LSM'), src)
    if 'DOC/RASK/RASK.TXT' in names:
        check_rask_txt(dos_text(z.read('DOC/RASK/RASK.TXT'), 'RASK.TXT'), src, 'RASK.TXT')
    if 'DOC/RASK/ENVLIFT.TXT' in names:
        check_envlift_txt(dos_text(z.read('DOC/RASK/ENVLIFT.TXT'), 'ENVLIFT.TXT'), 'ENVLIFT.TXT')
    if 'DOC/RASK/BOOTMUX.TXT' in names:
        check_bootmux_txt(dos_text(z.read('DOC/RASK/BOOTMUX.TXT'), 'BOOTMUX.TXT'), src, 'BOOTMUX.TXT')
    if 'DOC/RASK/README.TXT' in names:
        dos_text(z.read('DOC/RASK/README.TXT'), 'README.TXT')   # its examples run in the round-trip test

    # The programs' sources are in SOURCES.ZIP as they are in the tree.
    if 'SOURCE/RASK/SOURCES.ZIP' in names:
        inner = sources_zip(z)
        held = set(inner.namelist())
        for d in ('rask', 'envlift', 'bootmux', 'platform'):
            for f in glob.glob(os.path.join(src, d, '**', '*'), recursive=True):
                if os.path.isfile(f):
                    name = os.path.relpath(f, src).replace(os.sep, '/')
                    check(name in held and inner.read(name) == open(f, 'rb').read(),
                          f'SOURCES.ZIP: {name} missing or different')

    # The unpacked copy is the ZIP's content, nothing more.
    pkg = os.path.join(dos, 'pkg')
    found = sorted(os.path.relpath(os.path.join(r, f), pkg).replace(os.sep, '/')
                   for r, _, fs in os.walk(pkg) for f in fs)
    check(found == sorted(names), 'build/dos/pkg/ does not hold exactly the files of RASK.ZIP')
    for n in set(found) & set(names):
        check(open(os.path.join(pkg, n), 'rb').read() == z.read(n), f'build/dos/pkg/{n} differs from RASK.ZIP')
    if img:
        check(os.path.exists(img), f'{img} has not been made')
        if os.path.exists(img):
            check_image(img, z)


def check_image(img, z):
    """The floppy image holds BIN/ and DOC/RASK/ of the ZIP, nothing else, on a
    1.44 MB FAT12 floppy."""
    data = open(img, 'rb').read()
    check(len(data) == 1474560 and data[54:62] == b'FAT12   ' and data[510:512] == b'\x55\xaa',
          f'{img}: not a 1.44 MB FAT12 floppy')
    wanted = {n: z.read(n) for n in z.namelist() if n.startswith(('BIN/', 'DOC/RASK/')) and not n.endswith('/')}
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, MTOOLSRC=os.devnull, MTOOLS_SKIP_CHECK='1')
        r = subprocess.run(['mcopy', '-s', '-n', '-i', img, '::/*', tmp], env=env, capture_output=True, text=True)
        check(r.returncode == 0, f'{img}: mcopy could not read it: {r.stderr.strip()}')
        held = {}
        for root, _, files in os.walk(tmp):
            for f in files:
                name = os.path.relpath(os.path.join(root, f), tmp).replace(os.sep, '/').upper()   # mtools: lower case
                held[name] = open(os.path.join(root, f), 'rb').read()
    check(sorted(held) == sorted(wanted), f'{img} holds {sorted(held)}, not {sorted(wanted)}')
    for n in set(held) & set(wanted):
        check(held[n] == wanted[n], f'{img}: {n} differs from RASK.ZIP')


def check_rebuild(build, cmake, cmake_args):
    dos = os.path.join(build, 'dos')
    with tempfile.TemporaryDirectory() as tmp:
        z = zipfile.ZipFile(os.path.join(dos, 'RASK.ZIP'))
        sources_zip(z).extractall(os.path.join(tmp, 'SOURCE', 'RASK'))
        out = os.path.join(tmp, 'build')
        for cmd in ([cmake, '-S', os.path.join(tmp, 'SOURCE', 'RASK'), '-B', out, '-DBUILD_TESTING=OFF'] + cmake_args,
                    [cmake, '--build', out, '--target', 'dos_programs', '-j4']):
            r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if r.returncode != 0:
                print(r.stdout)
                check(False, f'{" ".join(cmd[1:3])} failed on SOURCE/RASK/')
                return
        for com in PROGRAMS:
            rebuilt = os.path.join(out, 'dos', com)
            check(os.path.exists(rebuilt) and open(rebuilt, 'rb').read() == z.read('BIN/' + com),
                  f'{com} rebuilt from SOURCE/RASK/ differs from BIN/{com}')


def main():
    mode, src = sys.argv[1], sys.argv[2]
    if mode == 'docs':
        check_docs(src)
    elif mode == 'zip':
        check_zip(src, sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else "")   # the image: when made
    elif mode == 'rebuild':
        check_rebuild(sys.argv[3], sys.argv[4], sys.argv[5:])
    else:
        sys.exit(f'unknown mode {mode}')
    for f in failures:
        print('FAIL:', f)
    if failures:
        sys.exit(1)
    print(f'{mode}: all checks passed')


if __name__ == '__main__':
    main()
