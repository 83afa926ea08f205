// Creation and destruction of the installer object (DataModuleCreate,
// DataModuleDestroy), its derived state and its messages. Its routines
// live in the installer_*.cpp files beside it.
#include "setup/installer.h"

#include "system/registry_values.h"

namespace setup {

TDataModule1::TDataModule1(platform::Platform& platform)
    : os(platform), ownLog_(std::make_unique<SetupLog>(platform)), log_(ownLog_.get()),
      ownTalk_(WindowConversation(platform, *log_)), talk_(ownTalk_.get()) {
  Create();
}

TDataModule1::TDataModule1(platform::Platform& platform, SetupLog& log)
    : os(platform), log_(&log), ownTalk_(WindowConversation(platform, log)), talk_(ownTalk_.get()) {
  Create();
}

TDataModule1::TDataModule1(platform::Platform& platform, SetupLog& log, Conversation& talk)
    : os(platform), log_(&log), talk_(&talk) {
  Create();
}

void TDataModule1::Create() {
  // The installed programs are a convenience: when they cannot be read
  // the object exists without them (a scan that failed part-way keeps what
  // it found).
  try {
    InstalledPrograms = system::InstalledProgramNames(os);
  } catch (...) {
  }
}

std::wstring TDataModule1::TempFolder() const {
  return privateFolder_.path.empty() ? UserTempFolder : privateFolder_.path + L"\\";
}

void TDataModule1::ShowInfo(const std::wstring& text) { talk_->ShowInfo(text); }

void TDataModule1::LogValueWritten(platform::Hive hive, const std::wstring& key, const std::wstring& name,
                                   const std::wstring& value) {
  system::LogValueWritten(*log_, hive, key, name, value);
}

}  // namespace setup
