// The widgets of the layout that Qt has no ready equivalent for, on the offscreen platform.
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPixmap>

#include "fixtures.h"
#include "imaging/imaging.h"
#include "slot_cases.h"

namespace {

class AnimationBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box.resize(189, 48);
    for (int x : {0, 57, 122}) box.add_slot(x, 0);
    QObject::connect(&box, &ui::AnimationBox::slot_double_clicked,
                     [this](int slot) { double_clicked.push_back(slot); });
    QObject::connect(&box, &ui::AnimationBox::slot_right_pressed,
                     [this](int slot) { right_pressed.push_back(slot); });
  }

  ui::AnimationBox box;
  std::vector<int> double_clicked, right_pressed;
};

// A chosen GIF repeats whatever loop count it carries (these carry none, so they would play
// once). A single frame stays still, and one whose frames cannot be read shows empty.
TEST_F(AnimationBoxTest, AnAnimatedGifStartsAgainWhenItEnds) {
  auto frame = [](int colour) {
    return fixtures::GifFrame{0, 0, 32, 32, [colour](int, int) { return colour; }};
  };
  const std::string two = fixtures::gif_file(32, 32, {0xFF0000, 0x00FF00}, {frame(0), frame(1)});
  const std::string one = fixtures::gif_file(32, 32, {0xFF0000, 0x00FF00}, {frame(0)});
  struct Case {
    const char* name;
    std::string gif;
    bool repeats;
    int shown_frame;
  };
  const Case cases[] = {
      {"two frames", two, true, 0},
      {"one frame", one, false, 0},
      {"no readable frame", two.substr(0, 37), false, -1},  // cut after the first image descriptor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box.set_picture(0, QByteArray(c.gif.data(), static_cast<qsizetype>(c.gif.size())), true);
    EXPECT_EQ(box.playing(0), c.repeats);
    EXPECT_EQ(box.shown_frame(0), c.shown_frame);
    // Two frames of 100 ms go round more than twice.
    int changes = 0, last = box.shown_frame(0);
    QElapsedTimer clock;
    clock.start();
    while (box.playing(0) && changes < 5 && clock.elapsed() < 10000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      if (box.shown_frame(0) != last) {
        ++changes;
        last = box.shown_frame(0);
      }
    }
    EXPECT_EQ(changes >= 5, c.repeats);
    EXPECT_EQ(box.playing(0), c.repeats);
  }
}

// Only the left button double-clicks a slot; a right double-click is a second right press.
TEST_F(AnimationBoxTest, OnlyTheLeftButtonDoubleClicksASlot) {
  struct Case {
    QEvent::Type type;
    Qt::MouseButton button;
    std::vector<int> double_clicked, right_pressed;
  };
  const Case cases[] = {
      {QEvent::MouseButtonDblClick, Qt::LeftButton, {2}, {}},
      {QEvent::MouseButtonDblClick, Qt::RightButton, {}, {2}},
      {QEvent::MouseButtonDblClick, Qt::MiddleButton, {}, {}},
      {QEvent::MouseButtonPress, Qt::RightButton, {}, {2}},
      {QEvent::MouseButtonPress, Qt::LeftButton, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.button);
    double_clicked.clear();
    right_pressed.clear();
    QMouseEvent event(c.type, QPointF(4, 4), QPointF(4, 4), c.button, c.button, Qt::NoModifier);
    QApplication::sendEvent(box.slot_label(2), &event);
    EXPECT_EQ(double_clicked, c.double_clicked);
    EXPECT_EQ(right_pressed, c.right_pressed);
  }
}

// The slot shows what imaging::slot_picture makes of its bytes, hostile ones too: the same
// size, frames and pixels as the rule, and nothing of Qt's own decoding.
TEST_F(AnimationBoxTest, EachPictureShowsAsTheSlotRuleSays) {
  for (const fixtures::SlotCase& c : fixtures::slot_cases()) {
    SCOPED_TRACE(c.name);
    const imaging::SlotPicture rule = imaging::slot_picture(c.bytes, c.animate);
    box.set_picture(1, QByteArray(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())),
                    c.animate);
    const imaging::ImageSize extent = imaging::slot_extent(rule, box.width(), box.height());
    EXPECT_EQ(box.slot_label(1)->size(), QSize(extent.width, extent.height));
    EXPECT_EQ(box.frame_count(1), static_cast<int>(rule.frames.size()));
    EXPECT_EQ(box.playing(1), rule.animated());
    EXPECT_EQ(box.shown_frame(1), rule.empty() ? -1 : 0);
    const QPixmap shown = box.slot_label(1)->pixmap();
    if (rule.empty()) {
      EXPECT_TRUE(shown.isNull());
      continue;
    }
    ASSERT_EQ(shown.size(), QSize(rule.width, rule.height));
    const std::uint8_t* px = rule.frames[0].rgba.data();
    EXPECT_EQ(shown.toImage().pixel(0, 0), qRgba(px[0], px[1], px[2], px[3]));
  }
  box.set_picture(1, QByteArray(), false);
  EXPECT_EQ(box.slot_label(1)->size(), QSize(imaging::kEmptySlotSize, imaging::kEmptySlotSize));
}

}  // namespace
