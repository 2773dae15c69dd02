// The window's answer to the end of the Windows session
// (app/termination_signals_windows.cpp), without Qt: its hidden window is a
// top-level window of this process, agrees to the end, and runs the action
// once, before WM_ENDSESSION returns; an end called off runs nothing. The
// messages come from another thread, as Windows sends them from outside,
// while this one pumps its messages as the window's event loop does.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>

#include "app/termination_signals.h"
#include "tests/support/session_window_windows.h"

namespace {

// Sends `message` to `window` from a thread of its own and pumps this
// thread's messages until it is answered; the answer.
LRESULT SendFromOutside(HWND window, UINT message, WPARAM wparam) {
  std::atomic<bool> answered = false;
  LRESULT answer = 0;
  std::thread sender([&] {
    answer = ::SendMessageW(window, message, wparam, ENDSESSION_LOGOFF);
    answered = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  }
  sender.join();
  return answer;
}

TEST(EndSession, ActionRunsOnceBeforeTheEndIsAnswered) {
  int runs = 0;
  bool cleanedUp = false;
  quarvel::app::HandleTerminationSignals([&] {
    ++runs;
    // Cleanup that takes a while, as ending the interpreter may.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cleanedUp = true;
  });
  const HWND window = quarvel::test::SessionWindow(::GetCurrentProcessId());
  ASSERT_NE(window, nullptr) << "no hidden top-level window";
  EXPECT_FALSE(::IsWindowVisible(window));

  EXPECT_EQ(SendFromOutside(window, WM_QUERYENDSESSION, 0), TRUE);
  EXPECT_EQ(runs, 0) << "the question alone ends nothing";
  // The end called off.
  SendFromOutside(window, WM_ENDSESSION, FALSE);
  EXPECT_EQ(runs, 0);

  SendFromOutside(window, WM_ENDSESSION, TRUE);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(cleanedUp) << "WM_ENDSESSION returned before the action was done";
  SendFromOutside(window, WM_ENDSESSION, TRUE);
  EXPECT_EQ(runs, 1);
}

}  // namespace
