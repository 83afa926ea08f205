// Telling PE images and compound files from their headers.
#include "kit/identity/file_kinds.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <vector>

namespace setupkit {
namespace {

constexpr std::size_t kNewHeaderField = 0x3C;  // e_lfanew
constexpr std::size_t kPeHeaderBytes = 6;      // "PE\0\0" and the machine
// Further than this into the file no linker puts the PE header.
constexpr std::uint64_t kNewHeaderLimit = 1u << 20;

std::uint32_t Word32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The machine from the six bytes at the new header, when they are "PE\0\0" and a machine.
std::optional<std::uint16_t> MachineAt(const std::uint8_t* p) {
  if (p[0] != 'P' || p[1] != 'E' || p[2] != 0 || p[3] != 0) return std::nullopt;
  return static_cast<std::uint16_t>(p[4] | (p[5] << 8));
}

}  // namespace

std::optional<std::uint16_t> PeMachine(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kNewHeaderField + 4 || bytes[0] != 'M' || bytes[1] != 'Z') return std::nullopt;
  const std::uint64_t at = Word32(bytes.data() + kNewHeaderField);
  if (at > kNewHeaderLimit || at + kPeHeaderBytes > bytes.size()) return std::nullopt;
  return MachineAt(bytes.data() + at);
}

std::optional<std::uint16_t> PeMachineOfFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<std::uint8_t, kNewHeaderField + 4> head{};
  if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return std::nullopt;
  if (head[0] != 'M' || head[1] != 'Z') return std::nullopt;
  const std::uint64_t at = Word32(head.data() + kNewHeaderField);
  if (at > kNewHeaderLimit) return std::nullopt;
  std::array<std::uint8_t, kPeHeaderBytes> pe{};
  in.seekg(static_cast<std::streamoff>(at));
  if (!in.read(reinterpret_cast<char*>(pe.data()), pe.size())) return std::nullopt;
  return MachineAt(pe.data());
}

std::optional<std::string> PeNotStartableReason(const std::filesystem::path& path) {
  constexpr std::size_t kFileHeaderEnd = 24;        // "PE\0\0" and the file header
  constexpr std::size_t kSubsystemField = 68;       // in the optional header, PE32 and PE32+ alike
  constexpr std::uint16_t kDll = 0x2000, kSystem = 0x1000, kNativeSubsystem = 1;
  std::ifstream in(path, std::ios::binary);
  std::array<std::uint8_t, kNewHeaderField + 4> head{};
  if (!in.read(reinterpret_cast<char*>(head.data()), head.size()) || head[0] != 'M' || head[1] != 'Z') return std::nullopt;
  const std::uint64_t at = Word32(head.data() + kNewHeaderField);
  if (at > kNewHeaderLimit) return std::nullopt;
  std::array<std::uint8_t, kFileHeaderEnd + kSubsystemField + 2> pe{};
  in.seekg(static_cast<std::streamoff>(at));
  if (!in.read(reinterpret_cast<char*>(pe.data()), pe.size()) || !MachineAt(pe.data())) return std::nullopt;
  const auto word16 = [&](std::size_t offset) { return static_cast<std::uint16_t>(pe[offset] | (pe[offset + 1] << 8)); };
  const std::uint16_t optionalSize = word16(20), characteristics = word16(22), magic = word16(24);
  // Only a real optional header makes the fields trustworthy.
  if ((magic != 0x10B && magic != 0x20B) || optionalSize < kSubsystemField + 2) return std::nullopt;
  if (characteristics & kDll) return "a DLL (a library), which Windows cannot start as a program";
  if ((characteristics & kSystem) || word16(kFileHeaderEnd + kSubsystemField) == kNativeSubsystem) {
    return "a driver or native system image, which Windows cannot start as a program";
  }
  return std::nullopt;
}

std::string MachineName(std::uint16_t machine) {
  if (machine == kMachineI386) return "x86";
  if (machine == kMachineAmd64) return "x64";
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", machine);
  return text;
}

bool IsCompoundFile(const std::filesystem::path& path) {
  static constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::ifstream in(path, std::ios::binary);
  std::array<std::uint8_t, 8> head{};
  return in.read(reinterpret_cast<char*>(head.data()), head.size()) && head == kSignature;
}

std::optional<std::string> StubProblem(std::span<const std::uint8_t> stub, std::size_t minimumSize) {
  const std::optional<std::uint16_t> machine = PeMachine(stub);
  if (!machine) {
    return "not a Windows program (no PE image): give the setup program, setup-x86.exe or setup-x64.exe";
  }
  if (*machine != kMachineI386 && *machine != kMachineAmd64) {
    return "a Windows program for machine " + MachineName(*machine) +
           "; the setup is built for x86 and x64 only: give setup-x86.exe or setup-x64.exe";
  }
  if (stub.size() < minimumSize) {
    return std::to_string(stub.size()) + " bytes long; a setup program is at least " +
           std::to_string(minimumSize) + " bytes long";
  }
  return std::nullopt;
}

}  // namespace setupkit
