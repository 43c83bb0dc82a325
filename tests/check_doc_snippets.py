#!/usr/bin/env python3
"""Runs the code and output blocks of the docs that show how alzw is used, so that each one
holds for the build under test.

Every fenced block of DOCS is checked by the kind its fence names, in a scratch folder of its
own document (the blocks of one document run in order there, as a reader would type them):

  ```sh       run verbatim by bash -e -o pipefail; `<prefix>` is the installed prefix
  ```cpp      the #include lines at file scope, the rest as the body of main(), compiled with
  ```c        -Werror against the installed library and run; what it hands to write() must
              restore to `data` (see the preludes below for the names it may use)
  ```cmake    a project that adds an executable for each target the block links, then the
              block itself, configured against the installed package, built and run
  ```python   run after a prelude (`data`, `piece`, s3:// on fsspec's memory file system);
              skipped when python3 lacks a module it imports

An HTML comment on the line before a block (blank lines between are fine) says otherwise:

  <!-- check: output-of "COMMAND" [mask "REGEX"] -->
        the block is the output (standard output and error) of COMMAND, run by bash in the
        folder; the parts matching REGEX (figures of this machine, such as speeds) are masked
        on both sides
  <!-- check: in-output-of "COMMAND" -->
        the block's words appear, in order, in COMMAND's output (a synopsis in the usage text)
  <!-- check: run except "START" -->
        a shell block whose lines starting with START are left out
  <!-- check: none REASON -->
        not checked here, for the reason given

A block without a fence language needs a comment. The folder holds the names the examples use
(see lay_out_examples); `../shared/corpus` is the corpus, and a block that names it is skipped
when it is missing. Every mention of libalzw.so.N in the docs must be the library's SONAME.

Exits 0 when every block holds (some may be skipped, each with its reason), 1 otherwise.
"""

import argparse
import difflib
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

DOCS = ["README.md", "doc/LIBRARY.md", "doc/USAGE.md", "python/README.md"]
CORPUS_MENTION = "../shared/corpus"
TIMEOUT = 300  # seconds a block may run
SELF = pathlib.Path(__file__).name


class Block:
    def __init__(self, doc, path, line, language, text, marker):
        self.doc = doc
        self.path = path  # the doc's own, for the compilers' and Python's messages
        self.line = line  # of the block's first line, after the fence
        self.language = language
        self.text = text
        self.marker = marker  # the words after "check:", or None

    def where(self):
        return f"{self.doc}:{self.line}"


class Skip:
    """A check that cannot run here, and why."""

    def __init__(self, reason):
        self.reason = reason


MARKER = re.compile(r"^<!--\s*check:(.*)-->\s*$")
FENCE = re.compile(r"^```(\S*)\s*$")


def read_blocks(source, doc, errors):
    lines = (source / doc).read_text(encoding="utf-8").split("\n")
    blocks = []
    marker = None
    at = 0
    while at < len(lines):
        line = lines[at]
        found = MARKER.match(line)
        fence = FENCE.match(line)
        if found:
            if marker is not None:
                errors.append(f"{doc}:{marker[0]}: a check comment before no block")
            said = found.group(1).strip()
            words = said.split(None, 1)
            try:
                # A reason is prose; the other checks' arguments are quoted as in a shell.
                marker = (at + 1, words if words[:1] == ["none"] else shlex.split(said))
            except ValueError as error:
                errors.append(f"{doc}:{at + 1}: the check comment does not parse: {error}")
                marker = None
        elif fence:
            end = at + 1
            while end < len(lines) and not re.match(r"^```\s*$", lines[end]):
                end += 1
            if end == len(lines):
                errors.append(f"{doc}:{at + 1}: a block that never ends")
            text = "\n".join(lines[at + 1:end]) + "\n"
            blocks.append(Block(doc, source / doc, at + 2, fence.group(1), text,
                                marker[1] if marker else None))
            marker = None
            at = end
        elif line.strip() and marker is not None:
            errors.append(f"{doc}:{marker[0]}: a check comment before no block")
            marker = None
        at += 1
    return blocks


# ---- the scratch folders ---------------------------------------------------------------------


def run(command, cwd, env=None):
    """The exit status and the output (standard output and error together)."""
    try:
        done = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, errors="replace",
                              timeout=TIMEOUT)
    except subprocess.TimeoutExpired as expired:
        output = expired.stdout.decode(errors="replace") if expired.stdout else ""
        return "killed", f"{output}\n(still running after {TIMEOUT} s)\n"
    return done.returncode, done.stdout


def bash(script, cwd, env):
    return run(["bash", "-e", "-o", "pipefail", "-c", script], cwd, env)


def lay_out_examples(folder, source, alzw):
    """The files and folders the examples name as a reader's own: FILE, DIR, the README
    being read, the program as ./alzw, my_program.cpp and the packed files of the Python
    examples."""
    folder.mkdir(parents=True)
    shutil.copy(source / "README.md", folder / "README.md")
    shutil.copytree(source / "doc", folder / "doc")
    (folder / "DIR").mkdir()
    shutil.copy(source / "README.md", folder / "DIR" / "README.md")
    shutil.copy(source / "doc" / "USAGE.md", folder / "DIR" / "USAGE.md")
    shutil.copy(source / "README.md", folder / "FILE")
    shutil.copy(source / "examples" / "one_shot.cpp", folder / "my_program.cpp")
    (folder / "alzw").symlink_to(alzw)
    csv = "day,level,count\n" + "".join(f"{day},{day % 3},{day * 7}\n" for day in range(200))
    text = "".join(f"line {n}: {'ERROR' if n % 7 == 0 else 'fine'}\n" for n in range(5000))
    (folder / "data").mkdir()
    for name, contents in (("x.csv", csv), ("table.csv", csv), ("data/a.csv", csv),
                           ("data/b.csv", csv), ("big.txt", text)):
        (folder / name).write_text(contents)
    steps = [[alzw, "c", "TAK", "12", "0", "0", "10", "0", "FILE", "FILE.lzw"],
             [alzw, "--rm", "x.csv", "table.csv", "data/a.csv", "data/b.csv", "big.txt"]]
    for step in steps:
        status, output = run(step, folder)
        if status != 0:
            sys.exit(f"cannot lay out the examples' files: {' '.join(step)}:\n{output}")


# ---- C and C++ blocks ------------------------------------------------------------------------

# A block uses these as a caller's own, after the header it shows: the bytes to pack, a buffer,
# and write() for what it hands on. check_written() holds a block that wrote something to
# restoring `data`.
CXX_PRELUDE = """\
#include <alzw/alzw.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

static std::vector<std::uint8_t> make_data() {
  std::vector<std::uint8_t> text;
  for (unsigned n = 0; text.size() < 200000; ++n) {
    const char* word = n % 7 == 0 ? "table\\n" : n % 3 == 0 ? "code " : "string ";
    while (*word != 0) text.push_back(static_cast<std::uint8_t>(*word++));
  }
  return text;
}
[[maybe_unused]] static std::vector<std::uint8_t> data = make_data();
[[maybe_unused]] static std::uint8_t buffer[4096];
static std::vector<std::uint8_t> written;
[[maybe_unused]] static void write(const void* bytes, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(bytes);
  written.insert(written.end(), at, at + size);
}
static int check_written() {
  if (written.empty()) return 0;
  std::vector<std::uint8_t> back;
  const bool whole = alzw::is_frame(written)
                         ? alzw::decompress_frame(written, back) == alzw::FrameStatus::ok
                         : alzw::decompress(written, alzw::Settings{}, back) ==
                               alzw::Status::end_of_stream;
  if (whole && back == data) return 0;
  std::fprintf(stderr, "the %zu bytes written do not restore the %zu bytes of data\\n",
               written.size(), data.size());
  return 1;
}
"""

C_PRELUDE = """\
#include <alzw/alzw_c.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#define UNUSED __attribute__((unused))
static unsigned char data[200000];
UNUSED static size_t size = sizeof data;
UNUSED static unsigned char buffer[4096];
static unsigned char written[400000];
static size_t written_size = 0;
UNUSED static void write(const void* bytes, size_t count) {
  if (written_size + count > sizeof written) count = sizeof written - written_size;
  memcpy(written + written_size, bytes, count);
  written_size += count;
}
static void make_data(void) {
  size_t at = 0;
  unsigned n;
  for (n = 0; at < sizeof data; ++n) {
    const char* word = n % 7 == 0 ? "table\\n" : n % 3 == 0 ? "code " : "string ";
    while (*word != 0 && at < sizeof data) data[at++] = (unsigned char)*word++;
  }
}
static int check_written(void) {
  static unsigned char back[sizeof data];
  size_t restored = 0;
  int whole;
  if (written_size == 0) return 0;
  if (alzw_is_frame(written, written_size)) {
    whole = alzw_decompress_frame(written, written_size, back, sizeof back, &restored, NULL) ==
            ALZW_OK;
  } else {
    alzw_settings settings = alzw_default_settings();
    whole = alzw_decompress(written, written_size, &settings, back, sizeof back, &restored,
                            NULL) == ALZW_END_OF_STREAM;
  }
  if (whole && restored == size && memcmp(back, data, size) == 0) return 0;
  fprintf(stderr, "the %lu bytes written do not restore the %lu bytes of data\\n",
          (unsigned long)written_size, (unsigned long)size);
  return 1;
}
"""


def program_source(block, c):
    """The block as a whole program: its #include lines first, then the prelude, then main()
    with the block's other lines, each #line-marked so that a compiler names the doc's lines."""
    doc = f'"{block.path}"'
    head, body = [], []
    for n, line in enumerate(block.text.rstrip("\n").split("\n")):
        (head if line.startswith("#include") else body).append(f"#line {block.line + n} {doc}")
        (head if line.startswith("#include") else body).append(line)
    start = "int main(void) {\n  make_data();" if c else "int main() {"
    ending = "  return check_written();\n}\n"
    prelude = ['#line 1 "the prelude"', C_PRELUDE if c else CXX_PRELUDE, start]
    return "\n".join(head + prelude + body) + "\n" + ending


def check_compiled(block, folder, tools):
    c = block.language == "c"
    work = folder / f"snippet-{block.line}"
    work.mkdir()
    source = work / ("snippet.c" if c else "snippet.cpp")
    source.write_text(program_source(block, c))
    include = f"-I{tools.prefix}/include"
    lib = tools.prefix / "lib"
    if c:
        command = [tools.cc, "-std=c99", "-pedantic", "-Wall", "-Wextra", "-Werror", include,
                   str(source), f"-L{lib}", "-lalzw", f"-Wl,-rpath,{lib}", "-o", "snippet"]
    else:
        command = [tools.cxx, "-std=c++20", "-Wall", "-Wextra", "-Werror", include, str(source),
                   str(lib / "libalzw.a"), "-pthread", "-o", "snippet"]
    status, output = run(command, work)
    if status != 0:
        return f"does not compile ({' '.join(command)}; the source is {source}):\n{output}"
    status, output = run([str(work / "snippet")], work)
    if status != 0:
        return f"compiles, but its program fails ({status}):\n{output}"
    return None


# ---- CMake blocks ----------------------------------------------------------------------------


def check_cmake(block, folder, tools):
    targets = list(dict.fromkeys(re.findall(r"target_link_libraries\(\s*([\w.+-]+)",
                                            block.text)))
    project = folder / f"cmake-{block.line}"
    project.mkdir()
    shutil.copy(folder / "my_program.cpp", project / "main.cpp")
    adds = "".join(f"add_executable({target} main.cpp)\n" for target in targets)
    (project / "CMakeLists.txt").write_text(
        "cmake_minimum_required(VERSION 3.25)\nproject(snippet C CXX)\n" + adds + block.text)
    steps = [[tools.cmake, "-S", ".", "-B", "build", f"-DCMAKE_PREFIX_PATH={tools.prefix}",
              f"-DCMAKE_CXX_COMPILER={tools.cxx}", f"-DCMAKE_C_COMPILER={tools.cc}"],
             [tools.cmake, "--build", "build"]]
    steps += [[str(project / "build" / target)] for target in targets]
    for step in steps:
        status, output = run(step, project)
        if status != 0:
            return (f"fails at `{' '.join(step)}` ({status}) in {project}, whose "
                    f"CMakeLists.txt adds {', '.join(targets)} before the block:\n{output}")
    return None


# ---- Python blocks ---------------------------------------------------------------------------

# What a Python block may use as a caller's own: the bytes to pack, a frame's bytes, and the
# examples' s3://bucket on fsspec's memory file system, so that no network is needed.
PYTHON_PRELUDE = """\
import alzw
data = ("a line of text, with an ERROR now and then\\n" * 2000).encode()
piece = alzw.compress(data)
try:
    import fsspec
    from fsspec.implementations.memory import MemoryFileSystem
except ModuleNotFoundError:
    fsspec = None
if fsspec is not None:
    class Bucket(MemoryFileSystem):
        protocol = "s3"
        store = {}
        pseudo_dirs = [""]

    fsspec.register_implementation("s3", Bucket, clobber=True)
    with open("x.csv.alzw", "rb") as local, fsspec.open("s3://bucket/x.csv.alzw", "wb") as remote:
        remote.write(local.read())
"""

# Runs the prelude, then the block compiled with the doc's line numbers, so that a traceback
# names them. A module other than alzw's that cannot be imported ends it with 77 (skipped).
PYTHON_RUNNER = """\
import sys
doc, line, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
namespace = {"__name__": "__main__"}
try:
    exec(sys.argv[4], namespace)
    with open(path, encoding="utf-8") as block:
        exec(compile("\\n" * (line - 1) + block.read(), doc, "exec"), namespace)
except ModuleNotFoundError as error:
    if error.name is None or error.name.split(".")[0] == "alzw":
        raise
    print(f"python3 has no module {error.name}")
    sys.exit(77)
"""


def check_python(block, folder, tools, env):
    path = folder / f"snippet-{block.line}.py"
    path.write_text(block.text)
    status, output = run([sys.executable, "-c", PYTHON_RUNNER, str(block.path), str(block.line),
                          str(path), PYTHON_PRELUDE], folder, env)
    if status == 77:
        return Skip(f"{output.strip().splitlines()[-1]} ({sys.executable})")
    if status != 0:
        return f"fails ({status}):\n{output}"
    return None


# ---- shell blocks and outputs ----------------------------------------------------------------


def missing_command(output):
    found = re.search(r"([\w.+-]+): command not found", output)
    return found.group(1) if found else None


def check_shell(block, folder, tools, env, left_out=None):
    lines = block.text.split("\n")
    if left_out is not None:
        kept = [line for line in lines if not line.startswith(left_out)]
        if len(kept) == len(lines):
            return f'no line starts with "{left_out}", which the check leaves out'
        lines = kept
    script = "\n".join(lines).replace("<prefix>", str(tools.prefix))
    status, output = bash(script, folder, env)
    if status != 0:
        missing = missing_command(output)
        if missing:
            return Skip(f"{missing} is not installed")
        return f"fails ({status}):\n{output}"
    return None


def check_output(block, folder, env, command, mask=None):
    status, output = bash(command, folder, env)
    missing = missing_command(output)
    if missing:
        return Skip(f"{missing} is not installed")
    expected = block.text
    if mask is not None:
        expected = re.sub(mask, "<masked>", expected)
        output = re.sub(mask, "<masked>", output)
    if output == expected:
        return None
    diff = difflib.unified_diff(expected.splitlines(True), output.splitlines(True),
                                f"{block.where()} (as the doc shows it)",
                                f"the output of `{command}` (exit {status})")
    return "differs from the program's output:\n" + "".join(diff)


def check_in_output(block, folder, env, command):
    status, output = bash(command, folder, env)
    if " ".join(block.text.split()) in " ".join(output.split()):
        return None
    return (f"is not in the output of `{command}` (exit {status}):\n{block.text}"
            f"--- the output:\n{output}")


# ---- the checks ------------------------------------------------------------------------------

LANGUAGES = {"sh", "cpp", "c", "cmake", "python"}  # checked by their fence alone


def plan(block):
    """(kind, arguments) for the block, or a string saying why its check is wrong."""
    words = block.marker
    if words is None:
        if block.language in LANGUAGES:
            return block.language, {}
        what = f"```{block.language}" if block.language else "a block without a language"
        return f"{what} needs a check comment on the line before it (see {SELF})"
    kind, rest = (words[0], words[1:]) if words else ("", [])
    if kind == "none":
        return ("none", {"reason": " ".join(rest)}) if rest else "`none` needs its reason"
    if kind in ("output-of", "in-output-of") and len(rest) == 1:
        return kind, {"command": rest[0]}
    if kind == "output-of" and len(rest) == 3 and rest[1] == "mask":
        return kind, {"command": rest[0], "mask": rest[2]}
    if kind == "run" and len(rest) == 2 and rest[0] == "except" and block.language == "sh":
        return "sh", {"left_out": rest[1]}
    return f"the check comment is not one this check knows: {shlex.join(words)}"


def check(block, kind, arguments, folder, tools, env):
    mentions = arguments.get("command", "") + block.text
    if CORPUS_MENTION in mentions and not tools.corpus.is_dir():
        return Skip(f"no corpus at {tools.corpus}")
    if kind == "sh":
        return check_shell(block, folder, tools, env, **arguments)
    if kind in ("c", "cpp"):
        return check_compiled(block, folder, tools)
    if kind == "cmake":
        return check_cmake(block, folder, tools)
    if kind == "python":
        return check_python(block, folder, tools, env)
    if kind == "output-of":
        return check_output(block, folder, env, **arguments)
    return check_in_output(block, folder, env, **arguments)


def check_sonames(source, soname):
    wrong = []
    for doc in DOCS:
        for number, line in enumerate((source / doc).read_text().split("\n"), 1):
            for found in re.findall(r"libalzw\.so\.[0-9][0-9.]*[0-9]", line):
                if found != soname:
                    wrong.append(f"{doc}:{number}: {found}, but the library is {soname}")
    return wrong


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", type=pathlib.Path, required=True)
    parser.add_argument("--build", type=pathlib.Path, required=True)
    parser.add_argument("--work", type=pathlib.Path, required=True)
    parser.add_argument("--corpus", type=pathlib.Path, required=True)
    parser.add_argument("--soname", required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--cc", required=True)
    tools = parser.parse_args()
    if shutil.which("bash") is None:
        print("skipped: no bash")
        return 77
    for name in ("source", "build", "work"):
        setattr(tools, name, getattr(tools, name).resolve())
    tools.prefix = tools.work / "prefix"

    errors = check_sonames(tools.source, tools.soname)
    plans = []
    for doc in DOCS:
        for block in read_blocks(tools.source, doc, errors):
            planned = plan(block)
            if isinstance(planned, str):
                errors.append(f"{block.where()}: {planned}")
            else:
                plans.append((block, *planned))
    if errors:
        print("\n".join(errors))
        return 1

    shutil.rmtree(tools.work, ignore_errors=True)
    tools.work.mkdir(parents=True)
    status, output = run([tools.cmake, "--install", str(tools.build), "--prefix",
                          str(tools.prefix)], tools.work)
    if status != 0:
        sys.exit(f"cmake --install failed:\n{output}")
    (tools.work / "shared").mkdir()
    (tools.work / "shared" / "corpus").symlink_to(tools.corpus.resolve())
    env = dict(os.environ)
    env["PATH"] = f"{tools.prefix / 'bin'}{os.pathsep}{env.get('PATH', '')}"
    env["PYTHONPATH"] = str(tools.source / "python")
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    env["ALZW_LIBRARY"] = str(tools.prefix / "lib" / tools.soname)
    env.pop("ALZW_OPTIONS", None)

    failed = 0
    folders = {}
    for block, kind, arguments in plans:
        if block.doc not in folders:
            folders[block.doc] = tools.work / block.doc.replace("/", "-")
            lay_out_examples(folders[block.doc], tools.source, tools.prefix / "bin" / "alzw")
        if kind == "none":
            print(f"not checked  {block.where()}: {arguments['reason']}")
            continue
        result = check(block, kind, arguments, folders[block.doc], tools, env)
        if isinstance(result, Skip):
            print(f"skipped      {block.where()} ({kind}): {result.reason}")
        elif result is None:
            print(f"ok           {block.where()} ({kind})")
        else:
            failed += 1
            print(f"FAILED       {block.where()} ({kind}): the block {result}")
    print(f"{failed} of {len(plans)} blocks failed" if failed else f"all {len(plans)} blocks hold")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
