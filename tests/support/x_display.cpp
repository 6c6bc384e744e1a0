/*
 * Starts a private Xvfb for the test program and points the process's later windows at it. The
 * constructor spawns Xvfb with the write end of a pipe as its -displayfd, reads the display number
 * Xvfb reports, then sets DISPLAY and the Qt and session bus variables. The destructor terminates
 * the server and waits for it. On any failure pid_ ends at -1 and error_ names the step that
 * failed.
 */
#include "testsupport/x_display.h"

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

XDisplay::XDisplay() {
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "no pipe for Xvfb";
    return;
  }
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child closes its copy of the read end, so this process is the only reader.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end at once, so if Xvfb dies without writing, read sees end of
  // file instead of waiting out the timeout.
  close(fds[1]);
  if (spawned != 0) {
    pid_ = -1;
    error_ = "Xvfb cannot be started (is the package xvfb installed?)";
    close(fds[0]);
    return;
  }
  // Xvfb writes the display number once it accepts clients.
  std::string number;
  // Each byte is awaited for at most 30 seconds, and reading stops at the newline, so an output of
  // "99\n" gives name_ ":99".
  pollfd ready{fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&ready, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    error_ = "Xvfb gave no display";
    // The server is stopped and reaped so that a failed start leaves no Xvfb running.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return;
  }
  name_ = ":" + number;
  setenv("DISPLAY", name_.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // No session bus: the windows need none, and its client library keeps
  // memory the leak checker would report.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "0", 1);
}

XDisplay::~XDisplay() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace testsupport
