// The private temporary folder on Windows: CreateDirectoryW with an access
// list that names only the current user (and the system).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h:
#include <sddl.h>

#include <fmt/format.h>

#include <filesystem>
#include <vector>

#include "engine/process.h"
#include "engine/temp_folder.h"
#include "engine/windows_system.h"

namespace quarvel {

TTempFolder::TTempFolder() {
  // Only the current user (and the system) may enter the folder: a
  // protected access list naming this user's SID, inherited by the files in it.
  std::wstring userSid;
  {
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
      THandle tokenHandle(token);
      DWORD size = 0;
      ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
      std::vector<unsigned char> buffer(size);
      wchar_t* sidText = nullptr;
      if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
          ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                                   &sidText)) {
        userSid = sidText;
        ::LocalFree(sidText);
      }
    }
  }
  if (userSid.empty()) {
    error_ = TSystemError::FromWindows(::GetLastError(), "cannot read the current user's identity");
    return;
  }
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + userSid + L")(A;OICI;FA;;;SY)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    error_ = TSystemError::FromWindows(::GetLastError(), "cannot make a private access list");
    return;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const std::wstring directory = Wide(GetTempDirectory());
  const std::string operation = fmt::format("cannot create a folder in {}", Narrow(directory));
  bool failed = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = directory + RandomName(L"quarvel");
    if (::CreateDirectoryW(name.c_str(), &attributes)) {
      path_ = Narrow(FullPath(name)) + '\\';  // absolute, whatever TMP held
      break;
    }
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS) {
      error_ = TSystemError::FromWindows(code, operation);
      failed = true;
      break;
    }
  }
  ::LocalFree(descriptor);
  if (path_.empty() && !failed) error_ = TSystemError::Because(operation, "no unique name found");
}

TTempFolder::~TTempFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(Wide(path_)), ec);
}

}  // namespace quarvel
