#pragma once
// Runs a program with arguments (no shell) and collects its exit code and output.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lumaskop::testing {

class TempDir;

struct ProcessResult {
  int exit_code = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
  long peak_kib = 0;  // the program's peak resident memory, KiB
};

// A program started by start_process that runs alongside the caller until wait().
class StartedProcess {
 public:
  // process: the pid on POSIX, the process handle on Windows (-1: the start failed).
  StartedProcess(std::intptr_t process, std::unique_ptr<TempDir> outputs);
  StartedProcess(StartedProcess&&) noexcept;
  StartedProcess& operator=(StartedProcess&&) noexcept;
  ~StartedProcess();
  // Waits for the program to end and collects what it wrote.
  ProcessResult wait();
  // The pid on POSIX, the process handle on Windows (-1: the start failed).
  std::intptr_t id() const { return process_; }

 private:
  std::intptr_t process_ = -1;
  std::unique_ptr<TempDir> outputs_;
};

// Starts argv[0] with argv; extra_env entries are set (or, with an empty value, unset) for it.
StartedProcess start_process(const std::vector<std::string>& argv,
                             const std::map<std::string, std::string>& extra_env = {});

// Runs argv[0] with argv to its end; extra_env as for start_process.
ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& extra_env = {});

}  // namespace lumaskop::testing
