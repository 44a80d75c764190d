// The widgets of the layout that Qt has no ready equivalent for, on the offscreen platform.
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QMovie>

#include "fixtures.h"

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
// once). A single frame stays still, and one whose frames cannot be read is not started
// over and over.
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
  };
  const Case cases[] = {
      {"two frames", two, true},
      {"one frame", one, false},
      {"no readable frame", two.substr(0, 37), false},  // cut after the first image descriptor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box.set_picture(0, QByteArray(c.gif.data(), static_cast<qsizetype>(c.gif.size())), true);
    QMovie* movie = box.slot_label(0)->movie();
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->loopCount(), 0);
    int ends = 0;
    QObject::connect(movie, &QMovie::finished, [&ends] { ++ends; });
    QElapsedTimer clock;
    clock.start();
    while (ends < 3 && movie->state() == QMovie::Running && clock.elapsed() < 10000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (c.repeats) {
      EXPECT_GE(ends, 3);
      EXPECT_EQ(movie->state(), QMovie::Running);
    } else {
      EXPECT_LE(ends, 1);
      EXPECT_EQ(movie->state(), QMovie::NotRunning);
    }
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

}  // namespace
