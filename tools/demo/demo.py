"""The demo: builds a sample setup file with setupkit (a real MSI package
made with wixl, a helper program, a copied file), runs it under Wine on a
virtual screen, presses through its message boxes and prints the setup
file's inspection and what it installed. Started by run-demo.sh, which finds the builds."""
from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "e2e"))

import setup_files  # noqa: E402
import wine_harness  # noqa: E402

PACKAGE = {
    "title": "Quorvix Demo",
    "version": "1.0.0",
    "done_text": "Quorvix is installed.",
    "fail_text": "Quorvix was not installed.",
    "update_done_text": "Quorvix is updated.",
    "update_fail_text": "Quorvix was not updated.",
}


def build_sample(folder: Path) -> Path:
    """Writes the sample package's files and builds the setup file."""
    msi = setup_files.build_msi(folder)
    helper = setup_files.copy_probe(folder, "helper.exe")
    (folder / "readme.txt").write_text("Quorvix demo: a file copied by a setup item.\r\n")
    items = [
        {"source": msi, "kind": "msi", "parameters": "/qn", "order": 0},
        {"source": helper, "kind": "run", "parameters": "--demo exit=0", "order": 1},
        {"source": "readme.txt", "kind": "copy", "parameters": r"[COMMONAPPDATAFOLDER]\Veltrane\Quorvix",
         "order": 2},
    ]
    return setup_files.build_setup(folder, PACKAGE, items, name="quorvix-demo-setup.exe")


def files_of(prefix: wine_harness.Prefix) -> dict[str, int]:
    """Every file of drive C outside the Windows folder, with its size."""
    found = {}
    for path in prefix.drive_c.rglob("*"):
        relative = path.relative_to(prefix.drive_c)
        if relative.parts[0].lower() == "windows" or not path.is_file():
            continue
        found["C:\\" + str(relative).replace("/", "\\")] = path.stat().st_size
    return found


def show_key(title: str, registry: wine_harness.RegistryFile, key: str) -> None:
    if not registry.has_key(key):
        return
    values = registry.spelled_values(key)
    print(f"  {title}\\{key}" + ("" if values else "  (no values)"))
    for name, value in sorted(values.items()):
        print(f"    {name or '(default)'} = {value!r}")


def main() -> int:
    missing = wine_harness.missing_tools() + setup_files.missing_inputs()
    if not shutil.which("wixl"):
        missing.append("wixl")
    if missing:
        print("demo: missing " + ", ".join(missing), file=sys.stderr)
        return 1
    out = Path(os.environ.get("SETUP_DEMO_OUT") or Path.cwd() / "demo")
    out.mkdir(parents=True, exist_ok=True)
    setup = build_sample(out)
    print(f"setup file: {setup} ({setup.stat().st_size} bytes)")
    sys.stdout.flush()
    subprocess.run([str(setup_files.setupkit()), "inspect", str(setup)], check=True)
    print("\npreparing a Wine prefix ...")
    with wine_harness.Prefix() as prefix:
        before = files_of(prefix)
        print(f"running {setup.name} under Wine (display {prefix.screen.display}) ...")
        result = prefix.run(setup)
        print(f"\nexit code: {result.exit_code}   ({result.seconds:.1f} s)")
        print("message boxes:")
        for box in result.boxes or []:
            print(f"  [{box.answer}] {box.text!r}")
        if not result.boxes:
            print("  (none)")
        print("files installed:")
        for name, size in sorted(files_of(prefix).items()):
            if name not in before:
                print(f"  {name}  ({size} bytes)")
        log = prefix.host_path(r"C:\probe\log.txt")
        if log.exists():
            print("helper program's command line:")
            for line in log.read_text(encoding="utf-8").splitlines():
                print(f"  {line}")
        print("registry:")
        show_key("HKLM", prefix.machine_registry(), setup_files.PRODUCT_KEY)
        show_key("HKCU", prefix.user_registry(), setup_files.INSTALL_KEY)
        return 0 if result.exit_code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
