// The installer object's system routines: the administrator test and the
// product values, handed to system/ with the platform and the log.
#include "setup/installer.h"
#include "system/machine_facts.h"
#include "system/product_values.h"

namespace setup {

bool TDataModule1::IsAdministrator() { return system::IsAdministrator(os_.machine); }

void TDataModule1::WriteProductValues() { system::WriteProductValues(os_, log_); }

}  // namespace setup
