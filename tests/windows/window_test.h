// The progress window of rk.dll seen as a user sees it: a transfer with an
// owner window, watched from another thread that reads the window's texts,
// takes its picture and stops it with the mouse or the keyboard.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rkwin {

std::wstring widen(std::string_view text, unsigned codePage);
std::string utf8(std::wstring_view text);

struct WindowedSend {
  uint32_t port = 0;
  uint32_t address = 1;
  std::string deviceName;
  std::string localName;
  // "stop": a mouse click on "Остановить" once the window shows progress;
  // "esc": Esc pressed and released then; "none": the transfer runs to its
  // end; "noowner": it runs to its end, with no owner passed.
  std::string action = "none";
  std::string picture = "-";  // a PNG of the window once it shows progress; "-" none
};

// Runs RK_SendFile with an owner window of this thread and answers lines:
//   window 0|1           whether the progress window appeared
//   direction TEXT       its direction line
//   bytes TEXT           its byte counter once it showed progress ("stop", "esc")
//   counters GOOD FAILED its exchange counters then
//   keyboard active A focus F  the active window and the focus of its thread then
//                        ("dialog", "control N", or another window's class)
//   picture RC           0 when the picture was written
//   gone 0|1             whether the window went after the action
//   last TEXT            the byte counter last seen
//   rc CODE              what RK_SendFile returned
std::vector<std::string> sendWithWindow(const WindowedSend &send);

}  // namespace rkwin
