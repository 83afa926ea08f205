"""The signing step: osslsigncode under a certificate made with openssl,
as --sign and as the manifest's [build] sign; a signer that appends a byte
or fails; a signer that signs in place, as signtool does."""
import hashlib
import shutil
import stat
import subprocess
import unittest
from pathlib import Path

from setupkit_run import STUB_X86, CommandTest

SIGN = "osslsigncode sign -certs cert.pem -key key.pem -in {in} -out {out}"


class Signing(CommandTest):
    def setUp(self):
        super().setUp()
        missing = [tool for tool in ("openssl", "osslsigncode") if not shutil.which(tool)]
        if missing:
            self.skipTest("needs " + ", ".join(missing))
        if not STUB_X86 or not Path(STUB_X86).is_file():
            self.skipTest("needs the i686 setup.exe as the stub")
        f = self.folder.path
        shutil.copy(STUB_X86, f / "real.exe")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=Veltrane Test Signer", "-keyout", "key.pem", "-out", "cert.pem"],
                       cwd=f, check=True, capture_output=True, timeout=120)

    def script(self, name: str, body: str) -> None:
        path = self.folder.write(name, "#!/bin/sh\nset -e\n" + body)
        path.chmod(path.stat().st_mode | stat.S_IXUSR)

    def build(self, *options: str, manifest: str = "ok.toml") -> dict:
        return self.outcome("build", manifest, "-o", "signed.exe", "--stub", "real.exe", "--quiet", *options)

    def test_a_good_signer_gives_a_sound_signed_file(self):
        doc = self.build("--sign", SIGN)
        self.assertTrue(doc["ok"], doc)
        data = (self.folder.path / "signed.exe").read_bytes()
        self.assertTrue(doc["result"]["signed"])
        self.assertEqual(doc["result"]["stub_arch"], "x86")
        self.assertEqual(doc["result"]["sha256"], hashlib.sha256(data).hexdigest())
        self.assertEqual(doc["result"]["size"], len(data))
        verify = self.outcome("verify", "signed.exe")
        self.assertTrue(verify["ok"], verify)
        self.assertIn("signature: ", verify["result"]["signature"])
        self.assertNotIn("signature: none", verify["result"]["signature"])
        self.assertEqual(self.folder.temporaries(), [])

    def test_the_manifest_signs_and_no_sign_does_not(self):
        text = (self.folder.path / "ok.toml").read_text()
        self.folder.write("signing.toml", f"[build]\nsign = '{SIGN}'\n" + text)
        self.assertTrue(self.build(manifest="signing.toml")["result"]["signed"])
        self.assertFalse(self.build("--no-sign", manifest="signing.toml")["result"]["signed"])

    def test_signers_that_break_the_file_write_nothing(self):
        f = self.folder
        self.script("appends.sh", 'osslsigncode sign -certs cert.pem -key key.pem -in "$1" -out "$2" >/dev/null\n'
                                  'printf x >> "$2"\n')
        self.script("fails.sh", "exit 3\n")
        self.script("writes-nothing.sh", "true\n")
        self.script("unsigned-copy.sh", 'cp "$1" "$2"\n')
        cases = [
            ("./appends.sh {in} {out}", "sign-layout", "1 bytes follow the signature"),
            ("./fails.sh {in}", "sign-failed", "ended with exit code 3"),
            ("./writes-nothing.sh {in} {out}", "sign-failed", "wrote no file"),
            ("./unsigned-copy.sh {in} {out}", "sign-layout", "carries no signature"),
            ("no-such-signing-tool {in}", "sign-failed", "cannot start"),
            ("'unclosed {in}", "sign-command", "not closed"),
        ]
        (f.path / "signed.exe").write_bytes(b"earlier")
        for command, code, words in cases:
            with self.subTest(command=command):
                doc = self.build("--sign", command)
                self.assertEqual([d["code"] for d in doc["errors"]], [code], doc)
                self.assertIn(words, doc["errors"][0]["message"])
                self.assertEqual((f.path / "signed.exe").read_bytes(), b"earlier")
                self.assertEqual(f.temporaries(), [])

    def test_a_signer_in_place_and_paths_with_blanks(self):
        # signtool's way: the file named by {in} is signed where it lies.
        self.script("in place.sh", 'osslsigncode sign -certs cert.pem -key key.pem -in "$1" -out "$1.s" >/dev/null\n'
                                   'mv "$1.s" "$1"\n')
        doc = self.outcome("build", "ok.toml", "-o", "with blank/signed.exe", "--stub", "real.exe", "--quiet",
                           "--sign", "'./in place.sh' {in}")
        self.assertTrue(doc["ok"], doc)
        self.assertTrue(self.outcome("verify", "with blank/signed.exe")["ok"])


if __name__ == "__main__":
    unittest.main()
