// The names of a table's files: one rule for open, create, check and edb.
#include "storage/filename.h"

#include <gtest/gtest.h>

#include "storage/create.h"
#include "storage/database.h"
#include "support.h"

namespace storage {
namespace {

TEST(FileNameTest, TableSideAndTitleFollowOneRule) {
  struct Case {
    const char* given;
    const char* table;
    const char* side;
    const char* title;
  } cases[] = {
      {"t", "t.EDB", "t.EDT", "t"},
      {"t.", "t.EDB", "t.EDT", "t"},  // a path ending in "." gets "EDB"
      {"t.edb", "t.edb", "t.edt", "t"},
      {"t.EDB", "t.EDB", "t.EDT", "t"},
      {"t.Edb", "t.Edb", "t.EDT", "t"},
      {"t.dat", "t.dat", "t.edt", "t"},
      {"a.b.edb", "a.b.edb", "a.b.edt", "a.b"},
      {"/x/CPU工具.edb", "/x/CPU工具.edb", "/x/CPU工具.edt", "CPU工具"},
      {"/x.d/t", "/x.d/t.EDB", "/x.d/t.EDT", "t"},  // a dot in a folder is no extension
      {"x.d\\t", "x.d\\t.EDB", "x.d\\t.EDT", "t"},  // nor in a host-form folder
      {"/x/t.", "/x/t.EDB", "/x/t.EDT", "t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table_file_path(c.given), c.table) << c.given;
    EXPECT_EQ(side_file_path(c.given), c.side) << c.given;
    EXPECT_EQ(side_file_path(c.table), c.side) << c.given;
    EXPECT_EQ(file_title(c.table), c.title) << c.given;
  }
}

// `create t.` used to write "t." and its side file beside it, which no open could find.
TEST(FileNameTest, CreateAndOpenAgreeOnAPathEndingInADot) {
  testing::TempDir dir;
  std::string error;
  ASSERT_TRUE(create_table(dir.file("t."), {{"b", kByteString, 0}}, "", &error)) << error;
  EXPECT_EQ(testing::read_file(dir.file("t.")), "");  // no such file
  EXPECT_NE(testing::read_file(dir.file("t.EDB")), "");
  EXPECT_NE(testing::read_file(dir.file("t.EDT")), "");
  Database db;
  ASSERT_TRUE(db.open_table(dir.file("t."), "")) << db.error();
  ASSERT_TRUE(db.append_record());
  ASSERT_TRUE(db.write_field(1, Value::bytes("icon")));
  db.close_table("t");  // by title
  EXPECT_EQ(db.open_table_count(), 0u);
  EXPECT_TRUE(testing::table_is_sound(dir.file("t."), ""));
  EXPECT_TRUE(testing::table_is_sound(dir.file("t"), ""));
}

}  // namespace
}  // namespace storage
