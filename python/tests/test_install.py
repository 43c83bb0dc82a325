"""The README's install step: one pip install of ./python (or a wheel from `python3 -m build`)
builds libalzw.so.0.5 with CMake from the tree, bundles it, and runs outside the tree with no
package index; ALZW_LIBRARY bundles another build instead."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[1]
LIBRARY = "libalzw.so.0.5"
CHECK = ("import alzw; data = b'to be or not to be ' * 1000; "
         "assert alzw.decompress(alzw.compress(data)) == data; print(alzw.__file__)")


def _lacks(python, *modules):
    for module in modules:
        if subprocess.run([python, "-c", f"import {module}"], capture_output=True).returncode:
            return module
    return None


def _pythons():
    # The python3 under test, and the first one on PATH when that is another (pyenv's, say,
    # which has pip but no wheel package).
    found = [sys.executable]
    on_path = shutil.which("python3")
    if on_path and os.path.realpath(on_path) != os.path.realpath(sys.executable):
        found.append(on_path)
    return found


@pytest.fixture(scope="module")
def cmake_build(tmp_path_factory):
    # One scratch CMake build for the module, away from build/: the first install configures
    # and builds the library, the later ones find it up to date.
    return tmp_path_factory.mktemp("cmake-build")


def _env(**changes):
    env = {key: value for key, value in os.environ.items()
           if key not in ("PYTHONPATH", "ALZW_LIBRARY", "ALZW_BUILD_DIR")}
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "2")
    env.update(changes)
    return env


def _venv(python, where, *options):
    missing = _lacks(python, "venv", "pip")
    if missing:
        pytest.skip(f"no {missing} for {python} (Debian: python3-venv, python3-pip)")
    subprocess.run([python, "-m", "venv", *options, str(where)], check=True)
    return str(where / "bin" / "python")


def _pip_install(python, what, env):
    return subprocess.run([python, "-m", "pip", "install", "--no-index", "--no-deps", "--quiet",
                           str(what)], env=env, capture_output=True, text=True, cwd=SOURCE.parent)


def _files(folder):
    return sorted(str(path.relative_to(folder)) for path in folder.rglob("*")
                  if "__pycache__" not in path.parts)


def _bundled_and_working(python, venv, cwd):
    done = subprocess.run([python, "-c", CHECK], cwd=cwd, env=_env(), capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    where = pathlib.Path(done.stdout.strip())
    assert str(where).startswith(str(venv))
    return where.parent / LIBRARY


@pytest.mark.parametrize("python", _pythons())
def test_pip_builds_the_library_from_the_tree(tmp_path, cmake_build, python):
    venv = tmp_path / "venv"
    venv_python = _venv(python, venv, "--system-site-packages", "--without-pip")
    before = _files(SOURCE)
    done = _pip_install(venv_python, "./python", _env(ALZW_BUILD_DIR=str(cmake_build)))
    assert done.returncode == 0, done.stdout + done.stderr
    assert _files(SOURCE) == before, "the install left files in the tree"
    assert _bundled_and_working(venv_python, venv, tmp_path).is_file()


def test_a_wheel_from_build_installs_in_a_bare_venv(tmp_path, cmake_build):
    missing = _lacks(sys.executable, "build", "ensurepip")
    if missing:
        pytest.skip(f"no {missing} for {sys.executable} (Debian: python3-build, python3-venv)")
    done = subprocess.run([sys.executable, "-m", "build", "--wheel", "--outdir",
                           str(tmp_path / "dist"), "./python"], cwd=SOURCE.parent,
                          env=_env(ALZW_BUILD_DIR=str(cmake_build)), capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    (wheel,) = (tmp_path / "dist").glob("alzw-*.whl")
    # No system packages: the wheel alone must be enough.
    venv = tmp_path / "bare"
    venv_python = _venv(sys.executable, venv)
    done = _pip_install(venv_python, wheel, _env())
    assert done.returncode == 0, done.stdout + done.stderr
    library = _bundled_and_working(venv_python, venv, tmp_path)
    assert os.access(library, os.X_OK)


def test_alzw_library_bundles_another_build_without_cmake(tmp_path):
    library = os.environ.get("ALZW_LIBRARY")
    if not library:
        pytest.skip("ALZW_LIBRARY does not name the built library")
    venv = tmp_path / "venv"
    venv_python = _venv(sys.executable, venv, "--system-site-packages", "--without-pip")
    # An empty PATH: a build would fail for want of cmake.
    done = _pip_install(venv_python, "./python",
                        _env(ALZW_LIBRARY=library, PATH=str(tmp_path / "empty")))
    assert done.returncode == 0, done.stdout + done.stderr
    bundled = _bundled_and_working(venv_python, venv, tmp_path)
    assert bundled.read_bytes() == pathlib.Path(library).read_bytes()


@pytest.mark.parametrize("changes, says", [
    ({"PATH": "{tmp}/empty"}, "cmake is not on PATH"),
    ({"CXX": "{tmp}/no-such-c++"}, "is a C++20 compiler installed?"),
])
def test_a_missing_tool_is_named(tmp_path, changes, says):
    venv_python = _venv(sys.executable, tmp_path / "venv", "--system-site-packages",
                        "--without-pip")
    changes = {key: value.format(tmp=tmp_path) for key, value in changes.items()}
    done = _pip_install(venv_python, "./python",
                        _env(ALZW_BUILD_DIR=str(tmp_path / "cmake-build"), **changes))
    assert done.returncode != 0
    assert says in done.stdout + done.stderr
