// The registry on Windows.
#include "platform/win32/win32_registry.h"

#include <stdexcept>

#include "platform/wide_text.h"
#include "platform/win32/win32_error.h"

namespace setup::platform::win32 {
namespace {

// Type and data size of a value; false when it does not exist.
bool QueryInfo(HKEY key, const std::wstring& name, DWORD& type, DWORD& size) {
  type = REG_NONE;
  size = 0;
  return ::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
}

std::string ValueLabel(const std::wstring& name) {
  return "registry value \"" + WideToUtf8(name) + "\"";
}

}  // namespace

Win32RegKey::~Win32RegKey() { ::RegCloseKey(key_); }

bool Win32RegKey::ValueExists(const std::wstring& name) {
  DWORD type, size;
  return QueryInfo(key_, name, type, size);
}

platform::RegType Win32RegKey::ValueType(const std::wstring& name) {
  DWORD type, size;
  if (!QueryInfo(key_, name, type, size)) return platform::RegType::None;
  switch (type) {
    case REG_SZ: return platform::RegType::String;
    case REG_EXPAND_SZ: return platform::RegType::ExpandString;
    case REG_DWORD: return platform::RegType::Integer;
    case REG_BINARY: return platform::RegType::Binary;
    default: return platform::RegType::Other;
  }
}

std::uint32_t Win32RegKey::ValueDataSize(const std::wstring& name) {
  DWORD type, size;
  return QueryInfo(key_, name, type, size) ? size : 0;
}

std::wstring Win32RegKey::ReadString(const std::wstring& name) {
  // The value may change between asking its size and reading it: ask again
  // while the buffer turns out too small.
  for (;;) {
    DWORD type, size;
    if (!QueryInfo(key_, name, type, size)) throw std::runtime_error(ValueLabel(name) + " does not exist");
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw std::runtime_error(ValueLabel(name) + " is not a string");
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const LONG status =
        ::RegQueryValueExW(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) ThrowWin32Error("Cannot read " + ValueLabel(name), static_cast<DWORD>(status));
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw std::runtime_error(ValueLabel(name) + " is not a string");
    // The stored data normally ends with one NUL, but nothing enforces it.
    text.resize(bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
  }
}

std::uint32_t Win32RegKey::ReadInteger(const std::wstring& name) {
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD bytes = sizeof(value);
  const LONG status =
      ::RegQueryValueExW(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
  if (status == ERROR_FILE_NOT_FOUND) throw std::runtime_error(ValueLabel(name) + " does not exist");
  if (status != ERROR_SUCCESS || type != REG_DWORD || bytes != sizeof(value))
    throw std::runtime_error(ValueLabel(name) + " is not a 32-bit integer");
  return value;
}

void Win32RegKey::WriteString(const std::wstring& name, const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);  // with the final NUL
  if (bytes > 0xFFFFFFFFu) throw std::runtime_error("Cannot write " + ValueLabel(name) + ": text too long");
  const LONG status = ::RegSetValueExW(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>(bytes));
  if (status != ERROR_SUCCESS) ThrowWin32Error("Cannot write " + ValueLabel(name), static_cast<DWORD>(status));
}

void Win32RegKey::WriteInteger(const std::wstring& name, std::uint32_t value) {
  const DWORD data = value;
  const LONG status =
      ::RegSetValueExW(key_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
  if (status != ERROR_SUCCESS) ThrowWin32Error("Cannot write " + ValueLabel(name), static_cast<DWORD>(status));
}

std::vector<std::wstring> Win32RegKey::SubkeyNames() {
  std::vector<std::wstring> names;
  std::wstring buffer(256, L'\0');  // key names have at most 255 characters
  for (DWORD index = 0;;) {
    DWORD length = static_cast<DWORD>(buffer.size());
    const LONG status =
        ::RegEnumKeyExW(key_, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA && buffer.size() < 32768) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (status != ERROR_SUCCESS) break;  // ERROR_NO_MORE_ITEMS, or the key went away
    names.emplace_back(buffer.data(), length);
    ++index;
  }
  return names;
}

std::unique_ptr<platform::RegKey> Win32Registry::Open(platform::Hive hive, const std::wstring& path, std::uint32_t access,
                                                 bool create) {
  HKEY root = hive == platform::Hive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  // Paths start at the hive's root with a backslash, which the API does not take.
  std::size_t start = 0;
  while (start < path.size() && path[start] == L'\\') ++start;
  const std::wstring subkey = path.substr(start);
  HKEY key = nullptr;
  LONG status;
  if (create) {
    status = ::RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                               nullptr);
  } else {
    status = ::RegOpenKeyExW(root, subkey.c_str(), 0, access, &key);
  }
  if (status != ERROR_SUCCESS) return nullptr;
  return std::make_unique<Win32RegKey>(key);
}

}  // namespace setup::platform::win32
