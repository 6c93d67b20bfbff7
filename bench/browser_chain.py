#!/usr/bin/env python3
"""Times the whole click chain with a real browser: the median seconds from the
handler's start to the request at the compose-page stand-in, over RUNS runs,
and the longest address that reaches the stand-in whole.

    bench/browser_chain.py linux|wine [RUNS]

Takes the same environment as tests/e2e/test_browser.py (BQW_BUILD_DIR,
BQW_PREVIEW, and for wine BQW_WINDOWS_EXE and BQW_WINEPREFIX).
"""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import browser  # noqa: E402
import test_browser  # noqa: E402


def main():
    platform = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    chain = test_browser.LinuxChain if platform == "linux" else test_browser.WineChain
    chain.setUpClass()
    case = chain("run")
    opener = case.click if platform == "linux" else case.run_handler
    try:
        link = ["mailto:ann@example.com?subject=Hello&body=Quarterly%20report%0D%0Aattached"]
        times = [case.check_case(link, browser.FIELDS, opener) for _ in range(runs)]
        print("%s: median %.3f s from start to request over %d runs (min %.3f, max %.3f)"
              % (platform, statistics.median(times), runs, min(times), max(times)))
        # The longest address that arrives whole, to within 64 bytes. The
        # stand-in's server reads request lines of up to 65,536 bytes.
        low, high = 1000, 65000
        while high - low > 64:
            middle = (low + high) // 2
            try:
                case.check_case([browser.body_link(middle).decode()], browser.FIELDS, opener)
                low = middle
            except AssertionError:
                high = middle
        longest = len(browser.composed(test_browser.PREVIEW, [browser.body_link(low).decode()],
                                       case.stand_in.template(browser.FIELDS)))
        print("%s: longest address that arrived whole: %d bytes" % (platform, longest))
    finally:
        chain.tearDownClass()


if __name__ == "__main__":
    main()
