// The SQL editor page over a folder of DBF tables: running statements (count,
// time, history), errors shown and marked, the page disabled while its
// database is disconnected; the editor's highlighting, table completion,
// caret place and font size; the history's order and one-line forms.
#include "app/Core/sql_edit_frame.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "app/Core/bus_topics.h"
#include "app/Core/data_frame.h"
#include "app/Core/message_box.h"
#include "app/Core/page_control.h"
#include "app/Core/skinned_dialog.h"
#include "app/Core/sql_editor_frame.h"
#include "app/Core/sql_history_frame.h"
#include "app/Core/sql_lexer.h"
#include "app/Core/tree_skin.h"
#include "tests/app/page_items.h"
#include "tests/app/screenshot.h"
#include "tests/support/error_of.h"

namespace app {
namespace {

using page_testing::Folder;

// A page in a tab of its own, opened on the folder's server item.
struct Page {
  explicit Page(Folder& folder) {
    control.resize(700, 500);
    auto* item = new TPageItem(&control);
    page = new TSQLEditFrame(item);
    item->SetFrame(page);
    control.AddSheet(item, QString());
    SkinVirtualTrees(page);
    page->Open(folder.server, nullptr);
  }
  std::string count() const { return page->liCount()->text().toStdString(); }
  std::string time() const { return page->liTime()->text().toStdString(); }
  std::vector<std::string> history() const {
    std::vector<std::string> out;
    for (int i = 0; i < page->HistoryFrame()->History().Count(); ++i)
      out.push_back(page->HistoryFrame()->History().Item(i).SQL);
    return out;
  }
  TPageControl control;
  TSQLEditFrame* page;
};

// Messages shown instead of a dialog.
struct Shown {
  Shown() : scope([this](const std::string& text, TMessageKind) { messages.push_back(text); }) {}
  std::vector<std::string> messages;
  TScopedMessageHandler scope;
};

TEST(SQLEditFrame, OpensForItsConnectionWithTheFolderInItsCaption) {
  Folder folder;
  Page p(folder);
  EXPECT_EQ(p.page->Caption(), "SQL Editor: " + folder.dir.path().string());
  EXPECT_EQ(p.page->Properties(), &folder.connection());
  EXPECT_TRUE(p.page->Accept(folder.table("CUSTOMER"), nullptr));
  Folder other;
  EXPECT_FALSE(p.page->Accept(other.server, nullptr));
  TSQLEditFrame loose(nullptr);
  EXPECT_NE(testing_support::error_of([&] { loose.SetProperties(nullptr); }).find("Properties is nil"),
            std::string::npos);
}

TEST(SQLEditFrame, ExecuteShowsRowsCountAndTimeAndKeepsTheHistory) {
  Folder folder(1001);
  Page p(folder);
  std::uint64_t now = 1000;
  auto saved = TSQLEditFrame::TickCount();
  TSQLEditFrame::TickCount() = [&now] { return now += 32500; };
  TScopedDialogAnswer load_all([](TSpTBXDialog&) { return int(mrOk); });

  p.page->Editor()->SetSQL("select * from CUSTOMER");
  p.page->miExecute->trigger();
  EXPECT_EQ(p.count(), "1,001");
  EXPECT_EQ(p.time(), "00:32");
  EXPECT_EQ(p.page->DataFrame()->Model()->headerData(2, Qt::Horizontal).toString(), "NAME");

  p.page->miShowNull->trigger();
  EXPECT_TRUE(p.page->DataFrame()->Options().Contains(dotShowNull));
  p.page->miShowNull->trigger();
  EXPECT_FALSE(p.page->DataFrame()->Options().Contains(dotShowNull));

  p.page->Execute("select NAME from customer where ID < 3");
  EXPECT_EQ(p.count(), "2");
  p.page->Execute("select * from CUSTOMER");
  p.page->Execute("SELECT * from CUSTOMER");
  EXPECT_EQ(p.history(), (std::vector<std::string>{"SELECT * from CUSTOMER", "select * from CUSTOMER",
                                                   "select NAME from customer where ID < 3"}));
  // Blanks only: nothing happens.
  p.page->Execute(" \n\t ");
  EXPECT_EQ(p.history().size(), 3u);
  EXPECT_EQ(p.count(), "1,001");

  // A command leaves an empty grid.
  p.page->Execute("delete from ITEMS where NO = 2");
  EXPECT_EQ(p.count(), "0");
  EXPECT_EQ(p.page->DataFrame()->Model()->columnCount(), 0);
  p.page->Execute("select count(*) from ITEMS");
  EXPECT_EQ(p.page->DataFrame()->Model()->index(0, 1).data().toString(), "2");
  TSQLEditFrame::TickCount() = saved;
}

TEST(SQLEditFrame, AnErrorIsShownAndMarkedAndChangesNothingElse) {
  Folder folder;
  Page p(folder);
  p.page->Execute("select * from ITEMS");
  ASSERT_EQ(p.count(), "3");
  const std::string time = p.time();
  Shown shown;
  const std::string text = "select *\n  from ITEMS\n where NO = = 1";
  p.page->Editor()->SetSQL(text);
  p.page->miExecute->trigger();
  ASSERT_EQ(shown.messages.size(), 1u);
  EXPECT_NE(shown.messages[0].find("line : 3"), std::string::npos) << shown.messages[0];
  EXPECT_EQ(p.count(), "3");
  EXPECT_EQ(p.time(), time);
  EXPECT_EQ(p.page->DataFrame()->RowCount(), 3);
  EXPECT_EQ(p.history().front(), text);
  // The second "=" is marked, nothing before it.
  const int second = static_cast<int>(text.rfind("= 1"));
  EXPECT_TRUE(p.page->Editor()->IsErrorAt(second)) << shown.messages[0];
  EXPECT_FALSE(p.page->Editor()->IsErrorAt(second - 2));
  EXPECT_FALSE(p.page->Editor()->IsErrorAt(0));

  // An error at the very end marks the last character.
  p.page->Editor()->SetSQL("select * from ITEMS where");
  p.page->miExecute->trigger();
  EXPECT_TRUE(p.page->Editor()->IsErrorAt(24));
  EXPECT_FALSE(p.page->Editor()->IsErrorAt(23));

  shown.messages.clear();
  p.page->Execute("select * from NOSUCH");
  ASSERT_EQ(shown.messages.size(), 1u);
  EXPECT_EQ(p.page->DataFrame()->RowCount(), 3);
}

TEST(SQLEditFrame, ErrorPlacesReadFromTheMessage) {
  struct Case {
    const char* message;
    bool found;
    int line, column, length;
  } cases[] = {
      {" syntax error at line : 3, Column: 12, token: =", true, 3, 13, 1},
      {" syntax error at line : 1, Column: 9, token: fro", true, 1, 10, 3},
      {" syntax error at line : 1, Column: 0, token: selectx", true, 1, 1, 7},
      {" syntax error at line : 1, Column: 26, token: ", true, 1, 27, 1},
      {"Table 'x' not found", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const TSqlErrorPlace place = SqlErrorPlace(c.message);
    EXPECT_EQ(place.Found, c.found);
    if (!c.found) continue;
    EXPECT_EQ(place.Line, c.line);
    EXPECT_EQ(place.Column, c.column);
    EXPECT_EQ(place.Length, c.length);
  }
}

TEST(SQLEditFrame, DisconnectGreysThePageAndConnectBringsItBack) {
  Folder folder;
  Page p(folder);
  folder.connection().Disconnect();
  // Another connection's news changes nothing.
  Folder other;
  p.page->ConnectionChanged(nullptr, kTopicServerDisconnect, ConnectionData(&other.connection()));
  EXPECT_TRUE(p.page->Editor()->isEnabled());
  p.page->ConnectionChanged(nullptr, kTopicServerDisconnect, ConnectionData(&folder.connection()));
  EXPECT_FALSE(p.page->Editor()->isEnabled());
  EXPECT_FALSE(p.page->DataFrame()->Connected());
  EXPECT_FALSE(p.page->Toolbar()->isEnabled());
  EXPECT_EQ(p.page->Editor()->Lexer()->paper(TSQLLexer::Identifier), QColor(232, 232, 232));
  p.control.show();
  testing_support::KeepScreenshot(p.control.grab().toImage(), "sql_editor_disconnected.png");
  folder.connection().Connect("");
  p.page->ConnectionChanged(nullptr, kTopicServerConnect, ConnectionData(&folder.connection()));
  EXPECT_TRUE(p.page->Editor()->isEnabled());
  EXPECT_TRUE(p.page->DataFrame()->Connected());
  EXPECT_TRUE(p.page->Toolbar()->isEnabled());
  EXPECT_EQ(p.page->Editor()->Lexer()->paper(TSQLLexer::Identifier), QColor(Qt::white));
}

TEST(SQLEditFrame, HistoryDoubleClickPutsTheStatementBack) {
  Folder folder;
  Page p(folder);
  p.page->Execute("select *\n  from ITEMS");
  p.page->Execute("select * from CUSTOMER");
  const TSQLHistory& history = p.page->HistoryFrame()->History();
  EXPECT_EQ(history.Item(1).OneLine, " select * from ITEMS");
  QListView* view = p.page->HistoryFrame()->View();
  emit view->doubleClicked(view->model()->index(1, 0));
  EXPECT_EQ(p.page->Editor()->SQL(), "select *\n  from ITEMS");
  // A text put in whole is no change of the editor's.
  EXPECT_EQ(p.page->Editor()->liModified()->text(), "");
}

TEST(SQLHistory, MovesRunsAgainToTheTopAndKeepsCaseApart) {
  TSQLHistory history;
  EXPECT_EQ(history.Add("a"), -1);
  history.Add("b");
  history.Add("c");
  EXPECT_EQ(history.Add("a"), 2);
  history.Add("B");
  std::string order;
  for (int i = 0; i < history.Count(); ++i) order += history.Item(i).SQL + ";";
  EXPECT_EQ(order, "B;a;c;b;");
  struct Case {
    const char* sql;
    const char* one_line;
  } cases[] = {{"select *\n  from t", " select * from t"},
               {"a\r\n\tb  \n\nc", " a b  c"},
               {"  x  ", " x"},
               {"", " "}};
  for (const Case& c : cases) EXPECT_EQ(HistoryOneLine(c.sql), c.one_line) << c.sql;
}

TEST(SQLEditorFrame, HighlightsTablesAndAliasesAndTellsTheCaretPlace) {
  Folder folder;
  TSQLEditorFrame frame;
  frame.resize(500, 200);
  frame.SetProperties(&folder.connection());
  frame.show();
  const std::string text = "select c.NAME from customer c, nosuch n where c.ID > 1";
  frame.SetSQL(text);
  frame.Editor()->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
  auto style_at = [&](const char* word) {
    return frame.Editor()->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, text.find(word));
  };
  EXPECT_EQ(style_at("customer"), TSQLLexer::Table);
  EXPECT_EQ(style_at("nosuch"), TSQLLexer::Identifier);
  EXPECT_EQ(style_at("select"), TSQLLexer::Section);
  EXPECT_EQ(style_at(" c,") + 0, TSQLLexer::Default);
  EXPECT_EQ(frame.Editor()->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, text.find(" c,") + 1),
            TSQLLexer::Alias);
  frame.Editor()->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, TSQLLexer::kAliasIndicator);
  EXPECT_NE(frame.Editor()->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, TSQLLexer::kAliasIndicator,
                                          text.find(" n ") + 1),
            0);
  testing_support::KeepScreenshot(frame.grab().toImage(), "sql_editor_highlighting.png");

  frame.Editor()->setCursorPosition(0, 10);
  frame.grab();  // the place is told when the editor updates
  EXPECT_EQ(frame.liPos()->text(), "  11: 1");
  EXPECT_EQ(frame.liMode()->text(), "Insert");
}

TEST(SQLEditorFrame, CommentsOverSeveralLinesFold) {
  TSQLEditorFrame frame;
  frame.resize(300, 200);
  frame.show();
  frame.SetSQL("select *\n/* one\n two\n three */\nfrom t /* short */\nwhere x");
  QsciScintilla& ed = *frame.Editor();
  ed.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
  auto level = [&](long line) { return ed.SendScintilla(QsciScintillaBase::SCI_GETFOLDLEVEL, line); };
  EXPECT_EQ(level(0), QsciScintillaBase::SC_FOLDLEVELBASE);
  EXPECT_EQ(level(1), QsciScintillaBase::SC_FOLDLEVELBASE | QsciScintillaBase::SC_FOLDLEVELHEADERFLAG);
  EXPECT_EQ(level(3), QsciScintillaBase::SC_FOLDLEVELBASE + 1);
  EXPECT_EQ(level(4), QsciScintillaBase::SC_FOLDLEVELBASE);
  ed.SendScintilla(QsciScintillaBase::SCI_TOGGLEFOLD, 1L);
  EXPECT_EQ(ed.SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, 2L), 0);
  EXPECT_NE(ed.SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, 4L), 0);
  testing_support::KeepScreenshot(frame.grab().toImage(), "sql_editor_folded.png");
}

TEST(SQLEditorFrame, TablesAreOfferedWhenAWordBeginsAfterFrom) {
  Folder folder;
  TSQLEditorFrame frame;
  frame.SetProperties(&folder.connection());
  frame.resize(500, 200);
  frame.show();
  frame.Editor()->setFocus();
  frame.SetSQL("select * from ");
  frame.Editor()->setCursorPosition(0, 14);
  QTest::keyClicks(frame.Editor(), "c");
  EXPECT_TRUE(frame.Editor()->SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE) != 0);
  EXPECT_EQ(frame.TablesOffered(), (QStringList{"CUSTOMER", "ITEMS"}));
  frame.Editor()->SendScintilla(QsciScintillaBase::SCI_AUTOCCOMPLETE);
  EXPECT_EQ(frame.SQL(), "select * from CUSTOMER");
  // Typing an alias offers nothing.
  QTest::keyClicks(frame.Editor(), " x");
  EXPECT_FALSE(frame.Editor()->SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE) != 0);
  EXPECT_TRUE(frame.TablesOffered().isEmpty());
}

TEST(SQLEditorFrame, CtrlWheelChangesTheFontSizeWithinItsBounds) {
  TSQLEditorFrame frame;
  frame.resize(300, 200);
  frame.show();
  auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(frame.Editor()->viewport(), &event);
  };
  frame.SetFontSize(10);
  wheel(120);
  EXPECT_EQ(frame.FontSize(), 11);
  wheel(-120);
  wheel(0);
  EXPECT_EQ(frame.FontSize(), 9);
  wheel(120, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(frame.FontSize(), 9);
  frame.SetFontSize(72);
  wheel(120);
  EXPECT_EQ(frame.FontSize(), 72);
  frame.SetFontSize(6);
  wheel(-120);
  EXPECT_EQ(frame.FontSize(), 6);
}

}  // namespace
}  // namespace app
