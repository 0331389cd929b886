# SPDX-License-Identifier: Zlib
"""Many runs of our "shortcut" tool at once, natively and under Wine: for one
shortcut, and for shortcuts of their own in one folder. Each shortcut that
stands is one whole shortcut of one of the runs, and nothing else is left in
the folder. Natively no lock orders the runs: each replace is one step, and
every run ends with 0. Under Wine, a run for a shared shortcut may find
another run's link at a name that was free when it looked, and stops with
exit code 2 and its line; runs for shortcuts of their own all end with 0.
"""

import os
import subprocess
import tempfile
import unittest

import harness
from shortcut_tool import read_shell_link

# Runs at once: Wine starts a process an order of magnitude slower. Natively
# 200 runs share one shortcut.
RUNS = 20 if harness.WINE else 50
ONE_SHORTCUT_RUNS = 20 if harness.WINE else 200
ROUNDS = 3


class ConcurrentRuns(harness.Case):
    def setUp(self):
        super().setUp()
        self.links = os.path.join(self.scratch.root, "links")
        os.makedirs(self.links)
        self.targets = []
        for i in range(max(RUNS, ONE_SHORTCUT_RUNS)):
            target = self.scratch.path("target %03d.txt" % i)
            open(target, "wb").close()
            self.targets.append(target)

    def run_all(self, names):
        """Starts one run for each target at once, the i-th for names[i], and
        waits for them all; returns their exit codes and report lines."""
        env = dict(os.environ)
        argv = [harness.program("shortcut")]
        if harness.WINE:
            env.update(harness.wine_env())
            argv = ["wine"] + argv
        runs = []
        for target, name in zip(self.targets, names):
            err = tempfile.TemporaryFile(dir=self.scratch.root)
            args = ["/A:C", "/T:" + harness.system_path(target),
                    "/F:" + harness.system_path(os.path.join(self.links, name))]
            proc = subprocess.Popen(argv + args, cwd=self.scratch.work, env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=err)
            runs.append((proc, err))
        results = []
        for proc, err in runs:
            code = proc.wait(timeout=300)
            err.seek(0)
            lines = [line for line in err.read().decode("latin-1").splitlines()
                     if line and not line.startswith("wine:")]
            err.close()
            results.append((code, lines))
        return results

    def file_of(self, name):
        """The file that the shortcut `name` is on this system."""
        return name + ".lnk" if harness.WINE else name + ".desktop"

    def target_of(self, name):
        """The index of the target that the shortcut `name` points at."""
        path = os.path.join(self.links, self.file_of(name))
        if harness.WINE:
            found = read_shell_link(path)[0].lower()
            matches = [i for i, t in enumerate(self.targets)
                       if harness.system_path(t).lower() == found]
        else:
            text = harness.read(path).decode()
            matches = [i for i, t in enumerate(self.targets)
                       if "\nURL=file://%s\n" % t.replace(" ", "%20") in text]
        self.assertEqual(len(matches), 1, "%s points at none of the targets" % path)
        return matches[0]

    def test_runs_for_one_shortcut_leave_one_whole_shortcut(self):
        if not harness.WINE:
            harness.require("desktop-file-validate")
        for attempt in range(ROUNDS):
            with self.subTest(round=attempt):
                results = self.run_all(["App"] * ONE_SHORTCUT_RUNS)
                if harness.WINE:
                    for code, lines in results:
                        if code != 0:
                            self.assertEqual((code, len(lines)), (2, 1), lines)
                            self.assertIn("another file took its name meanwhile", lines[0])
                    self.assertIn((0, []), results)
                else:
                    self.assertEqual(results, [(0, [])] * ONE_SHORTCUT_RUNS)
                self.assertEqual(os.listdir(self.links), [self.file_of("App")])
                self.assertIn(self.target_of("App"), range(ONE_SHORTCUT_RUNS))
                if not harness.WINE:
                    done = subprocess.run(["desktop-file-validate",
                                           os.path.join(self.links, self.file_of("App"))],
                                          capture_output=True, timeout=60)
                    self.assertEqual((done.returncode, done.stdout), (0, b""))

    def test_runs_for_shortcuts_of_their_own(self):
        names = ["App %02d" % i for i in range(RUNS)]
        for attempt in range(ROUNDS):
            with self.subTest(round=attempt):
                results = self.run_all(names)
                self.assertEqual(results, [(0, [])] * RUNS)
                self.assertEqual(sorted(os.listdir(self.links)),
                                 sorted(self.file_of(n) for n in names))
                for i, name in enumerate(names):
                    self.assertEqual(self.target_of(name), i, name)


if __name__ == "__main__":
    unittest.main()
