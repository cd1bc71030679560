"""Lists what the libraries make lazily or destroy at exit, against a list.

    python3 check_one_time_objects.py OBJDUMP EXPECTED ARCHIVE...

Two kinds of object are listed, each by the symbol that shows it:

* "guard": the one-time guard of a function-local static that is made on its
  first call (a fork in another thread can catch it half-way); thread_local
  ones are each their own thread's and are not listed;
* "at exit": an object whose destructor runs among the exit handlers
  (registered with __cxa_atexit), named by that destructor (a thread still
  inside a call while main returns may read it destroyed).

The library makes what it makes once through Core/Utilities/MadeOnce.h, which
leaves neither. The list EXPECTED holds what remains on purpose, one
"<kind>: <symbol>" a line, * matching any text (# starts a comment); the check
fails on anything found that no line matches, naming the objects of the
archives that hold it, and on a line that matches nothing.
"""
import fnmatch
import re
import subprocess
import sys
from collections import defaultdict

# libstdc++ 12 puts one of these into every unit that includes <iostream>: a
# reference count that keeps the standard streams usable until the last one
# goes (from GCC 13 on it lives in the runtime library itself).
ALWAYS_ALLOWED = {"at exit: std::ios_base::Init::~Init()"}

HEADER = re.compile(r"^(\S+\.o):\s+file format")


def ours(member, entry):
    """Whether an entry is the library's own. In the units nvcc compiles, what
    lies outside the library's namespaces comes from the CUDA toolkit's
    headers (Thrust, CUB, NVTX, the runtime), which are called, not changed."""
    if entry in ALWAYS_ALLOWED:
        return False
    return not member.endswith(".cu.o") or re.match(r"^[a-z ]+: (Kelvara3|QCuda)::", entry) is not None


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True, text=True).stdout
    return dict(zip(names, out.splitlines()))


def members(listing, header):
    """Splits a tool's output over an archive into (member, lines) pairs."""
    member, lines = None, []
    for line in listing.splitlines():
        m = header.match(line)
        if m:
            if member is not None:
                yield member, lines
            member, lines = m.group(1), []
        elif member is not None:
            lines.append(line)
    if member is not None:
        yield member, lines


def guards(objdump, archive):
    """Guards of process-wide statics; those of thread_local ones (in .tbss)
    belong to one thread each, which makes and destroys its own."""
    found = []
    for member, lines in members(run(objdump, "-t", archive), HEADER):
        for line in lines:
            parts = line.split()
            if len(parts) >= 4 and parts[-1].startswith("_ZGV") and not parts[-3].startswith(".tbss"):
                found.append((member, parts[-1]))
    names = demangle(sorted({v for _, v in found}))
    return [(member, "guard: " + names[v].replace("guard variable for ", "", 1)) for member, v in found]


def destroyed_at_exit(objdump, archive):
    """The destructors each member registers with __cxa_atexit.

    A registration passes the destructor, the object and the DSO handle, then
    calls __cxa_atexit: among the relocations since the previous call, the
    destructor is the one that names a destructor (a mangled name ending in
    D0Ev, D1Ev or D2Ev, or GCC's __tcf_N for arrays and the like). A
    relocation against a local function names its section and offset, which
    the member's symbol table turns back into the function.
    """
    found = []
    symbols = {}
    for member, lines in members(run(objdump, "-t", archive), HEADER):
        table = {}
        for line in lines:
            parts = line.split()
            # value flags... section size name
            if len(parts) >= 5 and re.fullmatch(r"[0-9a-f]+", parts[0]) and "F" in parts[1:-3]:
                table[(parts[-3], int(parts[0], 16))] = parts[-1]
        symbols[member] = table
    for member, lines in members(run(objdump, "-r", archive), HEADER):
        section = None
        pending = []
        for line in lines:
            m = re.match(r"^RELOCATION RECORDS FOR \[(.*)\]:", line)
            if m:
                section, pending = m.group(1), []
                continue
            parts = line.split()
            if section is None or len(parts) != 3 or not re.fullmatch(r"[0-9a-f]+", parts[0]):
                continue
            value = re.sub(r"[-+]0x[0-9a-f]+$", "", parts[2])
            local = re.match(r"^(\.text[^+-]*)([-+]0x[0-9a-f]+)$", parts[2])
            if local:
                # A PC-relative reference carries the offset less the 4 bytes of its field.
                table, offset = symbols.get(member, {}), int(local.group(2), 16)
                value = table.get((local.group(1), offset + 4), table.get((local.group(1), offset), parts[2]))
            if value == "__cxa_atexit":
                named = [v for v in pending if re.search(r"D[012]Ev$", v) or v.startswith("__tcf_")]
                found.append((member, named[-1] if named else "(a destructor that no symbol names)"))
                pending = []
            elif parts[1].endswith("PLT32"):
                pending = []  # a call in between: arguments are set up anew
            else:
                pending.append(value)
    names = demangle(sorted({v for _, v in found}))
    return [(member, "at exit: " + names.get(v, v)) for member, v in found]


def main():
    objdump, expected_path, *archives = sys.argv[1:]
    seen = defaultdict(set)
    for archive in archives:
        for member, entry in guards(objdump, archive) + destroyed_at_exit(objdump, archive):
            if ours(member, entry):
                seen[entry].add(member)
    expected = set()
    with open(expected_path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                expected.add(line)
    new = sorted(e for e in seen if not any(fnmatch.fnmatchcase(e, pattern) for pattern in expected))
    gone = sorted(p for p in expected if not any(fnmatch.fnmatchcase(e, p) for e in seen))
    for entry in new:
        print(f"not expected: {entry}    (in {', '.join(sorted(seen[entry]))})")
    for entry in gone:
        print(f"expected but not found: {entry}")
    if new or gone:
        print(f"{len(new)} unexpected, {len(gone)} missing; what the library makes once goes through "
              "src/Core/Utilities/MadeOnce.h, and " + expected_path + " lists what remains on purpose")
        return 1
    print(f"{len(seen)} one-time objects, all expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
