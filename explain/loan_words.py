#!/usr/bin/env python3
"""Makes, from explain/loan_words.txt (every line `dorva explain` says of a
loan, and when), the C++ header of those lines that the command says, and
the parts of the host guide's chapter "How each amount is computed" that
come from the words and from the module, so that the two say the same.

  loan_words.py header WORDS.txt OUT.h
  loan_words.py guide WORDS.txt GUIDE.md DORVA [--write]

`header` writes one function an entry: Interest({.balance = ..., ...})
returns the line with its fields put in, each field required by name in
the order the line says them. `guide` makes the guide again: the table
between its two marker lines from the entries, and in each worked example
of the chapter (a "####" heading, a ```json scenario, a ```csv and a
```text block) the rows that `DORVA run` posts for the scenario and what
`DORVA explain --employee E` says of each of its employees. Without
--write it changes nothing and fails, showing the difference, when the
guide is not what it would write; with --write it writes it. Either way it
fails when a figure in bold in an example's text is no amount of its rows.
"""
import difflib
import json
import os
import re
import subprocess
import sys
import tempfile

NAME = re.compile(r"[a-z][a-z_]*")
FIELD = re.compile(r"\{([a-z][a-z_]*)\}")
CHAPTER = "## 13. How each amount is computed"
TABLE_BEGIN = "<!-- the lines of dorva explain: written by explain/loan_words.py from explain/loan_words.txt -->"
TABLE_END = "<!-- end of the lines of dorva explain -->"
WRITE_AGAIN = "cmake --build --preset release --target host_guide"


def fail(where, message):
    sys.exit(f"{where}: {message}")


def read_words(path):
    """The entries in file order: (name, says, when, fields in the order said)."""
    entries = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    n = 0
    while n < len(lines):
        line = lines[n]
        n += 1
        if not line or line.startswith("#"):
            continue
        where = f"{path}:{n}"
        if not NAME.fullmatch(line):
            fail(where, "an entry starts with its name, lower case and underscores, at the start of a line")
        if any(e[0] == line for e in entries):
            fail(where, f"a second entry {line}")
        body = lines[n:n + 2]
        if len(body) != 2 or not body[0].startswith("  says: ") or not body[1].startswith("  when: "):
            fail(where, 'a name is followed by "  says: " and "  when: " lines')
        says, when = body[0][len("  says: "):], body[1][len("  when: "):]
        n += 2
        if FIELD.sub("", says).count("{") or FIELD.sub("", says).count("}"):
            fail(f"{path}:{n - 1}", "a brace outside a {field}")
        fields = list(dict.fromkeys(FIELD.findall(says)))
        for name in FIELD.findall(when):
            if name not in fields:
                fail(f"{path}:{n}", f"{{{name}}} is no field of the line")
        if "|" in says or "|" in when:
            fail(where, "a | would break the guide's table")
        entries.append((line, says, when, fields))
    if not entries:
        fail(path, "no entries")
    return entries


def camel(name):
    return "".join(part.capitalize() for part in name.split("_"))


def cc_literal(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def header(words_path, out_path):
    parts = [
        "// loan_words_text.h: made by explain/loan_words.py from explain/loan_words.txt;\n",
        "// edit that file. Every line dorva explain says of a loan, one function\n",
        "// an entry, its fields given by name in the order the line says them.\n",
        "#ifndef DORVA_EXPLAIN_LOAN_WORDS_TEXT_H_\n#define DORVA_EXPLAIN_LOAN_WORDS_TEXT_H_\n\n",
        "#include <string>\n#include <string_view>\n\n",
        "namespace dorva::explain::words {\n\n",
        "// A figure or code put into a line. It has no default: a field left out\n",
        "// of a call does not compile.\n",
        "class Text {\n public:\n",
        "  Text(std::string_view text) : text_(text) {}         // NOLINT: a field is any text\n",
        "  Text(const std::string& text) : text_(text) {}      // NOLINT\n",
        "  Text(const char* text) : text_(text) {}             // NOLINT\n",
        "  std::string_view text() const { return text_; }\n\n private:\n  std::string_view text_;\n};\n\n",
    ]
    for name, says, when, fields in read_words(words_path):
        function = camel(name)
        parts.append(f"// {says}\n// When: {when}\n")
        if not fields:
            parts.append(f"inline std::string {function}() {{ return {cc_literal(says)}; }}\n\n")
            continue
        parts.append(f"struct {function}Fields {{\n")
        parts += [f"  Text {field};\n" for field in fields]
        parts.append(f"}};\ninline std::string {function}(const {function}Fields& f) {{\n  std::string line;\n")
        at = 0
        for m in FIELD.finditer(says):
            if m.start() > at:
                parts.append(f"  line += {cc_literal(says[at:m.start()])};\n")
            parts.append(f"  line += f.{m.group(1)}.text();\n")
            at = m.end()
        if at < len(says):
            parts.append(f"  line += {cc_literal(says[at:])};\n")
        parts.append("  return line;\n}\n\n")
    parts.append("}  // namespace dorva::explain::words\n\n#endif  // DORVA_EXPLAIN_LOAN_WORDS_TEXT_H_\n")
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("".join(parts))


def table(entries):
    rows = ["| Line | Said when |", "|---|---|"]
    rows += [f"| `{says}` | {when} |" for _, says, when, _ in entries]
    return rows


def run(dorva, args, scenario, title):
    with tempfile.TemporaryDirectory(prefix="dorva-worked-example-") as folder:
        path = os.path.join(folder, "scenario.json")
        with open(path, "w", encoding="utf-8") as f:
            f.write(scenario)
        done = subprocess.run([dorva, args[0], path] + args[1:], capture_output=True, text=True)
    if done.returncode != 0:
        fail(title, f"dorva {' '.join(args)} ended with {done.returncode}: {done.stderr.strip()}")
    return done.stdout


def fence(lines, at, kind, title):
    """The index of the "```kind" line from `at` on, and of its closing line."""
    while at < len(lines) and not lines[at].startswith("```"):
        at += 1
    if at == len(lines) or lines[at] != "```" + kind:
        fail(title, "the example wants a ```json scenario, then ```csv rows, then ```text words")
    end = at + 1
    while end < len(lines) and lines[end] != "```":
        end += 1
    if end == len(lines):
        fail(title, f"the ```{kind} block is not closed")
    return at, end


def examples(lines, dorva, guide_path):
    """The lines with every worked example's rows and words made again."""
    try:
        start = lines.index(CHAPTER)
    except ValueError:
        fail(guide_path, f'no chapter "{CHAPTER}"')
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    out = lines[:start]
    at, count = start, 0
    while at < end:
        if not lines[at].startswith("#### "):
            out.append(lines[at])
            at += 1
            continue
        title = f"{guide_path}:{at + 1} ({lines[at][5:]})"
        json_at, json_end = fence(lines, at, "json", title)
        scenario = "\n".join(lines[json_at + 1:json_end]) + "\n"
        try:
            loans = json.loads(scenario)["loans"]
        except (ValueError, KeyError, TypeError) as e:
            fail(title, f"the scenario does not read: {e}")
        rows = run(dorva, ["run"], scenario, title)
        employees = list(dict.fromkeys(loan["MSP"]["EMPLEADO"] for loan in loans))
        told = "".join(run(dorva, ["explain", "--employee", e], scenario, title) for e in employees)
        # The figures the text gives in bold are results: each must be an
        # amount of the rows.
        amounts = [row.split(",")[-1] for row in rows.split("\n")[1:] if row]
        for figure in re.findall(r"\*\*(-?[0-9][0-9.]*)\*\*", "\n".join(lines[at:json_at])):
            if figure not in amounts:
                fail(title, f"**{figure}** in its text is no amount of its rows ({', '.join(amounts)})")
        csv_at, csv_end = fence(lines, json_end + 1, "csv", title)
        text_at, text_end = fence(lines, csv_end + 1, "text", title)
        out += lines[at:csv_at + 1] + rows.rstrip("\n").split("\n") + lines[csv_end:text_at + 1]
        out += told.rstrip("\n").split("\n") + [lines[text_end]]
        at = text_end + 1
        count += 1
    if count == 0:
        fail(guide_path, f'no worked example in "{CHAPTER}"')
    return out + lines[end:]


def guide(words_path, guide_path, dorva, write):
    entries = read_words(words_path)
    with open(guide_path, encoding="utf-8") as f:
        text = f.read()
    lines = text.split("\n")
    if lines.count(TABLE_BEGIN) != 1 or lines.count(TABLE_END) != 1:
        fail(guide_path, "the marker lines of the table of dorva explain's lines are missing")
    begin, end = lines.index(TABLE_BEGIN), lines.index(TABLE_END)
    made = "\n".join(examples(lines[:begin + 1] + table(entries) + lines[end:], dorva, guide_path))
    if made == text:
        return
    if write:
        with open(guide_path, "w", encoding="utf-8") as f:
            f.write(made)
        print(f"loan_words.py: wrote {guide_path}")
        return
    sys.stdout.writelines(difflib.unified_diff(text.splitlines(True), made.splitlines(True), guide_path,
                                               "made from " + words_path + " and the module"))
    sys.stdout.flush()
    fail(guide_path, f"not what {words_path} and the module make of it (above); write it again: {WRITE_AGAIN}")


def main():
    args = sys.argv[1:]
    if len(args) == 3 and args[0] == "header":
        header(args[1], args[2])
    elif len(args) in (4, 5) and args[0] == "guide" and args[4:] in ([], ["--write"]):
        guide(args[1], args[2], args[3], args[4:] == ["--write"])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
