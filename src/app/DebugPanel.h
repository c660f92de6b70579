#pragma once

#include <QListWidget>

class QAction;

namespace nocturna::app {

// The message panel of the main window: the newest 1001 debug lines, with a popup menu to
// clear, copy, and follow the newest line.
class DebugPanel final : public QListWidget {
  public:
    static constexpr int kMaxLines = 1001;

    explicit DebugPanel(QWidget* parent);

    void AddLine(const QString& line);
    QStringList Lines() const;

    QAction* FollowAction() const { return follow_; }
    void CopySelectedLine() const;
    void CopyAll() const;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QAction* clear_;
    QAction* copyLine_;
    QAction* copyAll_;
    QAction* follow_;
};

}  // namespace nocturna::app
