/*
 * Starts a child process with its three standard streams on pipes, polls them until both outputs
 * reach end of file, then reaps the child and reports its exit code. run_python and run_perl build
 * an argument list and go through run_tool. A program that cannot be started does not throw here;
 * it shows as exit code 127.
 */
#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testing_support {
namespace {

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace

ToolResult run_tool(const std::vector<std::string>& argv, const std::string& input) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec drops the child's spare pipe ends at execvp, among them the write end of its own
  // input, which would hold back end of file. The dup2 copies on 0, 1 and 2 do not inherit the
  // flag.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // While the parent still held the write ends of the outputs, its reads would never see end of
  // file.
  close_quietly(in_pipe[0]);
  close_quietly(out_pipe[1]);
  close_quietly(err_pipe[1]);

  ToolResult result;
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (input.empty()) {
    close_quietly(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  char buffer[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      // A hang-up without data also counts: the read below then returns 0 and the descriptor is
      // closed.
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == in_fd) {
        ssize_t w = ::write(fd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == input.size()) {
          close_quietly(in_fd);
          in_fd = -1;
        }
        continue;
      }
      ssize_t r = ::read(fd, buffer, sizeof buffer);
      if (r <= 0) {
        close_quietly(fd);
        (fd == out_fd ? out_fd : err_fd) = -1;
      } else {
        (fd == out_fd ? result.out : result.err).append(buffer, static_cast<size_t>(r));
      }
    }
  }
  close_quietly(in_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and gives -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ToolResult run_python(const std::string& script, const std::vector<std::string>& args) {
  // Python hands everything after the -c script to it, from sys.argv[1] on.
  std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_tool(argv);
}

ToolResult run_perl(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"perl", "-e", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_tool(argv);
}

}  // namespace testing_support
