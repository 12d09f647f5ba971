// The class registry: names in any letter case, kinds of class, the shell's
// eighteen names, and placeholders of classes still to come.
#include "app/Core/class_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/error_of.h"

namespace app {
namespace {

// Two kinds of class, created with different arguments.
class Shape {
 public:
  using ClassRef = TClassOf<Shape, int>;
  explicit Shape(int size) : size(size) {}
  virtual ~Shape() = default;
  int size;
};
class Square : public Shape {
 public:
  using Shape::Shape;
};
class BigSquare : public Square {
 public:
  using Square::Square;
};
class Tool {
 public:
  using ClassRef = TClassOf<Tool>;
  virtual ~Tool() = default;
};
class Hammer : public Tool {};

TEST(ClassManager, NamesInAnyCaseFindOneClassOfTheRightKind) {
  RegisterNamedClass<Square>("test.Square");
  RegisterNamedClass<BigSquare>("test.BigSquare");
  RegisterNamedClass<Hammer>("test.Hammer");

  for (const char* name : {"test.Square", "TEST.SQUARE", "test.square", "Test.sQuare"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ClassManager().GetClass(name), ClassOf<Square>());
    EXPECT_EQ(GetClassAs<Shape::ClassRef>(name), ClassOf<Square>());
  }
  EXPECT_EQ(ClassOf<Square>()->ClassName(), "Square");

  // Looked up as another kind, a class is not found.
  EXPECT_EQ(GetClassAs<Tool::ClassRef>("test.square"), nullptr);
  EXPECT_EQ(GetClassAs<Shape::ClassRef>("test.Hammer"), nullptr);
  EXPECT_EQ(GetClassAs<Shape::ClassRef>("test.NoSuchClass"), nullptr);
  EXPECT_EQ(ClassManager().GetClass("test.NoSuchClass"), nullptr);

  // Created by name, and "of exactly this class" ignores derived classes.
  const Shape::ClassRef* square = GetClassAs<Shape::ClassRef>("TEST.square");
  const std::unique_ptr<Shape> made = square->Create(7);
  EXPECT_EQ(made->size, 7);
  EXPECT_TRUE(square->IsClassOf(*made));
  EXPECT_FALSE(square->IsClassOf(BigSquare(1)));
  EXPECT_TRUE(GetClassAs<Shape::ClassRef>("test.bigsquare")->IsClassOf(BigSquare(1)));
}

TEST(ClassManager, TheFirstRegistrationOfANameStays) {
  RegisterNamedClass<Square>("test.Shape");
  const int count = ClassManager().Count();
  RegisterNamedClass<BigSquare>("TEST.SHAPE");
  EXPECT_EQ(ClassManager().Count(), count);
  EXPECT_EQ(ClassManager().GetClass("test.shape"), ClassOf<Square>());
}

// The names the definition file, the database list and the bus use; the
// test environment registered them as the program does at start.
TEST(ClassManager, TheShellsEighteenNamesAreRegistered) {
  const struct {
    const char* name;
    const char* class_name;
  } cases[] = {
      {"database", "TDatabaseProducer"},
      {"table", "TTableProducer"},
      {"view", "TViewProducer"},
      {"column", "TColumnProducer"},
      {"index", "TIndexProducer"},
      {"index_column", "TIndexColumnProducer"},
      {"DescriptionView", "TDescriptionViewList"},
      {"SQLEditor", "TSQLEditFrame"},
      {"dbf", "TDBFServerDataItem"},
      {"ObjectAction", "TActionFrame"},
      {"TableData", "TTableDataFrame"},
      {"TableIndexes", "TTableIndexesFrame"},
      {"TableTriggers", "TTableTriggersFrame"},
      {"TableForeignKeys", "TTableForeignKeysFrame"},
      {"TableDDL", "TTableDDLFrame"},
      {"ViewDDL", "TViewDDLFrame"},
      {"TableColumns", "TTableColumnsFrame"},
      {"ViewColumns", "TViewColumnsFrame"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TClass* found = ClassManager().GetClass(c.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ClassName(), c.class_name);
    std::string upper = c.name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(ClassManager().GetClass(upper), found);
  }
  // servers.xml writes the class of a DBF folder as "DBF".
  EXPECT_EQ(ClassManager().GetClass("DBF"), ClassManager().GetClass("dbf"));
}

TEST(ClassManager, APlaceholderSaysWhichClassIsNotBuiltYet) {
  RegisterPlaceholderClass("test.Later", "TLaterFrame");
  EXPECT_TRUE(ClassManager().GetClass("test.later")->IsPlaceholder());
  EXPECT_EQ(
      testing_support::error_of<EClassNotBuilt>([] { GetClassAs<Tool::ClassRef>("TEST.LATER"); }),
      "Class TLaterFrame (registered as \"TEST.LATER\") is not built yet");
}

TEST(ClassManager, ANameThatCannotBeUsedIsAnAssertionWithTheCallersPlace) {
  RegisterNamedClass<Hammer>("test.Tool");
  RegisterNamedClass<Square>("test.Square");
  EXPECT_EQ(&RequireClass<Tool::ClassRef>("TEST.TOOL", "unused"), ClassOf<Hammer>());
  for (const char* name : {"test.Missing", "test.Square"}) {  // unknown; another kind
    SCOPED_TRACE(name);
    const std::string message = testing_support::error_of<EAssertionFailed>([&] {
      RequireClass<Tool::ClassRef>(name, "Frame for page " + std::string(name) + " not found");
    });
    EXPECT_TRUE(message.starts_with("Frame for page " + std::string(name) +
                                    " not found (class_manager_test.cpp, line "))
        << message;
  }
}

}  // namespace
}  // namespace app
