#pragma once

#include <vector>

#include <QDialog>

#include "tools/update/VersionHistory.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace nocturna::tools {

// "Обновление программы": the running version and the newer versions with their changes;
// "Обновить" accepts, closing the window declines.
class TFormUpgrade final : public QDialog {
  public:
    TFormUpgrade(QWidget* owner, ProgramVersion running, const std::vector<HistoryVersion>& newer);

    QLabel* VersionLabel() const { return version_; }
    QTreeWidget* Tree() const { return tree_; }
    QPushButton* UpdateButton() const { return update_; }

  private:
    QLabel* version_;
    QTreeWidget* tree_;
    QPushButton* update_;
};

}  // namespace nocturna::tools
