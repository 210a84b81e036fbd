"""What the MS-DOS 4.00 suites share: their two arguments (the build
folder, --not-built when the DOS programs are not built, then the folder
holding MS-DOS 4.00), read once at import, and why a suite is skipped."""
import os
import sys

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
NOT_BUILT = BUILD == "--not-built"
BUILD = os.path.abspath(BUILD)
sys.path.insert(0, os.path.join(HERE, "..", "qemu"))
import dosmachine as dm  # noqa: E402
sys.path.insert(0, os.path.join(HERE, ".."))
from skipped import skip  # noqa: E402,F401  (suite.skip, for the suites)
MSDOS4 = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(dm.SHARED, "msdos4")


def why_skip(files):
    """Why a suite that needs FILES cannot run, or None."""
    if NOT_BUILT:
        return "the DOS programs are not built (WATCOM is not set)"
    missing = dm.missing_tools()
    if missing:
        return "missing: " + " ".join(missing)
    for f in files:
        if not os.path.exists(f):
            return "missing: " + f
    return None
