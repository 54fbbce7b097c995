#include <gtest/gtest.h>

#include <string>

#include "files/list.h"

TEST(CList, SetReplacesAnEqualKeyAndFindFoldsOnlyWhenNotExact) {
  CList list;
  EXPECT_TRUE(list.Set("Hero", "1"));
  EXPECT_TRUE(list.Set("hero", "2"));  // another key: bytes differ
  EXPECT_TRUE(list.Set("Hero", "3"));  // the same key: a fresh value
  EXPECT_EQ(list.Count(), 2);
  EXPECT_STREQ(list.Find("Hero", true), "3");
  EXPECT_STREQ(list.Find("hero", true), "2");
  EXPECT_EQ(list.Find("HERO", true), nullptr);
  EXPECT_EQ(list.Cursor(), 2);  // nothing matched: the cursor stands at count
  EXPECT_STREQ(list.Find("HERO", false), "3");
  EXPECT_EQ(list.Cursor(), 0);
  // Folding is byte by byte, second bytes of two-byte characters included.
  EXPECT_TRUE(list.Set("\x82\x61", "wide"));
  EXPECT_STREQ(list.Find("\x82\x41", false), "wide");
  EXPECT_EQ(list.Find("\x82\x41", true), nullptr);
  // Only ASCII letters fold.
  EXPECT_TRUE(list.Set("\xE0", "x"));
  EXPECT_EQ(list.Find("\xC0", false), nullptr);
}

TEST(CList, AFullDictionaryRefusesEvenAKnownKeyAndKeepsItsValue) {
  CList list;
  for (int i = 0; i < CList::kCapacity; ++i) ASSERT_TRUE(list.Set(("k" + std::to_string(i)).c_str(), "v"));
  EXPECT_EQ(list.Count(), 1000);
  EXPECT_FALSE(list.Set("k5", "new"));
  EXPECT_FALSE(list.Set("another", "x"));
  EXPECT_STREQ(list.Find("k5", true), "v");
  EXPECT_STREQ(list.Find("k999", true), "v");
  EXPECT_EQ(list.Cursor(), 999);
}
