"""Shared fixtures: the program and the corpus that CTest names in the environment.

CTest runs each file with ALZW_LIBRARY (the shared library of the build under
test), ALZW_PROGRAM, ALZW_CORPUS_DIR and PYTHONPATH set; by hand:

    ALZW_LIBRARY=build/test/libalzw.so.0.5 ALZW_PROGRAM=build/test/alzw \\
      PYTHONPATH=python python3 -m pytest python/tests
"""

import os
import pathlib
import subprocess

import pytest


@pytest.fixture(scope="session")
def program():
    path = os.environ.get("ALZW_PROGRAM")
    if not path or not os.path.exists(path):
        pytest.skip("ALZW_PROGRAM does not name the built program")

    def run(*arguments, input=None):
        done = subprocess.run([path, *map(str, arguments)], input=input, capture_output=True)
        assert done.returncode == 0, done.stderr.decode()
        return done.stdout

    return run


@pytest.fixture(scope="session")
def corpus():
    path = pathlib.Path(os.environ.get("ALZW_CORPUS_DIR", ""))
    if not os.environ.get("ALZW_CORPUS_DIR") or not (path / "alice29.txt").exists():
        pytest.skip("no corpus: configure with -DALZW_CORPUS_DIR=... or set ALZW_CORPUS_DIR")
    return path


@pytest.fixture(scope="session")
def text(corpus):
    return (corpus / "alice29.txt").read_bytes()


def pytest_sessionfinish(session, exitstatus):
    # Under CTest a file whose every test was skipped (a missing package) is reported as
    # skipped, not passed: CTest maps this status to "Skipped" and shows the reasons.
    status = os.environ.get("ALZW_ALL_SKIPPED_STATUS")
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    if not status or reporter is None or exitstatus not in (0, 5):
        return
    if reporter.stats.get("skipped") and not reporter.stats.get("passed"):
        session.exitstatus = int(status)
