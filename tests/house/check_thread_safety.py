#!/usr/bin/env python3
"""House check: Clang's thread-safety analysis over the engine's locked code.

  check_thread_safety.py CLANGXX ROOT

Every engine source that includes the annotated mutex (foundation/core/Mutex.h),
or that sits beside a header of its name that does, is parsed with
CLANGXX -fsyntax-only -Wthread-safety -Werror. A small sample that touches a
guarded field without its lock must fail first: it proves that the macros of
foundation/core/ThreadAnnotations.h are alive, so a clean run means something.
Prints the compiler's diagnostics and exits with 1 on any failure.
"""

import os
import re
import subprocess
import sys
import tempfile

MUTEX_HEADER = "foundation/core/Mutex.h"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)

UNGUARDED_SAMPLE = """
#include "foundation/core/Mutex.h"
class TCounter {
public:
    int Read() const { return m_value; }
private:
    mutable ZandrivelCore::TMutex m_mutex;
    int m_value ZC_GUARDED_BY(m_mutex) = 0;
};
int main() { return TCounter().Read(); }
"""


def Includes(path):
    with open(path, encoding="utf-8") as source:
        return INCLUDE.findall(source.read())


def LockedSources(engine):
    files = []
    for folder, _, names in os.walk(engine):
        for name in names:
            if name.endswith((".h", ".cpp")):
                files.append(os.path.relpath(os.path.join(folder, name), engine))
    includes = {path: Includes(os.path.join(engine, path)) for path in files}
    # A class that owns an annotated mutex declares it in its header, and only
    # its own source (beside the header, of the same name) touches what the
    # mutex guards; the many files that merely use the class are left out.
    owners = {path[:-2] for path, wanted in includes.items() if path.endswith(".h") and MUTEX_HEADER in wanted}
    return sorted(path for path, wanted in includes.items()
                  if path.endswith(".cpp") and (path[:-4] in owners or MUTEX_HEADER in wanted))


def Parse(clang, engine, path):
    command = [clang, "-std=c++20", "-fsyntax-only", "-Wthread-safety", "-Werror", "-I", engine, path]
    return subprocess.run(command, capture_output=True, text=True)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    clang, root = sys.argv[1], sys.argv[2]
    engine = os.path.join(root, "engine")
    with tempfile.TemporaryDirectory() as folder:
        sample = os.path.join(folder, "Unguarded.cpp")
        with open(sample, "w", encoding="utf-8") as out:
            out.write(UNGUARDED_SAMPLE)
        if Parse(clang, engine, sample).returncode == 0:
            print(f"{MUTEX_HEADER}: a guarded field read without its lock went unnoticed; "
                  "the thread-safety macros expand to nothing under Clang")
            return 1
    sources = LockedSources(engine)
    if not sources:
        print(f"engine/: no source uses {MUTEX_HEADER}; the check has nothing to check")
        return 1
    failed = False
    for path in sources:
        result = Parse(clang, engine, os.path.join(engine, path))
        if result.returncode != 0:
            failed = True
            print(f"engine/{path}: fails Clang's thread-safety analysis")
            print(result.stdout + result.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
