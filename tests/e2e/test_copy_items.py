"""Copy items under Wine: target folders with placeholders, replacing and
keeping existing files, folders created with their parents."""
from __future__ import annotations

import unittest

from setup_case import SetupCase

SHARED = r"C:\ProgramData\Veltrane\Test"


class CopyItemTest(SetupCase):

    def test_copies_into_placeholder_folders_replacing_or_keeping(self):
        for name in ("replace.txt", "keep.txt", "fresh.txt"):
            (self.folder / name).write_text(f"new {name}")
        existing = self.prefix.host_path(SHARED)
        existing.mkdir(parents=True)
        (existing / "replace.txt").write_text("old replace.txt")
        (existing / "keep.txt").write_text("old keep.txt")
        items = [
            {"source": "replace.txt", "kind": "copy", "parameters": r"[COMMONAPPDATAFOLDER]\Veltrane\Test"},
            {"source": "keep.txt", "kind": "copy-keep", "parameters": "[commonappdatafolder]\\Veltrane\\Test\\"},
            {"source": "fresh.txt", "kind": "copy-keep", "parameters": r"[APPDATAFOLDER]\Veltrane\Test\Deep"},
            {"source": self.probe(), "kind": "run", "parameters": "after"},
        ]
        result = self.run_setup(self.build(items))
        self.assertEqual(result.exit_code, 0)
        self.assertEqual((existing / "replace.txt").read_text(), "new replace.txt")
        self.assertEqual((existing / "keep.txt").read_text(), "old keep.txt")
        roaming = self.prefix.user_folder / "AppData" / "Roaming"
        self.assertEqual((roaming / "Veltrane" / "Test" / "Deep" / "fresh.txt").read_text(), "new fresh.txt")
        self.assertEqual(self.probe_runs(), [("probe.exe", "after")])
        self.assertEqual(result.texts, ["Done text"])


if __name__ == "__main__":
    unittest.main()
