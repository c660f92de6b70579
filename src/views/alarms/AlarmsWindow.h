#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QStatusBar;
class QTableView;
class QToolButton;

namespace nocturna {
class AlarmCentre;
struct Alarm;
}  // namespace nocturna

namespace nocturna::views {

class AlarmTableModel;
class GridHeaderView;

// "Аварии": every active alarm and those cleared lately, active first and the newest on top,
// coloured by state; the operator acknowledges the selected ones or all, filters by kind,
// exports the list and double-clicks an alarm to find its unit or station. A top-level
// window of its own like the summary table; it takes the book again (a frame at a time)
// only when the book changed.
class TFormAlarms final : public QWidget {
  public:
    struct Host {
        // Who acknowledges: the operator's login name.
        std::string operatorName;
        // The main window selects the unit with this serial.
        std::function<void(std::uint32_t serial)> selectUnit;
        // The base-station window opens with this station selected (its ID text).
        std::function<void(const std::string& stationId)> selectStation;
        // Something was acknowledged: the counts elsewhere change.
        std::function<void()> onAcknowledged;
        std::function<void()> onClosed;
    };

    // The centre must outlive the window. The window deletes itself when closed.
    TFormAlarms(AlarmCentre& centre, Host host);
    ~TFormAlarms() override;

    // The book may have changed: taken again at the next frame when it did.
    void BookChanged();
    // Takes the book now.
    void Refresh();

    void AcknowledgeSelected();
    void AcknowledgeAll();
    void ExportTable();
    // A double click: the row's unit or station is shown.
    void ShowObjectOfRow(int row);
    void SetStayOnTop(bool on);

    AlarmTableModel* Model() const { return model_; }
    QTableView* View() const { return view_; }
    QMenu* Menu() const { return menu_; }
    QComboBox* KindFilter() const { return kindFilter_; }
    QToolButton* AcknowledgeButton() const { return acknowledgeButton_; }
    QToolButton* AcknowledgeAllButton() const { return acknowledgeAllButton_; }
    QString StatusText(int panel) const;

    QAction* acknowledgeAction = nullptr;
    QAction* acknowledgeAllAction = nullptr;
    QAction* exportAction = nullptr;
    QAction* showAction = nullptr;
    QAction* onTopAction = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildTopBar();
    void BuildView();
    void BuildMenu();
    void SetInitialWidths();

    AlarmCentre& centre_;
    Host host_;
    AlarmTableModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    GridHeaderView* header_ = nullptr;
    QMenu* menu_ = nullptr;
    QWidget* topBar_ = nullptr;
    QToolButton* acknowledgeButton_ = nullptr;
    QToolButton* acknowledgeAllButton_ = nullptr;
    QComboBox* kindFilter_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* activeStatus_ = nullptr;
    QLabel* unseenStatus_ = nullptr;
    int refreshWork_ = -1;
    std::uint64_t shownRevision_ = 0;
    bool everShown_ = false;
    bool opened_ = false;
    bool closed_ = false;
};

}  // namespace nocturna::views
