"""Copies the shared library built by CMake into the package, so that an installed alzw needs
no path to find it: build it first (cmake --preset release && cmake --build --preset release),
or name another build's with ALZW_LIBRARY."""

import os
import pathlib
import shutil

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = pathlib.Path(__file__).resolve().parent


def built_library():
    named = os.environ.get("ALZW_LIBRARY")
    candidates = [named] if named else [
        HERE.parent / "build" / preset / "libalzw.so.0.3" for preset in ("release", "test")
    ]
    for candidate in candidates:
        if candidate and os.path.exists(candidate):
            return os.path.realpath(candidate)
    raise SystemExit(
        "alzw: no libalzw.so.0.3 to install; build it first with "
        "`cmake --preset release && cmake --build --preset release`, or set ALZW_LIBRARY"
    )


class BuildWithLibrary(build_py):
    def run(self):
        super().run()
        target = pathlib.Path(self.build_lib) / "alzw" / "libalzw.so.0.3"
        shutil.copyfile(built_library(), target)


class NativeDistribution(Distribution):
    # The wheel holds a native library, so it is tagged for this platform and Python.
    def has_ext_modules(self):
        return True


setup(cmdclass={"build_py": BuildWithLibrary}, distclass=NativeDistribution)
