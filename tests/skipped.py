"""Skipped tests, and why. A suite that cannot run calls skip(why): it
prints the reason and ends with status 77, which CTest counts as skipped
(SKIP_RETURN_CODE). CTest's summary names a skipped test without its
output, so the reason is also written to the file that SKIP_NOTE names
(CTest sets it for each test), and after the tests CTest runs this file
on their folder (CTestCustom.cmake), which prints each test and its reason."""
import os
import sys

SKIP = 77


def skip(why):
    print("skipped:", why)
    note = os.environ.get("SKIP_NOTE")
    if note:
        os.makedirs(os.path.dirname(note), exist_ok=True)
        with open(note, "w") as f:
            f.write(why + "\n")
    sys.exit(SKIP)


def main(folder):
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    if names:
        print("Skipped tests and why:")
    for name in names:
        with open(os.path.join(folder, name)) as f:
            print("  %s: %s" % (name, f.read().strip()))


if __name__ == "__main__":
    main(sys.argv[1])
