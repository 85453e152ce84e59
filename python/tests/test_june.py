"""The June example settled through the Python host gives what `dorva run`
gives: every row, every trace line and every write-back, loan by loan."""

import csv
import json
import subprocess

import dorva
from conftest import SOURCE, host_for, json_fields


def test_the_june_payroll_as_the_run_settles_it(library, cli, june, tmp_path):
    subprocess.run(
        [
            cli,
            "run",
            str(SOURCE / "examples" / "payroll-june.json"),
            "--output",
            str(tmp_path / "rows.csv"),
            "--trace",
            str(tmp_path / "trace.txt"),
            "--loans-out",
            str(tmp_path / "after.json"),
        ],
        check=True,
        capture_output=True,
    )
    with open(tmp_path / "rows.csv", newline="", encoding="utf-8") as f:
        expected_rows = [(r["employee"], r["loan"], r["concept"], float(r["amount"])) for r in csv.DictReader(f)]
    expected_trace = (tmp_path / "trace.txt").read_text(encoding="utf-8").splitlines()
    after = json.loads((tmp_path / "after.json").read_text(encoding="utf-8"))["loans"]

    host = host_for(dorva, library, june)
    rows, trace = [], []
    for loan, loan_after in zip(june["loans"], after):
        host.msp.clear()
        host.cmp.clear()
        host.balances = {(loan["CMP"]["Cpto_K"], loan["MSP"]["Prestamo"]): loan["balance"]}
        s = host.settle(msp=json_fields(host.msp, loan["MSP"]), cmp=json_fields(host.cmp, loan["CMP"]))
        rows += [(host.msp["EMPLEADO"], host.msp["Prestamo"], code, amount) for code, amount in s.rows]
        trace += s.trace
        for field in ("F_Ult_Int", "Per_I"):
            expected = loan_after["MSP"][field]
            got = host.msp[field]
            assert (got.isoformat() if hasattr(got, "isoformat") else got) == expected, (host.msp["EMPLEADO"], field)
        assert s.facts.write_backs == {
            f for f in ("F_Ult_Int", "Per_I") if loan["MSP"][f] != loan_after["MSP"][f]
        }, host.msp["EMPLEADO"]
    assert rows == expected_rows
    assert trace == expected_trace
