// Creation and destruction of the installer object (DataModuleCreate,
// DataModuleDestroy). Its routines live in the files of their topics.
#include "setup/installer.h"

namespace setup {

TDataModule1::TDataModule1(sys::Platform& platform)
    : os(platform), ownLog_(std::make_unique<SetupLog>(platform)), log_(ownLog_.get()) {
  Create();
}

TDataModule1::TDataModule1(sys::Platform& platform, SetupLog& log) : os(platform), log_(&log) { Create(); }

void TDataModule1::Create() {
  SkipAdminCheck = false;
  UpdateMode = false;
  // The installed-programs list is a convenience: when it cannot be created
  // the object exists without it, and a list whose filling failed is kept
  // as far as it got.
  try {
    InstalledPrograms = std::make_unique<TInstallerList>(os);
    InstalledPrograms->SetActive(true);
  } catch (...) {
  }
}

TDataModule1::~TDataModule1() { InstalledPrograms.reset(); }

}  // namespace setup
