"""The base of the Wine test cases: a fresh prefix and work folder per test,
building a setup file, running it, and what every orderly run must leave
behind (no private unpack folder, no unpacked file in the user's temp
folder or in the Windows temp folder).

Wine gives every process an administrator token, so every run here is a
run with administrator rights: the setup makes its private folder in the
Windows temp folder (C:\\windows\\Temp, spelled as Wine reports the Windows
folder) and never in the user's."""
from __future__ import annotations

import contextlib
import functools
import re
import shutil
import tempfile
import unittest
from pathlib import Path

from wine import builds, host
from wine.prefix import Prefix, RunResult
from wine.trace import DisplayLost, once_more_when_display_lost

PROBE_LOG = r"C:\probe\log.txt"
# Where an elevated run makes its private folder (compare without regard
# to letter case: Wine spells the Windows folder in lower case).
WINDOWS_TEMP = r"C:\windows\Temp"
# The private folder's path, as the setup's log and the programs' command
# lines give it.
PRIVATE_FOLDER = r"(?i:" + re.escape(WINDOWS_TEMP) + r")\\QvxSetup-[0-9A-F]{16}"
_PROBE_LINE = re.compile(r'^"(?P<path>[^"]*)" (?P<params>.*)$')


class SetupCase(unittest.TestCase):
    """A test that builds setup files and runs them in its own prefix."""

    @classmethod
    def setUpClass(cls) -> None:
        missing = host.missing_tools() + builds.missing_inputs()
        if missing:
            raise unittest.SkipTest("missing: " + ", ".join(missing))

    def setUp(self) -> None:
        self.folder = Path(tempfile.mkdtemp(prefix="qe-pkg-"))
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.prefix = Prefix()
        self.addCleanup(lambda: self.prefix.close())

    def run(self, result=None):
        # Wine may lose its X connection at start (seen under the emulated
        # 32-bit Wine): the test then runs once more, from a fresh prefix and
        # work folder, and fails when that happens again.
        method = getattr(self, self._testMethodName)

        def renew() -> None:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder.mkdir()
            self.renew_prefix()

        @functools.wraps(method)   # keeps skip marks
        def test() -> None:
            once_more_when_display_lost(method, renew, self.id())

        setattr(self, self._testMethodName, test)
        try:
            return super().run(result)
        finally:
            delattr(self, self._testMethodName)

    @contextlib.contextmanager
    def subTest(self, msg=unittest.case._subtest_msg_sentinel, **params):  # noqa: SLF001 (unittest's own default)
        # A lost X connection inside a table case ends the whole test, so
        # that run() tries it once more; unittest's own subTest would record
        # it as that case's error and go on.
        lost = None
        with super().subTest(msg, **params):
            try:
                yield
            except DisplayLost as error:
                lost = error
        if lost is not None:
            raise lost

    def renew_prefix(self) -> None:
        """Replaces the prefix by a fresh one (for table-driven tests whose
        cases must not see each other's installations)."""
        self.prefix.close()
        self.prefix = Prefix()

    # -- building ------------------------------------------------------

    def probe(self, name: str = "probe.exe") -> str:
        """probe.exe placed in the work folder under `name`."""
        return builds.copy_probe(self.folder, name)

    def build(self, items: list[dict], **package) -> Path:
        """A setup file with these items; the package texts default to
        recognisable ones."""
        texts = {"title": "Quorvix Test", "done_text": "Done text", "fail_text": "Fail text",
                 "update_done_text": "Update done text", "update_fail_text": "Update fail text"}
        texts.update(package)
        return builds.build_setup(self.folder, texts, items)

    # -- running -------------------------------------------------------

    def run_setup(self, setup: Path, *switches: str, orderly: bool = True, answers=None,
                  timeout: float = 180.0, confine: list[str] | None = None,
                  interact=None) -> RunResult:
        """Runs a setup file; `confine` goes in front of the command (such as
        taskset -c 0) and `interact` works its windows (see
        wine.prefix.Prefix.run). For an orderly run, checks that nothing of
        the package is left in the user's temp folder or in the Windows temp
        folder."""
        before = self._temp_entries()
        result = self.prefix.run(setup, list(switches), answers=answers, timeout=timeout, confine=confine,
                                 interact=interact)
        if orderly:
            left = sorted(self._temp_entries() - before)
            self.assertEqual(left, [], "left in a temp folder after the run")
        return result

    def _temp_entries(self) -> set[str]:
        """Everything below the user's temp folder and the Windows temp
        folder, as "<which>/<relative path>"."""
        entries = set()
        for which, temp in (("user", self.prefix.user_temp), ("windows", self.windows_temp())):
            if temp.is_dir():
                entries |= {f"{which}/{p.relative_to(temp)}" for p in temp.rglob("*")}
        return entries

    def windows_temp(self) -> Path:
        """The host path of the Windows temp folder, where the private
        folder is made."""
        return self.prefix.host_path(WINDOWS_TEMP)

    # -- what the run did ----------------------------------------------

    def probe_runs(self) -> list[tuple[str, str]]:
        """(program file name, parameters) of every probe run, in order,
        from the command lines the probes recorded."""
        log = self.prefix.host_path(PROBE_LOG)
        if not log.exists():
            return []
        runs = []
        for line in log.read_text(encoding="utf-8").splitlines():
            m = _PROBE_LINE.match(line)
            self.assertIsNotNone(m, f"command line not in the form \"<path>\" <parameters>: {line!r}")
            folder, _, name = m.group("path").rpartition("\\")
            self.assertRegex(folder, "^" + PRIVATE_FOLDER + "$",
                             f"program not started from the private folder: {line!r}")
            runs.append((name, m.group("params")))
        return runs

    def user_temp_windows(self) -> str:
        """The user's temp folder as Windows sees it."""
        return "C:\\" + str(self.prefix.user_temp.relative_to(self.prefix.drive_c)).replace("/", "\\")

    def product_values(self) -> dict[str, object]:
        """The values of the product key (64-bit view), by lower-cased name."""
        return self.prefix.machine_registry().values(builds.PRODUCT_KEY)
