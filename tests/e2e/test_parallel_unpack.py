"""Unpacking packed files under Wine: several files of many bzip2 blocks
arrive byte for byte (through copy items), and a damaged middle block ends
the run exactly as when the setup runs on one processor, where one decoding
thread takes every block; so does a damaged file among many small ones,
which are decoded side by side. Either way the files unpacked before the
error and the private folder are gone when the run has ended."""
from __future__ import annotations

import bz2
import random
import shutil
import unittest

import setup_files
from setup_case import SetupCase

TARGET = r"C:\ProgramData\Veltrane\Unpacked"
SETUP_LOG = r"C:\ProgramData\Veltrane\Quorvix\setup.log"
ONE_PROCESSOR = setup_files.ONE_PROCESSOR


def varied_bytes(size: int, seed: int) -> bytes:
    """Bytes that bzip2 shrinks a little: random words from a small set."""
    rng = random.Random(seed)
    words = [rng.randbytes(rng.randint(3, 12)) for _ in range(400)]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words)
    return bytes(out[:size])


class ParallelUnpackTest(SetupCase):

    def files(self) -> dict[str, bytes]:
        return {"first.bin": varied_bytes(3_000_000, 1),
                "second.bin": varied_bytes(2_600_000, 2),
                "runs.bin": bytes(1_000_000) + varied_bytes(1_500_000, 3) + b"\xff" * 2_000_000}

    def build_copying(self, files: dict[str, bytes]):
        for name, data in files.items():
            (self.folder / name).write_bytes(data)
        items = [{"source": name, "kind": "copy", "parameters": "[COMMONAPPDATAFOLDER]\\Veltrane\\Unpacked"}
                 for name in files]
        return self.build(items)

    def test_multi_block_files_arrive_byte_for_byte(self):
        if shutil.which("taskset") is None:
            self.skipTest("missing: taskset")
        files = self.files()
        setup = self.build_copying(files)
        for confine in (None, ONE_PROCESSOR):
            with self.subTest(one_processor=confine is not None):
                self.renew_prefix()
                result = self.run_setup(setup, confine=confine)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.texts, ["Done text"])
                target = self.prefix.host_path(TARGET)
                for name, data in files.items():
                    self.assertTrue((target / name).read_bytes() == data, name)

    def test_damaged_middle_block_ends_as_on_one_processor(self):
        if shutil.which("taskset") is None:
            self.skipTest("missing: taskset")
        files = self.files()
        setup = self.build_copying(files)
        # The builder writes the same stream as Python's bz2 (libbz2, block
        # size 9): three blocks of alike data, so its middle byte lies in the
        # middle block.
        stream = bz2.compress(files["second.bin"], 9)
        self.assertEqual(stream.count(b"\x31\x41\x59\x26\x53\x59"), 1)  # the first block's magic, byte-aligned
        setup_files.resettle(setup, **{"flip-packed": f"1:{len(stream) // 2}"})
        outcomes = []
        for confine in (None, ONE_PROCESSOR):
            self.renew_prefix()
            result = self.run_setup(setup, confine=confine)   # nothing may be left behind
            outcomes.append((result.exit_code, result.texts))
        parallel, sequential = outcomes
        self.assertEqual(parallel[0], 1)
        self.assertEqual(len(parallel[1]), 1)
        self.assertIn("bzip2", parallel[1][0])
        self.assertEqual(parallel, sequential)

    def test_damaged_small_file_among_many_ends_as_on_one_processor(self):
        if shutil.which("taskset") is None:
            self.skipTest("missing: taskset")
        files = {f"small{i:02}.bin": varied_bytes(20_000 + 7_000 * i, 10 + i) for i in range(30)}
        setup = self.build_copying(files)
        damaged = 17
        stream = bz2.compress(files[f"small{damaged}.bin"], 9)
        setup_files.resettle(setup, **{"flip-packed": f"{damaged}:{len(stream) // 2}"})
        outcomes = []
        for confine in (None, ONE_PROCESSOR):
            self.renew_prefix()
            result = self.run_setup(setup, "/LOG", confine=confine)   # nothing may be left behind
            log = self.prefix.host_path(SETUP_LOG).read_text(encoding="utf-8", errors="replace")
            outcomes.append((result.exit_code, result.texts, "Unpacked files deleted after an error" in log))
        parallel, sequential = outcomes
        self.assertEqual(parallel[0], 1)
        self.assertEqual(len(parallel[1]), 1)
        self.assertIn("bzip2", parallel[1][0])
        self.assertTrue(parallel[2])
        self.assertEqual(parallel, sequential)


if __name__ == "__main__":
    unittest.main()
