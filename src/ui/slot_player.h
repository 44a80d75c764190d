// What an icon slot's label shows: the frames imaging::slot_picture decides on, as pixmaps,
// played in turn for good by a timer when there are more than one. The label only draws them.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QSize>
#include <QTimer>
#include <vector>

#include "imaging/imaging.h"

namespace ui {

class SlotPlayer {
 public:
  explicit SlotPlayer(QLabel* label);
  SlotPlayer(const SlotPlayer&) = delete;
  SlotPlayer& operator=(const SlotPlayer&) = delete;

  // Shows `picture` from the label's place, the label sized by imaging::slot_extent within a
  // box of `box`: an empty picture leaves it blank and of the empty slot's size.
  void show(const imaging::SlotPicture& picture, QSize box);
  bool playing() const { return timer_.isActive(); }
  // The frame shown, -1 when the slot shows empty.
  int frame() const { return frames_.empty() ? -1 : frame_; }
  int frame_count() const { return static_cast<int>(frames_.size()); }

 private:
  void next_frame();

  QLabel* label_;
  std::vector<QPixmap> frames_;
  std::vector<int> delays_ms_;
  int frame_ = 0;
  QTimer timer_;
};

}  // namespace ui
