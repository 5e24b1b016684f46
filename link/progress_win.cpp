// The transfer progress window on Windows: dialog 101 as a dialog of the
// system, built in memory from the same template that the Qt window realises,
// and rk.dll's progress module.
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <string_view>
#include <vector>

#include "link/progress_dialog.h"
#include "link/progress_module.h"

namespace rk {
namespace {

std::wstring widen(std::string_view text, UINT codePage) {
  if (text.empty()) return {};
  const int n =
      ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// An extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items)
// as the words the system reads.
class TemplateWords {
 public:
  void word(WORD w) { words_.push_back(w); }
  void dword(DWORD d) {
    word(LOWORD(d));
    word(HIWORD(d));
  }
  void text(std::string_view utf8) {
    for (const wchar_t c : widen(utf8, CP_UTF8))
      word(static_cast<WORD>(c));
    word(0);
  }
  void alignDword() {
    if (words_.size() % 2 != 0) word(0);
  }
  const DLGTEMPLATE *get() const { return reinterpret_cast<const DLGTEMPLATE *>(words_.data()); }

 private:
  std::vector<WORD> words_;
};

// Predefined window classes of the system, by their atoms.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kStaticClass = 0x0082;

// Appends one control; false for a kind this dialog does not use.
bool addControl(TemplateWords &t, const ui::ControlTemplate &c) {
  DWORD style = WS_CHILD;
  if ((c.style & ui::Hidden) == 0) style |= WS_VISIBLE;
  if ((c.style & ui::Disabled) != 0) style |= WS_DISABLED;
  const bool tabStop = (c.style & ui::NoTabStop) == 0;
  WORD atom = 0;
  switch (c.kind) {
    case ui::Kind::PushButton:
    case ui::Kind::DefPushButton:
      atom = kButtonClass;
      style |= c.kind == ui::Kind::DefPushButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
      if (tabStop) style |= WS_TABSTOP;
      break;
    case ui::Kind::GroupBox:
      atom = kButtonClass;
      style |= BS_GROUPBOX;
      break;
    case ui::Kind::Static:
      atom = kStaticClass;
      style |= (c.style & ui::Center) != 0  ? SS_CENTER
               : (c.style & ui::Right) != 0 ? SS_RIGHT
                                            : SS_LEFT;
      if ((c.style & ui::VCenter) != 0) style |= SS_CENTERIMAGE;
      if ((c.style & ui::Sunken) != 0) style |= SS_SUNKEN;
      if ((c.style & ui::NoPrefix) != 0) style |= SS_NOPREFIX;
      break;
    case ui::Kind::ProgressBar:
      break;
    default:
      return false;
  }
  t.alignDword();
  t.dword(0);  // help id
  t.dword(0);  // extended style
  t.dword(style);
  for (const int v : {c.rect.x, c.rect.y, c.rect.w, c.rect.h})
    t.word(static_cast<WORD>(v));
  t.dword(static_cast<DWORD>(c.id));  // kNoId is the system's -1 too
  if (atom != 0) {
    t.word(0xFFFF);
    t.word(atom);
  } else {
    t.text("msctls_progress32");  // PROGRESS_CLASSW
  }
  t.text(c.text);
  t.word(0);  // no creation data
  return true;
}

// The template of a modeless pop-up with caption and modal frame, shown once
// its texts are set; false when a control is of a kind it cannot hold.
bool buildTemplate(const ui::DialogTemplate &d, TemplateWords &t) {
  DWORD style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
  if ((d.style & ui::SysMenu) != 0) style |= WS_SYSMENU;
  if ((d.style & ui::MinimizeBox) != 0) style |= WS_MINIMIZEBOX;
  if ((d.style & ui::Centered) != 0) style |= DS_CENTER;
  t.word(1);       // version
  t.word(0xFFFF);  // extended template
  t.dword(0);      // help id
  t.dword(0);      // extended style
  t.dword(style);
  t.word(static_cast<WORD>(d.controls.size()));
  t.word(0);  // x, y: the system centres the dialog
  t.word(0);
  t.word(static_cast<WORD>(d.size.w));
  t.word(static_cast<WORD>(d.size.h));
  t.word(0);  // no menu
  t.word(0);  // the dialog class
  t.text(d.caption);
  t.word(static_cast<WORD>(d.font.pointSize));
  t.word(FW_NORMAL);
  t.word(0);  // not italic; default character set
  t.text(d.font.face);
  for (const ui::ControlTemplate &c : d.controls) {
    if (!addControl(t, c)) return false;
  }
  return true;
}

HINSTANCE thisModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&thisModule), &module);
  return module;
}

// The window of a transfer, made, updated and closed by the thread that
// runs it.
class ProgressWindow {
 public:
  ProgressWindow(HWND owner, const ProgressState &state)
      : baseGood_(state.goodReplies), baseBad_(state.badAttempts) {
    TemplateWords words;
    if (!buildTemplate(kProgressDialog, words)) return;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    ::CreateDialogIndirectParamW(thisModule(), words.get(), owner, dialogProc,
                                 reinterpret_cast<LPARAM>(this));
    if (window_ == nullptr) return;
    // Names are the platform's single-byte code page, as the caller passed them.
    const std::wstring direction =
        std::wstring(L"ПЭВМ (") + widen(state.localName, CP_ACP) +
        (state.operation == 1 ? L") ==> Контроллер" : L") <== Контроллер") +
        std::to_wstring(state.address) + L" (" + widen(state.remoteName, CP_ACP) + L")";
    ::SetDlgItemTextW(window_, kProgressDirection, direction.c_str());
    ::SendDlgItemMessageW(window_, kProgressBar, PBM_SETRANGE32, 0, 100);
    ::ShowWindow(window_, SW_SHOW);
  }

  ~ProgressWindow() {
    if (window_ != nullptr) ::DestroyWindow(window_);
  }
  ProgressWindow(const ProgressWindow &) = delete;
  ProgressWindow &operator=(const ProgressWindow &) = delete;

  bool created() const { return window_ != nullptr; }

  bool update(const ProgressState &state) {
    if (window_ == nullptr) return false;
    const uint32_t percent = state.bytesTotal == 0
                                 ? 0
                                 : static_cast<uint32_t>(state.bytesDone * 100u) / state.bytesTotal;
    const std::wstring bytes = std::to_wstring(state.bytesDone) + L" байт из " +
                               std::to_wstring(state.bytesTotal) + L" (" +
                               std::to_wstring(percent) + L"%)";
    ::SetDlgItemTextW(window_, kProgressBytes, bytes.c_str());
    ::SetDlgItemTextW(window_, kProgressGood,
                      std::to_wstring(state.goodReplies - baseGood_).c_str());
    ::SetDlgItemTextW(window_, kProgressFailed,
                      std::to_wstring(state.badAttempts - baseBad_).c_str());
    ::SendDlgItemMessageW(window_, kProgressBar, PBM_SETPOS, percent, 0);
    // The messages of the window and its controls only: the release of Esc
    // ends the transfer, everything else goes its usual way.
    MSG msg;
    while (window_ != nullptr && ::PeekMessageW(&msg, window_, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_KEYUP && msg.wParam == VK_ESCAPE) {
        ::DestroyWindow(window_);
        return false;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    return window_ != nullptr;
  }

 private:
  // "Остановить" (control 2), control 1 and the close box end the dialog;
  // the window then forgets itself, and the next update answers no.
  static INT_PTR CALLBACK dialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case WM_INITDIALOG: {
        auto *self = reinterpret_cast<ProgressWindow *>(lParam);
        ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        self->window_ = hwnd;
        return TRUE;
      }
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
          ::DestroyWindow(hwnd);
          return TRUE;
        }
        return FALSE;
      case WM_NCDESTROY:
        if (auto *self = reinterpret_cast<ProgressWindow *>(::GetWindowLongPtrW(hwnd, DWLP_USER))) {
          self->window_ = nullptr;
        }
        return FALSE;
      default:
        return FALSE;
    }
  }

  HWND window_ = nullptr;
  uint32_t baseGood_;
  uint32_t baseBad_;
};

// Any thread may run a transfer with a window: the window is that thread's.
void *openWindow(void *owner, const ProgressState *state) {
  if (owner == nullptr) return nullptr;
  auto *window = new ProgressWindow(static_cast<HWND>(owner), *state);
  if (window->created()) return window;
  delete window;
  return nullptr;
}

bool updateWindow(void *window, const ProgressState *state) {
  return static_cast<ProgressWindow *>(window)->update(*state);
}

void closeWindow(void *window) {
  delete static_cast<ProgressWindow *>(window);
}

constexpr ProgressModule kModule{kProgressModuleVersion, openWindow, updateWindow, closeWindow};

}  // namespace

const ProgressModule *progressModule() {
  return &kModule;
}

}  // namespace rk
