// SHA-256, for the digest of a finished setup file in the build summary.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace setupkit {

// An incremental SHA-256 (FIPS 180-4).
class Sha256 {
 public:
  Sha256();
  // Adds `data` to the digested bytes.
  void Add(std::span<const std::uint8_t> data);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const std::uint8_t* block);
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendingSize_ = 0;
  std::uint64_t total_ = 0;
  bool fast_ = false;  // the processor's SHA extensions do the blocks
};

// The SHA-256 of a whole file, read a piece at a time. Raises KitError.
std::string Sha256OfFile(const std::filesystem::path& path);

}  // namespace setupkit
