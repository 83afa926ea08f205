// The IAccessible object of a window that draws its own controls. It holds
// no decisions: every answer comes from the window's element tree.
#include "ui/win32/drawn_accessible.h"

#include <ole2.h>
#include <oleacc.h>

#include <atomic>
#include <new>

namespace setup::ui::win32 {
namespace {

// IID_IAccessible, written out: the import library's symbol would be a
// thunk, not the identifier.
constexpr GUID kIidAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// IID_IUnknown and IID_IDispatch, written out so that no GUID library is linked.
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

using CoInitializeExFunction = HRESULT(WINAPI*)(LPVOID, DWORD);
using CoDisconnectObjectFunction = HRESULT(WINAPI*)(LPUNKNOWN, DWORD);
using SysAllocStringFunction = BSTR(WINAPI*)(const OLECHAR*);
using LresultFromObjectFunction = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using AccessibleObjectFromWindowFunction = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);

// Keeps a DLL loaded until the process ends: COM may call into it from its
// own threads after the window is gone.
void Pin(const platform::win32::SystemLibrary& library, const wchar_t* name) {
  HMODULE pinned = nullptr;
  if (library.Loaded()) ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &pinned);
}

LONG RoleOf(ui::AccessibleRole role) {
  switch (role) {
    case ui::AccessibleRole::Dialog:
      return ROLE_SYSTEM_DIALOG;
    case ui::AccessibleRole::PushButton:
      return ROLE_SYSTEM_PUSHBUTTON;
    case ui::AccessibleRole::StaticText:
      return ROLE_SYSTEM_STATICTEXT;
    case ui::AccessibleRole::ProgressBar:
      return ROLE_SYSTEM_PROGRESSBAR;
  }
  return ROLE_SYSTEM_CLIENT;
}

LONG StateOf(const ui::AccessibleElement& element) {
  LONG state = 0;
  if (element.focusable) state |= STATE_SYSTEM_FOCUSABLE;
  if (element.focused) state |= STATE_SYSTEM_FOCUSED;
  if (element.isDefault) state |= STATE_SYSTEM_DEFAULT;
  if (element.readOnly) state |= STATE_SYSTEM_READONLY;
  return state;
}

void SetEmpty(VARIANT* v) {
  v->vt = VT_EMPTY;
  v->lVal = 0;
}

void SetChild(VARIANT* v, int element) {
  v->vt = VT_I4;
  v->lVal = element;
}

}  // namespace

// The object a screen reader gets. Reference-counted by COM; cut off from
// its window (every call then fails) when the window goes.
class DrawnAccessible final : public IAccessible {
 public:
  DrawnAccessible(HWND window, AccessibleSource& source, SysAllocStringFunction allocString,
                  AccessibleObjectFromWindowFunction fromWindow)
      : window_(window), source_(&source), allocString_(allocString), fromWindow_(fromWindow) {}

  void Detach() { source_ = nullptr; }

  // ---- IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, kIidUnknown) || IsEqualIID(iid, kIidDispatch) || IsEqualIID(iid, kIidAccessible)) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // ---- IDispatch: not offered; clients use the IAccessible methods.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // ---- IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (parent == nullptr) return E_POINTER;
    *parent = nullptr;
    if (source_ == nullptr) return RPC_E_DISCONNECTED;
    if (fromWindow_ == nullptr) return S_FALSE;
    void* object = nullptr;
    if (FAILED(fromWindow_(window_, static_cast<DWORD>(OBJID_WINDOW), kIidDispatch, &object))) return S_FALSE;
    *parent = static_cast<IDispatch*>(object);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return Guarded([&](const ui::AccessibleTree& tree) {
      *count = static_cast<LONG>(tree.size() - 1);
      return S_OK;
    });
  }

  // The children are simple elements, not objects of their own.
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    return WithElement(child, [](const ui::AccessibleElement&) { return S_FALSE; });
  }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    return Text(child, name, [](const ui::AccessibleElement& e) -> const std::wstring& { return e.name; });
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return Text(child, value, [](const ui::AccessibleElement& e) -> const std::wstring& { return e.value; });
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return Text(child, description, [](const ui::AccessibleElement&) -> const std::wstring& { return kNone; });
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return Text(child, help, [](const ui::AccessibleElement&) -> const std::wstring& { return kNone; });
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return Text(child, shortcut,
                [](const ui::AccessibleElement& e) -> const std::wstring& { return e.keyboardShortcut; });
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return Text(child, action, [](const ui::AccessibleElement& e) -> const std::wstring& { return e.defaultAction; });
  }

  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (role == nullptr) return E_POINTER;
    SetEmpty(role);
    return WithElement(child, [&](const ui::AccessibleElement& e) {
      role->vt = VT_I4;
      role->lVal = RoleOf(e.role);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (state == nullptr) return E_POINTER;
    SetEmpty(state);
    return WithElement(child, [&](const ui::AccessibleElement& e) {
      state->vt = VT_I4;
      state->lVal = StateOf(e);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    if (file == nullptr || topic == nullptr) return E_POINTER;
    *file = nullptr;
    *topic = 0;
    return WithElement(child, [](const ui::AccessibleElement&) { return S_FALSE; });
  }

  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (focus == nullptr) return E_POINTER;
    SetEmpty(focus);
    return Guarded([&](const ui::AccessibleTree& tree) {
      const int focused = ui::FocusedElement(tree);
      if (focused < 0) return S_FALSE;
      SetChild(focus, focused);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (selection == nullptr) return E_POINTER;
    SetEmpty(selection);
    return source_ == nullptr ? RPC_E_DISCONNECTED : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }

  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
    *left = *top = *width = *height = 0;
    return WithElement(child, [&](const ui::AccessibleElement& e) {
      POINT origin{e.place.left, e.place.top};
      if (!::ClientToScreen(window_, &origin)) return E_FAIL;
      *left = origin.x;
      *top = origin.y;
      *width = e.place.width;
      *height = e.place.height;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    if (end == nullptr) return E_POINTER;
    SetEmpty(end);
    if (start.vt != VT_I4) return E_INVALIDARG;
    return Guarded([&](const ui::AccessibleTree& tree) {
      const int count = static_cast<int>(tree.size()) - 1;
      const int from = static_cast<int>(start.lVal);
      if (from < 0 || from > count) return E_INVALIDARG;
      int to = -1;
      if (from == 0 && direction == NAVDIR_FIRSTCHILD && count > 0) to = 1;
      if (from == 0 && direction == NAVDIR_LASTCHILD && count > 0) to = count;
      if (from > 0 && direction == NAVDIR_NEXT && from < count) to = from + 1;
      if (from > 0 && direction == NAVDIR_PREVIOUS && from > 1) to = from - 1;
      if (to < 0) return S_FALSE;
      SetChild(end, to);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    if (child == nullptr) return E_POINTER;
    SetEmpty(child);
    return Guarded([&](const ui::AccessibleTree& tree) {
      POINT at{static_cast<int>(x), static_cast<int>(y)};
      if (!::ScreenToClient(window_, &at)) return E_FAIL;
      const int element = ui::ElementAt(tree, at.x, at.y);
      if (element < 0) return S_FALSE;
      SetChild(child, element);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return WithElement(child, [&](const ui::AccessibleElement&) {
      return source_->DoDefaultAction(static_cast<int>(child.lVal)) ? S_OK : DISP_E_MEMBERNOTFOUND;
    });
  }

  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  static inline const std::wstring kNone;

  // Runs `body` on the window's current tree. No error crosses the COM
  // boundary: a raised one becomes a failing result.
  template <typename Body>
  HRESULT Guarded(Body&& body) {
    if (source_ == nullptr) return RPC_E_DISCONNECTED;
    try {
      const ui::AccessibleTree tree = source_->AccessibleElements();
      if (tree.empty()) return E_FAIL;
      return body(tree);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

  // Runs `body` on the element that `child` names; E_INVALIDARG for no such element.
  template <typename Body>
  HRESULT WithElement(const VARIANT& child, Body&& body) {
    return Guarded([&](const ui::AccessibleTree& tree) -> HRESULT {
      if (child.vt != VT_I4 || child.lVal < 0 || static_cast<std::size_t>(child.lVal) >= tree.size())
        return E_INVALIDARG;
      return body(tree[static_cast<std::size_t>(child.lVal)]);
    });
  }

  // Hands out one text of an element; S_FALSE and no text when it is empty.
  template <typename Field>
  HRESULT Text(const VARIANT& child, BSTR* out, Field&& field) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return WithElement(child, [&](const ui::AccessibleElement& e) -> HRESULT {
      const std::wstring& text = field(e);
      if (text.empty()) return S_FALSE;
      *out = allocString_(text.c_str());
      return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    });
  }

  HWND window_;
  AccessibleSource* source_;
  SysAllocStringFunction allocString_;
  AccessibleObjectFromWindowFunction fromWindow_;
  std::atomic<ULONG> references_{1};
};

DrawnAccessibility::DrawnAccessibility(AccessibleSource& source)
    : source_(source), ole32_(L"ole32.dll"), oleaut32_(L"oleaut32.dll"), oleacc_(L"oleacc.dll") {
  Pin(ole32_, L"ole32.dll");
  Pin(oleaut32_, L"oleaut32.dll");
  Pin(oleacc_, L"oleacc.dll");
  const auto initialize = ole32_.Entry<CoInitializeExFunction>("CoInitializeEx");
  if (initialize == nullptr || oleaut32_.Entry<SysAllocStringFunction>("SysAllocString") == nullptr ||
      oleacc_.Entry<LresultFromObjectFunction>("LresultFromObject") == nullptr)
    return;
  const HRESULT joined = initialize(nullptr, COINIT_APARTMENTTHREADED);
  // Only in a single-threaded apartment do a screen reader's calls arrive
  // through this thread's messages, in step with the window; a thread
  // already in the multi-threaded apartment (RPC_E_CHANGED_MODE) would take
  // them on other threads at any time, also while the window goes: the
  // window then answers no screen reader with an object of its own.
  comReady_ = SUCCEEDED(joined);
}

DrawnAccessibility::~DrawnAccessibility() {
  if (object_ != nullptr) {
    object_->Detach();
    if (const auto disconnect = ole32_.Entry<CoDisconnectObjectFunction>("CoDisconnectObject"))
      disconnect(static_cast<IAccessible*>(object_), 0);
    object_->Release();
  }
  // The thread stays in its apartment until it ends: leaving it right after
  // a screen reader's call had ended the window crashed the 32-bit Wine
  // here, and joining again later (the next drawn window) is then a no-op.
}

bool DrawnAccessibility::Answer(HWND window, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept {
  // The object identifier arrives as a 32-bit value, sign-extended or not.
  if (!comReady_ || static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT)) return false;
  if (object_ == nullptr) {
    object_ = new (std::nothrow)
        DrawnAccessible(window, source_, oleaut32_.Entry<SysAllocStringFunction>("SysAllocString"),
                        oleacc_.Entry<AccessibleObjectFromWindowFunction>("AccessibleObjectFromWindow"));
    if (object_ == nullptr) return false;
  }
  const auto fromObject = oleacc_.Entry<LresultFromObjectFunction>("LresultFromObject");
  const LRESULT answer = fromObject(kIidAccessible, wParam, static_cast<IAccessible*>(object_));
  if (answer < 0) return false;  // an HRESULT of failure
  result = answer;
  return true;
}

void DrawnAccessibility::NotifyFocus(HWND window, int element) noexcept {
  ::NotifyWinEvent(EVENT_OBJECT_FOCUS, window, OBJID_CLIENT, element);
}

void DrawnAccessibility::NotifyNameChange(HWND window, int element) noexcept {
  ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, element);
}

void DrawnAccessibility::NotifyValueChange(HWND window, int element) noexcept {
  ::NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window, OBJID_CLIENT, element);
}

}  // namespace setup::ui::win32
