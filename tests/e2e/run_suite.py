"""Runs end-to-end suites for ctest. Exit 0: they passed; 1: they failed; 77
(the tests' SKIP_RETURN_CODE): they could not run, because a tool or build
they need is missing (a skip whose reason begins with "missing") or because
they skipped every case. A case skipped on purpose, with its reason, leaves
the rest to count.

    python3 run_suite.py MODULE_OR_CLASS ...
"""

import sys
import unittest


def main(names):
    suite = unittest.defaultTestLoader.loadTestsFromNames(names)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    reasons = [reason for _, reason in result.skipped]
    missing = [r for r in reasons if r.startswith("missing")]
    if missing or len(reasons) >= result.testsRun:
        print("SKIPPED: %s" % (missing[0] if missing else "no case ran"))
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
