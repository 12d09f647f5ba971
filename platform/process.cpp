/*
 * Finds the folder of the running program and opens documents through xdg-open. open_document
 * returns 0 once the opener has started, or the errno of the step that failed; how the opener
 * itself ends is not reported.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::string executable_dir() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return "./";
  // readlink writes no terminating zero, so its count sets the length.
  path.resize(static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

int open_document(const std::string& file, const std::string& folder) {
  // The opener runs in a grandchild so that no zombie is left behind; a
  // close-on-exec pipe tells whether the exec itself succeeded.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t child = fork();
  if (child < 0) {
    const int code = errno;
    close(report[0]);
    close(report[1]);
    return code;
  }
  if (child == 0) {
    close(report[0]);
    setsid();
    if (fork() != 0) _exit(0);
    int code = 0;
    // Done in the grandchild, so the caller's own working folder does not change.
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
      code = errno;
    } else {
      execlp("xdg-open", "xdg-open", file.c_str(), static_cast<char*>(nullptr));
      code = errno;
    }
    (void)!write(report[1], &code, sizeof code);
    // _exit skips the exit handlers and stdio buffers inherited from the parent.
    _exit(127);
  }
  // While the parent held this end open, the read below would never see the end of the pipe.
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int code = 0;
  ssize_t got;
  while ((got = read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  // A successful exec closes the pipe with nothing written, so an incomplete read means success.
  return got == static_cast<ssize_t>(sizeof code) ? code : 0;
}

}  // namespace platform
