// Started outside a toolbox folder (from the desktop's menu, say), the window asks for one:
// the system's folder dialog, opened at the toolbox used last, the last few in its history and
// its side bar. A folder without List and Skin is refused with a word and the dialog comes
// back; the toolboxes opened are remembered, the newest first.
#pragma once

#include <QStringList>
#include <optional>
#include <string>

class QSettings;

namespace ui {

// How many toolboxes are remembered.
inline constexpr int kRememberedToolboxes = 5;

// Whether a dialog can be answered at all: the offscreen and minimal platforms have no user.
bool can_ask_for_a_folder();

// The toolbox folder chosen (native), nullopt when the user cancels.
std::optional<std::string> choose_toolbox_folder(QSettings& settings);

// Puts `folder` first among the remembered toolboxes.
void remember_toolbox(QSettings& settings, const std::string& folder);
// The remembered toolboxes still there, the newest first.
QStringList remembered_toolboxes(QSettings& settings);

}  // namespace ui
