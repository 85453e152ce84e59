#!/usr/bin/env python3
"""Checks every digest and seal of a SQLite store from docs/store.md's
canonical forms alone, with Python's hashlib: another program than dorva
computing what the store keeps. The trace lines, kept compressed, are read
through `dorva show --run N --trace`; the lines of the loans explained on
request are decoded here, with libzstd.

    store_seal_check.py DORVA EXAMPLES_DIR     (makes a store and checks it)
"""
import ctypes
import hashlib
import math
import os
import sqlite3
import struct
import subprocess
import sys
import tempfile


def whole(v):
    return struct.pack("<q", v)


def text(s):
    b = s.encode("utf-8") if isinstance(s, str) else bytes(s)
    return struct.pack("<I", len(b)) + b


def real(v):
    if v is None or (isinstance(v, float) and math.isnan(v)):
        return struct.pack("<Q", 0x7FF8000000000000)
    if v == 0:
        v = 0.0
    return struct.pack("<d", float(v))


def sha(b):
    return hashlib.sha256(b).digest()


ZSTD = ctypes.CDLL("libzstd.so.1")
ZSTD.ZSTD_decompress.restype = ctypes.c_size_t
ZSTD.ZSTD_decompress.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]


def unzstd(data, size):
    out = ctypes.create_string_buffer(max(size, 1))
    n = ZSTD.ZSTD_decompress(out, size, data, len(data))
    if n != size:
        raise ValueError(f"a block of {len(data)} bytes does not decode to {size}")
    return out.raw[:size].decode("utf-8")


def explanations(db, run_id):
    """The digest of a run's explanations on request, None for a run asked
    to explain none."""
    asked = db.execute("SELECT employee, loan FROM explain_asked WHERE run_id = ? ORDER BY position",
                       (run_id,)).fetchall()
    explained = db.execute("SELECT loan_position, lines, bytes, data FROM explained_trace WHERE run_id = ? "
                           "ORDER BY loan_position", (run_id,)).fetchall()
    if not asked and not explained:
        return None
    canon = b"dorva explanations 1\n" + whole(len(asked)) + b"".join(text(e) + text(l) for e, l in asked)
    for loan, lines, size, data in explained:
        decoded = unzstd(data, size).split("\n")[:-1]
        canon += whole(loan) + whole(len(decoded)) + b"".join(text(line) for line in decoded)
    return sha(canon)


def loan_columns(db):
    # Every column after period_id and position, in table order: a date is
    # a nullable TEXT, a text a TEXT NOT NULL.
    return [(row[1], row[2].upper(), row[3]) for row in db.execute("PRAGMA table_info(loan)")][2:]


def period_digest(db, pid):
    f_ini, f_fin, dias_p, fac_seg, div_seg, skipped = db.execute(
        "SELECT f_ini, f_fin, dias_p, fac_seg, div_seg, skipped FROM period WHERE id = ?", (pid,)).fetchone()
    canon = b"dorva period 1\n" + text(f_ini) + text(f_fin) + real(dias_p) + real(fac_seg) + real(div_seg)
    canon += text(skipped)
    concepts = db.execute("SELECT code FROM concept WHERE period_id = ? ORDER BY position", (pid,)).fetchall()
    canon += whole(len(concepts)) + b"".join(text(c[0]) for c in concepts)
    variables = db.execute("SELECT name, concept, value FROM variable WHERE period_id = ? ORDER BY position",
                           (pid,)).fetchall()
    canon += whole(len(variables)) + b"".join(text(n) + text(c) + text(v) for n, c, v in variables)
    columns = loan_columns(db)
    names = ", ".join(c[0] for c in columns)
    loans = hashlib.sha256()
    count = 0
    for row in db.execute(f"SELECT position, {names} FROM loan WHERE period_id = ? ORDER BY position", (pid,)):
        one = whole(row[0])
        for (name, kind, _), value in zip(columns, row[1:]):
            if kind == "INTEGER":
                one += whole(value)
            elif kind == "REAL":
                one += real(value)
            else:
                one += text("" if value is None else value)
        loans.update(sha(one))
        count += 1
    loans_digest = loans.digest()
    return sha(canon + whole(count) + loans_digest), loans_digest


def run_sections(db, run_id, trace_text):
    rows, trace, write_backs, facts = b"", b"", b"", b""
    more = {}
    for position, loan, concept, amount in db.execute(
            "SELECT position, loan_position, concept, amount FROM call_row WHERE run_id = ? ORDER BY position",
            (run_id,)):
        more.setdefault(loan, []).append((concept, amount))
    lines = trace_text.split("\n")[:-1] if trace_text else []
    next_line = 0
    for c in db.execute("SELECT * FROM call WHERE run_id = ? ORDER BY loan_position", (run_id,)).fetchall():
        c = dict(zip([d[0] for d in db.execute("SELECT * FROM call LIMIT 0").description], c))
        loan = c["loan_position"]
        posted = [(c[f"concept_{k}"], c[f"amount_{k}"]) for k in range(1, 5) if k <= c["rows"]]
        posted += more.get(loan, [])
        for concept, amount in posted:
            rows += whole(loan) + text(concept) + real(amount)
        for line in lines[next_line:next_line + c["trace_lines"]]:
            trace += whole(loan) + text(line)
        next_line += c["trace_lines"]
        for field, before, after in (("F_Ult_Int", c["f_ult_int_before"], c["f_ult_int_after"]),
                                     ("Per_I", c["per_i_before"], c["per_i_after"])):
            if after is not None:
                write_backs += whole(loan) + text(field) + text(before) + text(after)
        if c["due"] is not None:
            facts += whole(loan) + b"".join(real(c[k]) for k in ("interest", "installment", "capital", "insurance"))
            facts += text(c["fch_fnl_int"] or "")
            facts += bytes(c[k] for k in ("due", "interest_method", "interest_generated", "installment_bounded",
                                          "capital_concept", "insurance_outcome", "write_backs"))
            lowered = c["installment_given"] is not None
            facts += bytes([1 if lowered else 0])
            if lowered:
                facts += real(c["installment_given"]) + real(c["installment_used"])
    return [sha(rows), sha(trace), sha(write_backs), sha(facts)]


def check(dorva, store, workdir, traces):
    db = sqlite3.connect(store)
    problems = []
    periods = {}
    for pid, f_ini, digest, loans_digest in db.execute("SELECT id, f_ini, digest, loans_digest FROM period"):
        mine, mine_loans = period_digest(db, pid)
        periods[pid] = mine
        if mine.hex() != digest or mine_loans.hex() != loans_digest:
            problems.append(f"period {f_ini}: digest {digest}, computed {mine.hex()}")
    previous = bytes(32)
    for r in db.execute("SELECT r.*, p.f_ini FROM run r JOIN period p ON p.id = r.period_id ORDER BY r.id").fetchall():
        r = dict(zip([d[0] for d in db.execute("SELECT r.*, p.f_ini FROM run r JOIN period p ON 1 LIMIT 0")
                      .description], r))
        trace_file = os.path.join(workdir, f"run{r['id']}.trace")
        if r["note"]:
            trace_text = ""  # a run of an earlier version that kept no rows
        elif r["id"] in traces:
            trace_text = traces[r["id"]]
        else:
            subprocess.run([dorva, "show", store, "--run", str(r["id"]), "--output", "/dev/null", "--trace",
                            trace_file], check=True, capture_output=True)
            trace_text = traces[r["id"]] = open(trace_file, encoding="utf-8").read()
        sections = run_sections(db, r["id"], trace_text)
        explained = explanations(db, r["id"])
        if explained is not None:
            sections.append(explained)
        if " ".join(s.hex() for s in sections) != r["sections"]:
            problems.append(f"run {r['id']}: sections {r['sections']}, computed {[s.hex() for s in sections]}")
        canon = b"dorva run 1\n" + whole(r["id"])
        for key in ("f_ini", "started", "ended", "dorva_version", "library_version", "os_user", "db_role"):
            canon += text(r[key])
        canon += whole(r["loans"]) + whole(r["rows"]) + whole(r["trace_lines"]) + text(r["totals"]) + text(r["note"])
        canon += text(r["final_installment"])
        canon += periods[r["period_id"]] + previous + b"".join(sections)
        seal = sha(canon)
        if seal.hex() != r["seal"]:
            problems.append(f"run {r['id']}: seal {r['seal']}, computed {seal.hex()}")
        previous = bytes.fromhex(r["seal"])
    return problems


def main():
    dorva, examples = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        store = os.path.join(work, "pay.db")
        june = os.path.join(examples, "payroll-june.json")
        for args in (["import", june, store], ["run", store, "--output", "/dev/null"],
                     ["run", store, "--period", "2026-06-01", "--replace", "--output", "/dev/null"],
                     ["run", store, "--next", "--output", "/dev/null", "--report", os.path.join(work, "r.html"),
                      "--explain", "E1004", "--explain", "E1012/PL-2025-0777", "--explain", "E1001/NO-SUCH-LOAN"]):
            subprocess.run([dorva] + args, check=True, capture_output=True)
        traces = {}
        problems = check(dorva, store, work, traces)
        # A value changed outside dorva: the same program finds it.
        db = sqlite3.connect(store)
        db.execute("UPDATE call SET amount_1 = amount_1 + 1 WHERE run_id = 2 AND loan_position = 0")
        db.execute("UPDATE explain_asked SET loan = 'PL-2025-0778' WHERE run_id = 3 AND position = 1")
        db.commit()
        db.close()
        found = check(dorva, store, work, traces) if not problems else []
    for p in problems:
        print(p)
    if problems:
        return 1
    for run, what in (("2", "a changed amount"), ("3", "a changed loan to explain")):
        if not any(p.startswith(f"run {run}: sections") for p in found):
            print(what, "went unseen:", found)
            return 1
    print(f"every digest and seal as docs/store.md computes them; changes found: {found[0]}; {found[-1]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
