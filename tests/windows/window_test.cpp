/*
 * Runs RK_SendFile with an owner window on the calling thread while a second thread watches the
 * progress dialog that call shows. The watcher finds the dialog among the transfer thread's
 * windows by class and caption, reads its texts, optionally takes a picture of it and clicks Stop
 * or presses Escape, then waits for it to close; each finding becomes one line of text. The done
 * flag, set once RK_SendFile returns, ends the watcher's waits early, and the lines are read only
 * after the watcher has been joined. widen and utf8 convert texts between code pages and UTF-8 for
 * the helper's output.
 */
#include "tests/windows/window_test.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "rk.h"
#include "tests/windows/png.h"

namespace rkwin {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The progress dialog is recognised by this caption, compared in UTF-8 with its window text.
constexpr wchar_t kCaption[] = L"Обмен с удаленным устройством";
// Control ids in the progress dialog that the watcher reads or clicks.
constexpr int kStop = 2;
constexpr int kDirection = 1000;
constexpr int kGood = 1002;
constexpr int kFailed = 1003;
constexpr int kBytes = 1005;

// The text of a window, read without a message to its thread (which
// handles messages only between two polls of the transfer).
std::string textOf(HWND window) {
  wchar_t buf[512];
  const int n = ::InternalGetWindowText(window, buf, 512);
  // A failed read gives a negative or zero count, taken as an empty text.
  return utf8(std::wstring_view(buf, static_cast<size_t>(n > 0 ? n : 0)));
}

std::string itemText(HWND dialog, int id) {
  return textOf(::GetDlgItem(dialog, id));
}

struct Search {
  HWND found = nullptr;
};

// "#32770" is the system dialog class; returning FALSE stops the enumeration at the first match.
BOOL CALLBACK findDialog(HWND window, LPARAM param) {
  wchar_t cls[32];
  if (::IsWindowVisible(window) && ::GetClassNameW(window, cls, 32) > 0 &&
      std::wstring_view(cls) == L"#32770" && utf8(kCaption) == textOf(window)) {
    reinterpret_cast<Search *>(param)->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND progressWindow(DWORD thread) {
  Search s;
  ::EnumThreadWindows(thread, findDialog, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The window as the screen shows it.
uint32_t takePicture(HWND window, const std::string &path) {
  RECT r{};
  ::GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  // A negative height makes the bitmap top-down, so rows come out in the order writePng expects.
  info.bmiHeader.biHeight = -h;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  uint32_t rc = bitmap != nullptr ? 0 : ::GetLastError();
  if (rc == 0) {
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    // Copies from the screen, so the picture shows whatever is on top at that spot.
    if (!::BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY)) rc = ::GetLastError();
    ::SelectObject(memory, old);
  }
  if (rc == 0) {
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(w) * h * 3);
    const auto *bgra = static_cast<const uint8_t *>(bits);
    // The section holds 4 bytes per pixel in blue, green, red order; the fourth byte is dropped.
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
      rgb.push_back(bgra[4 * i + 2]);
      rgb.push_back(bgra[4 * i + 1]);
      rgb.push_back(bgra[4 * i]);
    }
    if (!writePng(path, w, h, rgb)) rc = ERROR_WRITE_FAULT;
  }
  // Releases the GDI objects on every path; rc is 0 or the first error.
  if (bitmap != nullptr) ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return rc;
}

// A left click in the middle of the control, as the mouse makes it.
void click(HWND control) {
  RECT r{};
  ::GetWindowRect(control, &r);
  ::SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  INPUT in[2] = {};
  in[0].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].type = INPUT_MOUSE;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(2, in, sizeof(INPUT));
}

// "dialog", "control N" (one of its controls) or the class of another window.
std::string describe(HWND w, HWND dialog) {
  if (w == nullptr) return "none";
  if (w == dialog) return "dialog";
  if (::GetParent(w) == dialog) return "control " + std::to_string(::GetDlgCtrlID(w));
  wchar_t cls[64];
  ::GetClassNameW(w, cls, 64);
  return utf8(cls);
}

// Which window of the dialog's thread is active and which has the focus.
std::string keyboardState(HWND dialog) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(dialog, nullptr), &info);
  return "active " + describe(info.hwndActive, dialog) + " focus " +
         describe(info.hwndFocus, dialog);
}

void pressEscape(HWND dialog) {
  ::SetForegroundWindow(dialog);
  INPUT in[2] = {};
  in[0].type = INPUT_KEYBOARD;
  in[0].ki.wVk = VK_ESCAPE;
  in[1].type = INPUT_KEYBOARD;
  in[1].ki.wVk = VK_ESCAPE;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(2, in, sizeof(INPUT));
}

bool showsProgress(HWND dialog) {
  const std::string bytes = itemText(dialog, kBytes);
  // An empty text or one starting with '0' means no bytes have gone yet.
  return !bytes.empty() && bytes[0] != '0';
}

// Runs on its own thread while the transfer runs on the window's.
void watch(const WindowedSend &send, DWORD transferThread, const std::atomic<bool> &done,
           std::vector<std::string> &lines) {
  HWND dialog = nullptr;
  // dialog is set inside the condition; done ends the wait when the transfer finished without the
  // dialog being found.
  waitFor([&] { return done || (dialog = progressWindow(transferThread)) != nullptr; }, 20s);
  lines.push_back(std::string("window ") + (dialog != nullptr ? "1" : "0"));
  if (dialog == nullptr) return;
  // The direction is set before the window shows.
  lines.push_back("direction " + itemText(dialog, kDirection));
  std::string last;
  // With "none" the watcher only looks and waits for the dialog to close.
  if (send.action != "none") {
    waitFor([&] { return done || showsProgress(dialog); }, 20s);
    lines.push_back("bytes " + itemText(dialog, kBytes));
    lines.push_back("counters " + itemText(dialog, kGood) + " " + itemText(dialog, kFailed));
    if (send.picture != "-") {
      // The window paints between two polls, after its texts change.
      std::this_thread::sleep_for(200ms);
      lines.push_back("picture " + std::to_string(takePicture(dialog, send.picture)));
    }
    if (send.action == "stop") click(::GetDlgItem(dialog, kStop));
    // Taken after a Stop click and before Escape, to show where the keyboard focus stands.
    lines.push_back("keyboard " + keyboardState(dialog));
    if (send.action == "esc") pressEscape(dialog);
  }
  // Keeps the last byte count read before the window was destroyed.
  const bool gone = waitFor(
      [&] {
        if (!::IsWindow(dialog)) return true;
        last = itemText(dialog, kBytes);
        return false;
      },
      30s);
  lines.push_back(std::string("gone ") + (gone ? "1" : "0"));
  lines.push_back("last " + last);
}

LRESULT CALLBACK ownerProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(window, msg, wParam, lParam);
}

// Registering again on a later call fails, but the class stays registered, so CreateWindowW still
// works.
HWND createOwner() {
  WNDCLASSW cls{};
  cls.lpfnWndProc = ownerProc;
  cls.hInstance = ::GetModuleHandleW(nullptr);
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  cls.lpszClassName = L"RkWineOwner";
  ::RegisterClassW(&cls);
  return ::CreateWindowW(L"RkWineOwner", L"Владелец", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640,
                         480, nullptr, nullptr, cls.hInstance, nullptr);
}

}  // namespace

std::wstring widen(std::string_view text, unsigned codePage) {
  // Empty input returns early, since the system calls reject a zero length.
  if (text.empty()) return {};
  // The first call only measures the result; the second converts into a buffer of that size.
  const int n =
      ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

std::vector<std::string> sendWithWindow(const WindowedSend &send) {
  HWND owner = createOwner();
  std::atomic<bool> done{false};
  std::vector<std::string> lines;
  // send, done and lines are passed by reference; the join below keeps them alive and keeps lines
  // untouched here until the watcher is finished.
  std::thread watcher(watch, std::cref(send), ::GetCurrentThreadId(), std::cref(done),
                      std::ref(lines));
  const uint32_t rc =
      RK_SendFile(send.port, send.address, send.action == "noowner" ? nullptr : owner,
                  send.deviceName.c_str(), send.localName.c_str());
  done = true;
  watcher.join();
  lines.push_back("rc " + std::to_string(rc));
  ::DestroyWindow(owner);
  return lines;
}

}  // namespace rkwin
