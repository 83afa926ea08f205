"""The MSI package the tests and the demo install, made with wixl from one
WiX source written from parameters: the product's version and upgrade
code, its components (each with its files, the first file its key path,
and its registry values) and whether the package schedules a restart.

Every package installs into APPLICATIONFOLDER, by default the programs
folder's Veltrane\\Quorvix (a msiexec property on the command line moves
it), for the architecture under test: 64-bit, or 32-bit for a win32 prefix.
"""
from __future__ import annotations

import dataclasses
import subprocess
from pathlib import Path

from wine.host import arch

WXS_NAME = "quorvix.wxs"


@dataclasses.dataclass(frozen=True)
class RegistryValue:
    """A string value the package writes."""
    root: str    # HKLM or HKCU
    key: str
    name: str
    value: str   # may name a folder property, such as [APPLICATIONFOLDER]
    key_path: bool = False


# The install folder in the product key, with a trailing backslash.
INSTALL_DIR_VALUE = RegistryValue("HKLM", r"Software\Veltrane\Quorvix", "InstallDir", "[APPLICATIONFOLDER]")


@dataclasses.dataclass(frozen=True)
class Component:
    """One component of the package: files (Id, name; the first is the key
    path) installed into APPLICATIONFOLDER, and registry values."""
    id: str
    guid: str
    files: tuple[tuple[str, str], ...] = ()
    values: tuple[RegistryValue, ...] = ()


def program_files() -> str:
    """The MSI folder id of the programs folder for the architecture under
    test (a win32 prefix has no 64-bit one)."""
    return "ProgramFiles64Folder" if arch() == "x64" else "ProgramFilesFolder"


def _component(component: Component, win64: str) -> list[str]:
    lines = [f'            <Component Id="{component.id}" Guid="{component.guid}" Win64="{win64}">']
    for i, (file_id, name) in enumerate(component.files):
        key_path = ' KeyPath="yes"' if i == 0 else ""
        lines.append(f'              <File Id="{file_id}" Name="{name}" Source="{name}"{key_path}/>')
    for value in component.values:
        key_path = ' KeyPath="yes"' if value.key_path else ""
        lines.append(f'              <RegistryValue Root="{value.root}" Key="{value.key}" Name="{value.name}"')
        lines.append(f'                             Type="string" Value="{value.value}"{key_path}/>')
    lines.append("            </Component>")
    return lines


def wxs_source(version: str, upgrade_code: str, components: list[Component], restart: bool = False) -> str:
    """The package's WiX source for the architecture under test. With
    `restart` it schedules a restart after the installation, so msiexec
    ends with 3010."""
    win64 = "yes" if arch() == "x64" else "no"
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
             f'  <Product Id="*" Name="Quorvix" Language="1033" Version="{version}" Manufacturer="Veltrane"',
             f'           UpgradeCode="{upgrade_code}">',
             '    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>',
             '    <Media Id="1" Cabinet="data.cab" EmbedCab="yes"/>',
             '    <Directory Id="TARGETDIR" Name="SourceDir">',
             f'      <Directory Id="{program_files()}">',
             '        <Directory Id="VeltraneFolder" Name="Veltrane">',
             '          <Directory Id="APPLICATIONFOLDER" Name="Quorvix">']
    for component in components:
        lines += _component(component, win64)
    lines += ['          </Directory>',
              '        </Directory>',
              '      </Directory>',
              '    </Directory>',
              '    <Feature Id="Main" Level="1">']
    lines += [f'      <ComponentRef Id="{component.id}"/>' for component in components]
    lines.append('    </Feature>')
    if restart:
        lines += ['    <InstallExecuteSequence>',
                  '      <ScheduleReboot After="InstallFinalize"/>',
                  '    </InstallExecuteSequence>']
    lines += ['  </Product>', '</Wix>', '']
    return "\n".join(lines)


def build(work: Path, output: Path, version: str, upgrade_code: str, components: list[Component],
          restart: bool = False) -> None:
    """Writes the WiX source into `work`, which holds the components'
    files, and builds the package at `output` with wixl."""
    (work / WXS_NAME).write_text(wxs_source(version, upgrade_code, components, restart))
    subprocess.run(["wixl", "-a", arch(), "-o", str(output), WXS_NAME], cwd=work, check=True,
                   capture_output=True)
