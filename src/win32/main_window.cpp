#include "win32/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "view/keys.h"
#include "win32/accessible.h"
#include "win32/dpi.h"
#include "win32/flat_button.h"
#include "win32/text.h"

namespace win32 {

namespace {

constexpr wchar_t kMainClass[] = L"ToolmgrMainWindow";
// A fixed frame: title bar, system menu and minimize button, not resizable.
constexpr DWORD kMainStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr UINT kDropsReady = WM_APP + 1;    // dropped paths waiting to be handed over
constexpr UINT kRowsAppended = WM_APP + 2;  // a list has rows it has not been told of
constexpr UINT_PTR kFirstTimerId = 1;

UINT_PTR timer_id(std::string_view name) {
  return kFirstTimerId +
         static_cast<UINT_PTR>(control_id(*view::find_control(name)) - kFirstControlId);
}

// A key of the layout ("Ctrl+N", "Enter", "Escape", ...) as a virtual key with its
// modifier; vk 0 for a name this window does not know.
struct KeyStroke {
  UINT vk = 0;
  bool ctrl = false;
};

KeyStroke stroke_of(std::string_view key) {
  KeyStroke k;
  if (key.starts_with("Ctrl+")) {
    k.ctrl = true;
    key.remove_prefix(5);
  }
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') k.vk = static_cast<UINT>(key[0]);
  static constexpr std::pair<std::string_view, UINT> kNamed[] = {
      {"Enter", VK_RETURN}, {"Escape", VK_ESCAPE}, {"Delete", VK_DELETE}, {"Up", VK_UP},
      {"Down", VK_DOWN},    {"Home", VK_HOME},     {"End", VK_END},       {"F2", VK_F2}};
  for (const auto& [name, vk] : kNamed)
    if (key == name) k.vk = vk;
  return k;
}

// The key of the layout a key press stands for, "" for none.
std::string_view key_name(const MSG& m) {
  if (m.message != WM_KEYDOWN) return {};
  if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_MENU) < 0) return {};
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  static constexpr auto kKeys = view::window_keys();
  for (std::string_view key : kKeys) {
    if (key.empty()) continue;
    const KeyStroke k = stroke_of(key);
    if (k.vk == m.wParam && k.ctrl == ctrl) return key;
  }
  return {};
}

}  // namespace

MainWindow::MainWindow() {
  register_class();
  const view::WindowLayout& w = view::window_layout();
  window_ = CreateWindowExW(0, kMainClass, wide_of_utf8(w.caption).c_str(), kMainStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, w.outer_width, w.outer_height, nullptr,
                            menu_bar_.handle(), instance(), this);
  if (!window_) return;
  dpi_ = window_dpi(window_);
  system_colours_ = high_contrast_colours();
  build_controls();
  lay_out();
  fit_client_area();
  load_icons();
  use_dark_title_bar(window_);
}

MainWindow::~MainWindow() {
  set_drop_receiver({});
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
  objects_.clear();
  for (auto& [colour, b] : brushes_) DeleteObject(b);
  for (HICON icon : {big_icon_, small_icon_})
    if (icon) DestroyIcon(icon);
}

void MainWindow::fit_client_area() {
  const view::WindowLayout& w = view::window_layout();
  const int width = scaled(w.client_width, dpi_), height = scaled(w.client_height, dpi_);
  RECT r{0, 0, width, height};
  adjust_window_rect(&r, kMainStyle, true, 0, dpi_);
  SetWindowPos(window_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A menu bar that wraps takes more than the frame's metrics knew: the client area keeps
  // its size all the same.
  RECT client{}, outer{};
  GetClientRect(window_, &client);
  GetWindowRect(window_, &outer);
  const int dw = width - client.right, dh = height - client.bottom;
  if (dw != 0 || dh != 0)
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left + dw,
                 outer.bottom - outer.top + dh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::load_icons() {
  // The program's icon (resource 1) at the sizes the title bar and the taskbar ask for at
  // this dpi; a program without one keeps the class's.
  HICON big = static_cast<HICON>(LoadImageW(instance(), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                            system_metric(SM_CXICON, dpi_),
                                            system_metric(SM_CYICON, dpi_), LR_DEFAULTCOLOR));
  HICON small = static_cast<HICON>(LoadImageW(instance(), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                              system_metric(SM_CXSMICON, dpi_),
                                              system_metric(SM_CYSMICON, dpi_), LR_DEFAULTCOLOR));
  if (!big || !small) {
    for (HICON icon : {big, small})
      if (icon) DestroyIcon(icon);
    return;
  }
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  for (HICON icon : {big_icon_, small_icon_})
    if (icon) DestroyIcon(icon);
  big_icon_ = big;
  small_icon_ = small;
}

void MainWindow::lay_out() {
  for (const std::unique_ptr<Control>& control : objects_) {
    if (!control) continue;
    const view::Control& c = control->entry();
    RECT r = scaled_rect(c, dpi_);
    if (auto moved = moved_.find(control->handle()); moved != moved_.end())
      r = scaled_rect(moved->second.x, moved->second.y, c.width, c.height, dpi_);
    control->place(r, dpi_);
  }
  if (window_)
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
}

void MainWindow::move_holder(HWND holder, int left, int top) {
  const view::Control* c = entry_of(holder);
  if (!c) return;
  moved_[holder] = {left, top};
  const RECT r = scaled_rect(left, top, c->width, c->height, dpi_);
  SetWindowPos(holder, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::on_dpi_changed(int dpi, const RECT& suggested) {
  dpi_ = dpi > 0 ? dpi : kLayoutDpi;
  // Windows' rectangle keeps the window where the user sees it, at the new monitor's scale.
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  lay_out();
  load_icons();
}

void MainWindow::end_modal() {
  if (modal_depth_ > 0) --modal_depth_;
  if (modal_depth_ == 0 && !pending_drops_.empty() && window_)
    PostMessageW(window_, kDropsReady, 0, 0);
}

void MainWindow::register_class() {
  static const bool registered = [] {
    WNDCLASSEXW main{};
    main.cbSize = sizeof main;
    main.lpfnWndProc = main_proc;
    main.hInstance = instance();
    main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main.hIcon = LoadIconW(instance(), MAKEINTRESOURCEW(1));
    main.lpszClassName = kMainClass;
    RegisterClassExW(&main);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    return true;
  }();
  (void)registered;
}

// ----- controls

void MainWindow::build_controls() {
  objects_.resize(view::controls().size());
  for (const view::Control& c : view::controls()) {
    if (c.kind == view::Kind::timer) {
      timers_.emplace(std::string(c.name), 0);
      continue;
    }
    // The file dialogs, the measuring surface and the drop target are objects of the window
    // without a window of their own.
    if (c.kind == view::Kind::file_dialog || c.kind == view::Kind::drawing_surface ||
        c.kind == view::Kind::drop_target)
      continue;
    HWND parent = parent_for(c);
    std::unique_ptr<Control>& object = objects_[&c - view::controls().data()];
    object = make_control(c);
    HWND w = object ? object->create(parent) : nullptr;
    if (!w) {
      object.reset();
      continue;
    }
    EnableWindow(w, c.enabled);
    // Later controls lie above earlier ones, as the layout draws them.
    SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (c.visible) ShowWindow(w, SW_SHOWNA);
    controls_.emplace(std::string(c.name), w);
    entries_.emplace(w, &c);
    make_accessible(w, c, accessible_parts(c, w));
  }
}

namespace {

bool system_asks_high_contrast() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof contrast;
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

}  // namespace

std::optional<view::SystemColours> MainWindow::high_contrast_colours() const {
  if (!(high_contrast_asked_ ? high_contrast_asked_() : system_asks_high_contrast()))
    return std::nullopt;
  const auto c = [](int index) {
    const COLORREF bgr = GetSysColor(index);
    return static_cast<uint32_t>(GetRValue(bgr)) << 16 |
           static_cast<uint32_t>(GetGValue(bgr)) << 8 | GetBValue(bgr);
  };
  return view::SystemColours{.window = c(COLOR_WINDOW),
                             .window_text = c(COLOR_WINDOWTEXT),
                             .button_face = c(COLOR_BTNFACE),
                             .button_text = c(COLOR_BTNTEXT),
                             .highlight = c(COLOR_HIGHLIGHT),
                             .highlight_text = c(COLOR_HIGHLIGHTTEXT),
                             .grey_text = c(COLOR_GRAYTEXT)};
}

void MainWindow::follow_high_contrast() {
  system_colours_ = high_contrast_colours();
  for (const std::unique_ptr<Control>& control : objects_)
    if (control) control->follow_colours();
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

AccessibleParts MainWindow::accessible_parts(const view::Control& c, HWND w) {
  AccessibleParts parts;
  if (AnimationBox* box = animation_box(c.name)) {
    parts.slot_count = [box] { return box->slot_count(); };
    parts.slot_has_picture = [box](int slot) { return box->has_picture(slot); };
  } else if (ToolList* list = tool_list(w)) {
    // A row whose program is missing says so in words, not by colour alone.
    parts.child_description = [list](long child) {
      return child >= 1 ? list->warning(static_cast<int>(child - 1)) : std::wstring();
    };
  }
  return parts;
}

HWND MainWindow::parent_for(const view::Control& c) {
  if (c.parent.empty()) return window_;
  auto it = controls_.find(c.parent);
  if (it == controls_.end()) return window_;
  // A panel lies on a page of the page container.
  if (entries_.at(it->second)->kind != view::Kind::tab_container) return it->second;
  return holder(it->second)->page(c.page);
}

std::unique_ptr<Control> MainWindow::make_control(const view::Control& c) {
  switch (c.kind) {
    case view::Kind::holder:
    case view::Kind::panel:
    case view::Kind::tab_container:
      return std::make_unique<HolderWidget>(*this, c);
    case view::Kind::label:
      return make_label(*this, c);
    case view::Kind::edit:
      return make_edit_box(*this, c);
    case view::Kind::combo:
      return make_combo_box(*this, c);
    case view::Kind::flat_button:
      return std::make_unique<FlatButton>(*this, c);
    case view::Kind::animation_box:
      return std::make_unique<AnimationBox>(*this, c);
    case view::Kind::list_view:
      return std::make_unique<ToolList>(*this, c);
    case view::Kind::drawing_surface:
    case view::Kind::drop_target:
    case view::Kind::timer:
    case view::Kind::file_dialog:
      break;
  }
  return nullptr;
}

HWND MainWindow::control(std::string_view name) const {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : it->second;
}

const view::Control* MainWindow::entry_of(HWND control) const {
  auto it = entries_.find(control);
  return it == entries_.end() ? nullptr : it->second;
}

Control* MainWindow::control_of(const view::Control& entry) const {
  const auto index = static_cast<size_t>(&entry - view::controls().data());
  return index < objects_.size() ? objects_[index].get() : nullptr;
}

Control* MainWindow::control_of(HWND window) const {
  if (const view::Control* c = entry_of(window)) return control_of(*c);
  for (const std::unique_ptr<Control>& control : objects_)
    if (control && control->owns(window)) return control.get();
  return nullptr;
}

AnimationBox* MainWindow::animation_box(std::string_view name) const {
  const view::Control* c = view::find_control(name);
  return c && c->kind == view::Kind::animation_box ? static_cast<AnimationBox*>(control_of(*c))
                                                   : nullptr;
}

ToolList* MainWindow::tool_list(HWND list) const {
  const view::Control* c = entry_of(list);
  return c && c->kind == view::Kind::list_view ? static_cast<ToolList*>(control_of(*c)) : nullptr;
}

HolderWidget* MainWindow::holder(HWND holder) const {
  const view::Control* c = entry_of(holder);
  return c && (c->kind == view::Kind::holder || c->kind == view::Kind::panel ||
               c->kind == view::Kind::tab_container)
             ? static_cast<HolderWidget*>(control_of(*c))
             : nullptr;
}

void MainWindow::append_row(ToolList& list, std::vector<std::wstring> cells) {
  if (list.append(std::move(cells)) && window_) PostMessageW(window_, kRowsAppended, 0, 0);
}

void MainWindow::popup_menu(std::string_view caption) {
  const std::optional<POINT> at = std::exchange(popup_at_, std::nullopt);
  if (const std::string_view item = menu_bar_.popup(caption, window_, at ? &*at : nullptr);
      !item.empty())
    report(item, view::Event::clicked);
}

// ----- timers

void MainWindow::set_timer(std::string_view name, int ms) {
  auto it = timers_.find(name);
  if (it == timers_.end()) return;
  const UINT_PTR id = timer_id(name);
  it->second = ms > 0 ? ms : 0;
  if (ms > 0)
    SetTimer(window_, id, static_cast<UINT>(ms), nullptr);
  else
    KillTimer(window_, id);
}

int MainWindow::timer_interval(std::string_view name) const {
  auto it = timers_.find(name);
  return it == timers_.end() ? 0 : it->second;
}

// ----- events

void MainWindow::report(std::string_view control, view::Event event, int arg) {
  if (sink_) sink_(control, event, arg);
}

HBRUSH MainWindow::brush(uint32_t rgb) {
  auto it = brushes_.find(rgb);
  if (it != brushes_.end()) return it->second;
  HBRUSH b = CreateSolidBrush(colour_ref(rgb));
  brushes_.emplace(rgb, b);
  return b;
}

LRESULT CALLBACK MainWindow::main_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = owner_of<MainWindow>(hwnd, message, lparam);
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  LRESULT result = 0;
  // What a control sends its parent goes back to the control.
  if (reflect(*self, message, wparam, lparam, &result)) return result;
  switch (message) {
    case WM_COMMAND:
      // Menu items (the handler of an item the user could not reach does not run).
      if (HIWORD(wparam) == 0)
        if (const std::string_view item = self->menu_bar_.reachable_item(LOWORD(wparam));
            !item.empty())
          self->report(item, view::Event::clicked);
      return 0;
    case WM_TIMER:
      for (const auto& [name, interval] : self->timers_)
        if (wparam == timer_id(name)) self->report(name, view::Event::tick);
      return 0;
    case WM_DROPFILES:
      self->on_drop(reinterpret_cast<HDROP>(wparam));
      return 0;
    case WM_DPICHANGED:
      self->on_dpi_changed(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case kDropsReady:
      // Held while a box is up: its own loop runs this message, and the panel the drop
      // opens would stand behind it.
      // One drop a message, each once, in the order they came; the next one waits for this
      // one's boxes, and its own message may have been spent while a box was up.
      if (self->modal_depth_ == 0 && !self->pending_drops_.empty()) {
        std::vector<std::string> paths = std::move(self->pending_drops_.front());
        self->pending_drops_.pop_front();
        if (self->drop_receiver_) self->drop_receiver_(paths);
        if (self->modal_depth_ == 0 && !self->pending_drops_.empty())
          PostMessageW(hwnd, kDropsReady, 0, 0);
      }
      return 0;
    case kRowsAppended:
      for (const std::unique_ptr<Control>& control : self->objects_)
        if (control && control->entry().kind == view::Kind::list_view)
          static_cast<ToolList*>(control.get())->sync();
      return 0;
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
      if (message == WM_SYSCOLORCHANGE || wparam == SPI_SETHIGHCONTRAST)
        self->follow_high_contrast();
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wparam), &r,
               self->brush(view::window_background(self->system_colours())));
      return 1;
    }
    case WM_CLOSE:
      if (self->close_guard_ && !self->close_guard_()) return 0;
      self->closing_for_good_ = true;
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      // Only a close ends the loop: a window taken down by its owner leaves no quit
      // message behind for a later loop.
      if (self->closing_for_good_) PostQuitMessage(0);
      self->window_ = nullptr;
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

// ----- keys, drops, the loop

std::string_view MainWindow::focused_name() const {
  // A control's own child (the list's header) counts as the control.
  for (HWND w = GetFocus(); w && w != window_; w = GetParent(w))
    if (const view::Control* c = entry_of(w)) return c->name;
  return {};
}

bool MainWindow::take_key(const MSG& m) {
  if (!window_ || !key_handler_) return false;
  if (m.hwnd != window_ && !IsChild(window_, m.hwnd)) return false;
  // A combo box with its list dropped takes its keys itself (Escape closes the list).
  if (const view::Control* c = entry_of(m.hwnd);
      c && c->kind == view::Kind::combo && SendMessageW(m.hwnd, CB_GETDROPPEDSTATE, 0, 0))
    return false;
  const std::string_view key = key_name(m);
  return !key.empty() && key_handler_(key, focused_name());
}

bool MainWindow::move_focus(const MSG& m) {
  if (m.message != WM_KEYDOWN || m.wParam != VK_TAB || !focus_mover_ || !window_) return false;
  if (m.hwnd != window_ && !IsChild(window_, m.hwnd)) return false;
  if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
  if (HWND next = control(focus_mover_(focused_name(), GetKeyState(VK_SHIFT) < 0))) {
    SetFocus(next);
    // An edit box reached by Tab has its text selected, as in a dialog.
    if (const view::Control* c = entry_of(next); c && c->kind == view::Kind::edit && !c->multi_line)
      SendMessageW(next, EM_SETSEL, 0, -1);
  }
  return true;
}

bool MainWindow::take_context_key(const MSG& m) {
  const bool context_key = m.message == WM_KEYDOWN && m.wParam == VK_APPS;
  const bool shift_f10 = (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) &&
                         m.wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0;
  if (!context_key && !shift_f10) return false;
  const view::Control* c = entry_of(m.hwnd);
  if (!c || c->kind != view::Kind::list_view || !c->reports(view::Event::right_clicked))
    return false;
  // Below the row with the keyboard (the list's corner when none), inside the list.
  RECT r{};
  GetClientRect(m.hwnd, &r);
  POINT at{r.left + 8, r.top + 8};
  const int row = ListView_GetNextItem(m.hwnd, -1, LVNI_FOCUSED);
  if (RECT item{LVIR_BOUNDS, 0, 0, 0};
      row >= 0 && ListView_GetItemRect(m.hwnd, row, &item, LVIR_BOUNDS))
    at = {item.left + 8, item.bottom};
  ClientToScreen(m.hwnd, &at);
  popup_at_ = at;
  report(c->name, view::Event::right_clicked);
  popup_at_.reset();
  return true;
}

void MainWindow::dispatch(MSG& m) {
  if (take_key(m) || move_focus(m) || take_context_key(m)) return;
  TranslateMessage(&m);
  DispatchMessageW(&m);
}

int MainWindow::run() {
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) dispatch(m);
  return static_cast<int>(m.wParam);
}

void MainWindow::show_centred() {
  RECT area{}, outer{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(window_, &outer);
  const int w = outer.right - outer.left, h = outer.bottom - outer.top;
  SetWindowPos(window_, nullptr, area.left + (area.right - area.left - w) / 2,
               area.top + (area.bottom - area.top - h) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
}

void MainWindow::set_drop_receiver(Receiver receiver) {
  drop_receiver_ = std::move(receiver);
  if (!window_) return;
  const bool accept = static_cast<bool>(drop_receiver_);
  DragAcceptFiles(window_, accept);
  if (accept) {
    // The manager runs elevated; the desktop that drops the files does not.
    for (UINT message : {UINT{WM_DROPFILES}, UINT{WM_COPYDATA}, UINT{0x0049}})
      ChangeWindowMessageFilterEx(window_, message, MSGFLT_ALLOW, nullptr);
  }
}

void MainWindow::on_drop(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT n = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring path(static_cast<size_t>(n) + 1, L'\0');
    const UINT got = DragQueryFileW(drop, i, path.data(), n + 1);
    path.resize(got);
    if (!path.empty()) paths.push_back(utf8_of_wide(path));
  }
  DragFinish(drop);
  if (!drop_receiver_ || paths.empty()) return;
  // Handed over once the drop has finished, so the desktop's drag is not held while the add
  // panel asks something.
  pending_drops_.push_back(std::move(paths));
  PostMessageW(window_, kDropsReady, 0, 0);
}

}  // namespace win32
