# SPDX-License-Identifier: Zlib
"""Summarises the JUnit files that `ctest --output-junit` wrote for tools/test.sh.

usage: python3 tools/test_summary.py SUITE=FILE:SECONDS...

Counts tests: each GoogleTest case and each other CTest test is one, and an
end-to-end module (a Python unittest run) counts its cases. Prints why tests
were skipped (GTEST_SKIP's message, unittest's reason, or CTest's), with the
suites each reason was met in, the name of each failed test, one table
(suite, passed, failed, skipped, time) and the last line
"N passed, N failed, N skipped". Exits 1 when a test failed or a suite wrote
no results, else 0.
"""

import ast
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

UNITTEST_RAN = re.compile(r"^Ran (\d+) tests? in ", re.M)
UNITTEST_END = re.compile(r"^(OK|FAILED)(?: \((.*)\))?$", re.M)
UNITTEST_SKIP = re.compile(r" \.\.\. skipped (['\"])(.*)\1$", re.M)
GTEST_SKIP = re.compile(r"^[^\n]*: Skipped\n(.*?)\n\[  SKIPPED \]", re.S | re.M)


def gtest_or_ctest_reason(case, out):
    found = GTEST_SKIP.search(out)
    if found and found.group(1).strip():
        return " ".join(found.group(1).split())
    skipped = case.find("skipped")
    return skipped.get("message", "") if skipped is not None else "not run"


def unquote(text):
    """A reason as unittest printed it (a Python string literal), as written."""
    try:
        return ast.literal_eval(text)
    except (SyntaxError, ValueError):
        return text


def count_case(case):
    """(passed, failed, [skip reasons]) of one CTest test."""
    out = case.findtext("system-out") or ""
    failed = case.find("failure") is not None or case.get("status") == "fail"
    if case.get("status") == "notrun" or (case.find("skipped") is not None and not failed):
        return 0, 0, [gtest_or_ctest_reason(case, out)]
    ran, end = UNITTEST_RAN.search(out), UNITTEST_END.search(out)
    if not ran or not end:
        return (0, 1, []) if failed else (1, 0, [])
    counts = dict((k, int(v)) for k, v in re.findall(r"(\w+)=(\d+)", end.group(2) or ""))
    reasons = [unquote(m.group(0).split(" ... skipped ", 1)[1]) for m in UNITTEST_SKIP.finditer(out)]
    bad = counts.get("failures", 0) + counts.get("errors", 0) + counts.get("unexpected_successes", 0)
    if failed and not bad:
        bad = 1  # the module itself failed (a time-out, a crash)
    return max(int(ran.group(1)) - len(reasons) - bad, 0), bad, reasons


def main(args):
    rows, bad, reasons, failures = [], False, {}, []
    for arg in args:
        suite, rest = arg.split("=", 1)
        path, seconds = rest.rsplit(":", 1)
        if not os.path.exists(path):
            rows.append((suite, 0, 1, 0, int(seconds)))
            failures.append("%s: no results (ctest did not run its tests)" % suite)
            continue
        passed = failed = skipped = 0
        for case in ElementTree.parse(path).getroot().iter("testcase"):
            p, f, why = count_case(case)
            passed, failed, skipped = passed + p, failed + f, skipped + len(why)
            if f:
                failures.append("%s: FAILED %s" % (suite, case.get("name")))
            for reason in why:
                reasons.setdefault(reason, {}).setdefault(suite, 0)
                reasons[reason][suite] += 1
        rows.append((suite, passed, failed, skipped, int(seconds)))
    if reasons:
        print("Skipped, and why:")
        for reason, suites in sorted(reasons.items()):
            where = ", ".join("%s %d" % (s, n) for s, n in suites.items())
            print("  %s (%s)" % (reason, where))
        print()
    for line in failures:
        print(line)
    print("%-8s %7s %7s %8s %8s" % ("suite", "passed", "failed", "skipped", "time"))
    for suite, passed, failed, skipped, seconds in rows:
        print("%-8s %7d %7d %8d %7ds" % (suite, passed, failed, skipped, seconds))
    totals = [sum(row[i] for row in rows) for i in (1, 2, 3)]
    print("%d passed, %d failed, %d skipped" % tuple(totals))
    return 1 if totals[1] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
