# SPDX-License-Identifier: Zlib
"""Leaves the cases of the other side (harness.native_only, harness.wine_only)
and of other builds (harness.build_only) out of the run: deselected, they
count neither as run nor as skipped."""

import pytest

import harness

# The cases this run left out.
left_out = []


def pytest_configure(config):
    config.addinivalue_line("markers", "native_only: a case of the native side only")
    config.addinivalue_line("markers", "wine_only: a case of the Windows side only, run under Wine")
    config.addinivalue_line("markers", "build_only(**options): a case of the builds whose CMake "
                                       "options have the values given (STATIC=False)")


def elsewhere(item):
    """Whether a case belongs to the other side or to other builds."""
    if item.get_closest_marker("native_only" if harness.WINE else "wine_only"):
        return True
    return any(harness.option(name) != wanted
               for mark in item.iter_markers("build_only") for name, wanted in mark.kwargs.items())


def pytest_collection_modifyitems(config, items):
    left_out.extend(item for item in items if elsewhere(item))
    if left_out:
        config.hook.pytest_deselected(items=left_out)
        items[:] = [item for item in items if not elsewhere(item)]


def pytest_sessionfinish(session, exitstatus):
    # A module all of whose cases belong to other builds (the tool's size in a
    # sanitizer build) has nothing to run here, which is no failure; a module
    # with no cases at all still is.
    if exitstatus == pytest.ExitCode.NO_TESTS_COLLECTED and left_out:
        session.exitstatus = pytest.ExitCode.OK
