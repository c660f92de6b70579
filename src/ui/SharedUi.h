#pragma once

#include <QString>

#include "storage/GridExport.h"

class QWidget;

namespace nocturna::app {

// Puts the text on the system clipboard; false when there is no clipboard to fill.
bool CopyText(const QString& text);

// Asks for a file, writes the table to it (CSV or tab-separated text, code page 1251),
// then offers to open it with the system's program for that file. True when it was opened.
bool ExportGrid(QWidget* owner, const GridRows& table, bool csv);

// The question ExportGrid asks after writing.
QString ExportOpenQuestion(bool csv);

}  // namespace nocturna::app
