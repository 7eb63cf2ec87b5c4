/*
 * Checks a registry that maps names to items, ignores ASCII letter case and keeps registration
 * order. The first item under a name wins until it is unregistered, and registering from several
 * threads at once must not duplicate or lose names.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "zek/foundation/qxNameRegistry.h"

using namespace zek;

TEST(TqxNameRegistry, FirstRegistrationStaysInAnyLetterCase) {
  TqxNameRegistry<int> r;
  EXPECT_TRUE(r.Register("Sale", 1));
  EXPECT_TRUE(r.Register("Order", 2));
  EXPECT_FALSE(r.Register("SALE", 3));
  EXPECT_FALSE(r.Register("sale", 4));
  EXPECT_EQ(r.Items(), (std::vector<int>{1, 2}));
  EXPECT_EQ(r.Names(), (std::vector<std::string>{"Sale", "Order"}));
  const int* sale = r.Find("sAlE");
  ASSERT_NE(sale, nullptr);
  // Both spellings lead to the address of the one stored item, so Find hands out the item itself
  // and not a copy.
  EXPECT_EQ(sale, r.Find("SALE"));
  EXPECT_EQ(r.Get("sAlE").value_or(0), 1);
  EXPECT_EQ(r.Get("ORDER").value_or(0), 2);
  EXPECT_FALSE(r.Get("Nothing").has_value());
  EXPECT_EQ(r.Find("Nothing"), nullptr);
  // Non-ASCII bytes compare exactly.
  EXPECT_TRUE(r.Register("售票", 5));
  EXPECT_FALSE(r.Register("售票", 6));
  EXPECT_EQ(r.Count(), 3u);
}

TEST(TqxNameRegistry, UnregisterFreesTheNameAndKeepsTheOrderOfTheRest) {
  TqxNameRegistry<std::string> r;
  r.Register("a", "1");
  r.Register("b", "2");
  r.Register("c", "3");
  std::string* c = r.Find("c");
  EXPECT_TRUE(r.Unregister("B"));
  EXPECT_FALSE(r.Unregister("b"));
  EXPECT_EQ(r.Find("c"), c) << "an item does not move when others come and go";
  EXPECT_TRUE(r.Register("b", "4"));
  // Removing "b" leaves 1 and 3; registering it again appends, so 4 comes last instead of
  // returning to its old place.
  EXPECT_EQ(r.Items(), (std::vector<std::string>{"1", "3", "4"}));
  EXPECT_EQ(r.Item(2), "4");
  r.Clear();
  EXPECT_EQ(r.Count(), 0u);
  EXPECT_FALSE(r.Contains("a"));
}

TEST(TqxNameRegistry, RegistrationsFromManyThreadsKeepOneItemPerName) {
  TqxNameRegistry<int> r;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&r, t] {
      // Four threads make 800 attempts on the same 200 names, so 600 must be turned down. Which
      // thread wins a name is left open.
      for (int i = 0; i < 200; ++i) r.Register("n" + std::to_string(i), t);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(r.Count(), 200u);
}
