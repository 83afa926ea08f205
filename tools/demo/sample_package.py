"""The demo's sample setup file, made at build time from our own material:
a welcome picture, a real MSI package made with wixl (the application's
files and its plug-in setup tool, the install folder and the user's
language recorded in the registry), the splitter's installer (a stand-in),
a helper program, a copy item into a placeholder folder and two optional
items."""
from __future__ import annotations

import shutil
from pathlib import Path

from demo import welcome_picture
from wine import builds, msi

PACKAGE = {
    "title": "Quorvix Setup",
    "version": "2.4.1",
    "options_caption": "Install Options",
    "options_heading": "Optional parts",
    "done_text": "Quorvix is installed.",
    "fail_text": "Quorvix was not installed.",
    "update_done_text": "Quorvix is updated.",
    "update_fail_text": "Quorvix was not updated.",
    "picture": "welcome.jpg",
}
LANGUAGE = "ENG"
APPLICATION_FILES = {
    "Quorvix.txt": "Quorvix 2.4.1: the application's main file (demo stand-in).\r\n",
    "quorvix.ini": "[Player]\r\nVolume=80\r\nRemember=1\r\n",
    "license.txt": "Quorvix demo licence: for showing the setup only.\r\n",
}
PLUGIN_TOOL = "SetupPlugins.exe"
COPY_TARGET = r"[COMMONAPPDATAFOLDER]\Veltrane\Quorvix"
SAMPLES_TARGET = r"[COMMONAPPDATAFOLDER]\Veltrane\Quorvix\Samples"
# The options the demo shows; it unticks the second one.
OPTION_CAPTIONS = ("Sample playlists", "Register file types")


def _build_msi(folder: Path, plugin_tool: Path) -> str:
    """The application's MSI package: installs its files and the plug-in
    setup tool into APPLICATIONFOLDER (C:\\Program Files\\Veltrane\\Quorvix by
    default), records that folder as "InstallDir" in the product key and
    the user's language in the Settings key."""
    work = folder / "msi"
    work.mkdir(exist_ok=True)
    names = list(APPLICATION_FILES) + [PLUGIN_TOOL]
    for name, text in APPLICATION_FILES.items():
        (work / name).write_text(text)
    shutil.copyfile(plugin_tool, work / PLUGIN_TOOL)
    components = [
        msi.Component("Application", "4A7D2C19-8E3B-4F50-9C61-7B2E0D5A3F94",
                      tuple((f"File{i}", name) for i, name in enumerate(names)), (msi.INSTALL_DIR_VALUE,)),
        msi.Component("UserSettings", "9C3E5A71-2D4B-4E8F-A0B6-1F7C3D9E5A28",
                      values=(msi.RegistryValue("HKCU", r"Software\Veltrane\Quorvix\Settings", "Language", LANGUAGE,
                                                key_path=True),)),
    ]
    msi.build(work, folder / "quorvix.msi", "2.4.1", "5E0B7F42-1C9A-4D3E-B6F8-2A7C9D1E4B63", components)
    return "quorvix.msi"


def build(folder: Path, splitter: Path) -> Path:
    """Writes the sample's files into `folder` and builds the setup file
    there; `splitter` is the splitter installer's stand-in."""
    folder.mkdir(parents=True, exist_ok=True)
    welcome_picture.draw(folder / PACKAGE["picture"])
    msi_file = _build_msi(folder, builds.probe_exe())
    shutil.copyfile(splitter, folder / "matroskasplitter.exe")
    helper = builds.copy_probe(folder, "helper.exe")
    (folder / "readme.txt").write_text("Quorvix: copied into the application's data folder by a setup item.\r\n")
    (folder / "playlists.m3u").write_text("#EXTM3U\r\n#EXTINF:-1,Demo channel\r\nhttp://localhost/demo\r\n")
    items = [
        {"source": msi_file, "kind": "msi", "parameters": "/qn", "abort_on_failure": True},
        {"source": "matroskasplitter.exe", "kind": "run", "parameters": "/S"},
        {"source": helper, "kind": "run", "parameters": "/register-codecs"},
        {"source": "readme.txt", "kind": "copy", "parameters": COPY_TARGET},
        {"source": "playlists.m3u", "kind": "copy", "parameters": SAMPLES_TARGET, "optional": True,
         "default_checked": True, "caption": OPTION_CAPTIONS[0]},
        {"source": helper, "name": "filetypes.exe", "kind": "run", "parameters": "/associate .mkv .ts",
         "optional": True, "default_checked": True, "caption": OPTION_CAPTIONS[1]},
    ]
    return builds.build_setup(folder, PACKAGE, items, name="quorvix-setup.exe")
