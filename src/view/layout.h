// The main window's layout as data: the window, every control with its name, kind, parent,
// geometry, caption, colours, font and bound events, the menu bar and the list columns.
// Every window (the Qt one, a native Win32 one, the tests' fake) is built from it once and
// says nothing of its own about what is where.
//
// The data is constexpr so that the names the logic uses (view/names.h) are checked against
// it when they are compiled.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "view/events.h"

namespace view {

enum class Kind {
  holder,         // rectangle with line and fill colour grouping its children
  panel,          // holder drawn as the frame of one page
  tab_container,  // pages without tab headers; its panels name their page
  label,
  edit,  // single line, one-pixel border in `line`, unless `multi_line`
  combo,
  flat_button,
  animation_box,    // hosts the icon slots
  list_view,        // report view: one whole row selected at a time, headers inert, no sorting
  drawing_surface,  // invisible, measures text
  timer,
  file_dialog,
  drop_target,
};

enum class FontRole { none, text, list, small };
enum class Align { left, centre };

// A font as the layout gives it, in the terms of a Windows logical font.
struct Font {
  std::string_view face;
  int height;  // logical units; negative: the character height in pixels
  int weight = 400;
  bool italic = false, underline = false, strike_out = false;
  int charset = 134;  // GB2312
  int out_precision = 3, clip_precision = 2, quality = 1, pitch_and_family = 0x22;
};

inline constexpr std::string_view kFontFace = "微软雅黑";

// text 15 px, list 12 px, small 11 px (the measuring font of 画板1).
constexpr Font font_of(FontRole role) {
  switch (role) {
    case FontRole::text:
      return {kFontFace, -15};
    case FontRole::list:
      return {kFontFace, -12};
    case FontRole::small:
      return {kFontFace, -11};
    case FontRole::none:
      break;
  }
  return {{}, 0};
}
// 0 for none.
constexpr int font_pixel_height(FontRole role) {
  const int h = font_of(role).height;
  return h < 0 ? -h : h;
}

// The icon slots of each editor panel, left to right: the sizes of the icons they hold.
inline constexpr std::array<int, 3> kIconSlotSizes = {32, 40, 48};

struct ColourPair {
  uint32_t text = 0xFFFFFF;
  uint32_t background = 0x606060;
};

struct MenuItem {
  std::string_view caption;        // "-" is a separator
  std::string_view shortcut = {};  // its key, shown after the caption: "Ctrl+N", "Delete", "Enter"
  std::span<const MenuItem> submenu = {};  // an item that opens these instead of running
  // What the logic and the windows call it where its caption is not unique (a submenu's rows
  // repeat the categories); "" when the caption is its name.
  std::string_view name = {};
};

// The name an item is addressed and reported by.
constexpr std::string_view item_name(const MenuItem& item) {
  return item.name.empty() ? item.caption : item.name;
}

struct Control {
  std::string_view name;
  Kind kind;
  std::string_view parent;  // "" for the window's client area
  int left = 0, top = 0, width = 0, height = 0;
  std::string_view caption = {};  // UTF-8; CR LF breaks a button caption into lines
  FontRole font = FontRole::none;
  uint32_t text_colour = 0xC0C0C0;
  uint32_t background = 0x2D2D2D;  // labels, edits, combo, list, boxes, tab container
  uint32_t line = 0, fill = 0;     // holders and panels; the border of edit boxes and the combo
  bool visible = true;
  bool enabled = true;
  Align align = Align::left;
  bool word_wrap = false;
  bool multi_line = false;       // edit: Enter breaks lines, each line centred, no scroll bars
  bool read_only = false;        // edit: shows a text the program makes; selectable, not typed in
  int page = -1;                 // a panel in the tab container: its page index
  std::string_view escape = {};  // a panel: the button Escape clicks while it is shown
  std::string_view enter = {};   // a panel: the button Enter clicks in its one-line edit boxes
  std::string_view key = {};     // in a panel: the key that stands for the first bound event
  ColourPair normal = {}, hover = {0xFFFFFF, 0x808080}, focus = {};  // flat buttons
  std::span<const MenuItem> items = {};                              // combo box: its rows
  int drop_height = 0;   // combo box: least height of the dropped list
  Event events[3] = {};  // bound events, the first `event_count` of them
  int event_count = 0;

  constexpr bool reports(Event e) const {
    for (int i = 0; i < event_count; ++i)
      if (events[i] == e) return true;
    return false;
  }
};

struct Column {
  std::string_view header;
  int width;
};

struct Menu {
  std::string_view caption;
  std::span<const MenuItem> items;
  char access_key = 0;  // the letter Alt opens it with, shown after the caption
};

struct WindowLayout {
  std::string_view caption;
  int outer_width, outer_height;
  int client_width, client_height;
  uint32_t background;
  // A fixed frame with a title bar, system menu and minimize button, centred on the screen
  // when created, shown in the taskbar, not topmost.
  bool resizable = false, maximize_button = false, minimize_button = true;
};

namespace layout_data {

inline constexpr uint32_t kDark = 0x2D2D2D, kPanelGrey = 0x373737, kTitleGrey = 0x606060,
                          kFrameGrey = 0x808080, kLight = 0xC0C0C0;
// A flat button with the keyboard focus shows a one-pixel line inside its edge in this
// colour, so Tab can be followed (the focus colours alone equal the normal ones).
inline constexpr uint32_t kFocusLine = kLight;
// The text of a list row whose tool's file is missing: a light red that reads on kDark as well
// as the normal text does.
inline constexpr uint32_t kRowWarning = 0xFF8A80;

constexpr Control with_events(Control c, Event a) {
  c.events[0] = a;
  c.event_count = 1;
  return c;
}
constexpr Control with_events(Control c, Event a, Event b) {
  c.events[0] = a;
  c.events[1] = b;
  c.event_count = 2;
  return c;
}
constexpr Control with_events(Control c, Event a, Event b, Event d) {
  c = with_events(c, a, b);
  c.events[2] = d;
  c.event_count = 3;
  return c;
}

constexpr Control holder(std::string_view name, std::string_view parent, int l, int t, int w, int h,
                         uint32_t line, uint32_t fill, bool visible) {
  return {.name = name,
          .kind = Kind::holder,
          .parent = parent,
          .left = l,
          .top = t,
          .width = w,
          .height = h,
          .line = line,
          .fill = fill,
          .visible = visible};
}

constexpr Control panel(std::string_view name, std::string_view parent, int page, int l, int t,
                        int w, int h, uint32_t line = kFrameGrey, uint32_t fill = kDark,
                        std::string_view escape = {}, std::string_view enter = {}) {
  return {.name = name,
          .kind = Kind::panel,
          .parent = parent,
          .left = l,
          .top = t,
          .width = w,
          .height = h,
          .line = line,
          .fill = fill,
          .page = page,
          .escape = escape,
          .enter = enter};
}

constexpr Control label(std::string_view name, std::string_view parent, int l, int t, int w, int h,
                        std::string_view caption) {
  return {.name = name,
          .kind = Kind::label,
          .parent = parent,
          .left = l,
          .top = t,
          .width = w,
          .height = h,
          .caption = caption,
          .font = FontRole::text};
}

constexpr Control title(std::string_view name, std::string_view parent, int l, int t, int w,
                        std::string_view caption) {
  Control c = label(name, parent, l, t, w, 28, caption);
  c.background = kTitleGrey;
  c.align = Align::centre;
  return c;
}

constexpr Control edit(std::string_view name, std::string_view parent, int l, int t, int w,
                       int h = 24) {
  return {.name = name,
          .kind = Kind::edit,
          .parent = parent,
          .left = l,
          .top = t,
          .width = w,
          .height = h,
          .font = FontRole::text,
          .line = kFrameGrey};
}

constexpr Control button(std::string_view name, std::string_view parent, int l, int t, int w, int h,
                         std::string_view caption, bool bound = true,
                         FontRole font = FontRole::text) {
  return {.name = name,
          .kind = Kind::flat_button,
          .parent = parent,
          .left = l,
          .top = t,
          .width = w,
          .height = h,
          .caption = caption,
          .font = font,
          .events = {Event::clicked},
          .event_count = bound ? 1 : 0};
}

constexpr Control invisible(std::string_view name, Kind kind, std::string_view parent, int l, int t,
                            int w, int h) {
  return {.name = name,
          .kind = kind,
          .parent = parent,
          .left = l,
          .top = t,
          .width = w,
          .height = h,
          .visible = false};
}

constexpr Control animation_box(std::string_view name, std::string_view parent, int l, int t) {
  return {.name = name,
          .kind = Kind::animation_box,
          .parent = parent,
          .left = l,
          .top = t,
          .width = 189,
          .height = 48};
}

inline constexpr std::string_view kTwoLineExtract = "一键提取\r\n文件图标";

// Five lines joined by CR LF, the second and fourth empty. The contact number is a
// placeholder that can be nobody's account.
inline constexpr std::string_view kNoticeText =
    "本工具是岚澄工具箱官方为了方便有自定义工具箱内工具的极客玩家打造，目前处于测试阶段，可能会有"
    "少许不影响使用的BUG。如有发现任何BUG欢迎联系作者反馈。\r\n"
    "\r\n"
    "注意本工具仍在开发中，大部分功能仍然可以根据大家的反馈调整，有好想法或者骚想法的玩家都可以联"
    "系作者反馈。\r\n"
    "\r\n"
    "作者QQ：0";

// The menu 分类 and the rows of the combo box 组合框1: the host's eleven categories, whose
// labels the catalogue (app/catalogue.h) and the submenus below take from here.
inline constexpr std::array<MenuItem, 11> kCategoryItems = {{
    {"CPU工具"},
    {"主板工具"},
    {"内存工具"},
    {"显卡工具"},
    {"磁盘工具"},
    {"屏幕工具"},
    {"综合工具"},
    {"外设工具"},
    {"烤鸡工具"},
    {"游戏工具"},
    {"其他工具"},
}};
// The submenus 移动到 and 复制到: the categories again, each row named "<submenu>/<category>".
inline constexpr char kMoveTo[] = "移动到";
inline constexpr char kCopyTo[] = "复制到";

// The names of a submenu's rows, one after another in `text`; offsets rather than views, so
// that the rows can point into the one copy of it that stays.
template <size_t kCaptionSize>
struct SubmenuNames {
  static constexpr size_t kBytes = [] {
    size_t n = 0;
    for (const MenuItem& c : kCategoryItems) n += kCaptionSize + 1 + c.caption.size();
    return n;
  }();
  std::array<char, kBytes> text{};
  std::array<size_t, kCategoryItems.size()> start{}, size{};
};

template <size_t N>
constexpr SubmenuNames<N - 1> submenu_names(const char (&submenu)[N]) {
  SubmenuNames<N - 1> names;
  size_t at = 0;
  for (size_t i = 0; i < kCategoryItems.size(); ++i) {
    names.start[i] = at;
    for (size_t c = 0; c + 1 < N; ++c) names.text[at++] = submenu[c];
    names.text[at++] = '/';
    for (char c : kCategoryItems[i].caption) names.text[at++] = c;
    names.size[i] = at - names.start[i];
  }
  return names;
}

template <size_t kCaptionSize>
constexpr std::array<MenuItem, kCategoryItems.size()> submenu_rows(
    const SubmenuNames<kCaptionSize>& names) {
  std::array<MenuItem, kCategoryItems.size()> rows{};
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i] = {.caption = kCategoryItems[i].caption,
               .name = std::string_view(names.text.data() + names.start[i], names.size[i])};
  return rows;
}

inline constexpr auto kMoveToNames = submenu_names(kMoveTo);
inline constexpr auto kCopyToNames = submenu_names(kCopyTo);
inline constexpr std::array<MenuItem, kCategoryItems.size()> kMoveToItems =
    submenu_rows(kMoveToNames);
inline constexpr std::array<MenuItem, kCategoryItems.size()> kCopyToItems =
    submenu_rows(kCopyToNames);
inline constexpr std::array<MenuItem, 22> kEditItems = {{
    {"添加工具", "Ctrl+N"},
    {"查找…", "Ctrl+F"},
    {"重复的工具…"},
    {"-"},
    {"撤销", "Ctrl+Z"},
    {"重做", "Ctrl+Y"},
    {"历史…"},
    {"撤销本次全部修改"},
    {"备份…"},
    {"-"},
    {"修改", "Enter"},
    {"删除", "Delete"},
    {"上移", "Ctrl+Up"},
    {"下移", "Ctrl+Down"},
    {"移到顶部", "Ctrl+Home"},
    {"移到底部", "Ctrl+End"},
    {.caption = kMoveTo, .submenu = kMoveToItems},
    {.caption = kCopyTo, .submenu = kCopyToItems},
    {"-"},
    {"只显示缺少程序的工具"},
    {"重新定位…"},
    {"查找移动的工具"},
}};
inline constexpr std::array<MenuItem, 2> kHelpItems = {{{"查看帮助"}, {"关于工具"}}};

inline constexpr std::array<Menu, 3> kMenus = {{
    {"分类", kCategoryItems, 'C'},
    {"编辑", kEditItems, 'E'},
    {"帮助", kHelpItems, 'H'},
}};

constexpr Control tool_list() {
  Control c{.name = "超级列表框1",
            .kind = Kind::list_view,
            .parent = "",
            .left = 0,
            .top = 0,
            .width = 1018,
            .height = 450,
            .font = FontRole::list};
  return with_events(c, Event::right_clicked, Event::double_clicked, Event::row_dragged);
}

constexpr Control tab_container() {
  Control c{.name = "选择夹1",
            .kind = Kind::tab_container,
            .parent = "外形框1",
            .left = 97,
            .top = 49,
            .width = 824,
            .height = 352};
  c.background = kPanelGrey;
  return c;
}

constexpr Control category_combo() {
  Control c{.name = "组合框1",
            .kind = Kind::combo,
            .parent = "外形框3",
            .left = 88,
            .top = 80,
            .width = 584,
            .height = 34,
            .font = FontRole::small,
            .line = kFrameGrey,
            .items = kCategoryItems,
            .drop_height = 160};
  return with_events(c, Event::item_selected);
}

constexpr Control preview_edit() {
  Control c = edit("修改后的工具名预览编辑框", "外形框6", 31, 85, 644, 73);
  c.multi_line = true;
  c.align = Align::centre;
  // Made from the name above it: what was typed here would never be saved.
  c.read_only = true;
  return c;
}

constexpr Control notice_text() {
  Control c = label("标签15", "外形框5", 8, 40, 715, 147, kNoticeText);
  c.background = kPanelGrey;
  c.word_wrap = true;
  return c;
}

constexpr Control notice_button() {
  Control c = button("超级按钮3", "外形框5", 191, 203, 352, 28, "确定(10)", true, FontRole::list);
  c.enabled = false;
  c.normal = {kLight, kTitleGrey};
  c.hover = {0xFFFFFF, kLight};
  c.focus = {kLight, kTitleGrey};
  return c;
}

// The view/modify panel's title: a double-click, or F2 from the keyboard, opens the rename
// panel.
constexpr Control view_title() {
  Control c = with_events(title("标签6", "外形框2", 1, 1, 705, "查看/修改"), Event::double_clicked);
  c.key = "F2";
  return c;
}

constexpr Control measure_surface() {
  Control c = invisible("画板1", Kind::drawing_surface, "外形框2", 461, 235, 128, 24);
  c.font = FontRole::small;
  return c;
}

constexpr Control timer() {
  return with_events(invisible("时钟1", Kind::timer, "外形框5", 579, 211, 24, 32), Event::tick);
}

inline constexpr Control kControls[] = {
    // The window's children; the two holders lie above the list.
    tool_list(),
    invisible("拖放对象1", Kind::drop_target, "", 8, 296, 32, 40),
    holder("外形框1", "", 544, 136, 1018, 450, kPanelGrey, kLight, false),
    tab_container(),

    // Page 0: view/modify.
    panel("外形框2", "选择夹1", 0, 58, 52, 707, 248, kFrameGrey, kDark, "取消按钮_查看修改",
          "保存修改按钮"),
    view_title(),
    button("关闭按钮_查看修改", "外形框2", 669, 1, 37, 28, "×"),
    label("标签2", "外形框2", 33, 48, 55, 24, "工具名："),
    edit("修改_工具名", "外形框2", 88, 48, 584),
    label("标签3", "外形框2", 33, 80, 47, 24, "说明："),
    edit("修改_说明", "外形框2", 88, 80, 584),
    label("标签4", "外形框2", 33, 112, 47, 24, "路径："),
    edit("修改_路径", "外形框2", 88, 112, 558),
    button("超级按钮2", "外形框2", 645, 112, 27, 24, "..."),
    label("标签5", "外形框2", 33, 144, 47, 24, "目录："),
    edit("修改_目录", "外形框2", 88, 144, 584),
    invisible("通用对话框1", Kind::file_dialog, "外形框2", 605, 155, 48, 40),
    label("标签1", "外形框2", 32, 175, 51, 24, "图标："),
    with_events(animation_box("动画框1", "外形框2", 88, 179), Event::slot_double_clicked,
                Event::slot_right_pressed, Event::slot_cleared),
    button("一键提取图标按钮", "外形框2", 280, 179, 77, 48, kTwoLineExtract, true, FontRole::list),
    button("取消按钮_查看修改1", "外形框2", 376, 179, 88, 48, "注意事项"),
    button("取消按钮_查看修改", "外形框2", 480, 179, 88, 48, "取消"),
    button("保存修改按钮", "外形框2", 584, 179, 88, 48, "保存修改"),
    measure_surface(),

    // Page 1: add.
    panel("外形框3", "选择夹1", 1, 58, 34, 707, 283, kFrameGrey, kDark, "取消按钮_查看修改3",
          "保存修改按钮1"),
    title("标签7", "外形框3", 1, 1, 705, "添加工具"),
    button("关闭按钮_查看修改1", "外形框3", 669, 1, 37, 28, "×"),
    label("标签12", "外形框3", 33, 48, 55, 24, "工具名:"),
    edit("添加_工具名", "外形框3", 88, 48, 584),
    label("标签13", "外形框3", 32, 80, 47, 24, "分类："),
    category_combo(),
    label("标签11", "外形框3", 33, 112, 47, 24, "说明："),
    edit("添加_说明", "外形框3", 88, 112, 584),
    label("标签10", "外形框3", 33, 144, 47, 24, "路径："),
    edit("添加_路径", "外形框3", 88, 144, 558),
    button("超级按钮1", "外形框3", 645, 144, 27, 24, "..."),
    invisible("通用对话框2", Kind::file_dialog, "外形框3", 605, 155, 48, 40),
    label("标签9", "外形框3", 33, 176, 47, 24, "目录："),
    edit("添加_目录", "外形框3", 88, 176, 584),
    label("标签8", "外形框3", 32, 207, 51, 24, "图标："),
    with_events(animation_box("动画框2", "外形框3", 88, 211), Event::slot_double_clicked,
                Event::slot_cleared),
    button("一键提取图标按钮_添加", "外形框3", 280, 211, 77, 48, kTwoLineExtract, false,
           FontRole::list),
    button("取消按钮_查看修改2", "外形框3", 376, 211, 88, 48, "注意事项"),
    button("取消按钮_查看修改3", "外形框3", 480, 211, 88, 48, "取消"),
    button("保存修改按钮1", "外形框3", 584, 211, 88, 48, "确定添加"),

    // Page 2: rename.
    panel("外形框6", "选择夹1", 2, 58, 65, 707, 221, kFrameGrey, kDark, "关闭按钮_查看修改2",
          "保存修改按钮2"),
    title("标签16", "外形框6", 1, 1, 705, "修改工具在工具箱内显示的工具名"),
    button("关闭按钮_查看修改2", "外形框6", 669, 1, 37, 28, "×"),
    label("标签21", "外形框6", 31, 48, 57, 24, "工具名："),
    with_events(edit("修改_工具箱内显示的工具名", "外形框6", 88, 48, 587), Event::text_changed),
    preview_edit(),
    button("保存修改按钮2", "外形框6", 31, 173, 644, 32, "保存修改"),

    // The notice panel.
    holder("外形框4", "", 904, -16, 1018, 450, kPanelGrey, kPanelGrey, false),
    panel("外形框5", "外形框4", -1, 141, 101, 735, 247, kTitleGrey, kPanelGrey),
    title("标签14", "外形框5", 0, 0, 734, "说明"),
    notice_text(),
    notice_button(),
    timer(),
};

inline constexpr std::array<Column, 5> kColumns = {{
    {"名称", 150},
    {"路径", 300},
    {"目录", 280},
    {"说明", 200},
    {"图标", 65},
}};

inline constexpr WindowLayout kWindow = {"岚澄工具箱工具管理器", 1024, 500, 1018, 450, kDark};

}  // namespace layout_data

constexpr const WindowLayout& window_layout() {
  return layout_data::kWindow;
}
constexpr std::span<const Control> controls() {
  return layout_data::kControls;
}
constexpr std::span<const Column> list_columns() {
  return layout_data::kColumns;
}
constexpr std::span<const Menu> menus() {
  return layout_data::kMenus;
}

// Indexes into controls() and menus(), -1 when the layout has none of that name. (Compile-time
// checks use these: GCC's sanitizers refuse pointer comparisons in constant expressions.)
constexpr int control_index(std::string_view name) {
  for (size_t i = 0; i < controls().size(); ++i)
    if (controls()[i].name == name) return static_cast<int>(i);
  return -1;
}
constexpr int menu_index(std::string_view caption) {
  for (size_t i = 0; i < menus().size(); ++i)
    if (menus()[i].caption == caption) return static_cast<int>(i);
  return -1;
}
// The item named `name` among `items` or their submenus; nullptr for none.
constexpr const MenuItem* find_item_in(std::span<const MenuItem> items, std::string_view name) {
  if (name == "-") return nullptr;
  for (const MenuItem& item : items) {
    if (item_name(item) == name) return &item;
    if (const MenuItem* inner = find_item_in(item.submenu, name)) return inner;
  }
  return nullptr;
}

// Whether `items` or their submenus hold the item `name`. (No pointer is compared: a
// sanitizer build cannot compare addresses in a constant expression.)
constexpr bool has_item_in(std::span<const MenuItem> items, std::string_view name) {
  if (name == "-") return false;
  for (const MenuItem& item : items)
    if (item_name(item) == name || has_item_in(item.submenu, name)) return true;
  return false;
}

// The menu of the bar holding the item `name` (in a submenu too), -1 for none.
constexpr int menu_index_of_item(std::string_view name) {
  for (size_t i = 0; i < menus().size(); ++i)
    if (has_item_in(menus()[i].items, name)) return static_cast<int>(i);
  return -1;
}

// nullptr when the layout has no control, menu or menu item of that name.
constexpr const Control* find_control(std::string_view name) {
  const int i = control_index(name);
  return i < 0 ? nullptr : &controls()[i];
}
constexpr const Menu* find_menu(std::string_view caption) {
  const int i = menu_index(caption);
  return i < 0 ? nullptr : &menus()[i];
}
constexpr const MenuItem* find_menu_item(std::string_view name) {
  const int m = menu_index_of_item(name);
  return m < 0 ? nullptr : find_item_in(menus()[m].items, name);
}
constexpr const Menu* menu_of(std::string_view caption) {
  const int m = menu_index_of_item(caption);
  return m < 0 ? nullptr : &menus()[m];
}

}  // namespace view
