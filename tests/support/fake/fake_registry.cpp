// The fake registry: two hives in memory, the 32-bit view's redirection,
// and a record of every open.
#include <stdexcept>

#include "fake/fake_platform.h"

namespace setup::fake {
namespace {

std::wstring Trim(const std::wstring& path) {
  std::wstring p = path;
  while (!p.empty() && p.front() == L'\\') p.erase(p.begin());
  while (!p.empty() && p.back() == L'\\') p.pop_back();
  return p;
}

std::wstring HiveName(platform::Hive hive) { return hive == platform::Hive::LocalMachine ? L"HKLM" : L"HKCU"; }

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// An open key of the fake registry.
class FakeKey : public platform::RegKey {
 public:
  FakeKey(FakeRegistry& registry, platform::Hive hive, std::wstring path)
      : registry_(registry), hive_(hive), path_(std::move(path)) {}

  bool ValueExists(const std::wstring& name) override {
    if (registry_.Fails(L"RegKey::ValueExists")) return false;
    return Value(name) != nullptr;
  }
  platform::RegType ValueType(const std::wstring& name) override {
    if (registry_.Fails(L"RegKey::ValueType")) return platform::RegType::None;
    auto* v = Value(name);
    return v ? v->type : platform::RegType::None;
  }
  std::uint32_t ValueDataSize(const std::wstring& name) override {
    if (registry_.Fails(L"RegKey::ValueDataSize")) return 0;
    auto* v = Value(name);
    if (!v) return 0;
    switch (v->type) {
      case platform::RegType::String:
      case platform::RegType::ExpandString:
        return static_cast<std::uint32_t>((v->text.size() + 1) * 2);
      case platform::RegType::Integer:
        return 4;
      default:
        return static_cast<std::uint32_t>(v->data.size());
    }
  }
  std::wstring ReadString(const std::wstring& name) override {
    if (registry_.Fails(L"RegKey::ReadString")) throw std::runtime_error("registry read failed: access denied");
    auto* v = Value(name);
    if (!v || (v->type != platform::RegType::String && v->type != platform::RegType::ExpandString)) {
      throw std::runtime_error("registry value is not a string");
    }
    return v->text;
  }
  std::uint32_t ReadInteger(const std::wstring& name) override {
    if (registry_.Fails(L"RegKey::ReadInteger")) throw std::runtime_error("registry read failed: access denied");
    auto* v = Value(name);
    if (!v || v->type != platform::RegType::Integer) throw std::runtime_error("registry value is not an integer");
    return v->number;
  }
  void WriteString(const std::wstring& name, const std::wstring& text) override {
    if (registry_.failWrites || registry_.Fails(L"RegKey::WriteString")) throw std::runtime_error("registry write failed");
    registry_.SetString(hive_, path_, name, text);
    registry_.events_.push_back(L"reg write " + HiveName(hive_) + L"\\" + path_ + L" " + name + L" = " + text);
  }
  void WriteInteger(const std::wstring& name, std::uint32_t value) override {
    if (registry_.failWrites || registry_.Fails(L"RegKey::WriteInteger")) throw std::runtime_error("registry write failed");
    registry_.SetInteger(hive_, path_, name, value);
    registry_.events_.push_back(L"reg write " + HiveName(hive_) + L"\\" + path_ + L" " + name + L" = " +
                                std::to_wstring(value));
  }
  std::vector<std::wstring> SubkeyNames() override {
    if (registry_.Fails(L"RegKey::SubkeyNames")) return {};
    return registry_.Subkeys(hive_, path_);
  }

 private:
  FakeValue* Value(const std::wstring& name) {
    auto* key = registry_.Find(hive_, path_);
    if (!key) return nullptr;
    auto it = key->values.find(Lower(name));
    return it == key->values.end() ? nullptr : &it->second.second;
  }

  FakeRegistry& registry_;
  platform::Hive hive_;
  std::wstring path_;
};

}  // namespace

std::wstring FakeRegistry::Resolve(platform::Hive hive, const std::wstring& path, std::uint32_t access) const {
  std::wstring p = Trim(path);
  if (!wow64 || hive != platform::Hive::LocalMachine || (access & platform::kKeyWow64_64Key)) return p;
  std::wstring lower = Lower(p);
  if (lower.find(L"wow6432node") != std::wstring::npos) return p;
  if (StartsWith(lower, L"software\\classes\\")) {
    return p.substr(0, 17) + L"Wow6432Node\\" + p.substr(17);
  }
  if (StartsWith(lower, L"software\\")) return p.substr(0, 9) + L"Wow6432Node\\" + p.substr(9);
  return p;
}

std::unique_ptr<platform::RegKey> FakeRegistry::Open(platform::Hive hive, const std::wstring& path, std::uint32_t access,
                                                bool create) {
  std::wstring resolved = Resolve(hive, path, access);
  bool opened = false;
  if (!Fails(L"Registry::Open") && !failOpen.count(Lower(resolved))) {
    if (Find(hive, resolved)) {
      opened = true;
    } else if (create) {
      Make(hive, resolved);
      opened = true;
    }
  }
  opens.push_back({hive, path, resolved, access, create, opened});
  if (!opened) return nullptr;
  return std::make_unique<FakeKey>(*this, hive, resolved);
}

FakeRegistry::Key* FakeRegistry::Find(platform::Hive hive, const std::wstring& path) {
  auto it = keys_.find({static_cast<int>(hive), Lower(Trim(path))});
  return it == keys_.end() ? nullptr : &it->second;
}

FakeRegistry::Key& FakeRegistry::Make(platform::Hive hive, const std::wstring& path) {
  std::wstring p = Trim(path);
  // Parents first, so subkey listing sees every level.
  for (std::size_t pos = p.find(L'\\'); pos != std::wstring::npos; pos = p.find(L'\\', pos + 1)) {
    std::pair<int, std::wstring> id{static_cast<int>(hive), Lower(p.substr(0, pos))};
    if (!keys_.count(id)) {
      keys_[id].name = p.substr(0, pos);
      keyOrder_.push_back(id);
    }
  }
  std::pair<int, std::wstring> id{static_cast<int>(hive), Lower(p)};
  if (!keys_.count(id)) {
    keys_[id].name = p;
    keyOrder_.push_back(id);
  }
  return keys_[id];
}

std::vector<std::wstring> FakeRegistry::Subkeys(platform::Hive hive, const std::wstring& path) const {
  std::wstring prefix = Lower(Trim(path)) + L"\\";
  std::vector<std::wstring> names;
  for (const auto& id : keyOrder_) {
    if (id.first != static_cast<int>(hive) || !StartsWith(id.second, prefix)) continue;
    std::wstring rest = id.second.substr(prefix.size());
    if (rest.empty() || rest.find(L'\\') != std::wstring::npos) continue;
    const std::wstring& full = keys_.at(id).name;
    names.push_back(full.substr(full.size() - rest.size()));
  }
  return names;
}

void FakeRegistry::CreateKey(platform::Hive hive, const std::wstring& path) { Make(hive, path); }

void FakeRegistry::SetString(platform::Hive hive, const std::wstring& path, const std::wstring& name,
                             const std::wstring& text, platform::RegType type) {
  FakeValue v;
  v.type = type;
  v.text = text;
  Make(hive, path).values[Lower(name)] = {name, v};
}

void FakeRegistry::SetInteger(platform::Hive hive, const std::wstring& path, const std::wstring& name,
                              std::uint32_t value) {
  FakeValue v;
  v.type = platform::RegType::Integer;
  v.number = value;
  Make(hive, path).values[Lower(name)] = {name, v};
}

void FakeRegistry::SetBinary(platform::Hive hive, const std::wstring& path, const std::wstring& name,
                             std::vector<std::uint8_t> data) {
  FakeValue v;
  v.type = platform::RegType::Binary;
  v.data = std::move(data);
  Make(hive, path).values[Lower(name)] = {name, v};
}

bool FakeRegistry::HasKey(platform::Hive hive, const std::wstring& path) const {
  return keys_.count({static_cast<int>(hive), Lower(Trim(path))}) > 0;
}

std::optional<FakeValue> FakeRegistry::Get(platform::Hive hive, const std::wstring& path,
                                           const std::wstring& name) const {
  auto it = keys_.find({static_cast<int>(hive), Lower(Trim(path))});
  if (it == keys_.end()) return std::nullopt;
  auto v = it->second.values.find(Lower(name));
  if (v == it->second.values.end()) return std::nullopt;
  return v->second.second;
}

}  // namespace setup::fake
