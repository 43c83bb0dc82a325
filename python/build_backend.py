"""The package's build backend: pip and `python3 -m build` call it to make the wheel.

It builds libalzw.so.0.5 with CMake from the source tree this folder lies in (or takes the build
ALZW_LIBRARY names) and zips it with the package. It needs only the standard library, so no
setuptools or wheel package has to be installed (or downloaded) for the build.
"""

import base64
import hashlib
import os
import pathlib
import re
import shutil
import stat
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
TREE = HERE.parent
LIBRARY = "libalzw.so.0.5"
# A fixed time for every member, so that the same tree gives the same wheel.
ZIP_TIME = (1980, 1, 1, 0, 0, 0)


def _fail(message):
    # pip shows a backend's SystemExit text as the reason the build failed.
    raise SystemExit(f"alzw: {message}")


def _project():
    try:
        import tomllib
    except ModuleNotFoundError:  # Python before 3.11
        try:
            import tomli as tomllib
        except ModuleNotFoundError:
            _fail("reading pyproject.toml before Python 3.11 needs tomli: "
                  "python3 -m pip install tomli")
    with open(HERE / "pyproject.toml", "rb") as file:
        return tomllib.load(file)["project"]


def _metadata(project):
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}",
             f"Version: {project['version']}", f"Summary: {project['description']}",
             f"Requires-Python: {project['requires-python']}",
             f"License: {project['license']['text']}"]
    for extra, requirements in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {need}; extra == "{extra}"' for need in requirements]
    lines.append("Description-Content-Type: text/markdown")
    readme = (HERE / project["readme"]).read_text(encoding="utf-8")
    return "\n".join(lines) + "\n\n" + readme


def _tag():
    # The Python code runs on any Python 3; the library only on this platform.
    platform = re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())
    return f"py3-none-{platform}"


def _dist_info(project):
    return f"{project['name']}-{project['version']}.dist-info"


def _dist_info_files(project):
    wheel = ("Wheel-Version: 1.0\nGenerator: alzw build_backend\nRoot-Is-Purelib: false\n"
             f"Tag: {_tag()}\n")
    files = {"METADATA": _metadata(project).encode(), "WHEEL": wheel.encode()}
    groups = project.get("entry-points", {})
    if groups:
        files["entry_points.txt"] = "".join(
            f"[{group}]\n" + "".join(f"{name} = {value}\n" for name, value in points.items())
            + "\n" for group, points in groups.items()).encode()
    return files


def _run(command, what):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        sys.stderr.write(done.stdout)
        _fail(f"{what} failed ({' '.join(command)}); the output is above")


def _build_library(build_dir):
    """Builds the shared library target of the tree's CMakeLists.txt into build_dir."""
    if not (TREE / "CMakeLists.txt").is_file():
        _fail(f"no CMakeLists.txt in {TREE}: the package builds from the alzw source tree; "
              f"set ALZW_LIBRARY=/path/{LIBRARY} to bundle a library built elsewhere")
    cmake = shutil.which("cmake")
    if cmake is None:
        _fail(f"cmake is not on PATH; building {LIBRARY} needs cmake 3.25 or later and a C++20 "
              "compiler (Debian: apt-get install cmake g++), or set "
              f"ALZW_LIBRARY=/path/{LIBRARY} to bundle one built already")
    # A compiler CMake cannot find or run fails the configure step, which says which one.
    _run([cmake, "-S", str(TREE), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
          "-DALZW_BUILD_TESTS=OFF"],
         "configuring the library (is a C++20 compiler installed? Debian: apt-get install g++)")
    # cmake --build reads CMAKE_BUILD_PARALLEL_LEVEL itself; without it, one job a core.
    jobs = [] if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") else [
        "--parallel", str(os.cpu_count() or 1)]
    _run([cmake, "--build", str(build_dir), "--target", "alzw_shared", *jobs],
         "building the library")
    return build_dir / LIBRARY


def _library(scratch):
    named = os.environ.get("ALZW_LIBRARY")
    if named:
        if not os.path.isfile(named):
            _fail(f"ALZW_LIBRARY names {named}, which is not a file")
        return pathlib.Path(named)
    # ALZW_BUILD_DIR keeps the CMake build for the next install; by default it is scratch.
    build_dir = os.environ.get("ALZW_BUILD_DIR")
    return _build_library(pathlib.Path(build_dir) if build_dir else scratch)


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _write_wheel(path, members, dist_info):
    record = [_record_line(name, data) for name, data in members]
    record.append(f"{dist_info}/RECORD,,")
    members = [*members, (f"{dist_info}/RECORD", ("\n".join(record) + "\n").encode())]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data in members:
            info = zipfile.ZipInfo(name, ZIP_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            # Regular files; the library executable, as a shared object is installed.
            mode = 0o755 if name.endswith(LIBRARY) else 0o644
            info.external_attr = (stat.S_IFREG | mode) << 16
            wheel.writestr(info, data)


def get_requires_for_build_wheel(config_settings=None):
    return [] if sys.version_info >= (3, 11) else ["tomli"]


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    project = _project()
    folder = pathlib.Path(metadata_directory) / _dist_info(project)
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in _dist_info_files(project).items():
        (folder / name).write_bytes(data)
    return folder.name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    project = _project()
    dist_info = _dist_info(project)
    package = sorted((HERE / "alzw").rglob("*.py"))
    with tempfile.TemporaryDirectory(prefix="alzw-build-") as scratch:
        library = _library(pathlib.Path(scratch))
        members = [(path.relative_to(HERE).as_posix(), path.read_bytes()) for path in package]
        members.append((f"alzw/{LIBRARY}", library.read_bytes()))
    members += [(f"{dist_info}/{name}", data)
                for name, data in _dist_info_files(project).items()]
    name = f"{project['name']}-{project['version']}-{_tag()}.whl"
    _write_wheel(pathlib.Path(wheel_directory) / name, members, dist_info)
    return name


def build_sdist(sdist_directory, config_settings=None):
    # The package builds from the C++ tree around it, which an sdist of this folder lacks.
    _fail("no sdist: the package is built from the alzw source tree; "
          "make a wheel with `python3 -m build --wheel ./python`")
