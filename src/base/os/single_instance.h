#pragma once
// The machine-wide instance lock. Windows: a named mutex created with initial ownership. Elsewhere: an
// flock'ed file per user, named after the lock, in $XDG_RUNTIME_DIR or the temporary folder. The lock is
// held while the object lives; the program keeps it for the whole process.

#include <string>

namespace base::os {

class SingleInstance {
 public:
  // Creates (or opens) the lock named `name`. Never throws: a lock that cannot be made counts as new, so
  // that a broken lock never keeps the program from starting.
  explicit SingleInstance(const std::string& name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when another process already held a lock of this name when this one was made.
  bool AlreadyExisted() const { return alreadyExisted_; }

 private:
  bool alreadyExisted_ = false;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace base::os
