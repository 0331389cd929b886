# SPDX-License-Identifier: Zlib
"""Summarises the JUnit reports of the suites that tools/test.sh ran.

usage: python3 tools/test_summary.py SUITE=CTEST_XML:JUNIT_DIR:SECONDS...

CTEST_XML is the report of `ctest --output-junit`, one entry per CTest test.
JUNIT_DIR holds the reports that the tests wrote of their own cases, one file
named after its CTest test: each GoogleTest case's (gtest_discover_tests'
XML_OUTPUT_DIR) and each end-to-end module's (pytest's --junitxml). A CTest
test with such a report counts the cases in it (none, for a module whose
cases all belong to other builds); one without (a fuzz run, a
link check, or a test that died before it wrote one) counts as one case by
CTest's verdict, and a failure of CTest's always counts, so that a module that
passed its cases but then timed out still fails.

Prints the name of each failed test, one table (suite, passed, failed,
skipped, time), each skipped test with its reason, and the last line "N
passed, N failed, N skipped". The cases of the other side or of other builds
are not collected at all (tests/e2e/conftest.py), so every skip listed is one
that a run met. Exits 1 when a test failed or a suite wrote no results, else
0.
"""

import os
import sys
import xml.etree.ElementTree as ElementTree


def verdict(case):
    """("passed" | "failed" | "skipped", reason) of one JUnit test case, as
    CTest, GoogleTest and pytest write them."""
    if case.find("failure") is not None or case.find("error") is not None:
        return "failed", None
    if case.get("status") == "fail":
        return "failed", None
    skipped = case.find("skipped")
    if skipped is not None or case.get("status") in ("notrun", "disabled") or \
            case.get("result") == "skipped":
        message = skipped.get("message", "") if skipped is not None else ""
        # GoogleTest puts the place of GTEST_SKIP on a line before the reason.
        place, _, rest = message.partition("\n")
        if rest and place.rpartition(":")[2].isdigit():
            message = rest
        return "skipped", " ".join(message.split()) or "not run"
    return "passed", None


def own_cases(path):
    """The cases of a test's own report: [(name, verdict, reason)]."""
    cases = []
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        name = "%s.%s" % (case.get("classname", ""), case.get("name", ""))
        cases.append((name,) + verdict(case))
    return cases


def suite_cases(ctest_xml, junit_dir):
    """Every case of one suite: [(name, verdict, reason)]."""
    cases = []
    for test in ElementTree.parse(ctest_xml).getroot().iter("testcase"):
        name = test.get("name")
        ctest, reason = verdict(test)
        report = os.path.join(junit_dir, name + ".xml")
        inner = own_cases(report) if ctest != "skipped" and os.path.exists(report) else None
        if inner is not None:
            cases.extend((name if case == name else name + ": " + case, v, why)
                         for case, v, why in inner)
            if ctest == "failed" and not any(v == "failed" for _, v, _ in inner):
                cases.append((name, "failed", None))
        else:
            cases.append((name, ctest, reason))
    return cases


def main(args):
    rows, skips, failures = [], [], []
    for arg in args:
        suite, rest = arg.split("=", 1)
        ctest_xml, junit_dir, seconds = rest.rsplit(":", 2)
        if not os.path.exists(ctest_xml):
            rows.append((suite, 0, 1, 0, int(seconds)))
            failures.append("%s: no results (ctest did not run its tests)" % suite)
            continue
        counts = {"passed": 0, "failed": 0, "skipped": 0}
        for name, result, reason in suite_cases(ctest_xml, junit_dir):
            counts[result] += 1
            if result == "failed":
                failures.append("%s: FAILED %s" % (suite, name))
            elif result == "skipped":
                skips.append("%s: %s: %s" % (suite, name, reason))
        rows.append((suite, counts["passed"], counts["failed"], counts["skipped"], int(seconds)))
    for line in failures:
        print(line)
    print("%-8s %7s %7s %8s %8s" % ("suite", "passed", "failed", "skipped", "time"))
    for suite, passed, failed, skipped, seconds in rows:
        print("%-8s %7d %7d %8d %7ds" % (suite, passed, failed, skipped, seconds))
    if skips:
        print("skipped, and why:")
        for line in skips:
            print("  " + line)
    totals = [sum(row[i] for row in rows) for i in (1, 2, 3)]
    print("%d passed, %d failed, %d skipped" % tuple(totals))
    return 1 if totals[1] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
