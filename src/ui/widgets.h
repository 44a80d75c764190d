// The layout's control kinds in the Qt window, one file each as in the Win32 window
// (src/win32/widgets.h): holders, panels and the page container (holder), flat buttons
// (flat_button), edit boxes (edit_box), the combo box (combo_box), labels (label), the icon
// slots (animation_box) and the tool list (tool_list). Each kind is made here from its layout
// entry and turns its own signals into the layout's events, reported through the Report it is
// made with; the window names and places what they make. This header brings the kinds' classes
// with it.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string_view>

#include "ui/animation_box.h"
#include "ui/flat_button.h"
#include "ui/holder.h"
#include "ui/tool_list.h"
#include "view/events.h"
#include "view/layout.h"

namespace ui {

QColor rgb(uint32_t colour);
// A text of the layout (UTF-8).
QString qs(std::string_view utf8);

// An event of the control a kind was made for, with its argument (a row, a slot, 0).
using Report = std::function<void(view::Event event, int arg)>;

QWidget* make_holder(const view::Control& c, QWidget* parent);
QWidget* make_page_container(const view::Control& c, QWidget* parent);
// Page `page` of a page container, made as needed (named after the container); nullptr for a
// widget that is no page container.
QWidget* page_of(QWidget* container, int page);
QWidget* make_label(const view::Control& c, QWidget* parent, Report report);
QWidget* make_edit_box(const view::Control& c, QWidget* parent, Report report);
QWidget* make_combo_box(const view::Control& c, QWidget* parent, Report report);
QWidget* make_flat_button(const view::Control& c, QWidget* parent, Report report);
QWidget* make_animation_box(const view::Control& c, QWidget* parent, Report report);
QWidget* make_tool_list(const view::Control& c, QWidget* parent, Report report);

}  // namespace ui
