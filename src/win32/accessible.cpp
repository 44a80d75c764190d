/*
 * Makes the window's controls readable by a screen reader. make_accessible subclasses a control
 * and keeps its layout entry and parts in a map keyed by window handle. On a WM_GETOBJECT request
 * for the client object, the subclass procedure wraps the system's standard object, if it can make
 * one, in a NamedAccessible. That wrapper answers name, role, description and child count itself
 * and passes every other call to the system's object. It looks the handle up on each call, so once
 * WM_NCDESTROY has erased the entry it returns errors instead of using a dead window's data.
 */
#include "win32/accessible.h"

// After windows.h, which they need.
#include <commctrl.h>
#include <oleacc.h>

#include <map>
#include <memory>

#include "view/access.h"
#include "win32/text.h"

namespace win32 {

// Written out: mingw's import library gives IID_IAccessible as a function thunk, not the GUID.
extern const IID kAccessibleIid = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

namespace {

// The same procedure and id are used to install and to remove the subclass, so calling
// make_accessible again on a window updates the one subclass and replaces its map entry.
constexpr UINT_PTR kSubclassId = 0x4143;  // one subclass of its own per control

// Holds a reference to the layout's control, not a copy, so that control must outlive the window;
// the parts are moved in.
struct Info {
  const view::Control& control;
  AccessibleParts parts;
};

// By control, while its window lives. The window's thread alone uses it.
std::map<HWND, std::unique_ptr<Info>>& infos() {
  // A function-local static, built on first use, so no order of static initialisation matters.
  static std::map<HWND, std::unique_ptr<Info>> all;
  return all;
}

// Declared ahead because NamedAccessible's methods need it before the map's users below are
// defined.
Info* info_of(HWND hwnd);

// Only a VT_I4 child id is accepted; the callers turn any other variant into E_INVALIDARG.
bool is_child(const VARIANT& v, long* child) {
  if (v.vt != VT_I4) return false;
  *child = v.lVal;
  return true;
}

// The explicit length copies the whole string without needing a terminator; the caller owns the
// BSTR, and a failed allocation gives E_OUTOFMEMORY.
HRESULT give_text(const std::wstring& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The system's object with our name, role and description in front of it. It asks the
// control's window each time, so it answers nothing once the window is gone.
class NamedAccessible : public IAccessible {
 public:
  // Takes over the one reference the system's object came with and releases it in the destructor;
  // inner may be null, and then every forwarding method answers E_NOTIMPL.
  NamedAccessible(HWND hwnd, IAccessible* inner) : hwnd_(hwnd), inner_(inner) {}
  virtual ~NamedAccessible() {
    if (inner_) inner_->Release();
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // IDispatch and IUnknown give the same pointer as IAccessible, which derives from both.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kAccessibleIid) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Interlocked, because a COM client may add or release references from another thread; the count
  // starts at 1, the creator's reference.
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch: the system's object answers.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    // With no system object there is no type information, reported as zero.
    if (inner_) return inner_->GetTypeInfoCount(n);
    if (!n) return E_POINTER;
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override {
    return inner_ ? inner_->GetTypeInfo(i, l, t) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l,
                                          DISPID* d) override {
    return inner_ ? inner_->GetIDsOfNames(r, n, c, l, d) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v,
                                   EXCEPINFO* e, UINT* a) override {
    return inner_ ? inner_->Invoke(d, r, l, f, p, v, e, a) : E_NOTIMPL;
  }

  // IAccessible: ours.
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    const Info* info = info_of(hwnd_);
    if (!info) return E_FAIL;
    // Without slots the system's object counts the children, a list's rows for instance; with
    // slots only the slots count, so a box with three slots reports 3.
    if (!info->parts.slot_count && inner_) return inner_->get_accChildCount(count);
    if (!count) return E_POINTER;
    *count = info->parts.slot_count ? info->parts.slot_count() : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT v, BSTR* name) override {
    const Info* info = info_of(hwnd_);
    long child = 0;
    if (!info || !is_child(v, &child)) return E_INVALIDARG;
    // CHILDID_SELF names the control itself; an empty name from view::accessible_name falls back
    // to the window's own text.
    if (child == CHILDID_SELF) {
      std::string own = view::accessible_name(info->control);
      if (own.empty()) return give_text(window_text(hwnd_), name);
      return give_text(wide_of_utf8(own), name);
    }
    // Child ids 1 to n stand for slots 0 to n−1, so child 2 is read as view::slot_name(1).
    if (slot(*info, child) >= 0)
      return give_text(wide_of_utf8(view::slot_name(slot(*info, child))), name);
    return inner_ ? inner_->get_accName(v, name) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT v, VARIANT* role) override {
    const Info* info = info_of(hwnd_);
    long child = 0;
    if (!info || !is_child(v, &child) || !role) return E_INVALIDARG;
    // Children that are not slots, such as list rows, keep the system's role.
    if (child != CHILDID_SELF && slot(*info, child) < 0)
      return inner_ ? inner_->get_accRole(v, role) : E_NOTIMPL;
    role->vt = VT_I4;
    role->lVal = system_role(child == CHILDID_SELF ? view::role_of(info->control.kind)
                                                   : view::Role::icon_slot);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT v, BSTR* description) override {
    const Info* info = info_of(hwnd_);
    long child = 0;
    if (!info || !is_child(v, &child)) return E_INVALIDARG;
    // A slot's description is whether it holds a picture; if the slot count is given but
    // slot_has_picture is not, it falls through to child_description.
    if (const int s = slot(*info, child); s >= 0 && info->parts.slot_has_picture)
      return give_text(wide_of_utf8(view::slot_state(info->parts.slot_has_picture(s))),
                       description);
    // Called for any child id, the control itself included; an empty answer leaves the description
    // to the system's object.
    if (info->parts.child_description) {
      std::wstring text = info->parts.child_description(child);
      if (!text.empty()) return give_text(text, description);
    }
    return inner_ ? inner_->get_accDescription(v, description) : E_NOTIMPL;
  }

  // IAccessible: the system's object answers.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** p) override {
    return inner_ ? inner_->get_accParent(p) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT v, IDispatch** c) override {
    return inner_ ? inner_->get_accChild(v, c) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT v, BSTR* s) override {
    return inner_ ? inner_->get_accValue(v, s) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT v, VARIANT* s) override {
    // With the system's object the state is all its own; without it, one state is built from the
    // window and given to every child.
    if (inner_) return inner_->get_accState(v, s);
    long child = 0;
    if (!s || !is_child(v, &child)) return E_INVALIDARG;
    // The window's own state, for the control and its slots alike.
    long state = 0;
    if (!IsWindowVisible(hwnd_)) state |= STATE_SYSTEM_INVISIBLE;
    if (!IsWindowEnabled(hwnd_)) state |= STATE_SYSTEM_UNAVAILABLE;
    if (GetWindowLongW(hwnd_, GWL_STYLE) & WS_TABSTOP) state |= STATE_SYSTEM_FOCUSABLE;
    if (GetFocus() == hwnd_) state |= STATE_SYSTEM_FOCUSED;
    s->vt = VT_I4;
    s->lVal = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT v, BSTR* s) override {
    return inner_ ? inner_->get_accHelp(v, s) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* f, VARIANT v, long* t) override {
    return inner_ ? inner_->get_accHelpTopic(f, v, t) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT v, BSTR* s) override {
    return inner_ ? inner_->get_accKeyboardShortcut(v, s) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* v) override {
    return inner_ ? inner_->get_accFocus(v) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* v) override {
    return inner_ ? inner_->get_accSelection(v) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT v, BSTR* s) override {
    return inner_ ? inner_->get_accDefaultAction(v, s) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE accSelect(long f, VARIANT v) override {
    return inner_ ? inner_->accSelect(f, v) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT v) override {
    // Without the system's object, every child gets the window's screen rectangle; if
    // GetWindowRect fails, all four values are zero.
    if (inner_) return inner_->accLocation(x, y, w, h, v);
    if (!x || !y || !w || !h) return E_POINTER;
    RECT r{};
    GetWindowRect(hwnd_, &r);
    *x = r.left;
    *y = r.top;
    *w = r.right - r.left;
    *h = r.bottom - r.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long d, VARIANT s, VARIANT* e) override {
    return inner_ ? inner_->accNavigate(d, s, e) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* v) override {
    return inner_ ? inner_->accHitTest(x, y, v) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT v) override {
    return inner_ ? inner_->accDoDefaultAction(v) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT v, BSTR s) override {
    return inner_ ? inner_->put_accName(v, s) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT v, BSTR s) override {
    return inner_ ? inner_->put_accValue(v, s) : E_NOTIMPL;
  }

 private:
  // The slot a child id stands for, -1 for none.
  static int slot(const Info& info, long child) {
    // The count is asked each time, so ids follow the slots as they are added; ids below 1 or
    // above the count are not slots.
    if (!info.parts.slot_count || child < 1 || child > info.parts.slot_count()) return -1;
    return static_cast<int>(child - 1);
  }

  HWND hwnd_;
  IAccessible* inner_;
  LONG refs_ = 1;
};

LRESULT CALLBACK accessible_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                 DWORD_PTR) {
  // Compared as 32-bit values, because the object id comes in the low 32 bits of lparam and
  // OBJID_CLIENT is negative.
  if (message == WM_GETOBJECT && static_cast<LONG>(lparam) == static_cast<LONG>(OBJID_CLIENT)) {
    // Without the system's object (Wine has none to give) ours answers alone.
    IAccessible* inner = nullptr;
    if (FAILED(CreateStdAccessibleObject(hwnd, OBJID_CLIENT, kAccessibleIid,
                                         reinterpret_cast<void**>(&inner))))
      inner = nullptr;
    auto* named = new NamedAccessible(hwnd, inner);
    // LresultFromObject keeps its own reference for the client, so Release drops only the
    // creator's, and the object lives as long as the client holds it.
    const LRESULT result = LresultFromObject(kAccessibleIid, wparam, named);
    named->Release();
    return result;
  }
  // The last message a window gets: the subclass and the map entry go here, so any wrapper a
  // client still holds finds no Info and fails.
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, accessible_proc, kSubclassId);
    infos().erase(hwnd);
  }
  // Every message, these two included, still reaches the control's own procedure.
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

Info* info_of(HWND hwnd) {
  auto it = infos().find(hwnd);
  return it == infos().end() ? nullptr : it->second.get();
}

}  // namespace

// Icon boxes and groups share the grouping role; none, and any value not listed, becomes
// ROLE_SYSTEM_CLIENT.
long system_role(view::Role role) {
  switch (role) {
    case view::Role::list:
      return ROLE_SYSTEM_LIST;
    case view::Role::edit:
      return ROLE_SYSTEM_TEXT;
    case view::Role::combo:
      return ROLE_SYSTEM_COMBOBOX;
    case view::Role::button:
      return ROLE_SYSTEM_PUSHBUTTON;
    case view::Role::icon_box:
    case view::Role::group:
      return ROLE_SYSTEM_GROUPING;
    case view::Role::icon_slot:
      return ROLE_SYSTEM_GRAPHIC;
    case view::Role::text:
      return ROLE_SYSTEM_STATICTEXT;
    case view::Role::none:
      break;
  }
  return ROLE_SYSTEM_CLIENT;
}

void make_accessible(HWND control, const view::Control& c, AccessibleParts parts) {
  // The map gets an entry only once the subclass is in place; if SetWindowSubclass fails, the
  // control keeps only the system's standard object.
  if (SetWindowSubclass(control, accessible_proc, kSubclassId, 0))
    infos()[control] = std::make_unique<Info>(Info{c, std::move(parts)});
}

}  // namespace win32
