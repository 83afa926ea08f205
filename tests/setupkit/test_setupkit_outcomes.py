"""--json for every command and outcome, the warning codes and --no-warn."""
import hashlib
import re
import unittest

from setupkit_run import SOURCE_ROOT, CommandTest


def codes(diagnostics: list) -> list:
    return [d["code"] for d in diagnostics]


def distinct(items: list) -> list:
    return list(dict.fromkeys(items))


class JsonOutcomes(CommandTest):
    def test_build_success_carries_digest_arch_and_defines(self):
        doc = self.outcome("build", "ok.toml", "-o", "setup.exe", "--stub", "stub.exe", "--quiet")
        result = doc["result"]
        data = (self.folder.path / "setup.exe").read_bytes()
        self.assertEqual(result["sha256"], hashlib.sha256(data).hexdigest())
        self.assertEqual(result["size"], len(data))
        self.assertEqual(result["stub_arch"], "x86")  # a stub that is no x86 or x64 program is refused
        self.assertEqual(result["defines"], [])
        self.assertFalse(result["signed"])
        self.assertEqual([f["name"] for f in result["files"]], ["a.txt", "b.txt"])
        self.assertEqual([(f["item"], f["source"]) for f in result["files"]], [(1, "a.txt"), (2, "b.txt")])

    def test_defines_used_are_listed_and_reach_the_manifest(self):
        self.folder.write("d.toml", '[defines]\nEDITION = "Home"\nUNUSED = "x"\n'
                                    '[package]\ntitle = "T ${EDITION} ${VERSION}"\nversion = "${VERSION}"\n'
                                    '[[item]]\nsource = "a.txt"\nkind = "none"\n')
        doc = self.outcome("build", "d.toml", "-o", "d.exe", "--stub", "stub.exe", "--quiet",
                           "--define", "VERSION=2.4.17", "-D", "EDITION=Pro")
        self.assertTrue(doc["ok"], doc)
        self.assertEqual(doc["result"]["defines"], ["EDITION=Pro", "VERSION=2.4.17"])
        run = self.folder.run("build", "d.toml", "-o", "d.exe", "--stub", "stub.exe", "-D", "VERSION=2.4.17")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("Defines:    EDITION=Home, VERSION=2.4.17\n", run.stdout)
        self.assertIn("Stub:       x86\n", run.stdout)

    def test_failures_are_documents_with_codes_and_places(self):
        f = self.folder
        f.write("unknown.toml", '[[item]]\nsource = "a.txt"\nkind = "none"\ncolour = "red"\nkind2 = 1\n')
        f.write("syntax.toml", '[[item]]\nsource = "a.txt\n')
        f.write("missing.toml", '[package]\ntitle = "T"\n[[item]]\nsource = "gone.txt"\nkind = "none"\n')
        f.write("value.toml", '[package]\ntitle = "T"\n[[item]]\nsource = "a.txt"\nkind = "explode"\n')
        self.outcome("build", "ok.toml", "-o", "setup.exe", "--stub", "stub.exe", "--quiet")
        damaged = bytearray((f.path / "setup.exe").read_bytes())
        damaged[-40] ^= 0xFF
        (f.path / "damaged.exe").write_bytes(damaged)
        cases = [
            # arguments, exit code, the distinct error codes, whether a result is given
            (("build", "unknown.toml", "-o", "x.exe", "--stub", "stub.exe"), 1, ["manifest-unknown-key"], False),
            (("build", "syntax.toml", "-o", "x.exe", "--stub", "stub.exe"), 1, ["manifest-syntax"], False),
            (("build", "missing.toml", "-o", "x.exe", "--stub", "stub.exe"), 1, ["manifest-missing-file"], False),
            (("build", "value.toml", "-o", "x.exe", "--stub", "stub.exe"), 1, ["manifest-value"], False),
            (("build", "nothing.toml", "-o", "x.exe", "--stub", "stub.exe"), 1, ["manifest-unreadable"], False),
            (("build", "ok.toml", "-o", "x.exe", "--stub", "no-stub.exe"), 1, ["stub-invalid"], False),
            (("build", "ok.toml", "-o", "ok.toml", "--stub", "stub.exe"), 1, ["output-over-input"], False),
            (("build", "ok.toml"), 2, ["usage"], False),
            (("inspect", "stub.exe"), 1, ["not-a-setup-file"], False),
            (("inspect", "none.exe"), 1, ["input-unreadable"], False),
            (("inspect", "setup.exe"), 0, [], True),
            (("verify", "setup.exe"), 0, [], True),
            (("verify", "stub.exe"), 1, ["not-a-setup-file"], True),
            (("verify", "damaged.exe"), 1, ["setup-damaged"], True),
            (("extract", "setup.exe", "-d", "out"), 0, [], True),
            (("extract", "stub.exe", "-d", "out2"), 1, ["not-a-setup-file"], False),
        ]
        for args, exit_code, error_codes, has_result in cases:
            with self.subTest(args=args):
                doc = self.outcome(*args)
                self.assertEqual(doc["command"], args[0])
                self.assertEqual(doc["exit_code"], exit_code)
                self.assertEqual(distinct(codes(doc["errors"])), error_codes, doc["errors"])
                self.assertEqual(doc["result"] is not None, has_result, doc)
                self.assertFalse((f.path / "x.exe").exists())
        # The manifest's own errors name the manifest and its place.
        doc = self.outcome("build", "unknown.toml", "-o", "x.exe", "--stub", "stub.exe")
        self.assertEqual([(d["file"], d["line"], d["column"]) for d in doc["errors"]],
                         [("unknown.toml", 4, 10), ("unknown.toml", 5, 9)])
        self.assertEqual(doc["errors"][0]["message"], 'item 1 ("a.txt"): unknown key "colour"')
        # verify's findings are its result, too.
        doc = self.outcome("verify", "damaged.exe")
        self.assertFalse(doc["result"]["sound"])
        self.assertEqual(len(doc["result"]["findings"]), len(doc["errors"]))
        self.assertEqual(self.outcome("extract", "setup.exe", "-d", "out3")["result"]["files"],
                         ["out3/a.txt", "out3/b.txt"])

    def test_manifest_branch_refusals_have_their_codes(self):
        f = self.folder
        (f.path / "empty").mkdir()
        (f.path / "tool.exe").write_bytes(b"not a program")
        (f.path / "bad.msi").write_bytes(b"not an installer package")
        (f.path / "mz.exe").write_bytes(b"MZ" + bytes(4094))
        item = '[[item]]\nsource = "a.txt"\nkind = "none"\n'
        manifests = {
            "undefined.toml": '[package]\ntitle = "T ${EDITION}"\n' + item,
            "unset.toml": '[package]\ntitle = "T ${env:SETUPKIT_TEST_SURELY_UNSET}"\n' + item,
            "dollar.toml": '[package]\ntitle = "T ${EDITION"\n' + item,
            "defname.toml": '[defines]\n9X = "a"\n' + item,
            "empty-set.toml": '[[item]]\nsource = "empty"\nkind = "none"\n',
            "no-match.toml": '[[item]]\nsource = "*.none"\nkind = "none"\n',
            "set-name.toml": '[[item]]\nsource = "*.txt"\nname = "x.txt"\nkind = "none"\n',
            "dir-token.toml": '[[item]]\nsource = "a.txt"\nkind = "copy"\nparameters = "[APPDATAFOLDER]\\\\{dir}"\n',
            "msi.toml": '[[item]]\nsource = "bad.msi"\nkind = "msi"\n',
            "run.toml": '[[item]]\nsource = "tool.exe"\nkind = "run"\n',
            "kind.toml": '[[item]]\nsource = "a.txt"\nkind = "rn"\n',
            "version.toml": '[package]\nversion = "1.2.3.4"\n' + item,
            "clash.toml": item + '[[item]]\nsource = "b.txt"\nname = "A.TXT"\nkind = "none"\n',
        }
        for name, text in manifests.items():
            f.write(name, text)
        cases = [
            # manifest, extra arguments, the distinct error codes
            ("undefined.toml", (), ["manifest-undefined-define"]),
            ("unset.toml", (), ["manifest-unset-environment"]),
            ("dollar.toml", (), ["manifest-value"]),
            ("defname.toml", (), ["manifest-value"]),
            ("empty-set.toml", (), ["manifest-file-set"]),
            ("no-match.toml", (), ["manifest-file-set"]),
            ("set-name.toml", (), ["manifest-file-set"]),
            ("dir-token.toml", (), ["manifest-file-set"]),
            ("msi.toml", (), ["manifest-wrong-kind"]),
            ("run.toml", (), ["manifest-wrong-kind"]),
            ("kind.toml", (), ["manifest-value"]),
            ("version.toml", (), ["manifest-value"]),
            ("clash.toml", (), ["manifest-duplicate-name"]),
            ("ok.toml", ("--define", "NOEQUALS"), ["define-argument"]),
            ("ok.toml", ("--define", "9X=1"), ["define-argument"]),
            ("ok.toml", ("--stub", "mz.exe"), ["stub-invalid"]),
        ]
        for manifest, extra, error_codes in cases:
            with self.subTest(manifest=manifest, extra=extra):
                args = ("--stub", "stub.exe") + extra if "--stub" not in extra else extra
                doc = self.outcome("build", manifest, "-o", "x.exe", *args)
                self.assertEqual((doc["exit_code"], distinct(codes(doc["errors"]))), (1, error_codes), doc["errors"])
                if manifest != "ok.toml":
                    self.assertEqual(doc["errors"][0]["file"], manifest)
                self.assertFalse((f.path / "x.exe").exists())
        # verify: a package behind something that is no x86 or x64 program
        self.outcome("build", "ok.toml", "-o", "setup.exe", "--stub", "stub.exe", "--quiet")
        image = bytearray((f.path / "setup.exe").read_bytes())
        image[0x84:0x86] = (0xAA64).to_bytes(2, "little")
        (f.path / "arm.exe").write_bytes(image)
        doc = self.outcome("verify", "arm.exe")
        self.assertIn("setup-not-a-program", codes(doc["errors"]), doc["errors"])

    def test_depfile_names_a_file_sets_folders(self):
        # A file added to a set's folder changes the package: the folders are inputs too.
        f = self.folder
        (f.path / "tree/sub").mkdir(parents=True)
        (f.path / "tree/sub/c.txt").write_text("c")
        f.write("set.toml", '[package]\ntitle = "T"\n[[item]]\nsource = "tree"\nkind = "copy"\n'
                            'parameters = "[APPDATAFOLDER]\\\\Q\\\\{dir}"\n')
        doc = self.outcome("build", "set.toml", "-o", "s.exe", "--stub", "stub.exe", "--quiet", "--depfile", "s.d")
        self.assertTrue(doc["ok"], doc)
        listed = set((f.path / "s.d").read_text().split(":", 1)[1].replace("\\\n", " ").split())
        root = f.path.resolve()
        self.assertLessEqual({str(root / "tree"), str(root / "tree/sub"), str(root / "tree/sub/c.txt")}, listed)

    def test_inspect_result_has_the_documented_keys(self):
        text = (SOURCE_ROOT / "docs/diagnostics.md").read_text(encoding="utf-8")
        section = text[text.index("### `result` of `inspect`"):text.index("### `result` of `verify`")]
        documented = re.findall(r"^\| `([a-z_]+)` \|", section, re.M)
        self.outcome("build", "ok.toml", "-o", "setup.exe", "--stub", "stub.exe", "--quiet")
        result = self.outcome("inspect", "setup.exe")["result"]
        self.assertEqual(list(result), documented)
        # A package that cannot be read: the object ends after "error".
        cut = (self.folder.path / "setup.exe").read_bytes()
        (self.folder.path / "cut.exe").write_bytes(cut[:4096] + cut[4096 + 64:])
        result = self.outcome("inspect", "cut.exe")["result"]
        if result is not None and result["error"] is not None:
            self.assertEqual(list(result), documented[:documented.index("error") + 1])

    def test_a_word_that_names_no_command_is_said_so(self):
        doc = self.outcome("frobnicate")
        self.assertEqual((doc["exit_code"], codes(doc["errors"])), (2, ["usage"]))
        self.assertIn('unknown command "frobnicate"', doc["errors"][0]["message"])
        self.assertIn('did you mean "inspect"?', self.outcome("inspekt")["errors"][0]["message"])

    def test_no_command_at_all_is_a_usage_document(self):
        doc = self.outcome("frobnicate")
        self.assertEqual((doc["command"], doc["exit_code"], codes(doc["errors"])), (None, 2, ["usage"]))


class WarningCodes(CommandTest):
    def setUp(self):
        super().setUp()
        self.folder.write("warn.toml", '[[item]]\nsource = "a.txt"\nkind = "none"\ncaption = "never shown"\n'
                                       '[[item]]\nsource = "b.txt"\nkind = "none"\noptional = true\n')

    def build(self, *options: str) -> dict:
        return self.outcome("build", "warn.toml", "-o", "w.exe", "--stub", "stub.exe", "--quiet", *options)

    def test_each_warning_has_its_code_and_no_warn_silences_one(self):
        doc = self.build()
        self.assertEqual(codes(doc["warnings"]), ["no-title", "caption-unused", "caption-missing"])
        self.assertEqual(doc["warnings"][0]["file"], "warn.toml")
        self.assertEqual((doc["warnings"][1]["line"], doc["warnings"][1]["column"]), (4, 11))
        doc = self.build("--no-warn", "no-title", "--no-warn", "caption-missing")
        self.assertEqual(codes(doc["warnings"]), ["caption-unused"])
        # stderr shows the code, ready for --no-warn
        run = self.folder.run("build", "warn.toml", "-o", "w.exe", "--stub", "stub.exe", "--quiet")
        self.assertIn("the welcome screen shows no product title [no-title]\n", run.stderr)

    def test_file_set_and_parameter_warnings_have_codes(self):
        (self.folder.path / "tool.exe").write_bytes(b"MZ" + bytes(0x3A) + (0x80).to_bytes(4, "little") +
                                                      bytes(0x40) + b"PE\0\0" + (0x014C).to_bytes(2, "little"))
        self.folder.write("w2.toml", '[package]\ntitle = "T"\n'
                                     '[[item]]\nsource = "tool.exe"\nkind = "run"\nparameters = "/dir [APPDATAFOLDER]"\n'
                                     '[[item]]\nsource = "a.txt"\nkind = "none"\n'
                                     '[[item]]\nsource = "a.txt"\nname = "again.txt"\nkind = "none"\n')
        doc = self.outcome("build", "w2.toml", "-o", "w2.exe", "--stub", "stub.exe", "--quiet")
        self.assertEqual(codes(doc["warnings"]), ["placeholder-in-parameters", "source-packed-twice"], doc)
        doc = self.outcome("build", "w2.toml", "-o", "w2.exe", "--stub", "stub.exe", "--quiet",
                           "--warnings-as-errors", "--no-warn", "placeholder-in-parameters",
                           "--no-warn", "source-packed-twice")
        self.assertTrue(doc["ok"], doc)

    def test_warnings_as_errors_counts_only_what_is_not_silenced(self):
        (self.folder.path / "w.exe").write_bytes(b"earlier")
        doc = self.build("--warnings-as-errors", "--no-warn", "no-title")
        self.assertEqual(codes(doc["errors"]), ["caption-unused", "caption-missing", "warnings-as-errors"])
        self.assertEqual(doc["warnings"], [])
        self.assertEqual((self.folder.path / "w.exe").read_bytes(), b"earlier")
        doc = self.build("--warnings-as-errors", "--no-warn", "no-title", "--no-warn", "caption-unused",
                         "--no-warn", "caption-missing")
        self.assertTrue(doc["ok"], doc)
        doc = self.build("--no-warn", "not-a-code")
        self.assertEqual((doc["exit_code"], codes(doc["errors"])), (2, ["usage"]))
        doc = self.build("--no-warn", "manifest-syntax")  # an error's code is no warning's
        self.assertEqual(doc["exit_code"], 2)


if __name__ == "__main__":
    unittest.main()
