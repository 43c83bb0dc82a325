"""The README's install step: pip installs the package from the tree, without a package
index, with its own copy of libalzw.so.0.3, and it runs outside the tree."""

import os
import shutil
import subprocess
import pathlib
import sys

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[1]


def _have(*modules):
    for module in modules:
        if subprocess.run([sys.executable, "-c", f"import {module}"],
                          capture_output=True).returncode != 0:
            return module
    return None


def test_pip_installs_from_the_tree_into_a_venv(tmp_path):
    missing = _have("venv", "pip", "setuptools", "wheel")
    if missing:
        pytest.skip(f"no {missing} for {sys.executable} (Debian: python3-pip, "
                    "python3-setuptools, python3-wheel)")
    library = os.environ.get("ALZW_LIBRARY")
    if not library:
        pytest.skip("ALZW_LIBRARY does not name the built library")
    # A copy of the package's files, so that the build leaves nothing in the tree.
    source = tmp_path / "src"
    shutil.copytree(SOURCE / "alzw", source / "alzw",
                    ignore=shutil.ignore_patterns("__pycache__", "*.so*"))
    for name in ("pyproject.toml", "setup.py", "README.md"):
        shutil.copy(SOURCE / name, source / name)
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip",
                    str(venv)], check=True)
    python = str(venv / "bin" / "python")
    env = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    done = subprocess.run([python, "-m", "pip", "install", "--no-index", "--no-build-isolation",
                           "--no-deps", "--quiet", str(source)],
                          env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr

    del env["ALZW_LIBRARY"]
    check = ("import alzw, sys; data = b'to be or not to be ' * 1000; "
             "assert alzw.decompress(alzw.compress(data)) == data; "
             "print(alzw.__file__, alzw.__version__)")
    done = subprocess.run([python, "-c", check], cwd=tmp_path, env=env, capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    where, _ = done.stdout.split()
    assert where.startswith(str(venv))
    assert (pathlib.Path(where).parent / "libalzw.so.0.3").is_file()
