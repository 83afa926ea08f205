// Unpacking of the package's files into the temporary folder, stored and
// bzip2-packed, and their deletion.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "install/unpack_progress.h"
#include "install/unpacked_file_changed.h"
#include "install/unpack.h"
#include "install_support.h"
#include "package/bzip2_reader.h"
#include "package/errors.h"
#include "package/package_writer.h"

namespace setup {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::InstallOnFake;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Varied content, by default several 64 KiB requests' worth.
Bytes LargeContent(std::size_t size = 200000) {
  Bytes data(size);
  std::uint32_t x = 12345;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return data;
}

class UnpackTest : public ::testing::TestWithParam<bool>, public InstallOnFake {
 protected:
  bool Packed() const { return GetParam(); }

  // Appends one file's data to the setup image, as the package stores it,
  // and adds its table entry.
  void AddEntry(const std::string& name, const Bytes& content) {
    Bytes stored = content;
    if (Packed() && !content.empty()) stored = package::Bzip2Compress(content);
    AddRawEntry(name, stored);
  }
  void AddRawEntry(const std::string& name, const Bytes& stored) {
    package::TFilesEntry entry{};
    entry.Name.assign(name);
    entry.Offset = static_cast<std::int32_t>(image_.size());
    entry.Size = static_cast<std::int32_t>(stored.size());
    image_.insert(image_.end(), stored.begin(), stored.end());
    files_.push_back(entry);
  }
  // Holds the image built so far as the setup file and unpacks it into the
  // temporary folder.
  void Unpack(install::UnpackProgress* progress = nullptr) {
    fake.files.AddFile(L"C:\\Downloads\\setup.exe", image_);
    setupFile_ = fake.files.OpenHeld(L"C:\\Downloads\\setup.exe");
    if (Packed()) {
      install::UnpackPackedFiles(fake.platform, setupFile_.get(), {files_, fake.files.tempPath}, held_, progress);
    } else {
      install::UnpackStoredFiles(fake.platform, setupFile_.get(), {files_, fake.files.tempPath}, held_, progress);
    }
  }
  // Deletes what was unpacked.
  void DeleteUnpacked() { install::DeleteUnpackedFiles(fake.platform, {files_, fake.files.tempPath}, held_); }
  std::optional<Bytes> Unpacked(const std::wstring& name) { return fake.files.Read(fake.files.tempPath + name); }

  Bytes image_ = BytesOf("MZ program image");
  std::vector<package::TFilesEntry> files_;          // the file table
  std::unique_ptr<platform::HeldFile> setupFile_;    // the setup file, held while it is read
  install::HeldFiles held_;                          // the unpacked files held open
};

TEST_P(UnpackTest, WritesEveryEntryUnderItsName) {
  const std::wstring temp = fake.files.tempPath;
  fake.files.AddFile(temp + L"Quorvix.msi", "an older file of the same name, longer than the new one");
  const Bytes large = LargeContent();
  AddEntry("Quorvix.msi", BytesOf("package"));
  AddEntry("twice.txt", BytesOf("first"));
  AddEntry("large.bin", large);
  AddEntry("empty.txt", {});
  AddEntry("twice.txt", BytesOf("second"));
  AddEntry("caf\xE9.txt", BytesOf("ANSI name"));

  Unpack();

  EXPECT_EQ(Unpacked(L"Quorvix.msi"), BytesOf("package"));
  EXPECT_EQ(Unpacked(L"twice.txt"), BytesOf("second"));
  EXPECT_EQ(Unpacked(L"large.bin"), large);
  EXPECT_EQ(Unpacked(L"empty.txt"), Bytes{});
  EXPECT_EQ(Unpacked(L"caf\u00E9.txt"), BytesOf("ANSI name"));
}

TEST_P(UnpackTest, EntryOutsideTheImageStopsUnpacking) {
  AddEntry("before.txt", BytesOf("written"));
  AddEntry("outside.txt", BytesOf("reaches past the end"));
  AddEntry("after.txt", BytesOf("never written"));
  files_[1].Offset = static_cast<std::int32_t>(image_.size()) - 2;

  EXPECT_ANY_THROW(Unpack());
  EXPECT_EQ(Unpacked(L"before.txt"), BytesOf("written"));
  EXPECT_FALSE(Unpacked(L"after.txt"));
}

TEST_P(UnpackTest, FileThatCannotBeCreatedStopsUnpacking) {
  AddEntry("locked.dll", BytesOf("new"));
  AddEntry("after.txt", BytesOf("never written"));
  fake.files.AddFile(fake.files.tempPath + L"locked.dll", "old");
  fake.files.locked.insert(fake::Lower(fake.files.tempPath + L"locked.dll"));

  EXPECT_ANY_THROW(Unpack());
  EXPECT_EQ(Unpacked(L"locked.dll"), BytesOf("old"));
  EXPECT_FALSE(Unpacked(L"after.txt"));
}

// Each file is held open for reading only once written: another program can
// neither write, replace nor delete it until the clean-up releases it.
TEST_P(UnpackTest, UnpackedFilesAreHeldUntilTheCleanUp) {
  const std::wstring temp = fake.files.tempPath;
  AddEntry("tool.exe", BytesOf("program"));
  AddEntry("data.bin", LargeContent());
  Unpack();

  EXPECT_FALSE(fake.files.WriteAsOtherProgram(temp + L"tool.exe", "planted"));
  EXPECT_FALSE(fake.files.DeleteFile(temp + L"data.bin"));
  EXPECT_ANY_THROW(fake.files.CreateFile(temp + L"tool.exe"));
  EXPECT_EQ(Unpacked(L"tool.exe"), BytesOf("program"));

  DeleteUnpacked();
  EXPECT_FALSE(fake.files.FileExists(temp + L"tool.exe"));
  EXPECT_FALSE(fake.files.FileExists(temp + L"data.bin"));
}

// A written file that another program opened for writing before it is
// held is refused (the last file of a table: see the whole-run tests), and
// nothing can take its name while it is being written.
TEST_P(UnpackTest, AFileOpenedForWritingBeforeItIsHeldIsRefused) {
  const std::wstring first = fake.files.tempPath + L"first.exe";
  AddEntry("first.exe", BytesOf("one"));
  AddEntry("last.exe", BytesOf("two"));
  fake.files.openedForWritingElsewhere = [&](const std::wstring& path) { return path == first; };
  EXPECT_THROW(Unpack(), install::UnpackedFileChanged);
}

TEST(UnpackedFile, NobodyCanChangeOrTakeItsNameFromItsWritingToItsRelease) {
  fake::FakePlatform fake;
  const std::wstring path = fake.files.tempPath + L"tool.exe";
  const std::wstring planted = fake.files.tempPath + L"planted.exe";
  fake.files.AddFile(planted, "planted");
  const auto untouchable = [&] {
    EXPECT_FALSE(fake.files.WriteAsOtherProgram(path, "changed"));
    EXPECT_FALSE(fake.files.DeleteFile(path));
    EXPECT_ANY_THROW(fake.files.MoveFile(planted, path, true));
  };
  std::unique_ptr<platform::OutputFile> file = fake.files.CreateFile(path);
  file->Write(BytesOf("program"));
  untouchable();
  install::HeldFiles held;
  install::HoldUnpackedFile(held, path, std::move(file));
  untouchable();
  EXPECT_EQ(fake.files.ReadText(path), "program");
  held.clear();
  EXPECT_TRUE(fake.files.DeleteFile(path));
}

INSTANTIATE_TEST_SUITE_P(StoredAndPacked, UnpackTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Packed" : "Stored"; });

class PackedUnpackTest : public UnpackTest {};

TEST_P(PackedUnpackTest, DamagedOrTrailingDataIsAnError) {
  Bytes damaged = package::Bzip2Compress(LargeContent());
  damaged[damaged.size() / 2] ^= 0xFF;
  Bytes trailing = package::Bzip2Compress(BytesOf("content"));
  trailing.push_back(0);

  for (const Bytes& stored : {damaged, trailing}) {
    files_.clear();
    AddRawEntry("bad.bin", stored);
    EXPECT_ANY_THROW(Unpack());
  }
}

TEST_P(PackedUnpackTest, StreamCutShortEndsTheFileQuietly) {
  // Two compression blocks; the cut lies in the second.
  const Bytes content = LargeContent(1000000);
  Bytes stream = package::Bzip2Compress(content);
  stream.resize(stream.size() - 1000);
  AddRawEntry("short.bin", stream);

  EXPECT_NO_THROW(Unpack());
  const auto written = Unpacked(L"short.bin");
  ASSERT_TRUE(written);
  ASSERT_GT(written->size(), 0u);
  ASSERT_LT(written->size(), content.size());
  EXPECT_TRUE(std::equal(written->begin(), written->end(), content.begin()));
}

TEST_P(PackedUnpackTest, ManyBlockFilesDecodeSideBySideWithTheSequentialResult) {
  // Three 900k blocks each; the third file's combined CRC is wrong, which
  // shows only once all its blocks are written: the file is written anew
  // by the sequential reader, which then fails at the stream's end, the
  // bytes of its last request unwritten.
  const Bytes first = LargeContent(2500000), second = LargeContent(2000000);
  AddEntry("first.bin", first);
  AddEntry("second.bin", second);
  Bytes badCrc = package::Bzip2Compress(first);
  badCrc[badCrc.size() - 2] ^= 0x01;
  AddRawEntry("bad.bin", badCrc);
  AddEntry("after.bin", BytesOf("not reached"));

  EXPECT_THROW(Unpack(), package::PackageError);
  EXPECT_EQ(Unpacked(L"first.bin"), first);
  EXPECT_EQ(Unpacked(L"second.bin"), second);
  Bytes sequential, chunk(package::Bzip2Reader::kRequestSize);
  package::Bzip2Reader reader(badCrc);
  try {
    while (const std::size_t got = reader.Read(chunk)) sequential.insert(sequential.end(), chunk.begin(), chunk.begin() + got);
  } catch (const package::PackageError&) {
  }
  EXPECT_GT(sequential.size(), 2000000u);
  EXPECT_EQ(Unpacked(L"bad.bin"), sequential);
  EXPECT_FALSE(Unpacked(L"after.bin"));
}

// The unpack routines' reports: which file started, and the bytes written
// to the file that started last.
class RecordedProgress : public install::UnpackProgress {
 public:
  void FileStarted(std::size_t index) override { started.push_back({index, 0}); }
  void BytesWritten(std::size_t bytes) override {
    ASSERT_FALSE(started.empty());
    started.back().second += bytes;
  }
  std::vector<std::pair<std::size_t, std::size_t>> started;  // file, bytes
};

TEST_P(PackedUnpackTest, ManySmallFilesWithADamagedOneEndAtItInTableOrder) {
  // Small files of one or a few blocks, empty ones among them; file 37's
  // data is damaged. Everything before it is written and reported in table
  // order, it is written as far as a sequential reader gets, nothing behind
  // it is created.
  std::vector<Bytes> contents;
  std::string expectedError;
  for (std::size_t i = 0; i < 60; ++i) {
    contents.push_back(i % 9 == 4 ? Bytes{} : LargeContent(20000 + i * 4111 % 250000));
    std::string name = "file" + std::to_string(i) + ".bin";
    if (i != 37) {
      AddEntry(name, contents.back());
      continue;
    }
    Bytes damaged = package::Bzip2Compress(contents.back());
    damaged[damaged.size() / 3] ^= 0x20;
    AddRawEntry(name, damaged);
    Bytes sequential, chunk(package::Bzip2Reader::kRequestSize);
    try {
      package::Bzip2Reader reader(damaged);
      while (const std::size_t got = reader.Read(chunk)) sequential.insert(sequential.end(), chunk.begin(), chunk.begin() + got);
    } catch (const package::PackageError& e) {
      expectedError = e.what();
    }
    ASSERT_FALSE(expectedError.empty());
    contents.back() = sequential;
  }

  RecordedProgress progress;
  try {
    Unpack(&progress);
    ADD_FAILURE() << "no error";
  } catch (const package::PackageError& e) {
    EXPECT_EQ(e.what(), expectedError);
  }
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const auto written = Unpacked(L"file" + std::to_wstring(i) + L".bin");
    if (i <= 37) {
      EXPECT_EQ(written, contents[i]) << "file " << i;
    } else {
      EXPECT_FALSE(written) << "file " << i;
    }
  }
  // Each file reported once, in order, with its bytes; the damaged one may
  // start over once, when its block-wise decoding gave up.
  ASSERT_GE(progress.started.size(), 38u);
  ASSERT_LE(progress.started.size(), 39u);
  for (std::size_t i = 0, at = 0; at < progress.started.size(); ++at) {
    if (at > 0 && progress.started[at].first == 37 && progress.started[at - 1].first == 37) continue;
    EXPECT_EQ(progress.started[at].first, i);
    if (i != 37) { EXPECT_EQ(progress.started[at].second, contents[i].size()); }
    ++i;
  }
  EXPECT_EQ(progress.started.back().first, 37u);
  EXPECT_EQ(progress.started.back().second, contents[37].size());
}

INSTANTIATE_TEST_SUITE_P(Packed, PackedUnpackTest, ::testing::Values(true));

class DeleteUnpackedTest : public ::testing::Test, public InstallOnFake {};

TEST_F(DeleteUnpackedTest, DeletesWhatItCanAndIgnoresTheRest) {
  const std::wstring temp = fake.files.tempPath;
  std::vector<package::TFilesEntry> table;
  for (const char* name : {"a.msi", "missing.txt", "locked.exe", "b.txt"}) {
    package::TFilesEntry entry{};
    entry.Name.assign(name);
    table.push_back(entry);
  }
  fake.files.AddFile(temp + L"a.msi", "a");
  fake.files.AddFile(temp + L"locked.exe", "in use");
  fake.files.AddFile(temp + L"b.txt", "b");
  fake.files.AddFile(temp + L"other.txt", "not ours");
  fake.files.locked.insert(fake::Lower(temp + L"locked.exe"));

  install::HeldFiles held;
  EXPECT_NO_THROW(install::DeleteUnpackedFiles(fake.platform, {table, temp}, held));

  EXPECT_FALSE(fake.files.FileExists(temp + L"a.msi"));
  EXPECT_TRUE(fake.files.FileExists(temp + L"locked.exe"));
  EXPECT_FALSE(fake.files.FileExists(temp + L"b.txt"));
  EXPECT_TRUE(fake.files.FileExists(temp + L"other.txt"));
}

}  // namespace
}  // namespace setup
