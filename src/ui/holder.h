// Holders and panels: plain rectangles of ours with a one-pixel line and a fill that only group
// their children. The page container is Qt's stacked widget, one page shown at a time.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <utility>

namespace ui {

class HolderWidget : public QWidget {
  Q_OBJECT
 public:
  explicit HolderWidget(QWidget* parent = nullptr);
  void set_colours(uint32_t line, uint32_t fill);
  // In high contrast the system's line and fill stand for whatever colours were set.
  void set_system_colours(std::optional<std::pair<uint32_t, uint32_t>> line_and_fill);
  uint32_t line_colour() const { return system_ ? system_->first : line_; }
  uint32_t fill_colour() const { return system_ ? system_->second : fill_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  uint32_t line_ = 0, fill_ = 0;
  std::optional<std::pair<uint32_t, uint32_t>> system_;
};

}  // namespace ui
