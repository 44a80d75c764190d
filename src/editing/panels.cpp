// What the three panels share: the held icons, the icon slots, the help text, reading the
// edit boxes and close_editor.
#include "editing/panels.h"

#include "editing/display_name.h"
#include "editing/messages.h"
#include "editing/picked_file.h"
#include "imaging/imaging.h"
#include "platform/file_access.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "view/names.h"

namespace editing {

namespace names = view::names;
using view::MessageAnswer;
using view::MessageButtons;
using view::MessageIcon;

namespace {

// A picture for an icon slot may be large (a photo, a scan): its decoding is bounded by its
// pixels; only a file no picture can fill is refused rather than read whole.
bool read_picture_file(const std::string& native, std::string* bytes) {
  // When this returns false, whether the file is missing, unreadable or larger than
  // kLargestPictureFile, choose_slot_image shows the same read-failure warning.
  return platform::read_whole_file(native, imaging::kLargestPictureFile, bytes);
}

// Every line ends in CR LF; show_help passes the text in UTF-8, and inform converts it to GBK.
constexpr std::string_view kHelpText =
    "关于工具名：\r\n"
    "英文、数字、中文混合的工具名，如果>"
    "10字节而且中文前边存在数字、字母或其他单字节字符时，岚澄工具"
    "箱在绘制文本时会出现乱码，所以程序会自动在单字节字符后边补一个空格凑齐双数。\r\n"
    "举例CPU-Z绿色汉化版，其中CPU-Z只占5字节，所以程序会在后面加入一个空格凑齐6字节，即CPU-Z "
    "绿色汉化版。\r\n"
    "\r\n"
    "关于图标：\r\n"
    "2022.07及更早的版本仅支持32*32的图标。2022.11及更新的版本均支持32*32、40*40、48*48的图标，即对"
    "应100%缩放、125%缩放、150%缩放，其他缩放比例岚澄工具箱会根据实际情况缩放(可能会有点糊)。\r\n"
    "双击图标(32*32、40*40、48*48的图标均可双击)"
    "可以自行选择图标文件并替换，建议最好选择对应尺寸的图"
    "标，不然程序会自动缩放图标(可能会有点糊)。\r\n"
    "\r\n"
    "关于路径/目录：\r\n"
    "您可以手动输入工具的路径，也可以浏览并选择文件，注意在添加工具界面浏览并选择文件时会自动获取文"
    "件"
    "图标，如果您已经手动设置过图标则会覆盖。\r\n"
    "当您浏览并选择文件时，路径会自动补充，若您手动输入工具路径，则必须手动输入目录。请务必确保工具"
    "目"
    "录正确无误，错误的目录可能会导致工具运行不正常。";

}  // namespace

std::string_view panel_help_text() {
  return kHelpText;
}

MessageAnswer Panels::inform(std::string_view utf8, MessageIcon icon, MessageButtons buttons) {
  return editing::inform(host_.port(), utf8, icon, buttons);
}

void Panels::show_help() {
  // With MessageIcon::none the text shows with no icon, the OK button and the 信息： caption.
  inform(kHelpText, MessageIcon::none);
}

int Panels::text_width(std::string_view text) {
  return host_.port().text_width(text);
}

std::string Panels::host_program_directory() {
  std::string dir;
  // A program directory the host cannot spell never occurs in a host path either.
  if (!platform::native_to_host_path(host_.program_directory(), &dir)) return {};
  return dir;
}

bool Panels::pick_file(std::string_view dialog, std::string_view native_folder,
                       PickedFile* picked) {
  // A cancelled dialog and a refused file both return false; only the refusal tells the user, as a
  // warning.
  std::optional<std::string> chosen = choose_program_file(host_.port(), dialog, native_folder);
  if (!chosen) return false;
  std::string refusal;
  if (resolve_picked_file(*chosen, picked, &refusal)) return true;
  inform(refusal, MessageIcon::warning);
  return false;
}

bool Panels::refuse_text(std::string_view control) {
  view::WindowPort& port = host_.port();
  // The port composes the refusal in GBK, so it goes out through inform_host_text unconverted; an
  // empty refusal means GBK can hold the box's text.
  const std::string refusal = port.text_refusal(control);
  if (refusal.empty()) return false;
  inform_host_text(port, refusal, MessageIcon::warning);
  // The keyboard goes to the refused box, so the user can correct it at once.
  port.set_focus(control);
  return true;
}

bool Panels::read_text(std::string_view control, std::string* out) {
  if (refuse_text(control)) return false;
  *out = host_.port().text(control);
  return true;
}

bool Panels::read_fields(std::span<const PanelField> fields, ToolRecord* tool) {
  // Every box is checked before any is read, so a refusal leaves *tool untouched instead of half
  // filled; the first refused box in table order is the one reported.
  for (const PanelField& f : fields)
    if (refuse_text(f.control)) return false;
  for (const PanelField& f : fields) (*tool)[f.field] = host_.port().text(f.control);
  return true;
}

void Panels::clear_fields(std::span<const PanelField> fields) {
  // An empty text blanks each box, leaving the panel with no stale values from an earlier tool.
  for (const PanelField& f : fields) host_.port().set_text(f.control, {});
}

void Panels::show_fields(std::span<const PanelField> fields, const ToolRecord& tool) {
  for (const PanelField& f : fields) host_.port().set_text(f.control, tool[f.field]);
}

std::vector<std::string> Panels::field_texts(std::span<const PanelField> fields) {
  std::vector<std::string> texts;
  for (const PanelField& f : fields) texts.push_back(host_.port().text(f.control));
  return texts;
}

void Panels::show_held(std::string_view box) {
  // The last argument is false for every slot, so even a GIF held for the 32 px slot shows still.
  for (int i = 0; i < 3; ++i) host_.port().set_slot_picture(box, i, held_[i], false);
}

void Panels::remember_shown() {
  // The boxes of the current editor page are saved; on any other page page_fields gives an empty
  // span and shown_texts_ becomes empty. The icons are copied, so later slot edits compare against
  // them.
  shown_texts_ = field_texts(page_fields(host_.port().current_page(names::kEditorPages)));
  shown_icons_ = held_;
}

bool Panels::holds_changes() {
  view::WindowPort& port = host_.port();
  // A hidden overlay means no panel is open, so there is nothing to save.
  if (!port.visible(names::kEditorOverlay)) return false;
  const int page = port.current_page(names::kEditorPages);
  const std::vector<std::string> texts = field_texts(page_fields(page));
  // The rename page compares only its own boxes with shown_rename_, so what the view panel below
  // it holds is not counted while it is open.
  if (page == names::kRenamePage) return texts != shown_rename_;
  return texts != shown_texts_ || held_ != shown_icons_;
}

bool Panels::settle_changes() {
  view::WindowPort& port = host_.port();
  if (!holds_changes()) return true;
  view::Message question{platform::gbk_literal("当前面板中的修改尚未保存，是否保存？"),
                         platform::gbk_literal(kCaptionInfo), MessageIcon::question,
                         MessageButtons::save_discard_cancel};
  switch (port.show_message(question)) {
    case MessageAnswer::save: {
      const int page = port.current_page(names::kEditorPages);
      // Exactly one save handler runs. Success is judged by whether that handler closed the
      // overlay, since the handlers return nothing.
      if (page == names::kViewPage) on_view_save();
      if (page == names::kAddPage) on_add_confirm();
      if (page == names::kRenamePage) on_rename_save();
      // A save refused or failed keeps its panel open, and the user where they were.
      return !port.visible(names::kEditorOverlay);
    }
    case MessageAnswer::discard:
      // The add panel closes through drop_add_panel; the view and rename pages close the whole
      // editor.
      if (port.current_page(names::kEditorPages) == names::kAddPage)
        drop_add_panel();
      else
        close_editor();
      return true;
    default:
      // Cancel, or any other answer, keeps the panel open and stops whatever asked.
      return false;
  }
}

bool Panels::refuse_read_only() {
  if (!host_.tool_table().read_only()) return false;
  inform(kReadOnlyText, MessageIcon::warning);
  return true;
}

bool Panels::refuse_long_text(ToolRecord tool, bool display_name_from_name) {
  ToolTable& table = host_.tool_table();
  // Only the texts count here: the icons go where the table has room for them.
  tool.icon32.clear();
  tool.icon40.clear();
  tool.icon48.clear();
  // A table with no display_name field stores none, so the field is emptied instead of measured.
  // Otherwise it is rebuilt from the name with the port's text widths, as it will be stored.
  if (!table.has(ToolField::display_name))
    tool.display_name.clear();
  else if (display_name_from_name)
    tool.display_name =
        make_display_name(tool.name, [this](std::string_view t) { return text_width(t); });
  const std::optional<Cut> cut = table.first_cut(tool);
  // No cut, or a cut only for a field the table lacks, means every text fits.
  if (!cut || cut->why == Cut::Why::no_field) return false;
  // field_name gives GBK and inform takes UTF-8, so the name is converted before it is quoted.
  const std::string field = "“" + platform::gbk_to_utf8(field_name(cut->field)) + "”";
  if (cut->why == Cut::Why::zero_byte) {
    inform(field + "中含有无法保存的空字符，未做任何更改。", MessageIcon::warning);
    return true;
  }
  // For example, a text of 40 bytes in a field that keeps 32 reads 共 40 字节，最多只能保存 32 字节.
  const std::string sizes = "共 " + std::to_string(cut->bytes) + " 字节，最多只能保存 " +
                            std::to_string(cut->kept) + " 字节（一个汉字占 2 字节）";
  // A display name made from the name cannot be typed directly, so the user is told to shorten the
  // name instead.
  if (cut->field == ToolField::display_name && display_name_from_name)
    inform("工具名太长：由它生成的" + field + sizes + "。请缩短工具名后再试，未做任何更改。",
           MessageIcon::warning);
  else
    inform(field + "太长：" + sizes + "。请缩短后再试，未做任何更改。", MessageIcon::warning);
  return true;
}

bool Panels::closed_for_moved_tool() {
  // False leaves the failure to the caller, which reports it in its own way.
  if (!host_.tool_table().moved()) return false;
  close_editor();
  host_.report_moved_tool();
  return true;
}

void Panels::close_editor() {
  view::WindowPort& port = host_.port();
  port.set_visible(names::kEditorOverlay, false);
  // The three menus are enabled again and the keyboard returns to the tool list.
  for (std::string_view menu : {names::kMenuCategories, names::kMenuEdit, names::kMenuHelp})
    port.set_menu_enabled(menu, true);
  port.set_focus(names::kToolList);
}

void Panels::choose_slot_image(Variant variant, int slot) {
  // Indices outside kSlotSizes are ignored, so held_[slot] below stays in range.
  if (slot < 0 || slot >= static_cast<int>(kSlotSizes.size())) return;
  view::WindowPort& port = host_.port();
  const bool view = variant == Variant::view;
  const std::string_view dialog = view ? names::kViewDialog : names::kAddDialog;
  const std::string_view box = view ? names::kViewSlots : names::kAddSlots;
  const int n = kSlotSizes[slot];

  // The view panel also offers GIF files; the add panel offers PNG only.
  port.set_dialog_filter(
      dialog, platform::gbk_literal(view ? "PNG图片文件(*.png)|*.png|GIF动态图片文件(*.gif)|*.gif"
                                         : "PNG图片文件(*.png)|*.png"));
  std::optional<std::string> chosen = port.choose_open_file(dialog);
  // The filter is back to empty on every way out, so "..." shows every file again.
  struct ResetFilter {
    view::WindowPort& port;
    std::string_view dialog;
    ~ResetFilter() { port.set_dialog_filter(dialog, {}); }
  } reset{port, dialog};
  // A cancelled dialog returns here, and reset's destructor still empties the filter.
  if (!chosen) return;

  std::string bytes;
  if (!read_picture_file(*chosen, &bytes)) {
    inform("读取图片文件失败，请确认文件存在且可以读取。", MessageIcon::warning);
    return;
  }
  const imaging::ImageSize size = imaging::read_image_size_from_bytes(bytes);
  // A width of 0 means the bytes were not recognised as a picture, so the held icon stays as it
  // was.
  if (size.width == 0) {
    inform("所选文件不是可以识别的图片（PNG、GIF、JPEG 或 BMP），或已经损坏，图标未做任何更改。",
           MessageIcon::warning);
    return;
  }
  // A picture that is not n by n on both sides is scaled only with the user's consent; No leaves
  // the slot unchanged.
  if (size.width != n || size.height != n) {
    const std::string question = "您选择的图片尺寸不是" + std::to_string(n) + "*" +
                                 std::to_string(n) + "，程序将会自动缩放，但可能会模糊，是否继续？";
    if (inform(question, MessageIcon::question, MessageButtons::yes_no) != MessageAnswer::yes)
      return;
    std::string scaled = imaging::scale_image(bytes, n, n);
    // An empty result means scaling failed, and nothing is held.
    if (scaled.empty()) {
      inform("缩放图片失败，图标未做任何更改。", MessageIcon::error);
      return;
    }
    held_[slot] = std::move(scaled);
    // A scaled picture always shows still, even in the 32 px slot.
    port.set_slot_picture(box, slot, held_[slot], false);
    return;
  }
  held_[slot] = std::move(bytes);
  // Only the 32 px slot plays an animated GIF; the host shows the others still.
  port.set_slot_picture(box, slot, held_[slot], view && slot == 0);
}

void Panels::clear_slot(Variant variant, int slot) {
  if (slot < 0 || slot >= static_cast<int>(kSlotSizes.size())) return;
  // Emptying a slot that held a picture makes held_ differ from shown_icons_, so holds_changes
  // then counts the clearing as a change.
  held_[static_cast<size_t>(slot)].clear();
  host_.port().set_slot_picture(variant == Variant::view ? names::kViewSlots : names::kAddSlots,
                                slot, {}, false);
}

}  // namespace editing
