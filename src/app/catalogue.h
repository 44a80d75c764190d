// The host toolbox's eleven categories: menu label (the layout's) and database base name, in
// menu order.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "view/layout.h"

namespace app {

struct Category {
  std::string_view label;      // UTF-8, as the menu 分类 and the combo box 组合框1 show it
  std::string_view base_name;  // UTF-8 file name of the table without directory and extension
};

namespace catalogue_data {

// The tables' base names, row by row with the layout's category labels (view/layout.h).
inline constexpr std::array<std::string_view, view::layout_data::kCategoryItems.size()> kBaseNames =
    {{
        "CPU工具",   // CPU工具
        "主板工具",  // 主板工具
        "内存工具",  // 内存工具
        "显卡工具",  // 显卡工具
        "硬盘工具",  // 磁盘工具
        "屏幕工具",  // 屏幕工具
        "综合检测",  // 综合工具
        "外设工具",  // 外设工具
        "烤鸡工具",  // 烤鸡工具
        "游戏工具",  // 游戏工具
        "其他工具",  // 其他工具
    }};

constexpr std::array<Category, kBaseNames.size()> catalogue() {
  std::array<Category, kBaseNames.size()> rows{};
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i] = {view::layout_data::kCategoryItems[i].caption, kBaseNames[i]};
  return rows;
}

}  // namespace catalogue_data

inline constexpr std::array<Category, 11> kCatalogue = catalogue_data::catalogue();

// The category the manager opens first.
inline constexpr std::string_view kFirstCategory = kCatalogue[0].base_name;

// The name of a category's row in the submenu 移动到 or 复制到.
std::string transfer_item(std::string_view submenu, const Category& category);

// Catalogue row of a base name, -1 when it is none of the eleven.
int category_row(std::string_view base_name);
// The label of a base name (UTF-8); the base name itself when it is none of the eleven.
std::string category_label(std::string_view base_name);

}  // namespace app
