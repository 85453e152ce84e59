#!/usr/bin/env python3
"""Makes, from the help pages of cli/help (one plain-text file a command, as
`dorva help COMMAND` prints it), the C++ table of those texts that the
command prints, or the manual pages dorva(1) and dorva-COMMAND(1), so that
the two say the same words.

  pages.py cc OUT.cc VERSION DOCDIR PAGE.txt...
  pages.py man OUTDIR VERSION DOCDIR PAGE.txt...

A page is sections, each a heading in capitals at the start of a line, its
text indented by 7 spaces. A line at 7 spaces followed by lines at 14 is a
term and what it means (an option, an exit status, an example); other lines
at 7 spaces are paragraphs, blank lines between them. SYNOPSIS is kept line
for line. In dorva.txt, @COMMANDS@ stands for the list of commands (each
page's NAME) and @SEE_ALSO@ for their pages; @DOCDIR@ in any page for where
the documents are installed.
"""
import gzip
import os
import re
import sys
import textwrap

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES",
            "SEE ALSO"]
INDENT = " " * 7
BODY = " " * 14


def fail(path, message):
    sys.exit(f"{path}: {message}")


def command_of(path):
    name = os.path.basename(path)[:-len(".txt")]
    return "" if name == "dorva" else name


def summary_of(path, lines):
    """The text after 'dorva-NAME - ' in the page's NAME section."""
    command = command_of(path)
    title = "dorva" + ("-" + command if command else "")
    for i, line in enumerate(lines):
        if line == "NAME" and i + 1 < len(lines):
            m = re.fullmatch(INDENT + re.escape(title) + r" - (.+)", lines[i + 1])
            if not m:
                fail(path, f"NAME must be one line '{INDENT}{title} - what it does'")
            return m.group(1)
    fail(path, "no NAME section")


def read_pages(paths, docdir):
    pages = {}
    for path in sorted(paths):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if "\t" in text:
            fail(path, "a tab: indent with spaces")
        lines = text.replace("@DOCDIR@", docdir).split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        pages[command_of(path)] = (path, lines)
    if "" not in pages:
        sys.exit("pages.py: no dorva.txt among the pages")
    # The general page lists the commands and their pages.
    commands = sorted(c for c in pages if c)
    listed = []
    for c in commands:
        listed += [INDENT + c, BODY + summary_of(*pages[c])]
    see_also = textwrap.wrap(", ".join(f"dorva-{c}(1)" for c in commands), width=79, initial_indent=INDENT,
                             subsequent_indent=INDENT, break_on_hyphens=False)
    path, lines = pages[""]
    expanded = []
    for line in lines:
        if line == INDENT + "@COMMANDS@":
            expanded += listed
        elif line == INDENT + "@SEE_ALSO@":
            expanded += see_also
        else:
            expanded.append(line)
    pages[""] = (path, expanded)
    for c, (path, lines) in pages.items():
        summary_of(path, lines)
        headings = [line for line in lines if line and not line.startswith(" ")]
        wanted = [s for s in SECTIONS]
        if c == "":
            wanted.insert(3, "COMMANDS")
        if headings != wanted:
            fail(path, "the sections must be, in this order: " + ", ".join(wanted) + "; found: " +
                 ", ".join(headings))
        for n, line in enumerate(lines, 1):
            if len(line) > 79:
                fail(f"{path}:{n}", "longer than 79 characters")
            if line.rstrip() != line:
                fail(f"{path}:{n}", "spaces at the end")
            if line and line.startswith(" ") and not line.startswith(INDENT):
                fail(f"{path}:{n}", "text is indented by 7 spaces, a term's meaning by 14")
            follows_text = n >= 2 and lines[n - 2].startswith(INDENT)
            if line.startswith(BODY) and not follows_text and not in_synopsis(lines, n - 1):
                fail(f"{path}:{n}", "a meaning (14 spaces) must follow its term (7 spaces)")
    return pages


def in_synopsis(lines, index):
    """Whether lines[index] lies in the SYNOPSIS section."""
    for line in reversed(lines[:index]):
        if line and not line.startswith(" "):
            return line == "SYNOPSIS"
    return False


def cc(out, pages):
    parts = ["// Made by cli/help/pages.py from cli/help/*.txt: the help of each command.\n",
             "#include <string_view>\n\n", "namespace dorva::cli {\n\n",
             "const char* HelpPage(std::string_view command) {\n"]
    for c, (path, lines) in sorted(pages.items()):
        text = "\n".join(lines) + "\n"
        if ")dorva_help\"" in text:
            fail(path, "holds the text that ends the C++ string")
        parts.append(f'  if (command == "{c}")\n    return R"dorva_help({text})dorva_help";\n')
    parts.append("  return nullptr;\n}\n\n}  // namespace dorva::cli\n")
    write_if_changed(out, "".join(parts))


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def roff_text(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def roff(c, lines, version):
    title = ("dorva-" + c if c else "dorva").upper()
    out = [f'.TH {title} 1 "" "dorva {version}" "dorva manual"', ".nh", ".ad l"]
    section = None
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line:
            i += 1
            continue
        if not line.startswith(" "):
            section = line
            out.append(f'.SH "{line}"')
            i += 1
            if section == "SYNOPSIS":
                out.append(".nf")
                while i < len(lines) and lines[i]:
                    out.append(roff_text(lines[i][len(INDENT):]))
                    i += 1
                out.append(".fi")
            continue
        if i + 1 < len(lines) and lines[i + 1].startswith(BODY):
            out += [".TP", roff_text(line[len(INDENT):])]
            i += 1
            while i < len(lines) and lines[i].startswith(BODY):
                out.append(roff_text(lines[i][len(BODY):]))
                i += 1
            continue
        out.append(".PP")
        while i < len(lines) and lines[i].startswith(INDENT) and not lines[i].startswith(BODY):
            if i + 1 < len(lines) and lines[i + 1].startswith(BODY) and out[-1] != ".PP":
                break
            out.append(roff_text(lines[i][len(INDENT):]))
            i += 1
    return "\n".join(out) + "\n"


def man(outdir, pages, version):
    os.makedirs(outdir, exist_ok=True)
    for c, (path, lines) in pages.items():
        name = "dorva-" + c if c else "dorva"
        data = roff(c, lines, version).encode("utf-8")
        write_if_changed(os.path.join(outdir, name + ".1"), data.decode("utf-8"))
        with open(os.path.join(outdir, name + ".1.gz"), "wb") as raw:
            with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as z:
                z.write(data)


def main(argv):
    if len(argv) < 6 or argv[1] not in ("cc", "man"):
        sys.exit(__doc__)
    mode, out, version, docdir, paths = argv[1], argv[2], argv[3], argv[4], argv[5:]
    pages = read_pages(paths, docdir)
    if mode == "cc":
        cc(out, pages)
    else:
        man(out, pages, version)


if __name__ == "__main__":
    main(sys.argv)
