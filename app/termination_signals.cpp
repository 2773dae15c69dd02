#include "app/termination_signals.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quarvel::app {

namespace {

// The write end of the pipe, for the handler (async-signal-safe: write only).
int g_signalWrite = -1;

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a pending wake-up.
  [[maybe_unused]] const ssize_t written = ::write(g_signalWrite, &byte, 1);
  errno = saved;
}

}  // namespace

void HandleTerminationSignals(std::function<void()> onSignal) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return;
  g_signalWrite = fds[1];
  auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                   [read = fds[0], onSignal = std::move(onSignal)] {
                     char bytes[16];
                     while (::read(read, bytes, sizeof bytes) > 0) {
                     }
                     onSignal();
                   });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void AskBeforeSessionEnd(std::function<bool()> mayEnd) {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!application) return;
  // Direct: the session manager waits for the answer within this call.
  QObject::connect(
      application, &QGuiApplication::commitDataRequest, application,
      [mayEnd = std::move(mayEnd)](QSessionManager& manager) {
        // Without leave to interact nothing can be asked; the session ends.
        if (!manager.allowsInteraction()) return;
        const bool mayEndNow = mayEnd();
        manager.release();
        if (!mayEndNow) manager.cancel();
      },
      Qt::DirectConnection);
}

}  // namespace quarvel::app
