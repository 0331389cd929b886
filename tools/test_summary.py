# SPDX-License-Identifier: Zlib
"""Summarises the JUnit files that `ctest --output-junit` wrote for tools/test.sh.

usage: python3 tools/test_summary.py SUITE=FILE:SECONDS...

Prints why each skipped test was skipped, the name of each failed one, one
table (suite, passed, failed, skipped, time) and the last line
"N passed, N failed, N skipped". Exits 1 when a test failed or a suite wrote
no results, else 0.
"""

import os
import re
import sys
import xml.etree.ElementTree as ElementTree


def skip_reason(case):
    """Why a test did not run: GoogleTest's GTEST_SKIP message (the lines
    between "file:line: Skipped" and "[  SKIPPED ]"), else CTest's reason."""
    out = case.findtext("system-out") or ""
    found = re.search(r"^[^\n]*: Skipped\n(.*?)\n\[  SKIPPED \]", out, re.S | re.M)
    if found and found.group(1).strip():
        return " ".join(found.group(1).split())
    skipped = case.find("skipped")
    return skipped.get("message", "") if skipped is not None else "not run"


def read_suite(path):
    """(passed, failed, [(name, reason)] skipped, [name] failed) of one file."""
    passed, skipped, failed = 0, [], []
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        status = case.get("status")
        if case.find("failure") is not None or status == "fail":
            failed.append(case.get("name"))
        elif status == "notrun" or case.find("skipped") is not None:
            skipped.append((case.get("name"), skip_reason(case)))
        else:
            passed += 1
    return passed, skipped, failed


def main(args):
    rows, bad = [], False
    for arg in args:
        suite, rest = arg.split("=", 1)
        path, seconds = rest.rsplit(":", 1)
        if not os.path.exists(path):
            rows.append((suite, 0, 1, 0, int(seconds)))
            print("%s: no results (ctest did not run its tests)" % suite)
            bad = True
            continue
        passed, skipped, failed = read_suite(path)
        for name, reason in skipped:
            print("%s: skipped %s: %s" % (suite, name, reason))
        for name in failed:
            print("%s: FAILED %s" % (suite, name))
        bad = bad or bool(failed)
        rows.append((suite, passed, len(failed), len(skipped), int(seconds)))
    print()
    print("%-8s %7s %7s %8s %8s" % ("suite", "passed", "failed", "skipped", "time"))
    for suite, passed, failed, skipped, seconds in rows:
        print("%-8s %7d %7d %8d %7ds" % (suite, passed, failed, skipped, seconds))
    totals = [sum(row[i] for row in rows) for i in (1, 2, 3)]
    print("%d passed, %d failed, %d skipped" % tuple(totals))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
