#pragma once

#include <QString>

#include "ui/PlacedDialog.h"

class QLabel;

namespace nocturna::app {

// "Версия ПО:" directly followed by the program's version as major.minor.release.build.
QString VersionLine();

// "О программе" (FormAbout), modal, placement not kept.
class AboutDialog final : public PlacedDialog {
  public:
    explicit AboutDialog(QWidget* owner);

    QLabel* VersionLabel() const { return version_; }

  private:
    QLabel* version_;
};

}  // namespace nocturna::app
