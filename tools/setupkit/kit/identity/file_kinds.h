// What kind of file a packed file or the stub is, told from its first bytes:
// a Windows program (a PE image) and its machine, or a Windows Installer
// package (a compound file). Only the headers are read, with every offset
// checked against the file's length.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace setupkit {

// The machine field of a PE image's file header.
inline constexpr std::uint16_t kMachineI386 = 0x014C;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;

// The machine of the PE image in `bytes` ("MZ", a new-header offset inside
// the data, "PE\0\0" and a file header there); nothing when it is not one.
std::optional<std::uint16_t> PeMachine(std::span<const std::uint8_t> bytes);

// The same for the file at `path`, reading only its headers; nothing when
// it is no PE image or cannot be read.
std::optional<std::uint16_t> PeMachineOfFile(const std::filesystem::path& path);

// Why the PE image at `path` cannot be started as a program although it is
// one: a DLL (the file header's IMAGE_FILE_DLL), or a driver or native
// image (IMAGE_FILE_SYSTEM, or the native subsystem). Nothing for a program,
// and for a file whose headers are too short to tell.
std::optional<std::string> PeNotStartableReason(const std::filesystem::path& path);

// "x86", "x64", or the machine number in hex for any other ("0x01C4").
std::string MachineName(std::uint16_t machine);

// Whether the file at `path` begins with the compound-file signature every
// Windows Installer package has.
bool IsCompoundFile(const std::filesystem::path& path);

// Why `stub` cannot be the setup program a package is appended to, as a
// message to follow the stub's path; nothing when it is a PE image for x86 or
// x64 at least `minimumSize` bytes long.
std::optional<std::string> StubProblem(std::span<const std::uint8_t> stub, std::size_t minimumSize);

}  // namespace setupkit
