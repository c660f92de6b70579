#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace nocturna::app {

// The row of a dialog's closing buttons: the default button (accepts) and "Отмена"
// (rejects), on the right. `ok` receives the default button.
QHBoxLayout* AcceptRejectRow(QDialog* dialog, QPushButton*& ok, const QString& okText = "OK");

}  // namespace nocturna::app
