// The programs' icon as the window shows it: the pictures iconart drew at build time, linked
// in from the ui library's resources.
#include "ui/program_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace {

TEST(ProgramIconTest, HoldsEveryThemeSizeDrawnAtThatSize) {
  const QIcon icon = ui::program_icon();
  const QList<QSize> sizes = icon.availableSizes();
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(sizes.contains(QSize(size, size)));
    const QImage picture = icon.pixmap(size, size).toImage();
    ASSERT_EQ(picture.size(), QSize(size, size));
    // Transparent at the corner outside the rounded tile, opaque at its middle.
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(size / 2, size / 2)), 255);
  }
}

}  // namespace
