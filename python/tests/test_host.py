"""The Host as a test bench uses it: the facts of each road, records by
name, a callback that raises, two hosts one after the other, and a Host
that is dropped while registered."""

import ctypes
import ctypes.util
import datetime
import gc

import pytest

import dorva
from conftest import host_for, json_fields


def loan(june, employee):
    return next(l for l in june["loans"] if l["MSP"]["EMPLEADO"] == employee)


def settle(host, l):
    host.msp.clear()
    host.cmp.clear()
    host.balances = {(l["CMP"]["Cpto_K"], l["MSP"]["Prestamo"]): l["balance"]}
    return host.settle(msp=json_fields(host.msp, l["MSP"]), cmp=json_fields(host.cmp, l["CMP"]))


def test_facts_on_each_road(library, june):
    host = host_for(dorva, library, june)
    new_loan = settle(host, loan(june, "E1006"))
    assert new_loan.rows == [("I002", 6000.0), ("K002", 34000.0)]
    f = new_loan.facts
    assert (f.due, f.interest_method, f.interest_generated, f.interest) == (True, "by_days", True, 6000.0)
    assert (f.installment, f.capital, f.capital_concept) == (40000.0, 34000.0, "K")
    assert f.write_backs == {"F_Ult_Int", "Per_I"}
    assert f.fch_fnl_int == datetime.date(2026, 6, 30)
    assert host.msp["F_Ult_Int"] == datetime.date(2026, 5, 20) and host.msp["Per_I"] == 30

    not_due = settle(host, loan(june, "E1010")).facts
    assert not_due.due is False and not_due.insurance_outcome == "not_run" and not_due.capital == 0

    bounded = settle(host, loan(june, "E1003")).facts
    assert bounded.installment_bounded and bounded.installment == 20400.0

    negative = settle(host, loan(june, "E1004")).facts
    assert negative.capital_concept == "KN" and negative.capital == -22660.0

    unknown_concept = settle(host, loan(june, "E1013"))
    assert unknown_concept.facts.insurance_outcome == "not_found"
    assert host.cpt["Codigo"] == "S009"  # the concept record as the insurance step left it


@pytest.mark.parametrize("service", ["variable", "balance", "concept_exists"])
def test_a_callback_that_raises_posts_nothing_and_changes_nothing(library, june, service):
    class Failing(dorva.Host):
        pass

    def fail(self, *args):
        raise RuntimeError(f"{service} is down")

    setattr(Failing, service, fail)
    host = Failing(library)
    host.concepts = set(june["concepts"])
    host.cpr.update_from(june["period"])
    host.tnm.update_from({k: float(v) for k, v in june["payroll_type"].items()})
    l = loan(june, "E1005")  # due, interest by elapsed days, insurance: every service asked
    host.msp.update_from(json_fields(host.msp, l["MSP"]))
    host.cmp.update_from(json_fields(host.cmp, l["CMP"]))
    host.msp["F_Ult_Int"] = None  # would be written back
    msp_before = host.msp.snapshot()
    with pytest.raises(dorva.CallbackError) as raised:
        host.settle()
    assert isinstance(raised.value.__cause__, RuntimeError)
    assert host.msp.snapshot() == msp_before

    # The process and the library go on: a sound host settles next.
    sound = host_for(dorva, library, june)
    assert settle(sound, loan(june, "E1009")).rows == [("K001", 10000.0)]


def test_two_hosts_one_after_the_other(library, june):
    first = host_for(dorva, library, june)
    second = host_for(dorva, library, june)
    second.variables = {}  # no switch: E1012 untraced, its interest by elapsed days
    traced = settle(first, loan(june, "E1012"))
    assert first.registered and len(traced.trace) == 11
    untraced = settle(second, loan(june, "E1012"))
    assert second.registered and not first.registered
    assert untraced.trace == [] and untraced.facts.interest_method == "by_days"
    assert settle(first, loan(june, "E1012")).trace == traced.trace


def test_a_dropped_host_stays_alive_while_registered(library, june):
    def settle_once():
        host = host_for(dorva, library, june)
        assert settle(host, loan(june, "E1009")).rows == [("K001", 10000.0)]

    settle_once()
    gc.collect()
    # The module still holds the dropped Host's binding: calling it straight
    # through the library reaches that Host's buffers and callbacks, alive.
    ctypes.CDLL(library).DORVA()

    host = host_for(dorva, library, june)
    settle(host, loan(june, "E1009"))
    host.close()
    assert not host.registered
    ctypes.CDLL(library).DORVA()  # no binding: nothing happens


def test_a_closed_host_settles_no_more_and_a_with_block_closes_it(library, june):
    with host_for(dorva, library, june) as host:
        assert settle(host, loan(june, "E1009")).rows == [("K001", 10000.0)]
    assert host.closed and not host.registered
    with pytest.raises(dorva.DorvaError, match="closed"):
        settle(host, loan(june, "E1009"))
    host.close()  # twice: nothing
    assert settle(host_for(dorva, library, june), loan(june, "E1009")).rows == [("K001", 10000.0)]


def test_a_library_that_is_not_the_module_is_refused(tmp_path):
    with pytest.raises(dorva.DorvaError, match="no such file"):
        dorva.Host(str(tmp_path / "missing.so"))
    with pytest.raises(dorva.DorvaError, match="no such file"):
        dorva.Host("libdorva-that-is-not-installed.so.9")
    with pytest.raises(dorva.DorvaError, match="not the loan-deduction library"):
        dorva.Host(ctypes.util.find_library("m") or "libm.so.6")


def test_a_callback_that_settles_raises_rather_than_waits_for_itself(library, june):
    class Reentrant(dorva.Host):
        def balance(self, concept, loan):
            return self.settle()

    host = Reentrant(library)
    host.cpr.update_from(june["period"])
    host.tnm.update_from({k: float(v) for k, v in june["payroll_type"].items()})
    l = loan(june, "E1009")
    with pytest.raises(dorva.CallbackError) as raised:
        host.settle(msp=json_fields(host.msp, l["MSP"]), cmp=json_fields(host.cmp, l["CMP"]))
    assert isinstance(raised.value.__cause__, dorva.DorvaError)
    assert "callback" in str(raised.value.__cause__)


@pytest.mark.parametrize(
    "call",
    [
        lambda host: host.settle(msp=["EMPLEADO", "E1"]),
        lambda host: host.settle(cmp="Cpto_K=K001"),
        lambda host: host.msp.__setitem__(7, "E1"),
        lambda host: dorva.Host(host.library_path, encoding=8),
        lambda host: dorva.Host(42),
    ],
)
def test_a_wrong_type_is_a_type_error(library, call):
    host = dorva.Host(library)
    host.library_path = library
    with pytest.raises(TypeError):
        call(host)


def test_a_balance_given_as_a_str_is_taken_with_a_deprecation_warning(library, june):
    host = host_for(dorva, library, june)
    l = loan(june, "E1009")
    host.balances = {(l["CMP"]["Cpto_K"], l["MSP"]["Prestamo"]): str(l["balance"])}
    with pytest.warns(DeprecationWarning, match="refused in a later release"):
        s = host.settle(msp=json_fields(host.msp, l["MSP"]), cmp=json_fields(host.cmp, l["CMP"]))
    assert s.rows == [("K001", 10000.0)]
    host.balances = {(l["CMP"]["Cpto_K"], l["MSP"]["Prestamo"]): "four hundred"}
    with pytest.raises(TypeError, match="balance"):
        host.settle()
    host.balances = {(l["CMP"]["Cpto_K"], l["MSP"]["Prestamo"]): [400000]}
    with pytest.raises(TypeError, match="balance"):
        host.settle()


@pytest.mark.parametrize("encoding", ["cp500", "utf-16", "utf-32", "utf-8-sig"])
def test_an_encoding_that_does_not_write_ascii_as_ascii_is_refused(library, encoding):
    # EBCDIC settled the June loan without its interest ("A" and "I001" are
    # other bytes there); UTF-16 and a byte order mark change every field.
    with pytest.raises(ValueError, match=f"encoding '{encoding}' does not write ASCII as ASCII"):
        dorva.Host(library, encoding=encoding)


def test_an_oversized_text_is_quoted_by_a_short_prefix(library):
    host = dorva.Host(library)
    for value in ("x" * 1_000_000, "\u20ac" * 1_000_000):
        with pytest.raises(ValueError, match="MSP:EMPLEADO") as raised:
            host.msp["EMPLEADO"] = value
        assert len(str(raised.value)) < 200


@pytest.mark.parametrize(
    "encoding, text, stored",
    [
        (None, "\u00d1", b"\xd1"),  # the default: Latin-1, as before
        ("utf-8", "\u00d1", b"\xc3\x91"),
        ("cp1252", "\u20ac", b"\x80"),
        (None, "\u20ac", ValueError),
        ("utf-8", "\u00d1" * 11, ValueError),  # 22 bytes: more than the field's 20
    ],
)
def test_texts_become_bytes_in_the_hosts_encoding(library, encoding, text, stored):
    host = dorva.Host(library) if encoding is None else dorva.Host(library, encoding=encoding)
    if stored is ValueError:
        with pytest.raises(ValueError, match="MSP:EMPLEADO"):
            host.msp["EMPLEADO"] = text
        return
    host.msp["EMPLEADO"] = text
    assert bytes(host.msp.raw[: len(stored) + 1]) == stored + b"\0"
    assert host.msp["EMPLEADO"] == text


def test_the_package_is_typed():
    import pathlib
    import typing

    assert (pathlib.Path(dorva.__file__).parent / "py.typed").is_file()
    hints = typing.get_type_hints(dorva.Host.settle)
    assert hints["return"] is dorva.Settlement


def test_an_interrupt_inside_a_callback_is_raised_as_it_is_once_the_call_is_over(library, june):
    class Interrupted(dorva.Host):
        def balance(self, concept, loan):
            raise KeyboardInterrupt

    host = Interrupted(library)
    host.cpr.update_from(june["period"])
    host.tnm.update_from({k: float(v) for k, v in june["payroll_type"].items()})
    l = loan(june, "E1009")
    with pytest.raises(KeyboardInterrupt):
        host.settle(msp=json_fields(host.msp, l["MSP"]), cmp=json_fields(host.cmp, l["CMP"]))
