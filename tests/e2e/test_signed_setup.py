"""Signed setup files under Wine: signed with osslsigncode under certificates
made with openssl at test time, once with a small signature and once with a
signature longer than 6000 bytes (a chain of several 4096-bit certificates
carried in it), which pushes the package trailer out of the last 6000 bytes;
and forged ones, with a second package where the signature does not cover it
(inside its unauthenticated blob, behind it, or behind it with its size
stretched over it), which the setup refuses as damaged. The setup file
carries a stamped icon and version information."""
from __future__ import annotations

import shutil
import struct
import subprocess
import unittest
from pathlib import Path

import setup_files
from setup_case import SetupCase
from wine import builds

CHAIN_LENGTH = 5   # 4096-bit certificates above the signing certificate
DAMAGED = "The setup file is damaged or incomplete. Please download the setup again."


def certificate_table(path: Path) -> tuple[int, int]:
    """Offset and size of a PE file's certificate table (security directory)."""
    data = path.read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    directories = pe + 24 + (96 if magic == 0x10B else 112)
    return struct.unpack_from("<II", data, directories + 8 * 4)


def _openssl(*args: str) -> None:
    subprocess.run(["openssl", *args], check=True, capture_output=True, timeout=300)


def _osslsigncode_verify(path: Path, trusted: Path) -> subprocess.CompletedProcess:
    """osslsigncode's check of a file's signature against a trusted certificate."""
    return subprocess.run(["osslsigncode", "verify", "-CAfile", str(trusted), "-in", str(path)],
                          capture_output=True, text=True, timeout=120)


def _setupkit_verify(path: Path) -> subprocess.CompletedProcess:
    """The Linux builder's `setupkit verify` of a setup file."""
    return subprocess.run([str(builds.setupkit()), "verify", str(path)], capture_output=True, text=True, timeout=120)


class SignedSetupTest(SetupCase):

    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        missing = [tool for tool in ("openssl", "osslsigncode") if not shutil.which(tool)]
        if missing:
            raise unittest.SkipTest("missing: " + ", ".join(missing))

    def make_certificates(self) -> dict[str, Path]:
        """A self-signed signing certificate (small), and a signing
        certificate at the end of a chain of 4096-bit certificates (large)."""
        folder = self.folder / "certs"
        folder.mkdir()
        files = {}
        code_signing = ["-addext", "extendedKeyUsage=codeSigning", "-addext", "keyUsage=digitalSignature"]
        _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Veltrane Test Signer",
                 "-keyout", str(folder / "self.key"), "-out", str(folder / "self.pem"), *code_signing)
        files.update(self_cert=folder / "self.pem", self_key=folder / "self.key")

        # One 4096-bit key serves every certificate of the chain; each one
        # issues the next, the last issues the signing certificate.
        _openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:4096", "-out", str(folder / "chain.key"))
        ca = ["-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=keyCertSign"]
        _openssl("req", "-x509", "-new", "-key", str(folder / "chain.key"), "-days", "2",
                 "-subj", "/CN=Veltrane Test Root/O=Veltrane Test Certificates", "-out", str(folder / "c0.pem"), *ca)
        for i in range(1, CHAIN_LENGTH):
            _openssl("req", "-x509", "-new", "-key", str(folder / "chain.key"), "-days", "2",
                     "-subj", f"/CN=Veltrane Test Intermediate {i}/O=Veltrane Test Certificates",
                     "-CA", str(folder / f"c{i - 1}.pem"), "-CAkey", str(folder / "chain.key"),
                     "-out", str(folder / f"c{i}.pem"), *ca)
        _openssl("req", "-x509", "-new", "-key", str(folder / "self.key"), "-days", "2",
                 "-subj", "/CN=Veltrane Test Chained Signer", "-CA", str(folder / f"c{CHAIN_LENGTH - 1}.pem"),
                 "-CAkey", str(folder / "chain.key"), "-out", str(folder / "leaf.pem"), *code_signing)
        chain = folder / "chain.pem"
        chain.write_text("".join((folder / f"c{i}.pem").read_text() for i in range(CHAIN_LENGTH)))
        files.update(leaf=folder / "leaf.pem", chain=chain, root=folder / "c0.pem")
        return files

    def sign(self, setup: Path, name: str, cert: Path, key: Path, extra: Path | None = None,
             blob: bool = False) -> Path:
        signed = self.folder / name
        command = ["osslsigncode", "sign", "-certs", str(cert), "-key", str(key), "-in", str(setup),
                   "-out", str(signed)]
        if extra:
            command[2:2] = ["-ac", str(extra)]
        if blob:
            command[2:2] = ["-addUnauthenticatedBlob"]
        subprocess.run(command, check=True, capture_output=True, timeout=120)
        return signed

    def test_signed_setups_verify_and_install_whatever_the_signature_size(self):
        # The setup file carries the product's icon and version information:
        # the rewritten resources must sign and verify like the stub's own.
        setup = self.build([{"source": self.probe(), "kind": "run", "parameters": "installed"}],
                           icon=setup_files.draw_icon(self.folder),
                           version_info={"company": "Veltrane", "product": "Quorvix"})
        certs = self.make_certificates()
        cases = (
            ("small", self.sign(setup, "small.exe", certs["self_cert"], certs["self_key"]), certs["self_cert"], False),
            ("large", self.sign(setup, "large.exe", certs["leaf"], certs["self_key"], certs["chain"]), certs["root"],
             True),
        )
        for label, signed, trusted, beyond_window in cases:
            with self.subTest(signature=label):
                offset, size = certificate_table(signed)
                self.assertEqual(offset + size, signed.stat().st_size)
                self.assertEqual(size > 6000, beyond_window, f"{label} signature is {size} bytes")
                print(f"{label} signature: {size} bytes", flush=True)

                checked = _osslsigncode_verify(signed, trusted)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

                verified = _setupkit_verify(signed)
                self.assertEqual(verified.returncode, 0, verified.stderr)
                self.assertIn(f"signature: {size} bytes at offset {offset}", verified.stdout)
                self.assertIn(": sound", verified.stdout)
                self.assertEqual("found ahead of the signature" in verified.stdout, beyond_window)
                self.assertEqual("warning:" in verified.stderr, beyond_window, verified.stderr)

                self.renew_prefix()
                result = self.run_setup(signed)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.texts, ["Done text"])
                self.assertEqual(self.probe_runs(), [("probe.exe", "installed")])


    def inject(self, signed: Path, mode: str) -> Path:
        """A copy of `signed` with a second package (the same files, other
        item parameters) placed by package_inject's `mode`."""
        tool = builds.env_path("SETUP_E2E_INJECT")
        if tool is None or not tool.is_file():
            self.skipTest("missing: package_inject")
        forged = self.folder / f"{signed.stem}-{mode}.exe"
        subprocess.run([str(tool), str(signed), str(forged), mode, "forged"], check=True, timeout=120)
        return forged

    def test_a_package_the_signature_does_not_cover_is_refused(self):
        setup = self.build([{"source": self.probe(), "kind": "run", "parameters": "installed"}])
        certs = self.make_certificates()
        small = self.sign(setup, "small.exe", certs["self_cert"], certs["self_key"], blob=True)
        large = self.sign(setup, "large.exe", certs["leaf"], certs["self_key"], certs["chain"], blob=True)
        cases = (
            ("inside the blob of a small signature", small, "blob", certs["self_cert"],
             "lies inside the certificate table"),
            ("inside the blob of a large signature", large, "blob", certs["root"],
             "lies inside the certificate table"),
            ("behind the signature", small, "behind", None, "does not end the file"),
            ("behind the signature, its size widened", small, "widened", None, "lies inside the certificate table"),
        )
        for label, signed, mode, trusted, why in cases:
            with self.subTest(forgery=label):
                forged = self.inject(signed, mode)
                if trusted is not None:
                    # No signed byte changed: the signature still verifies.
                    checked = _osslsigncode_verify(forged, trusted)
                    self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

                verified = _setupkit_verify(forged)
                self.assertEqual(verified.returncode, 1, verified.stdout)
                self.assertIn(why, verified.stdout + verified.stderr)
                print(f"{label}: setupkit verify: {(verified.stdout + verified.stderr).strip()}", flush=True)

                self.renew_prefix()
                result = self.run_setup(forged)
                self.assertEqual((result.exit_code, result.texts), (0, [DAMAGED]))
                self.assertEqual(self.probe_runs(), [])
                result = self.run_setup(forged, "/QUIET")
                self.assertEqual((result.exit_code, result.texts), (1620 % 256, []))
                self.assertEqual(self.probe_runs(), [])


if __name__ == "__main__":
    unittest.main()
