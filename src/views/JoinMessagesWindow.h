#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include <QWidget>

#include "device/LinkSinks.h"
#include "views/rows/SerialFilter.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QTableView;

namespace nocturna::views {

class JoinModel;

// "Сообщения о регистрации БУС": the join history read from "join.csv", filtered to one
// unit or all, with new joins added as they come; the first join of each day green. At
// most one, a top-level window of its own; the main window opens it and reopens it at
// start. The file stays the router's: the window reads it once, when opened, and deletes it
// on request only.
class TFormJoin final : public QWidget, public JoinSink {
  public:
    struct Host {
        std::filesystem::path joinFile;
        // Told of lines of the file that are not records (the program log).
        std::function<void(std::string_view line)> report;
        // The window is closing: the main window forgets it.
        std::function<void()> onClosed;
    };

    static constexpr const char* kCaption = "Сообщения о регистрации БУС";
    static constexpr const char* kDeleteQuestion =
        "Действительно удалить все записи ?\nВосстановление невозможно ...";

    // The window deletes itself when closed.
    explicit TFormJoin(Host host);
    ~TFormJoin() override;

    // JoinSink: shown when it passes the filter.
    void AddJoin(const JoinRecord& record) override;
    // Every record of the file again, through the filter.
    void Reload();
    // The history read at the opening, and the joins since, through the filter: a change of
    // the filter reads no file.
    void ApplyFilter();

    // The popup menu's commands.
    void ClearRows();
    void CopyCurrentRow();
    void CopyAllRows();
    void ExportRows(bool csv);
    void DeleteHistory();

    const SerialFilter& Filter() const { return filter_; }
    JoinModel* Model() const { return model_; }
    QTableView* View() const { return view_; }
    QMenu* Menu() const { return menu_; }
    QLineEdit* SerialEdit() const { return serialEdit_; }
    QCheckBox* AnyUnit() const { return anyUnit_; }
    QString StatusText() const;

    QAction* onTopAction = nullptr;
    QAction* clearAction = nullptr;
    QAction* copyRowAction = nullptr;
    QAction* copyAllAction = nullptr;
    QAction* exportCsvAction = nullptr;
    QAction* exportTextAction = nullptr;
    QAction* showLastAction = nullptr;
    QAction* deleteAction = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* BuildTopBar();
    void BuildMenu();
    void ShowCount();
    void ShowLast();

    Host host_;
    SerialFilter filter_;
    // Every record of the file and every join since, in order, whatever the filter.
    std::vector<JoinRecord> history_;
    JoinModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    QMenu* menu_ = nullptr;
    QLineEdit* serialEdit_ = nullptr;
    QCheckBox* anyUnit_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    std::vector<QLabel*> panels_;
    bool restored_ = false;
    bool closed_ = false;
};

}  // namespace nocturna::views
