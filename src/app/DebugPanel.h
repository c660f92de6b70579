#pragma once

#include <QListWidget>

class QAction;

namespace nocturna::app {

// The message panel of the main window: the newest 1001 debug lines, with a popup menu to
// clear, copy, and follow the newest line. Lines are gathered during an event-loop turn and
// appended as one block at its end, so a burst of messages costs one insertion, not one
// per line; the block keeps every line and the limit holds after it.
class DebugPanel final : public QListWidget {
  public:
    static constexpr int kMaxLines = 1001;

    explicit DebugPanel(QWidget* parent);

    void AddLine(const QString& line);
    // Appends the gathered lines now (the event loop does it otherwise).
    void Flush();
    // Empties the panel, gathered lines included.
    void Clear();
    // Every line the panel holds once the gathered ones are in.
    QStringList Lines();

    QAction* FollowAction() const { return follow_; }
    void CopySelectedLine() const;
    void CopyAll();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QAction* clear_;
    QAction* copyLine_;
    QAction* copyAll_;
    QAction* follow_;
    QStringList pending_;
    bool flushQueued_ = false;
};

}  // namespace nocturna::app
