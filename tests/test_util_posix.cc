#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "test_util.h"

namespace semicsv::testing {
namespace {

std::vector<std::string> WrapperFromEnvironment() {
  std::vector<std::string> words;
  if (const char* text = std::getenv("SEMICSV_TEST_WRAPPER")) {
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
  }
  return words;
}

}  // namespace

bool RunsUnderWrapper() { return !WrapperFromEnvironment().empty(); }

RunResult RunTool(const std::vector<std::string>& args, const fs::path& cwd,
                  const RunOptions& options) {
  TempDir streams;
  const fs::path out_path = streams.path() / "stdout";
  const fs::path err_path = streams.path() / "stderr";

  // Outer wrapper first: the case's own (which may change the user), then the checker or
  // emulator from the environment, which must start the tool itself.
  std::vector<std::string> argv_text = options.wrapper;
  const std::vector<std::string> checker =
      options.machines_own ? std::vector<std::string>() : WrapperFromEnvironment();
  argv_text.insert(argv_text.end(), checker.begin(), checker.end());
  const bool wrapped = !argv_text.empty();
  if (wrapped) {
    // The wrapper starts the tool by its path; the tool then sees that path as argument 0.
    argv_text.push_back(options.binary);
  } else {
    argv_text.push_back(options.program_name);
  }
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  if (!options.without_argument0) {
    for (std::string& arg : argv_text) argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> env_text{"PATH=/usr/bin:/bin", "LC_ALL=C"};
  for (const char* name : {"HOME", "TMPDIR"}) {  // what a checker such as valgrind may need
    if (const char* value = std::getenv(name)) env_text.push_back(std::string(name) + "=" + value);
  }
  // An entry the caller gives takes the place of the default of its name.
  for (const std::string& entry : options.environment) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    env_text.erase(std::remove_if(env_text.begin(), env_text.end(),
                                  [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
                   env_text.end());
    env_text.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(125);
    dup2(in, 0);
    dup2(options.stdout_fd >= 0 ? options.stdout_fd : out, 1);
    dup2(err, 2);
    if (options.address_space_limit != 0) {
      const rlimit limit{options.address_space_limit, options.address_space_limit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    }
    if (options.file_size_limit != 0) {
      const rlimit limit{options.file_size_limit, options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    execve(wrapped ? argv_text[0].c_str() : options.binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  RunResult result;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  }
  result.out = ReadFileBytes(out_path);
  result.err = ReadFileBytes(err_path);
  return result;
}

}  // namespace semicsv::testing
