// The form of a path a program is started from (see launchable_path.h).
#include "install/launchable_path.h"

namespace setup::install {

std::wstring LaunchablePath(const InstallContext& run, const std::wstring& path, const std::wstring& label,
                            std::size_t reserve) {
  if (path.size() + reserve < kLongestLaunchablePath) return path;
  const std::wstring shortPath = run.os.files.ShortPath(path);
  if (shortPath.empty() || shortPath.size() + reserve >= kLongestLaunchablePath) {
    run.log.Write(label + L": the path is " + std::to_wstring(path.size()) +
                  L" characters long and has no short form; it is used as it is");
    return path;
  }
  run.log.Write(label + L": the path is " + std::to_wstring(path.size()) + L" characters long; its short form " +
                platform::Quoted(shortPath) + L" is used");
  return shortPath;
}

}  // namespace setup::install
