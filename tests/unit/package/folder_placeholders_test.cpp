// The absolute-folder rule the setup and the builder share: which folder
// texts each side takes, side by side. The setup applies the rule to a copy
// target after expanding its placeholders and adding a trailing backslash;
// the builder checks the target as the manifest writes it and also wants a
// share name after a server.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kit/manifest/copy_target.h"
#include "package/folder_placeholders.h"

namespace {

using setup::package::FolderRoot;

struct FolderCase {
  std::string_view text;
  FolderRoot root;
  bool setupTakes;    // as an expanded target, with its trailing backslash
  bool builderTakes;  // as a manifest's copy target
};

TEST(AbsoluteFolder, BothSidesTakeTheFoldersTheirUseNeeds) {
  const FolderCase cases[] = {
      {"C:\\Quorvix", FolderRoot::Drive, true, true},
      {"c:\\", FolderRoot::Drive, true, true},
      // A forward slash after the drive works on Windows; both take it.
      {"C:/Quorvix", FolderRoot::Drive, true, true},
      {"C:Quorvix", FolderRoot::None, false, false},
      {"1:\\Quorvix", FolderRoot::None, false, false},
      {"\\\\server\\share\\Quorvix", FolderRoot::Share, true, true},
      {"\\\\server\\share", FolderRoot::Share, true, true},
      // A server without a share: the setup's rule lets it pass, the builder
      // refuses it, as no folder can be made at a server's root.
      {"\\\\server", FolderRoot::Server, true, false},
      {"\\\\server\\", FolderRoot::Server, true, false},
      {"\\\\server\\\\Quorvix", FolderRoot::Server, true, false},
      {"\\\\\\Quorvix", FolderRoot::None, false, false},
      {"\\\\", FolderRoot::None, false, false},
      {"\\Quorvix", FolderRoot::None, false, false},
      {"Quorvix", FolderRoot::None, false, false},
      {"", FolderRoot::None, false, false},
      // A placeholder is no absolute text itself: the setup sees the folder
      // it expands to, and the builder takes it as it stands.
      {"[PROGRAMFILESFOLDER]\\Veltrane", FolderRoot::None, false, true},
      {"[commonappdatafolder]\\Veltrane", FolderRoot::None, false, true},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const std::wstring wide(c.text.begin(), c.text.end());
    EXPECT_EQ(setup::package::RootOfFolder(c.text), c.root);
    EXPECT_EQ(setup::package::RootOfFolder(wide), c.root);
    EXPECT_EQ(setup::package::IsAbsoluteFolder(wide + L"\\"), c.setupTakes);
    EXPECT_EQ(!setupkit::CopyTargetProblem(c.text).has_value(), c.builderTakes);
  }
}

}  // namespace
