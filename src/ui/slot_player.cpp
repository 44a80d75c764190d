#include "ui/slot_player.h"

#include <QImage>

namespace ui {

SlotPlayer::SlotPlayer(QLabel* label) : label_(label) {
  // Drawn from the slot's left and top and cut at its edges, as in every window.
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] { next_frame(); });
}

void SlotPlayer::show(const imaging::SlotPicture& picture, QSize box) {
  timer_.stop();
  frames_.clear();
  delays_ms_.clear();
  frame_ = 0;
  label_->clear();
  const imaging::ImageSize extent = imaging::slot_extent(picture, box.width(), box.height());
  label_->resize(extent.width, extent.height);
  for (const imaging::SlotFrame& f : picture.frames) {
    const QImage image(f.rgba.data(), picture.width, picture.height, picture.width * 4,
                       QImage::Format_RGBA8888);
    frames_.push_back(QPixmap::fromImage(image));  // a copy: the picture's pixels may go
    delays_ms_.push_back(f.delay_ms);
  }
  if (frames_.empty()) return;
  label_->setPixmap(frames_.front());
  if (frames_.size() > 1) timer_.start(delays_ms_.front());
}

void SlotPlayer::next_frame() {
  if (frames_.size() < 2) return;
  frame_ = (frame_ + 1) % frame_count();
  label_->setPixmap(frames_[frame_]);
  timer_.start(delays_ms_[frame_]);
}

}  // namespace ui
