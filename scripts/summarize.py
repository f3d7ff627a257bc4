#!/usr/bin/env python3
"""Sums the results of both suites into one line: 'N passed, N failed'.

Arguments: pairs of (ctest JUnit file, directory of GoogleTest XML files). A
pair whose JUnit file is "-" is a GoogleTest program run without ctest: its
cases are counted from the XML alone, and no XML at all counts as a failure.
A ctest entry that ran a GoogleTest program is counted by its test cases (the
XML file carries the program's name); any other entry counts as one test. A
program that failed without a failing case (a crash, a bad exit) adds one
failure."""
import os
import re
import sys
import xml.etree.ElementTree as ET


def gtest_counts(path):
    root = ET.parse(path).getroot()
    passed = failed = skipped = 0
    for case in root.iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
        elif case.get("result") == "skipped" or case.find("skipped") is not None or case.get("status") == "notrun":
            skipped += 1
        else:
            passed += 1
    return passed, failed, skipped


def main(arguments):
    passed = failed = skipped = 0
    for junit, xml_dir in zip(arguments[0::2], arguments[1::2]):
        programs = {}
        if os.path.isdir(xml_dir):
            for name in sorted(os.listdir(xml_dir)):
                if not name.endswith(".xml"):
                    continue
                stem = re.sub(r"(\.exe)?(_\d+)?\.xml$", "", name)
                counts = gtest_counts(os.path.join(xml_dir, name))
                total = programs.get(stem, (0, 0, 0))
                programs[stem] = tuple(a + b for a, b in zip(total, counts))
        if junit == "-":
            if not programs:
                failed += 1  # the program did not run or wrote nothing
            for p, f, s in programs.values():
                passed, failed, skipped = passed + p, failed + f, skipped + s
            continue
        if not os.path.exists(junit):
            failed += 1  # the suite did not run at all
            continue
        for case in ET.parse(junit).getroot().iter("testcase"):
            name = case.get("name", "")
            ok = case.get("status", "run") in ("run", "pass", "passed") and case.find("failure") is None and case.find("error") is None
            not_run = case.get("status") in ("notrun", "disabled") or case.find("skipped") is not None
            if name in programs:
                p, f, s = programs.pop(name)
                passed, failed, skipped = passed + p, failed + f, skipped + s
                if not ok and not not_run and f == 0:
                    failed += 1
            elif not_run:
                skipped += 1
            elif ok:
                passed += 1
            else:
                failed += 1
    if skipped:
        print(f"({skipped} skipped)")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
