#!/usr/bin/env python3
"""Runs the shell examples of the kit's documentation.

A fenced block whose info string is `sh runnable` is an example that must run
as written. Each one runs with bash (errexit and pipefail on) in a fresh
sandbox folder: a new HOME inside it, the build's bin folder both on PATH and
as build/bin beside the example, a copy of examples/ and a link to tools/. Its standard input
is empty, so keys come from VORN_KEYS or a pipe as the example says.

  ```sh runnable              the block must end with exit code 0
  ```sh runnable exit=2       ... with exit code 2
  ```sh runnable timeout=60   ... within 60 s (default 60)
  ```sh runnable background-fails
                              a command it starts in the background (`cmd &`) is
                              meant to fail: one must end with a non-zero code

A command started in the background counts as every other: one that ends
with a non-zero code before the block does fails the block (unless it says
background-fails); one still running when the block ends is stopped.

A fenced block `text output` right after a runnable block (blank lines between
them allowed) is what the example prints, standard output and error together;
a line `...` in it stands for any number of lines. The output is compared as a terminal
shows it: bells (BEL) left out, blanks at line ends too, and of a line rewritten after a lone
CR only its last form. Every process the example
left running (a socat in the background) is stopped when it ends.

  run_doc_examples.py --bin BUILD/bin --examples DIR [--tools DIR] FILE.md...
Exit code 0 when every example of the files passed, 1 otherwise, 2 on a
malformed marker.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FENCE = re.compile(r"^(```+|~~~+)\s*(.*)$")


class Example:
    def __init__(self, path, line, code, options):
        self.path, self.line, self.code = path, line, code
        self.exit_code, self.timeout, self.output = 0, 60.0, None
        self.background_fails = False
        for opt in options:
            key, _, value = opt.partition("=")
            if opt == "background-fails":
                self.background_fails = True
            elif key == "exit" and value.isdigit():
                self.exit_code = int(value)
            elif key == "timeout" and value.isdigit():
                self.timeout = float(value)
            else:
                raise ValueError(f"{path}:{line}: unknown option '{opt}' of a runnable block")

    def name(self):
        return f"{os.path.basename(self.path)}:{self.line}"


def blocks(path):
    """The fenced blocks of a Markdown file: (line of the fence, info words, text, whether only
    blank lines stand between it and the block before)."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i, prose = 0, True
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            prose = prose or lines[i].strip() != ""
            i += 1
            continue
        fence, info, start = m.group(1), m.group(2).split(), i + 1
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith(fence):
            body.append(lines[i])
            i += 1
        i += 1
        yield start, info, "\n".join(body) + "\n", not prose
        prose = False


def examples(path):
    """The runnable blocks of a file, each with the output block that follows it at once."""
    found, last = [], None
    for line, info, text, adjacent in blocks(path):
        if info[:2] == ["sh", "runnable"]:
            last = Example(path, line, text, info[2:])
            found.append(last)
        elif info[:2] == ["text", "output"]:
            if last is None or not adjacent or last.output is not None:
                raise ValueError(f"{path}:{line}: an output block not right after a runnable block")
            last.output = text
            last = None
        else:
            last = None
    return found


def overlaid(line):
    """A line as a terminal leaves it: after a CR the text that follows is written over the start
    of what was there (a CR alone erases nothing)."""
    shown = ""
    for part in line.split("\r"):
        shown = part + shown[len(part):]
    return shown


def as_seen(text):
    """The lines as a terminal leaves them: no bells, a line rewritten after a CR shows its last form."""
    return [overlaid(line).rstrip() for line in text.replace("\a", "").rstrip("\n").split("\n")]


def matches(expected, actual):
    """Line by line; a line `...` of the expected text takes any number of lines."""
    exp = [line.rstrip() for line in expected.rstrip("\n").split("\n")]
    act = as_seen(actual) if actual.strip("\n") else []

    def at(e, a):
        if e == len(exp):
            return a == len(act)
        if exp[e] == "...":
            return any(at(e + 1, k) for k in range(a, len(act) + 1))
        return a < len(act) and exp[e] == act[a] and at(e + 1, a + 1)

    return at(0, 0)


# Put before every example: each command it starts in the background is noted
# (bash's DEBUG trap runs before every simple command: it notes $!, the
# shell's living children and its jobs), and when it ends the codes of those that ended are
# written to .background, one a line. Those still running are left for
# stop_group; one the example waited for itself is its own business (its code
# was the example's to see), and one that a plain `wait` took is known no more.
PROLOGUE = r"""set -eo pipefail
declare -A __bg_seen=() __bg_waited=()
# What the example waits for itself, it sees the code of: that is not counted again.
wait() {
  local a
  for a in "$@"; do
    case $a in %*) a=$(jobs -p "$a" 2>/dev/null) || a= ;; -*) continue ;; esac
    if [[ -n $a ]]; then __bg_waited[$a]=1; fi
  done
  builtin wait "$@"
}
__bg_note() {
  local kids= p
  { read -r kids < "/proc/$$/task/$$/children"; } 2>/dev/null || true
  for p in ${!-} $kids $(jobs -p); do __bg_seen[$p]=1; done
}
__bg_codes() {
  local rc=$? p stat code
  trap - DEBUG
  __bg_note
  for p in "${!__bg_seen[@]}"; do
    if [[ -n ${__bg_waited[$p]:-} ]]; then continue; fi
    stat=
    { read -r stat < "/proc/$p/stat"; } 2>/dev/null || true
    stat=${stat##*) }
    [[ -n $stat && ${stat:0:1} != Z ]] && continue
    code=0
    wait "$p" 2>.wait-said || code=$?
    if [[ $code == 127 ]] && grep -q "not a child" .wait-said; then continue; fi
    echo "$code"
  done > .background
  return $rc
}
trap __bg_note DEBUG
trap __bg_codes EXIT
"""


def stop_group(pgid):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(pgid, sig)
        except ProcessLookupError:
            return
        for _ in range(20):
            try:
                os.killpg(pgid, 0)
            except ProcessLookupError:
                return
            time.sleep(0.05)


# What an example may leave in the folder it runs in: the sandbox's own entries, and mktemp's.
SANDBOX = {"home", "build", "examples", "tools"}


def left_behind(box, home, root, clean_tree):
    """With clean_tree (the README's examples, which a user runs from the top of the tree) an
    example leaves only names that .gitignore keeps out of the tree, and writes nothing into the
    home folder."""
    problems = []
    made = [n + ("/" if os.path.isdir(os.path.join(box, n)) else "") for n in os.listdir(box)
            if n not in SANDBOX and not n.startswith((".", "tmp."))]
    if clean_tree and made and os.path.exists(os.path.join(root, ".git")):
        probe = subprocess.run(["git", "-C", root, "check-ignore", "--no-index", "--stdin"], input="\n".join(made),
                               capture_output=True, text=True)
        kept = set(probe.stdout.split())
        strays = sorted(n for n in made if n not in kept)
        if strays:
            problems.append("left in the tree what .gitignore does not keep out: " + " ".join(strays))
    if clean_tree and os.listdir(home):
        problems.append("wrote into the home folder: " + " ".join(sorted(os.listdir(home))))
    return problems


def run(example, bin_dir, examples_dir, tools_dir, keep, clean_tree=False):
    box = tempfile.mkdtemp(prefix="doc-example-")
    try:
        home = os.path.join(box, "home")
        os.makedirs(home)
        os.makedirs(os.path.join(box, "build"))
        os.symlink(bin_dir, os.path.join(box, "build", "bin"))
        shutil.copytree(examples_dir, os.path.join(box, "examples"))
        if tools_dir:
            os.symlink(tools_dir, os.path.join(box, "tools"))
        env = {k: v for k, v in os.environ.items() if not k.startswith("VORN_")}
        env.update(HOME=home, PWD=box, TMPDIR=box, PATH=bin_dir + os.pathsep + env.get("PATH", "/usr/bin:/bin"))
        with open(os.path.join(box, ".example.sh"), "w") as f:
            f.write(PROLOGUE + example.code)
        with open(os.path.join(box, ".output"), "w+b") as out:
            proc = subprocess.Popen(["bash", ".example.sh"], cwd=box, env=env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
            try:
                rc = proc.wait(timeout=example.timeout)
            except subprocess.TimeoutExpired:
                rc = None
            stop_group(proc.pid)
            if rc is None:
                proc.wait()
            out.seek(0)
            text = out.read().decode("utf-8", "replace")
        try:
            with open(os.path.join(box, ".background")) as f:
                background = [int(c) for c in f.read().split()]
        except (OSError, ValueError):
            background = []
        problems = []
        if rc is None:
            problems.append(f"did not end within {example.timeout:.0f} s")
        elif rc != example.exit_code:
            problems.append(f"ended with exit code {rc}, not {example.exit_code}")
        failed_bg = [c for c in background if c != 0]
        if failed_bg and not example.background_fails:
            problems.append(f"a command it ran in the background ended with exit code {failed_bg[0]}")
        elif example.background_fails and not failed_bg:
            problems.append("no command it ran in the background failed, as the block says one does")
        if example.output is not None and not matches(example.output, text):
            problems.append("printed other output than the doc shows")
        problems += left_behind(box, home, os.path.dirname(examples_dir), clean_tree)
        return problems, text
    finally:
        if keep:
            print(f"  (sandbox kept: {box})")
        else:
            shutil.rmtree(box, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description="Run the runnable shell examples of Markdown files.")
    ap.add_argument("--bin", required=True, help="the build's bin folder")
    ap.add_argument("--examples", required=True, help="the examples/ folder copied into each sandbox")
    ap.add_argument("--tools", help="the tools/ folder linked into each sandbox")
    ap.add_argument("--keep", action="store_true", help="keep each sandbox for a look")
    ap.add_argument("--clean-tree", action="store_true",
                    help="fail an example that leaves a name in its folder that .gitignore does not keep out")
    ap.add_argument("--list", action="store_true", help="only list the examples found")
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    try:
        found = [e for path in a.files for e in examples(path)]
    except (ValueError, OSError) as err:
        print(f"run_doc_examples: {err}", file=sys.stderr)
        return 2
    failed = 0
    for e in found:
        if a.list:
            print(e.name())
            continue
        problems, text = run(e, os.path.abspath(a.bin), os.path.abspath(a.examples),
                           os.path.abspath(a.tools) if a.tools else None, a.keep, a.clean_tree)
        if problems:
            failed += 1
            print(f"FAIL {e.name()}: " + "; ".join(problems))
            shown = "" if e.output is None else "--- what the doc shows\n" + e.output
            print("--- the example\n" + e.code + shown + "--- what it printed\n" + text + "---")
        else:
            print(f"ok   {e.name()}")
    if not a.list:
        print(f"{len(found) - failed} of {len(found)} examples passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
