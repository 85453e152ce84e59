"""A benchmark, not a test: opens a run report in headless Chromium and
times what the officer waits for: the page's load (its data parsed, the
first page of the table drawn), then the filter narrowed to one employee
(the employee of the last loan, typed whole), best of N.

  filter_bench.py PAGE.html EMPLOYEE [--runs N]
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402

FILTER = """(() => {
  const f = document.getElementById('loan-filter');
  f.value = '';
  f.dispatchEvent(new Event('input'));
  const t0 = performance.now();
  f.value = %s;
  f.dispatchEvent(new Event('input'));
  const rows = document.querySelectorAll('#loans tbody tr').length;
  return [performance.now() - t0, rows];
})()"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("employee")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    browser = Browser()
    try:
        t0 = time.monotonic()
        problems = browser.open(args.page)
        load = time.monotonic() - t0
        if problems:
            print("the page reported problems: %s" % problems, file=sys.stderr)
            return 1
        best, rows = None, 0
        for _ in range(args.runs):
            ms, rows = browser.evaluate(FILTER % repr(args.employee).replace("'", '"'))
            best = ms if best is None else min(best, ms)
    finally:
        browser.close()
    print("page load and first draw %6.2f s" % load)
    print("filter to one employee   %6.3f s  (%d loans shown, best of %d)" % (best / 1000, rows, args.runs))
    print("target: filtering under 1 s: %s" % ("yes" if best < 1000 else "NO"))
    return 0 if best < 1000 else 1


if __name__ == "__main__":
    sys.exit(main())
