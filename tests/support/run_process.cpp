/*
 * Starts a program directly, with no shell, its standard input on the null device and its standard
 * output and error written to files "out" and "err" in a fresh TempDir, and on wait reaps it and
 * reads both files back. StartedProcess owns the process (pid or handle) and that TempDir
 * together. wait swaps process_ for -1 before anything else, so a second wait, the destructor or a
 * move assignment gets a default ProcessResult. On POSIX the environment is changed inside the
 * forked child; on Windows a whole environment block is built and handed to CreateProcessW.
 * run_process is start_process followed at once by wait.
 */
#include "support/run_process.h"

#ifdef _WIN32
#include <windows.h>

#include <cwctype>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "support/goo_builder.h"
#include "support/system.h"

namespace lumaskop::testing {
namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef _WIN32
std::wstring wide(const std::string& utf8) { return fs_path(utf8).wstring(); }

// One argument quoted so that the C runtime's command-line parser gives it back unchanged.
std::wstring quote(const std::wstring& arg) {
  // An argument with no space, tab, newline, vertical tab or quote passes unchanged. An empty one
  // is always quoted, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double only in front of a quote; the quote itself is escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// Windows variable names ignore case, so PATH and Path share one key here. An extra_env entry
// therefore replaces an existing variable whatever its case.
struct NoCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](wchar_t x, wchar_t y) { return std::towupper(x) < std::towupper(y); });
  }
};

// This process's environment with extra_env applied, as CreateProcessW takes it.
std::wstring environment_block(const std::map<std::string, std::string>& extra_env) {
  std::map<std::wstring, std::wstring, NoCase> vars;
  wchar_t* env = ::GetEnvironmentStringsW();
  for (const wchar_t* p = env; *p != L'\0'; p += std::wcslen(p) + 1) {
    std::wstring entry = p;
    // Entries such as "=C:=C:\\" (per-drive folders) start with "=".
    std::size_t eq = entry.find(L'=', 1);
    if (eq != std::wstring::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  ::FreeEnvironmentStringsW(env);
  for (const auto& [k, v] : extra_env) {
    // An empty value removes the variable, as the POSIX branch does with unsetenv.
    if (v.empty()) vars.erase(wide(k));
    else vars[wide(k)] = wide(v);
  }
  std::wstring block;
  // Each entry ends in a null character, and the final extra null closes the block.
  for (const auto& [k, v] : vars) block += k + L"=" + v + L'\0';
  return block + L'\0';
}

HANDLE inheritable(const std::wstring& path, DWORD access, DWORD creation) {
  // The handles are inheritable and open for shared reading and writing. They reach the child as
  // its standard handles because CreateProcessW is called with handle inheritance on.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, creation,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}
#endif

}  // namespace

StartedProcess::StartedProcess(std::intptr_t process, std::unique_ptr<TempDir> outputs)
    : process_(process), outputs_(std::move(outputs)) {}

// The moved-from object keeps process_ at -1, so its destructor's wait returns at once and never
// touches its now empty outputs_.
StartedProcess::StartedProcess(StartedProcess&& other) noexcept
    : process_(std::exchange(other.process_, -1)), outputs_(std::move(other.outputs_)) {}

StartedProcess& StartedProcess::operator=(StartedProcess&& other) noexcept {
  if (this != &other) {
    // The process already held is reaped first, so it is not left running unwaited once its
    // TempDir goes.
    wait();
    process_ = std::exchange(other.process_, -1);
    outputs_ = std::move(other.outputs_);
  }
  return *this;
}

StartedProcess::~StartedProcess() { wait(); }

#ifdef _WIN32
ProcessResult StartedProcess::wait() {
  ProcessResult result;
  if (process_ == -1) return result;
  // process_ is cleared before waiting, so any later wait returns a default result.
  auto process = reinterpret_cast<HANDLE>(std::exchange(process_, -1));
  ::WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  // exit_code stays -1 if the exit code cannot be read; peak_kib stays 0 on Windows.
  if (::GetExitCodeProcess(process, &code)) result.exit_code = static_cast<int>(code);
  ::CloseHandle(process);
  result.out = slurp(outputs_->file("out"));
  result.err = slurp(outputs_->file("err"));
  return result;
}

StartedProcess start_process(const std::vector<std::string>& argv,
                             const std::map<std::string, std::string>& extra_env) {
  auto dir = std::make_unique<TempDir>();
  std::wstring command;
  // Each argument is quoted and joined with single spaces. CreateProcessW needs a writable buffer
  // here, so command.data() is passed.
  for (const std::string& a : argv) command += (command.empty() ? L"" : L" ") + quote(wide(a));
  std::wstring env = environment_block(extra_env);
  HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = inheritable(wide(dir->file("out")), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = inheritable(wide(dir->file("err")), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const std::wstring program = wide(argv[0]);
  std::intptr_t process = -1;
  // CREATE_UNICODE_ENVIRONMENT matches the wide block. If the start fails, process stays -1 and
  // wait returns a default result.
  if (::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, env.data(), nullptr, &si, &pi)) {
    ::CloseHandle(pi.hThread);
    process = reinterpret_cast<std::intptr_t>(pi.hProcess);
  }
  // The parent's copies are closed whether or not the start succeeded; a started child keeps its
  // own inherited handles.
  for (HANDLE h : {in, out, err}) ::CloseHandle(h);
  return StartedProcess(process, std::move(dir));
}
#else
ProcessResult StartedProcess::wait() {
  ProcessResult result;
  if (process_ < 0) return result;
  int status = 0;
  struct rusage usage {};
  ::wait4(static_cast<pid_t>(std::exchange(process_, -1)), &status, 0, &usage);
  // wait4 fills usage for the reaped child, and ru_maxrss becomes peak_kib.
  result.peak_kib = usage.ru_maxrss;
  // A child ended by a signal leaves exit_code at -1.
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
  // If fork fails, pid is -1; the StartedProcess then holds -1 and wait returns at once.
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The environment is changed only in the child, so the test process's own environment stays
    // untouched.
    for (const auto& [k, v] : extra_env) {
      if (v.empty()) ::unsetenv(k.c_str());
      else ::setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> args;
    // execv does no PATH search, so argv[0] must be a path. The pointers stay valid because argv
    // outlives the exec.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // Only the child opens "out" and "err", so they exist once it has started.
  return StartedProcess(pid, std::move(dir));
}
#endif

ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& extra_env) {
  // wait empties the temporary StartedProcess, so its destructor has nothing left to do.
  return start_process(argv, extra_env).wait();
}

}  // namespace lumaskop::testing
