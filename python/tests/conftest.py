"""The library, the dorva command and the examples the tests use: the
library and command paths come from the environment (ctest sets them),
and their absence fails the tests rather than skipping them."""

import json
import os
import pathlib

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]


def _required(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.fail(f"{variable} is not set: run the tests through ctest (or set it to the built file)")
    return value


@pytest.fixture(scope="session")
def library():
    return _required("DORVA_LIBRARY")


@pytest.fixture(scope="session")
def cli():
    return _required("DORVA_CLI")


@pytest.fixture(scope="session")
def june():
    with open(SOURCE / "examples" / "payroll-june.json", encoding="utf-8") as f:
        return json.load(f)


def host_for(dorva, library, scenario):
    """A Host holding a scenario's concept file, variables, period and
    payroll type; the loans are set one by one."""
    host = dorva.Host(library)
    host.concepts = set(scenario["concepts"])
    host.variables = {(v["name"], v["concept"]): v["value"] for v in scenario["variables"]}
    host.cpr.update_from(scenario["period"])
    host.tnm.update_from({k: float(v) for k, v in scenario["payroll_type"].items()})
    return host


def json_fields(record, values):
    """The scenario's values in the record's Python types."""
    out = {}
    for name, value in values.items():
        encoding = record.fields[name][1]
        out[name] = float(value) if encoding == "real" else value
    return out
