// Runs the program's process start (instance lock "Strelio", switches) and nothing else. A second
// instance ends at once with code 0 and prints nothing; an instance that may run prints "running" and
// holds the lock until its standard input closes. Lets tests start real competing processes.
#include <iostream>
#include <string>
#include <vector>

#include "base/os/single_instance.h"
#include "shell/process_start.h"

int main(int argc, char* argv[]) {
  const base::os::SingleInstance instance(shell::kInstanceLockName);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const shell::ProcessOptions options = shell::ParseSwitches(args);
  if (shell::ShouldExitAsSecondInstance(options, instance.AlreadyExisted())) return 0;

  std::cout << "running" << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  return 0;
}
