// TCustomQandor: ExecSQL, ExecSQLScript and the dispatch of statements that
// return no rows.
#include <string>

#include "platform/exception.h"
#include "sql/base/qdmiscel.h"
#include "sql/base/qd_errors.h"
#include "sql/parse/qdanalizer.h"
#include "sql/query/qandor.h"
#include "sql/query/script_split.h"
#include "sql/results/qdresultset.h"

namespace sql {

namespace {

// A definition statement that nobody carries out is refused: reporting
// success having done nothing would let the caller believe a table exists.
[[noreturn]] void not_supported(const char* statement) {
  throw EQandorError(std::string(statement) + " is not supported");
}

}  // namespace

void TCustomQandor::PackTables(TTableList&) { not_supported("PACK TABLE"); }
void TCustomQandor::ZapTables(TTableList&) { not_supported("ZAP TABLE"); }
void TCustomQandor::ReindexTables(TTableList&) { not_supported("REINDEX TABLE"); }

// Definition statements go to their events and the table commands to the virtual hooks, each
// returning from its case; what is left falls out of the switch and is executed by the analizer.
// SELECT is refused because this path keeps no rows.
void TCustomQandor::run_command(TSqlAnalizer& analizer) {
  switch (analizer.FStatement) {
    case TSQLStatement::ssSelect:
      throw EQandorError("You must use SELECT only with Open method or Active property!");
    case TSQLStatement::ssCreateTable:
    case TSQLStatement::ssAlterTable: {
      const bool create = analizer.FStatement == TSQLStatement::ssCreateTable;
      const TCreateTableEvent& event = create ? OnCreateTable : OnAlterTable;
      const TCreateTableList& items = create ? analizer.extras().FCreateTableList : analizer.extras().FAlterTableList;
      if (!event) not_supported(create ? "CREATE TABLE" : "ALTER TABLE");
      // The handler is called once per item, so one that throws on the second item leaves the
      // first already handled.
      for (int i = 0; i < items.Count(); ++i) event(*this, items.GetItem(i));
      return;
    }
    case TSQLStatement::ssCreateIndex:
      // Calling an empty std::function would raise std::bad_function_call, so the missing handler
      // is turned into the query's own error first.
      if (!OnCreateIndex) not_supported("CREATE INDEX");
      OnCreateIndex(*this, analizer.extras().FIndexUnique, analizer.extras().FIndexDescending, analizer.extras().FIndexTable,
                    analizer.extras().FIndexName, analizer.extras().FIndexColumnList);
      return;
    case TSQLStatement::ssDropTable:
      if (!OnDropTable) not_supported("DROP TABLE");
      OnDropTable(*this, analizer.extras().FIndexTable);
      return;
    case TSQLStatement::ssDropIndex:
      if (!OnDropIndex) not_supported("DROP INDEX");
      OnDropIndex(*this, analizer.extras().FIndexTable, analizer.extras().FIndexName);
      return;
    case TSQLStatement::ssPackTable: PackTables(analizer.FTableList); return;
    case TSQLStatement::ssZapTable: ZapTables(analizer.FTableList); return;
    case TSQLStatement::ssReindexTable: ReindexTables(analizer.FTableList); return;
    default: break;
  }
  const TRunFormatSettings settings;
  // ExecSQLScript gets here without passing through ExecSQL's reset, so the count is cleared again
  // for each executed statement.
  RowsAffected = 0;
  analizer.Execute(&settings);
}

void TCustomQandor::ExecSQL() {
  FreeTemporalDataSets();
  if (TrimText(FSQLText).empty()) throw EQandorError("SQL statement cannot be empty");
  // Comes after the empty check, so a blank statement throws without closing an open query.
  Disconnect();
  RowsAffected = 0;
  TSqlAnalizer analizer(nullptr, this);
  parse(analizer);
  run_command(analizer);
}

void TCustomQandor::ExecSQLScript() {
  const std::string script(TrimText(FSQLScript.Text()));
  if (script.empty()) throw EQandorError("SQL statement cannot be empty");
  // The whole script is cut up before the first statement runs, so a handler that changes
  // SQLScript does not affect this loop.
  const std::vector<std::string> statements = SplitScript(script);
  const bool wait_cursor = ShowWaitCursor;
  // The destructor puts both flags back on every way out: the normal end, an aborted script or an
  // exception.
  struct Restore {
    TCustomQandor* q;
    bool wait_cursor;
    ~Restore() {
      q->FScriptIsRunning = false;
      q->ShowWaitCursor = wait_cursor;
    }
  } restore{this, wait_cursor};
  ShowWaitCursor = false;
  FScriptIsRunning = true;
  for (const std::string& statement : statements) {
    // Replaces the query's own SQL text, which afterwards holds the last statement reached. With
    // ParamCheck on, parameter values carry over to same-named parameters of the next statement.
    SetSQL(statement);
    TSqlAnalizer analizer(nullptr, this);
    // Stands outside the try, so a syntax error ends the script without asking OnScriptError.
    parse(analizer);
    // Set before the run, so event handlers can already read the kind of the current statement.
    FScriptStatementType = analizer.FStatement;
    try {
      run_command(analizer);
    } catch (const platform::EAbort&) {
      throw;
    } catch (const std::exception& e) {
      if (!OnScriptError) throw;
      // A handler that leaves this untouched continues the script: if the second of three
      // statements fails, the third still runs.
      bool abort_script = false;
      OnScriptError(*this, e, abort_script);
      if (abort_script) return;
    }
  }
}

}  // namespace sql
