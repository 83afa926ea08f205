"""The demo's sample setup file, made at build time from our own material:
a welcome picture, a real MSI package made with wixl (the application's
files and its plug-in setup tool, the install folder and the user's
language recorded in the registry), the splitter's installer (a stand-in),
a helper program, a copy item into a placeholder folder and two optional
items."""
from __future__ import annotations

import shutil
import subprocess
from pathlib import Path

import setup_files
import wine_harness
import welcome_picture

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

_MSI_SOURCE = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Quorvix" Language="1033" Version="2.4.1" Manufacturer="Veltrane"
           UpgradeCode="5E0B7F42-1C9A-4D3E-B6F8-2A7C9D1E4B63">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="data.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="{program_files}">
        <Directory Id="VeltraneFolder" Name="Veltrane">
          <Directory Id="APPLICATIONFOLDER" Name="Quorvix">
            <Component Id="Application" Guid="4A7D2C19-8E3B-4F50-9C61-7B2E0D5A3F94" Win64="{win64}">
{files}
              <RegistryValue Root="HKLM" Key="Software\\Veltrane\\Quorvix" Name="InstallDir"
                             Type="string" Value="[APPLICATIONFOLDER]"/>
            </Component>
            <Component Id="UserSettings" Guid="9C3E5A71-2D4B-4E8F-A0B6-1F7C3D9E5A28" Win64="{win64}">
              <RegistryValue Root="HKCU" Key="Software\\Veltrane\\Quorvix\\Settings" Name="Language"
                             Type="string" Value="{language}" KeyPath="yes"/>
            </Component>
          </Directory>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1">
      <ComponentRef Id="Application"/>
      <ComponentRef Id="UserSettings"/>
    </Feature>
  </Product>
</Wix>
"""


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
    key_path = ' KeyPath="yes"'
    files = "\n".join(f'              <File Id="File{i}" Name="{name}" Source="{name}"{key_path if i == 0 else ""}/>'
                      for i, name in enumerate(names))
    x64 = wine_harness.arch() == "x64"
    source = _MSI_SOURCE.replace("{files}", files).replace("{language}", LANGUAGE)
    source = source.replace("{program_files}", setup_files.msi_program_files()).replace("{win64}", "yes" if x64 else "no")
    (work / "quorvix.wxs").write_text(source)
    subprocess.run(["wixl", "-a", wine_harness.arch(), "-o", str(folder / "quorvix.msi"), "quorvix.wxs"], cwd=work, check=True,
                   capture_output=True)
    return "quorvix.msi"


def build(folder: Path, splitter: Path) -> Path:
    """Writes the sample's files into `folder` and builds the setup file
    there; `splitter` is the splitter installer's stand-in."""
    folder.mkdir(parents=True, exist_ok=True)
    welcome_picture.draw(folder / PACKAGE["picture"])
    msi = _build_msi(folder, setup_files.probe_exe())
    shutil.copyfile(splitter, folder / "matroskasplitter.exe")
    helper = setup_files.copy_probe(folder, "helper.exe")
    (folder / "readme.txt").write_text("Quorvix: copied into the application's data folder by a setup item.\r\n")
    (folder / "playlists.m3u").write_text("#EXTM3U\r\n#EXTINF:-1,Demo channel\r\nhttp://localhost/demo\r\n")
    items = [
        {"source": msi, "kind": "msi", "parameters": "/qn", "abort_on_failure": True},
        {"source": "matroskasplitter.exe", "kind": "run", "parameters": "/S"},
        {"source": helper, "kind": "run", "parameters": "/register-codecs"},
        {"source": "readme.txt", "kind": "copy", "parameters": COPY_TARGET},
        {"source": "playlists.m3u", "kind": "copy", "parameters": SAMPLES_TARGET, "optional": True,
         "default_checked": True, "caption": OPTION_CAPTIONS[0]},
        {"source": helper, "name": "filetypes.exe", "kind": "run", "parameters": "/associate .mkv .ts",
         "optional": True, "default_checked": True, "caption": OPTION_CAPTIONS[1]},
    ]
    return setup_files.build_setup(folder, PACKAGE, items, name="quorvix-setup.exe")
