// 撤销本次全部修改: the open category put back as it was before this run first changed it.
#include <string>

#include "app/catalogue.h"
#include "app/shell.h"
#include "editing/messages.h"

namespace app {

using view::MessageAnswer;
using view::MessageIcon;

namespace {

std::string label_of(std::string_view base_name) {
  for (const Category& c : kCatalogue)
    if (c.base_name == base_name) return std::string(c.label);
  return std::string(base_name);
}

}  // namespace

void Shell::undo_run_changes() {
  if (refuse_without_table() || refuse_read_only() || !backups_) return;
  const std::string label = label_of(open_category_);
  const std::optional<editing::Backup> before = backups_->first_of_run(table_.path());
  if (!before) {
    inform("本次运行没有修改过“" + label + "”，没有可撤销的修改。", MessageIcon::warning);
    return;
  }
  // Named, and No first: it takes back every change of this run at once.
  if (editing::ask(
          port_,
          "是否撤销本次运行对“" + label + "”的全部修改，恢复到本次运行第一次修改它之前的样子？",
          MessageAnswer::no) != MessageAnswer::yes)
    return;
  std::string why;
  const editing::Backups::Restored restored = backups_->restore(table_, *before, &why);
  // The steps of this table were made on what the restore replaced: taken back or made again
  // over it, they would double or drop tools.
  if (restored == editing::Backups::Restored::restored) history_.forget(table_.path());
  reload_category();
  if (restored != editing::Backups::Restored::restored)
    inform("撤销失败，未做任何更改。\r\n" + why, MessageIcon::error);
}

}  // namespace app
