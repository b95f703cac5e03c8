#include "support/run_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "support/goo_builder.h"

namespace lumaskop::testing {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

StartedProcess::StartedProcess(pid_t pid, std::unique_ptr<TempDir> outputs)
    : pid_(pid), outputs_(std::move(outputs)) {}

StartedProcess::StartedProcess(StartedProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), outputs_(std::move(other.outputs_)) {}

StartedProcess& StartedProcess::operator=(StartedProcess&& other) noexcept {
  if (this != &other) {
    wait();
    pid_ = std::exchange(other.pid_, -1);
    outputs_ = std::move(other.outputs_);
  }
  return *this;
}

StartedProcess::~StartedProcess() { wait(); }

ProcessResult StartedProcess::wait() {
  ProcessResult result;
  if (pid_ < 0) return result;
  int status = 0;
  struct rusage usage {};
  ::wait4(std::exchange(pid_, -1), &status, 0, &usage);
  result.peak_kib = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = slurp(outputs_->file("out"));
  result.err = slurp(outputs_->file("err"));
  return result;
}

StartedProcess start_process(const std::vector<std::string>& argv,
                             const std::map<std::string, std::string>& extra_env) {
  auto dir = std::make_unique<TempDir>();
  const std::string out_path = dir->file("out");
  const std::string err_path = dir->file("err");
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const auto& [k, v] : extra_env) {
      if (v.empty()) ::unsetenv(k.c_str());
      else ::setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return StartedProcess(pid, std::move(dir));
}

ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& extra_env) {
  return start_process(argv, extra_env).wait();
}

}  // namespace lumaskop::testing
