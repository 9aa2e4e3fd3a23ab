#include "base/os/single_instance.h"

#include <windows.h>

namespace base::os {

SingleInstance::SingleInstance(const std::string& name) {
  const std::wstring wideName(name.begin(), name.end());  // lock names are ASCII
  HANDLE handle = ::CreateMutexW(nullptr, TRUE, wideName.c_str());
  alreadyExisted_ = ::GetLastError() == ERROR_ALREADY_EXISTS;
  handle_ = handle;
}

SingleInstance::~SingleInstance() {
  if (handle_ != nullptr) ::CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace base::os
