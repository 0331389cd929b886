# SPDX-License-Identifier: Zlib
"""Leaves the cases of the other side (harness.native_only, harness.wine_only)
out of the run: deselected, they count neither as run nor as skipped."""

import harness


def pytest_configure(config):
    config.addinivalue_line("markers", "native_only: a case of the native side only")
    config.addinivalue_line("markers", "wine_only: a case of the Windows side only, run under Wine")


def pytest_collection_modifyitems(config, items):
    other = "native_only" if harness.WINE else "wine_only"
    left = [item for item in items if item.get_closest_marker(other)]
    if left:
        config.hook.pytest_deselected(items=left)
        items[:] = [item for item in items if not item.get_closest_marker(other)]
