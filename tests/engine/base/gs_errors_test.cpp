/*
 * Checks how message templates are filled in and raised as exceptions, and which objects a
 * collection deletes. Each raising function fills its template with the arguments given and throws
 * the class of its own group. A collection releases its items through the virtual FreeItem, which
 * a subclass can override to leave them alive.
 */
#include "engine/base/gs_errors.h"

#include <gtest/gtest.h>

#include "engine/base/gs_collection.h"

using namespace engine;

TEST(GsErrors, TemplatesAreFormattedInOrder) {
  EXPECT_EQ(
      gsFormatMessage(gsMessageTemplate(GSMsg::RecordNotInTable), {int64_t{12}, "people.dbf"}),
      "Record number 12 is not in table people.dbf");
  EXPECT_EQ(gsFormatMessage(gsMessageTemplate(GSMsg::ArgumentNeeded), {"Numeric", 2, "STR"}),
            "Numeric needed for Argument 2 of STR");
  // The %s takes x, the %d finds no argument and vanishes, and %% becomes one percent sign.
  EXPECT_EQ(gsFormatMessage("%s at %d%%", {"x"}), "x at %") << "missing argument leaves nothing";
  EXPECT_EQ(gsMessageTemplate(GSMsg::BookmarkInvalid), "Bookmark is invalid for table ");
  EXPECT_EQ(gsMessageTemplate(GSMsg::MasterDetailMismatch),
            "Master/Detail relation failed, field missmatch for %s");
  EXPECT_EQ(static_cast<int>(GSMsg::Count_), 69);
}

TEST(GsErrors, EachGroupRaisesItsClass) {
  try {
    gsRaiseEncryption(GSMsg::InvalidPassword, {"/data/t.dbf"});
    FAIL();
  } catch (const ECorvaneEncryption& e) {
    EXPECT_STREQ(e.what(), "Invalid Password for encrypted file /data/t.dbf");
  }
  EXPECT_THROW(gsRaiseError(GSMsg::InvalidHeader, {"t"}), ECorvaneError);
  EXPECT_THROW(gsRaiseExpression(GSMsg::MissingParenthesis), ECorvaneExpression);
  EXPECT_THROW(gsRaiseExpression(GSMsg::MissingParenthesis), platform::Exception);
}

namespace {
struct Counted {
  explicit Counted(int& alive) : alive_(alive) { ++alive_; }
  ~Counted() { --alive_; }
  int& alive_;
};
class Borrowing : public TgsCollection<Counted> {
 public:
  // FreeAll has to run here: once the base destructor starts, the override of FreeItem below is no
  // longer reached.
  ~Borrowing() override { FreeAll(); }

 protected:
  void FreeItem(Counted*) override {}
};
}  // namespace

TEST(GsCollection, OwnsItsItemsUnlessFreeItemSaysOtherwise) {
  int alive = 0;
  {
    TgsCollection<Counted> owning;
    auto* a = new Counted(alive);
    owning.Insert(a);
    owning.Insert(new Counted(alive));
    owning.Insert(nullptr);
    owning.FreeOne(a);
    EXPECT_EQ(alive, 1);
    // The null entry counts as an item, so two remain although only one object is alive.
    EXPECT_EQ(owning.Count(), 2);
  }
  EXPECT_EQ(alive, 0);
  Counted kept(alive);
  {
    Borrowing list;
    list.Insert(&kept);
    list.FreeAll();
    EXPECT_EQ(list.Count(), 0);
    // This second insert gives the destructor a list that is not empty; kept is a local variable
    // and must not be deleted.
    list.Insert(&kept);
  }
  EXPECT_EQ(alive, 1);
}
