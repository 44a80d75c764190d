#include "win32/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "view/keys.h"
#include "win32/fonts.h"
#include "win32/text.h"

namespace win32 {

namespace {

constexpr wchar_t kMainClass[] = L"ToolmgrMainWindow";
constexpr wchar_t kHolderClass[] = L"ToolmgrHolder";
constexpr wchar_t kSlotsClass[] = L"ToolmgrIconSlots";
constexpr UINT kDropsReady = WM_APP + 1;    // dropped paths waiting to be handed over
constexpr UINT kRowsAppended = WM_APP + 2;  // a list has rows it has not been told of
constexpr UINT kFirstItemId = 1000;
constexpr int kFirstControlId = 100;
constexpr UINT_PTR kFirstTimerId = 1;

HINSTANCE instance() {
  return GetModuleHandleW(nullptr);
}

// The index of a control in the layout; the same numbers name its child id and its timer.
int index_of(const view::Control& c) {
  return static_cast<int>(&c - view::controls().data());
}

std::wstring item_text(const view::MenuItem& item) {
  std::wstring text = wide_of_utf8(item.caption);
  // The key after a tab, as desktop menus show it.
  if (!item.shortcut.empty()) text += L"\t" + wide_of_utf8(item.shortcut);
  return text;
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
  static constexpr std::pair<std::string_view, UINT> kNamed[] = {{"Enter", VK_RETURN},
                                                                 {"Escape", VK_ESCAPE},
                                                                 {"Delete", VK_DELETE},
                                                                 {"Up", VK_UP},
                                                                 {"Down", VK_DOWN}};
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

// The object behind a window of our classes: given at its creation, kept in its user data.
// nullptr for the few messages before WM_NCCREATE.
template <class Owner>
Owner* owner_of(HWND hwnd, UINT message, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

uint32_t darker(uint32_t rgb) {
  auto part = [&](int shift) { return ((rgb >> shift) & 0xFF) * 100 / 140; };
  return (part(16) << 16) | (part(8) << 8) | part(0);
}

}  // namespace

MainWindow::MainWindow() {
  register_classes();
  const view::WindowSpec& w = view::window_spec();
  build_menus();
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  RECT r{0, 0, w.client_width, w.client_height};
  AdjustWindowRectEx(&r, style, TRUE, 0);
  window_ = CreateWindowExW(0, kMainClass, wide_of_utf8(w.caption).c_str(), style, CW_USEDEFAULT,
                            CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr, bar_,
                            instance(), this);
  if (!window_) return;
  // A menu bar that wraps takes more than AdjustWindowRectEx knew: the client area keeps
  // its size all the same.
  RECT client{}, outer{};
  GetClientRect(window_, &client);
  GetWindowRect(window_, &outer);
  const int dw = w.client_width - client.right, dh = w.client_height - client.bottom;
  if (dw != 0 || dh != 0)
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left + dw,
                 outer.bottom - outer.top + dh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  build_controls();
}

MainWindow::~MainWindow() {
  set_drop_receiver({});
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
  slot_boxes_.clear();
  for (auto& [colour, b] : brushes_) DeleteObject(b);
}

void MainWindow::register_classes() {
  static const bool registered = [] {
    WNDCLASSEXW main{};
    main.cbSize = sizeof main;
    main.lpfnWndProc = main_proc;
    main.hInstance = instance();
    main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main.hIcon = LoadIconW(instance(), MAKEINTRESOURCEW(1));
    main.lpszClassName = kMainClass;
    RegisterClassExW(&main);
    WNDCLASSEXW holder = main;
    holder.lpfnWndProc = holder_proc;
    holder.hIcon = nullptr;
    holder.lpszClassName = kHolderClass;
    RegisterClassExW(&holder);
    WNDCLASSEXW slots = holder;
    slots.style = CS_DBLCLKS;
    slots.lpfnWndProc = SlotBox::proc;
    slots.lpszClassName = kSlotsClass;
    RegisterClassExW(&slots);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    return true;
  }();
  (void)registered;
}

// ----- menus

void MainWindow::build_menus() {
  bar_ = CreateMenu();
  for (const view::Menu& m : view::menus()) {
    HMENU popup = CreatePopupMenu();
    AppendMenuW(bar_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
                wide_of_utf8(m.caption).c_str());
    menus_.push_back({&m, popup});
    for (const view::MenuItem& item : m.items)
      items_.push_back({&item, static_cast<int>(menus_.size()) - 1,
                        kFirstItemId + static_cast<UINT>(items_.size())});
  }
  for (size_t i = 0; i < menus_.size(); ++i) rebuild_menu(static_cast<int>(i));
}

// Windows menus cannot hide an item: the menu is made again from the items shown.
void MainWindow::rebuild_menu(int menu) {
  HMENU popup = menus_[menu].handle;
  while (GetMenuItemCount(popup) > 0) DeleteMenu(popup, 0, MF_BYPOSITION);
  for (const Item& item : items_) {
    if (item.menu != menu || !item.visible) continue;
    if (item.entry->caption == "-")
      AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    else
      AppendMenuW(popup, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), item.id,
                  item_text(*item.entry).c_str());
  }
}

bool MainWindow::menu_enabled(std::string_view caption) const {
  for (const Menu& m : menus_)
    if (m.entry->caption == caption) return m.enabled;
  for (const Item& item : items_)
    if (item.entry->caption == caption) return item.enabled;
  return false;
}

void MainWindow::set_menu_enabled(std::string_view caption, bool enabled) {
  for (size_t i = 0; i < menus_.size(); ++i) {
    if (menus_[i].entry->caption != caption) continue;
    menus_[i].enabled = enabled;
    EnableMenuItem(bar_, static_cast<UINT>(i), MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
    if (window_) DrawMenuBar(window_);
    return;
  }
  for (Item& item : items_) {
    if (item.entry->caption != caption) continue;
    item.enabled = enabled;
    EnableMenuItem(menus_[item.menu].handle, item.id,
                   MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    return;
  }
}

bool MainWindow::item_visible(std::string_view caption) const {
  for (const Item& item : items_)
    if (item.entry->caption == caption) return item.visible;
  return false;
}

void MainWindow::set_item_visible(std::string_view caption, bool visible) {
  for (Item& item : items_) {
    if (item.entry->caption != caption || item.visible == visible) continue;
    item.visible = visible;
    rebuild_menu(item.menu);
  }
}

UINT MainWindow::item_id(std::string_view caption) const {
  for (const Item& item : items_)
    if (item.entry->caption == caption) return item.id;
  return 0;
}

void MainWindow::popup_menu(std::string_view caption) {
  for (const Menu& m : menus_) {
    if (m.entry->caption != caption) continue;
    POINT at{};
    GetCursorPos(&at);
    // Without the window in front, the menu would not close on a click elsewhere.
    SetForegroundWindow(window_);
    const UINT id = static_cast<UINT>(TrackPopupMenu(
        m.handle, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr));
    PostMessageW(window_, WM_NULL, 0, 0);
    for (const Item& item : items_)
      if (id != 0 && item.id == id && item.enabled && item.visible)
        report(item.entry->caption, view::Event::clicked);
    return;
  }
}

// ----- controls

void MainWindow::build_controls() {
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
    HWND w = make_control(c, parent, kFirstControlId + index_of(c));
    if (!w) continue;
    const int pixels = view::font_pixel_height(c.font);
    if (pixels > 0) SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(layout_font(pixels)), 0);
    EnableWindow(w, c.enabled);
    // Later controls lie above earlier ones, as the layout draws them.
    SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (c.visible) ShowWindow(w, SW_SHOWNA);
    controls_.emplace(std::string(c.name), w);
    specs_.emplace(w, &c);
  }
}

HWND MainWindow::parent_for(const view::Control& c) {
  if (c.parent.empty()) return window_;
  auto it = controls_.find(c.parent);
  if (it == controls_.end()) return window_;
  auto holder = holders_.find(it->second);
  if (holder == holders_.end() || specs_.at(it->second)->kind != view::Kind::tab_container)
    return it->second;
  // A panel lies on a page of the page container; the pages fill it, the first one shown.
  std::vector<HWND>& pages = holder->second.pages;
  const view::Control& container = *specs_.at(it->second);
  while (static_cast<int>(pages.size()) <= c.page) {
    HWND page = CreateWindowExW(
        WS_EX_CONTROLPARENT, kHolderClass, L"",
        WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (pages.empty() ? WS_VISIBLE : 0), 0, 0,
        container.width, container.height, it->second, nullptr, instance(), this);
    holders_[page] = {container.background, container.background, {}, 0};
    pages.push_back(page);
  }
  return pages[c.page];
}

HWND MainWindow::make_control(const view::Control& c, HWND parent, int id) {
  const auto menu_id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
  const DWORD child = WS_CHILD | WS_CLIPSIBLINGS;
  const std::wstring caption = wide_of_utf8(c.caption);
  switch (c.kind) {
    case view::Kind::holder:
    case view::Kind::panel:
    case view::Kind::tab_container:
      return make_holder(c, parent, id);
    case view::Kind::label: {
      DWORD style = child | SS_NOPREFIX;
      if (c.align == view::Align::centre)
        style |= SS_CENTER;
      else
        style |= c.word_wrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
      if (!c.word_wrap) style |= SS_CENTERIMAGE;  // one line, centred from top to bottom
      if (c.reports(view::Event::double_clicked)) style |= SS_NOTIFY;
      return CreateWindowExW(0, L"STATIC", caption.c_str(), style, c.left, c.top, c.width, c.height,
                             parent, menu_id, instance(), nullptr);
    }
    case view::Kind::edit:
      return make_edit(c, parent, id);
    case view::Kind::combo:
      return make_combo(c, parent, id);
    case view::Kind::flat_button: {
      HWND b =
          CreateWindowExW(0, L"BUTTON", caption.c_str(), child | WS_TABSTOP | BS_OWNERDRAW, c.left,
                          c.top, c.width, c.height, parent, menu_id, instance(), nullptr);
      SetWindowSubclass(b, button_proc, 0, reinterpret_cast<DWORD_PTR>(this));
      return b;
    }
    case view::Kind::animation_box: {
      auto box = std::make_unique<SlotBox>(*this, c, parent, id);
      HWND w = box->handle();
      slot_boxes_.emplace(std::string(c.name), std::move(box));
      return w;
    }
    case view::Kind::list_view:
      return make_list(c, parent, id);
    case view::Kind::drawing_surface:
    case view::Kind::drop_target:
    case view::Kind::timer:
    case view::Kind::file_dialog:
      break;
  }
  return nullptr;
}

HWND MainWindow::make_holder(const view::Control& c, HWND parent, int id) {
  HWND h = CreateWindowExW(WS_EX_CONTROLPARENT, kHolderClass, L"",
                           WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, c.left, c.top, c.width,
                           c.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           instance(), this);
  if (c.kind == view::Kind::tab_container)
    holders_[h] = {c.background, c.background, {}, 0};
  else
    holders_[h] = {c.line, c.fill, {}, 0};
  return h;
}

HWND MainWindow::make_list(const view::Control& c, HWND parent, int id) {
  HWND list =
      CreateWindowExW(0, WC_LISTVIEWW, L"",
                      WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                          LVS_NOSORTHEADER | LVS_OWNERDATA,
                      c.left, c.top, c.width, c.height, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), nullptr);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  int i = 0;
  for (const view::Column& col : view::list_columns()) {
    std::wstring header = wide_of_utf8(col.header);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = LVCFMT_LEFT;
    column.cx = col.width;
    column.pszText = header.data();
    ListView_InsertColumn(list, i++, &column);
  }
  rows_[list];
  ListView_SetBkColor(list, colour_ref(c.background));
  ListView_SetTextBkColor(list, colour_ref(c.background));
  ListView_SetTextColor(list, colour_ref(c.text_colour));
  return list;
}

HWND MainWindow::make_edit(const view::Control& c, HWND parent, int id) {
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | WS_BORDER;
  if (c.multi_line)
    style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL |
             (c.align == view::Align::centre ? ES_CENTER : ES_LEFT);
  else
    style |= ES_AUTOHSCROLL | ES_LEFT;
  HWND e = CreateWindowExW(0, L"EDIT", L"", style, c.left, c.top, c.width, c.height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), nullptr);
  // The one-pixel border in the layout's line colour.
  SetWindowSubclass(e, edit_proc, 0, reinterpret_cast<DWORD_PTR>(this));
  return e;
}

HWND MainWindow::make_combo(const view::Control& c, HWND parent, int id) {
  // The height of a combo box window includes its dropped list.
  HWND combo =
      CreateWindowExW(0, L"COMBOBOX", L"",
                      WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST |
                          CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                      c.left, c.top, c.width, c.height + c.drop_height, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), nullptr);
  for (const view::MenuItem& item : c.items)
    SendMessageW(combo, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(wide_of_utf8(item.caption).c_str()));
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  return combo;
}

void MainWindow::clear_rows(HWND list) {
  auto it = rows_.find(list);
  if (it == rows_.end()) return;
  it->second.clear();
  std::erase(rows_appended_, list);
  ListView_SetItemCountEx(list, 0, 0);
}

void MainWindow::append_row(HWND list, std::vector<std::wstring> cells) {
  auto it = rows_.find(list);
  if (it == rows_.end()) return;
  it->second.push_back(std::move(cells));
  if (std::find(rows_appended_.begin(), rows_appended_.end(), list) != rows_appended_.end()) return;
  if (rows_appended_.empty() && window_) PostMessageW(window_, kRowsAppended, 0, 0);
  rows_appended_.push_back(list);
}

int MainWindow::row_count(HWND list) const {
  auto it = rows_.find(list);
  return it == rows_.end() ? 0 : static_cast<int>(it->second.size());
}

void MainWindow::sync_rows(HWND list) {
  auto pending = std::find(rows_appended_.begin(), rows_appended_.end(), list);
  if (pending == rows_appended_.end()) return;
  rows_appended_.erase(pending);
  ListView_SetItemCountEx(list, row_count(list), LVSICF_NOSCROLL);
}

void MainWindow::give_cell(NMLVDISPINFOW& info) {
  auto it = rows_.find(info.hdr.hwndFrom);
  if (it == rows_.end() || !(info.item.mask & LVIF_TEXT) || !info.item.pszText ||
      info.item.cchTextMax <= 0)
    return;
  const auto& rows = it->second;
  const int row = info.item.iItem, column = info.item.iSubItem;
  std::wstring_view text;
  if (row >= 0 && row < static_cast<int>(rows.size()) && column >= 0 &&
      column < static_cast<int>(rows[row].size()))
    text = rows[row][column];
  const size_t n = std::min(text.size(), static_cast<size_t>(info.item.cchTextMax) - 1);
  text.copy(info.item.pszText, n);
  info.item.pszText[n] = L'\0';
}

HWND MainWindow::control(std::string_view name) const {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : it->second;
}

const view::Control* MainWindow::spec_of(HWND control) const {
  auto it = specs_.find(control);
  return it == specs_.end() ? nullptr : it->second;
}

SlotBox* MainWindow::slot_box(std::string_view name) const {
  auto it = slot_boxes_.find(name);
  return it == slot_boxes_.end() ? nullptr : it->second.get();
}

void MainWindow::set_holder_colours(HWND holder, uint32_t line, uint32_t fill) {
  auto it = holders_.find(holder);
  if (it == holders_.end()) return;
  it->second.line = line;
  it->second.fill = fill;
  InvalidateRect(holder, nullptr, TRUE);
}

void MainWindow::set_page(HWND pages, int page) {
  auto it = holders_.find(pages);
  if (it == holders_.end() || page < 0 || page >= static_cast<int>(it->second.pages.size())) return;
  it->second.page = page;
  for (int i = 0; i < static_cast<int>(it->second.pages.size()); ++i)
    ShowWindow(it->second.pages[i], i == page ? SW_SHOWNA : SW_HIDE);
}

int MainWindow::page(HWND pages) const {
  auto it = holders_.find(pages);
  return it == holders_.end() || it->second.pages.empty() ? -1 : it->second.page;
}

// ----- timers

void MainWindow::set_timer(std::string_view name, int ms) {
  auto it = timers_.find(name);
  if (it == timers_.end()) return;
  const UINT_PTR id = kFirstTimerId + index_of(*view::find_control(name));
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

void MainWindow::on_command(WPARAM wparam, LPARAM lparam) {
  const auto control = reinterpret_cast<HWND>(lparam);
  const view::Control* c = spec_of(control);
  if (!c) return;
  const UINT code = HIWORD(wparam);
  if (c->kind == view::Kind::flat_button && code == BN_CLICKED && c->reports(view::Event::clicked))
    report(c->name, view::Event::clicked);
  else if (c->kind == view::Kind::label && code == STN_DBLCLK &&
           c->reports(view::Event::double_clicked))
    report(c->name, view::Event::double_clicked);
  else if (c->kind == view::Kind::edit && code == EN_CHANGE &&
           c->reports(view::Event::text_changed))
    report(c->name, view::Event::text_changed);
  else if (c->kind == view::Kind::combo && code == CBN_SELCHANGE &&
           c->reports(view::Event::item_selected))
    report(c->name, view::Event::item_selected,
           static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0)));
}

bool MainWindow::on_notify(const NMHDR& header) {
  const view::Control* c = spec_of(header.hwndFrom);
  if (!c || c->kind != view::Kind::list_view) return false;
  if (header.code == LVN_GETDISPINFOW) {
    give_cell(*reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&header)));
    return true;
  }
  if (header.code == NM_DBLCLK && c->reports(view::Event::double_clicked)) {
    report(c->name, view::Event::double_clicked);
    return true;
  }
  if (header.code == NM_RCLICK && c->reports(view::Event::right_clicked)) {
    report(c->name, view::Event::right_clicked);
    return true;
  }
  return false;
}

HBRUSH MainWindow::brush(uint32_t rgb) {
  auto it = brushes_.find(rgb);
  if (it != brushes_.end()) return it->second;
  HBRUSH b = CreateSolidBrush(colour_ref(rgb));
  brushes_.emplace(rgb, b);
  return b;
}

LRESULT MainWindow::on_colour(HDC dc, HWND control, UINT message) {
  const view::Control* c = spec_of(control);
  if (!c && message == WM_CTLCOLORLISTBOX) {
    // The dropped list of a combo box is a window of its own.
    for (const auto& [w, combo] : specs_) {
      if (combo->kind != view::Kind::combo) continue;
      COMBOBOXINFO info{};
      info.cbSize = sizeof info;
      if (GetComboBoxInfo(w, &info) && info.hwndList == control) c = combo;
    }
  }
  if (!c) return 0;
  SetTextColor(dc, colour_ref(IsWindowEnabled(control) ? c->text_colour : darker(c->text_colour)));
  SetBkColor(dc, colour_ref(c->background));
  SetBkMode(dc, OPAQUE);
  return reinterpret_cast<LRESULT>(brush(c->background));
}

void MainWindow::draw_button(const DRAWITEMSTRUCT& item) {
  const view::Control* c = spec_of(item.hwndItem);
  if (!c) return;
  const bool enabled = !(item.itemState & ODS_DISABLED);
  view::ColourPair colours = c->normal;
  if (enabled && hovered_button_ == item.hwndItem)
    colours = c->hover;
  else if (item.itemState & ODS_FOCUS)
    colours = c->focus;
  RECT r = item.rcItem;
  FillRect(item.hDC, &r, brush(colours.background));
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, colour_ref(enabled ? colours.text : darker(colours.text)));
  const std::wstring text = window_text(item.hwndItem);
  // Captions break lines with CR LF: the block of lines is centred as a whole.
  RECT measure = r;
  DrawTextW(item.hDC, text.c_str(), -1, &measure, DT_CENTER | DT_CALCRECT | DT_NOPREFIX);
  const int h = measure.bottom - measure.top;
  RECT place = r;
  place.top = r.top + (r.bottom - r.top - h) / 2;
  place.bottom = place.top + h;
  DrawTextW(item.hDC, text.c_str(), -1, &place, DT_CENTER | DT_NOPREFIX);
}

// The combo box in the layout's colours: its closed field and the rows of its list, the row
// under the mouse as a flat button under the mouse.
void MainWindow::draw_combo_item(const DRAWITEMSTRUCT& item) {
  const view::Control* c = spec_of(item.hwndItem);
  if (!c) return;
  const bool highlighted = (item.itemState & ODS_SELECTED) && !(item.itemState & ODS_COMBOBOXEDIT);
  const view::ColourPair colours = highlighted
                                       ? view::ColourPair{0xFFFFFF, view::layout_data::kTitleGrey}
                                       : view::ColourPair{c->text_colour, c->background};
  RECT r = item.rcItem;
  FillRect(item.hDC, &r, brush(colours.background));
  if (item.itemID == static_cast<UINT>(-1)) return;
  const LRESULT n = SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0);
  if (n <= 0) return;
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, colour_ref(colours.text));
  r.left += 4;
  DrawTextW(item.hDC, text.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void MainWindow::paint_holder(HWND holder) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(holder, &ps);
  auto it = holders_.find(holder);
  if (it != holders_.end()) {
    RECT r;
    GetClientRect(holder, &r);
    FillRect(dc, &r, brush(it->second.fill));
    FrameRect(dc, &r, brush(it->second.line));
  }
  EndPaint(holder, &ps);
}

bool MainWindow::on_control_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  switch (message) {
    case WM_COMMAND:
      if (lparam == 0) return false;
      on_command(wparam, lparam);
      *result = 0;
      return true;
    case WM_NOTIFY:
      if (!on_notify(*reinterpret_cast<const NMHDR*>(lparam))) return false;
      *result = 0;
      return true;
    case WM_MEASUREITEM: {
      // Sent while the combo box is made, before it is known by its window.
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
      const int index = static_cast<int>(item->CtlID) - kFirstControlId;
      if (item->CtlType != ODT_COMBOBOX || index < 0 ||
          index >= static_cast<int>(view::controls().size()))
        return false;
      const view::Control& c = view::controls()[index];
      // The closed box as tall as the layout draws it; the rows of its list a line each.
      item->itemHeight = item->itemID == static_cast<UINT>(-1)
                             ? std::max(c.height - 6, 8)
                             : view::font_pixel_height(c.font) + 8;
      *result = TRUE;
      return true;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (item->CtlType == ODT_COMBOBOX) {
        draw_combo_item(*item);
        *result = TRUE;
        return true;
      }
      if (item->CtlType != ODT_BUTTON) return false;
      draw_button(*item);
      *result = TRUE;
      return true;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
      *result = on_colour(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam), message);
      return *result != 0;
    default:
      return false;
  }
}

LRESULT CALLBACK MainWindow::main_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = owner_of<MainWindow>(hwnd, message, lparam);
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  LRESULT result = 0;
  if (self->on_control_message(message, wparam, lparam, &result)) return result;
  switch (message) {
    case WM_COMMAND:
      // Menu items (the handler of an item the user could not reach does not run).
      if (HIWORD(wparam) == 0)
        for (const Item& item : self->items_)
          if (item.id == LOWORD(wparam) && item.enabled && item.visible &&
              self->menus_[item.menu].enabled)
            self->report(item.entry->caption, view::Event::clicked);
      return 0;
    case WM_TIMER:
      for (const auto& [name, interval] : self->timers_)
        if (wparam == kFirstTimerId + index_of(*view::find_control(name)))
          self->report(name, view::Event::tick);
      return 0;
    case WM_DROPFILES:
      self->on_drop(reinterpret_cast<HDROP>(wparam));
      return 0;
    case kDropsReady:
      if (!self->pending_drops_.empty()) {
        std::vector<std::string> paths = std::move(self->pending_drops_.front());
        self->pending_drops_.pop_front();
        if (self->drop_receiver_) self->drop_receiver_(paths);
      }
      return 0;
    case kRowsAppended:
      while (!self->rows_appended_.empty()) self->sync_rows(self->rows_appended_.front());
      return 0;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wparam), &r, self->brush(view::window_spec().background));
      return 1;
    }
    case WM_CLOSE:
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

LRESULT CALLBACK MainWindow::holder_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = owner_of<MainWindow>(hwnd, message, lparam);
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  LRESULT result = 0;
  if (self->on_control_message(message, wparam, lparam, &result)) return result;
  switch (message) {
    case WM_PAINT:
      self->paint_holder(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

LRESULT CALLBACK MainWindow::button_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                         UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<MainWindow*>(data);
  switch (message) {
    case WM_MOUSEMOVE:
      if (self->hovered_button_ != hwnd) {
        if (self->hovered_button_) InvalidateRect(self->hovered_button_, nullptr, FALSE);
        self->hovered_button_ = hwnd;
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      break;
    case WM_MOUSELEAVE:
      if (self->hovered_button_ == hwnd) {
        self->hovered_button_ = nullptr;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      break;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case WM_NCDESTROY:
      if (self->hovered_button_ == hwnd) self->hovered_button_ = nullptr;
      RemoveWindowSubclass(hwnd, button_proc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK MainWindow::edit_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                       UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<MainWindow*>(data);
  if (message == WM_NCPAINT) {
    const view::Control* c = self->spec_of(hwnd);
    if (c) {
      HDC dc = GetWindowDC(hwnd);
      RECT r;
      GetWindowRect(hwnd, &r);
      OffsetRect(&r, -r.left, -r.top);
      FrameRect(dc, &r, self->brush(c->line));
      ReleaseDC(hwnd, dc);
      return 0;
    }
  } else if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, edit_proc, 0);
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

// ----- keys, drops, the loop

bool MainWindow::take_key(const MSG& m) {
  if (!window_ || !key_handler_) return false;
  if (m.hwnd != window_ && !IsChild(window_, m.hwnd)) return false;
  // A combo box with its list dropped takes its keys itself (Escape closes the list).
  if (const view::Control* c = spec_of(m.hwnd);
      c && c->kind == view::Kind::combo && SendMessageW(m.hwnd, CB_GETDROPPEDSTATE, 0, 0))
    return false;
  const std::string_view key = key_name(m);
  return !key.empty() && key_handler_(key);
}

void MainWindow::dispatch(MSG& m) {
  if (take_key(m)) return;
  // Tab moves between the controls of the shown panel.
  if (window_ && IsDialogMessageW(window_, &m)) return;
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

// ----- icon slots

SlotBox::SlotBox(MainWindow& owner, const view::Control& box, HWND parent, int id)
    : owner_(owner), spec_(box) {
  box_ = CreateWindowExW(0, kSlotsClass, L"", WS_CHILD | WS_CLIPSIBLINGS, box.left, box.top,
                         box.width, box.height, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), this);
}

SlotBox::~SlotBox() {
  if (box_ && IsWindow(box_)) {
    for (int i = 0; i < slot_count(); ++i) KillTimer(box_, static_cast<UINT_PTR>(i) + 1);
    SetWindowLongPtrW(box_, GWLP_USERDATA, 0);
  }
}

int SlotBox::add_slot(int left, int top) {
  slots_.push_back({left, top, nullptr});
  return slot_count() - 1;
}

void SlotBox::set_picture(int slot, std::string_view bytes, bool animate) {
  if (slot < 0 || slot >= slot_count()) return;
  Slot& s = slots_[slot];
  KillTimer(box_, static_cast<UINT_PTR>(slot) + 1);
  s.playing = false;
  s.picture = bytes.empty() ? nullptr : Picture::decode(bytes);
  // The slot repeats a chosen animation for good, whatever loop count the file carries.
  if (animate && s.picture && s.picture->frame_count() > 1 && s.picture->select_frame(0)) {
    s.playing = true;
    SetTimer(box_, static_cast<UINT_PTR>(slot) + 1, static_cast<UINT>(s.picture->delay_ms()),
             nullptr);
  }
  InvalidateRect(box_, nullptr, TRUE);
}

void SlotBox::next_frame(int slot) {
  Slot& s = slots_[slot];
  if (!s.playing || !s.picture) return;
  const int next = (s.picture->frame() + 1) % s.picture->frame_count();
  if (!s.picture->select_frame(next)) {
    // A frame that cannot be read ends the animation for good.
    s.playing = false;
    KillTimer(box_, static_cast<UINT_PTR>(slot) + 1);
    return;
  }
  SetTimer(box_, static_cast<UINT_PTR>(slot) + 1, static_cast<UINT>(s.picture->delay_ms()),
           nullptr);
  InvalidateRect(box_, nullptr, FALSE);
}

SIZE SlotBox::slot_size(int slot) const {
  if (slot < 0 || slot >= slot_count()) return {0, 0};
  const Slot& s = slots_[slot];
  // An empty slot still takes a double-click.
  if (!s.picture) return {32, 32};
  return {std::min(s.picture->width(), spec_.width), std::min(s.picture->height(), spec_.height)};
}

bool SlotBox::playing(int slot) const {
  return slot >= 0 && slot < slot_count() && slots_[slot].playing;
}

int SlotBox::shown_frame(int slot) const {
  if (slot < 0 || slot >= slot_count() || !slots_[slot].picture) return -1;
  return slots_[slot].picture->frame();
}

int SlotBox::slot_at(POINT p) const {
  for (int i = slot_count() - 1; i >= 0; --i) {
    const SIZE size = slot_size(i);
    const RECT r{slots_[i].left, slots_[i].top, slots_[i].left + size.cx, slots_[i].top + size.cy};
    if (PtInRect(&r, p)) return i;
  }
  return -1;
}

void SlotBox::paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(box_, &ps);
  RECT r;
  GetClientRect(box_, &r);
  // Drawn off screen first: an animation does not flicker.
  HDC buffer = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, r.right, r.bottom);
  HGDIOBJ old = SelectObject(buffer, bitmap);
  HBRUSH background = CreateSolidBrush(colour_ref(spec_.background));
  FillRect(buffer, &r, background);
  DeleteObject(background);
  for (int i = 0; i < slot_count(); ++i) {
    const Slot& s = slots_[i];
    if (!s.picture) continue;
    const SIZE size = slot_size(i);
    s.picture->draw(buffer, s.left, s.top, size.cx, size.cy);
  }
  BitBlt(dc, 0, 0, r.right, r.bottom, buffer, 0, 0, SRCCOPY);
  SelectObject(buffer, old);
  DeleteObject(bitmap);
  DeleteDC(buffer);
  EndPaint(box_, &ps);
}

LRESULT CALLBACK SlotBox::proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = owner_of<SlotBox>(hwnd, message, lparam);
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  const POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  switch (message) {
    case WM_PAINT:
      self->paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (wparam >= 1 && static_cast<int>(wparam) <= self->slot_count())
        self->next_frame(static_cast<int>(wparam) - 1);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (const int slot = self->slot_at(at);
          slot >= 0 && self->spec_.reports(view::Event::slot_double_clicked))
        self->owner_.report(self->spec_.name, view::Event::slot_double_clicked, slot);
      return 0;
    // A double-click comes in place of the second press, so a right one is a right press.
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      if (const int slot = self->slot_at(at);
          slot >= 0 && self->spec_.reports(view::Event::slot_right_pressed))
        self->owner_.report(self->spec_.name, view::Event::slot_right_pressed, slot);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace win32
