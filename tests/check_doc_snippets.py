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
  <!-- check: levels -->
        before a Markdown table (no fence): its rows that name a level (`-N`) are the level
        table of the library, ALZW_MIN_LEVEL to ALZW_MAX_LEVEL in order, each with the
        library's settings and block size, the default marked (default), a level that adds
        --lookahead or --auto to another written "`-N` with `--lookahead`", and six settings
        with lookahead "TAK 18 0 0 1000 0 with `--lookahead`"

The manual page takes the same check as a comment line `.\" check: levels` before an .EX
block of such rows, their columns apart by two spaces or more. Every mention of the level
range in these docs, the manual, the usage text and the public headers (`-1 .. -9`,
`level 1..9`, the default `-6`, `--fast -1`, `--best -9`, the levels that include `--auto` or
`--lookahead`) must be the library's.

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
MANUAL = "doc/alzw.1"
HEADERS = "include/alzw"  # every public header in it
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
        levels_marked = marker is not None and marker[1] == ["levels"]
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
        elif re.match(r"^\|\s*level\s*\|", line) and not levels_marked:
            errors.append(f"{doc}:{at + 1}: a table of levels needs <!-- check: levels -->")
            marker = None
        elif line.startswith("|") and levels_marked:
            end = at
            while end < len(lines) and lines[end].startswith("|"):
                end += 1
            blocks.append(Block(doc, source / doc, at + 1, "table",
                                "\n".join(lines[at:end]) + "\n", marker[1]))
            marker = None
            at = end - 1
        elif line.strip() and marker is not None:
            errors.append(f"{doc}:{marker[0]}: a check comment before no block")
            marker = None
        at += 1
    return blocks


def read_manual_blocks(source, errors):
    """The manual page's .EX blocks that a `.\" check: levels` line comes before."""
    lines = (source / MANUAL).read_text(encoding="utf-8").split("\n")
    blocks = []
    for at, line in enumerate(lines):
        found = re.match(r'^\.\\"\s*check:(.*)$', line)
        if not found:
            continue
        if found.group(1).split() != ["levels"]:
            errors.append(f"{MANUAL}:{at + 1}: the manual takes only `check: levels`")
            continue
        start = next((n for n in range(at + 1, len(lines)) if lines[n] == ".EX"), None)
        end = None if start is None else next(
            (n for n in range(start, len(lines)) if lines[n] == ".EE"), None)
        if end is None or any(not lines[n].startswith(".") for n in range(at + 1, start)):
            errors.append(f"{MANUAL}:{at + 1}: `check: levels` before no .EX block")
            continue
        blocks.append(Block(MANUAL, source / MANUAL, start + 2, "man",
                            "\n".join(lines[start + 1:end]) + "\n", ["levels"]))
    if ".SH LEVELS" in lines and not blocks:
        errors.append(f'{MANUAL}: its LEVELS need a `.\\" check: levels` line before the table')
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


# ---- the levels ------------------------------------------------------------------------------

# Prints the library's level table as the installed C header and library give it: the range
# and the default, then one line per level.
LEVELS_PROGRAM = """\
#include <alzw/alzw_c.h>

#include <stdio.h>

int main(void) {
  int level;
  printf("%d %d %d\\n", ALZW_MIN_LEVEL, ALZW_MAX_LEVEL, ALZW_DEFAULT_LEVEL);
  for (level = ALZW_MIN_LEVEL; level <= ALZW_MAX_LEVEL; ++level) {
    const alzw_frame_options o = alzw_level_options(level);
    printf("%d %s %d %lu %ld %ld %ld %lu %d %d\\n", level, o.settings.adaptive ? "TAK" : "NIE",
           o.settings.max_width, (unsigned long)o.settings.keep_threshold,
           (long)o.settings.keep_width, (long)o.settings.check_interval,
           (long)o.settings.trigger_level, (unsigned long)o.block_size, o.lookahead != 0,
           o.auto_settings != 0);
  }
  return 0;
}
"""


class Level:
    def __init__(self, settings, block, lookahead, auto):
        self.settings = settings  # "TAK 12 0 0 1000 0"
        self.block = block  # bytes
        self.lookahead = lookahead
        self.auto = auto

    def __eq__(self, other):
        return vars(self) == vars(other)

    def __str__(self):
        size = f"{self.block >> 20}M" if self.block % (1 << 20) == 0 else f"{self.block >> 10}K"
        adds = [name for name, on in (("--lookahead", self.lookahead), ("--auto", self.auto)) if on]
        return " ".join([self.settings, size] + adds)


class LevelTable:
    """The library's levels: `rows` maps each to its Level, from `low` to `high`."""

    def __init__(self, output):
        lines = output.split("\n")
        self.low, self.high, self.default = (int(word) for word in lines[0].split())
        self.rows = {}
        for line in lines[1:]:
            if line:
                words = line.split()
                self.rows[int(words[0])] = Level(" ".join(words[1:7]), int(words[7]),
                                                 words[8] == "1", words[9] == "1")


def read_level_table(tools):
    work = tools.work / "levels"
    work.mkdir()
    (work / "levels.c").write_text(LEVELS_PROGRAM)
    lib = tools.prefix / "lib"
    command = [tools.cc, "-std=c99", "-Wall", "-Werror", f"-I{tools.prefix}/include", "levels.c",
               f"-L{lib}", "-lalzw", f"-Wl,-rpath,{lib}", "-o", "levels"]
    status, output = run(command, work)
    if status == 0:
        status, output = run([str(work / "levels")], work)
    if status != 0:
        sys.exit(f"cannot read the library's levels ({' '.join(command)}):\n{output}")
    return LevelTable(output)


def level_rows(block):
    """(line, cells) for each row of a level table: a Markdown table's cells, or the columns
    of a manual's .EX block (two spaces or more apart); the header row and rules left out."""
    rows = []
    for n, line in enumerate(block.text.rstrip("\n").split("\n")):
        if block.language == "man":
            cells = re.split(r"\s{2,}", line.replace("\\-", "-").strip())
        else:
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        rows.append((block.line + n, [re.sub(r"[`*]", "", cell) for cell in cells]))
    return rows[1:]


def check_levels(block, table):
    """The rows that name a level, against the library's table."""
    problems = []
    seen = {}
    default = []
    for line, cells in level_rows(block):
        named = re.fullmatch(r"-(\d+)(?: \(default\))?", cells[0])
        if not named:
            if re.match(r"-\d", cells[0]):
                problems.append(f"line {line}: `{cells[0]}` is not a level as the table names one")
            continue  # the rule under the header, or a peer's row
        level = int(named.group(1))
        if "default" in " ".join(cells):
            default.append(level)
        settings = cells[1] if len(cells) > 1 else ""
        block_size = cells[2] if len(cells) > 2 else ""
        plain = re.fullmatch(r"((?:TAK|NIE)(?: -?\d+){5})( with --lookahead)?", settings)
        adds = re.fullmatch(r"-(\d+) with --(lookahead|auto)", settings)
        if plain:
            row = Level(plain.group(1), None, plain.group(2) is not None, False)
        elif adds and int(adds.group(1)) in seen:
            base = seen[int(adds.group(1))]
            row = Level(base.settings, base.block, base.lookahead or adds.group(2) == "lookahead",
                        base.auto or adds.group(2) == "auto")
        else:
            problems.append(f"line {line}: -{level}: `{settings}` is neither six settings "
                            "(`with --lookahead`) nor an earlier level `with --lookahead` or "
                            "`with --auto`")
            continue
        size = re.match(r"(\d+)([KM])\b", block_size)
        if size:
            row.block = int(size.group(1)) << (10 if size.group(2) == "K" else 20)
        elif row.block is None:
            problems.append(f"line {line}: -{level}: no block size")
            continue
        seen[level] = row
        if level in table.rows and row != table.rows[level]:
            problems.append(f"line {line}: -{level} is {row} here, {table.rows[level]} in the "
                            "library")
    wanted = list(range(table.low, table.high + 1))
    if list(seen) != wanted:
        problems.append(f"it lists the levels {list(seen)}, the library has {wanted}")
    if default != [table.default]:
        problems.append(f"it marks {default or 'no level'} as the default, the library's is "
                        f"-{table.default}")
    return "does not hold the library's levels:\n  " + "\n  ".join(problems) if problems else None


def levels_with(table, option):
    """The levels that include --lookahead or --auto, as a text names them (-8, -9)."""
    return tuple(level for level, row in table.rows.items() if getattr(row, option))


# The ways a text names the level range, the default, --fast, --best and the levels that
# include --auto or --lookahead ("-9 includes it", "(-8, -9)"), markup taken out first
# (backticks, the manual's \- and quotes): what a match names, and what it must name.
def numbers(match):
    return tuple(int(n) for n in re.findall(r"\d+", " ".join(g or "" for g in match.groups())))


LEVEL_MENTIONS = [
    (r"(?<![\w-])-(\d+)\s*(?:…|\.\.)\s*-(\d+)\b", lambda t, m: (t.low, t.high)),
    (r"\blevels?\b[^.;]{0,30}?\b(\d+)\.\.(\d+)\b", lambda t, m: (t.low, t.high)),
    (r"\bdefault(?:\s+is)?\s+(?:\.BR?\s+)?-(\d+)\b", lambda t, m: (t.default,)),
    (r"\bkDefaultLevel\s+is\s+(\d+)\b", lambda t, m: (t.default,)),
    (r"--fast(?:\s+is)?\s+-(\d+)\b", lambda t, m: (t.low,)),
    (r"--best(?:\s+is)?\s+-(\d+)\b", lambda t, m: (t.high,)),
    (r"--(?:auto|lookahead)\b(?:(?!--(?:auto|lookahead)\b).){0,400}?(?:\((-\d+(?:, -\d+)*)\)"
     r"|(-\d+)(?:\s+(?:\.B\s+)?and\s+(?:\.B\s+)?(-\d+))?\s+includes?\s+it\b)",
     lambda t, m: levels_with(t, "auto" if m.group(0).startswith("--auto") else "lookahead")),
]


def check_level_mentions(name, text, table):
    """Each mention of the levels in `text` against the library's table: the problems, each
    with its line, and how many mentions there were."""
    plain = text.replace("\\-", "-").replace("`", "").replace('"', "")
    problems, found = [], 0
    for pattern, wanted in LEVEL_MENTIONS:
        for match in re.finditer(pattern, plain, re.S):
            found += 1
            if numbers(match) != wanted(table, match):
                line = plain.count("\n", 0, match.start()) + 1
                problems.append(f"{name}:{line}: `{' '.join(match.group(0).split()[-8:])}` names "
                                f"{numbers(match)}, where the library's levels give "
                                f"{wanted(table, match)}")
    return problems, found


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
    if kind == "levels" and not rest and block.language in ("table", "man"):
        return "levels", {}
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
    if kind == "levels":
        return check_levels(block, tools.levels)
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
    plans += [(block, "levels", {}) for block in read_manual_blocks(tools.source, errors)]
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
    tools.levels = read_level_table(tools)

    failed = 0
    folders = {}
    for block, kind, arguments in plans:
        if kind == "none":
            print(f"not checked  {block.where()}: {arguments['reason']}")
            continue
        if block.doc not in folders and kind != "levels":
            folders[block.doc] = tools.work / block.doc.replace("/", "-")
            lay_out_examples(folders[block.doc], tools.source, tools.prefix / "bin" / "alzw")
        result = check(block, kind, arguments, folders.get(block.doc), tools, env)
        if isinstance(result, Skip):
            print(f"skipped      {block.where()} ({kind}): {result.reason}")
        elif result is None:
            print(f"ok           {block.where()} ({kind})")
        else:
            failed += 1
            print(f"FAILED       {block.where()} ({kind}): the block {result}")

    _, usage = run([str(tools.prefix / "bin" / "alzw"), "--help"], tools.work)
    headers = sorted(str(path.relative_to(tools.source))
                     for path in (tools.source / HEADERS).glob("*.h"))
    texts = [(name, (tools.source / name).read_text(encoding="utf-8"))
             for name in DOCS + [MANUAL] + headers] + [("the usage text", usage)]
    for name, text in texts:
        problems, found = check_level_mentions(name, text, tools.levels)
        failed += len(problems)
        for problem in problems:
            print(f"FAILED       {problem}")
        if found and not problems:
            print(f"ok           {name}: the levels it names ({found} places)")
    print(f"{failed} checks failed" if failed else f"all {len(plans)} blocks hold")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
