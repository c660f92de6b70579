/*
 * Builds and runs the history window: a source list on the left, plot and table tabs, a period and
 * field bar on top, and a status line. Most changes funnel into FieldChosen, which drops any
 * zoomed span and reads the plot over the edit boxes' period. It reads the table too when that tab
 * is shown. Zooming only records a span, and the plot is read again after a short pause. CSV
 * export runs on its own thread with a stop flag and is joined on its result, on close and on
 * destruction.
 */
#include "views/history/HistoryWindow.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <system_error>
#include <utility>

#include <QChart>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "history/HistoryCsv.h"
#include "ui/FormPlacement.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"
#include "views/PaintPacer.h"
#include "views/history/HistoryChartView.h"
#include "views/history/HistoryPlot.h"
#include "views/history/HistoryTableModel.h"

namespace nocturna::views {
namespace {

using app::S;

constexpr int kDesignWidth = 1000;
constexpr int kDesignHeight = 620;
constexpr int kSourceListWidth = 190;
// Pause after the last zoom or drag before the plot is read again at the new span.
constexpr int kSpanPauseMs = 250;
// The size and how far a server's history is behind are shown again this often.
constexpr int kSizeEveryMs = 5000;
// The plot asks for at least this many columns, even when its area is narrow or not laid out yet.
constexpr int kLeastColumns = 100;
constexpr const char* kTimeEditFormat = "dd.MM.yyyy HH:mm";
constexpr std::string_view kPartSuffix = ".part";

struct KindChoice {
    const char* name;
    HistoryKind kind;
};
// Each item's data holds its kind, which TableFilter reads back.
constexpr KindChoice kKinds[] = {
    {"Пакеты", HistoryKind::Uplink},       {"Подключения", HistoryKind::Join},
    {"Команды", HistoryKind::Command},     {"Счётчики", HistoryKind::Meter},
    {"Реле и входы", HistoryKind::Switch}, {"Связь БС", HistoryKind::StationState},
};

// The order matches HistoryPeriodKind, since the box index is cast to and from it.
constexpr const char* kPeriodNames[] = {"Сутки", "Неделя", "Месяц", "Период"};

// These kinds are filtered by the picked meters' stations; the other kinds are filtered by the
// picked units.
bool IsStationKind(HistoryKind kind) {
    return kind == HistoryKind::Meter || kind == HistoryKind::Switch ||
           kind == HistoryKind::StationState;
}

QDateTime LocalTime(HistoryTimeMs ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

// Takes errno as it stands, so it is called right after the stream check it explains.
std::string SystemReason() {
    return std::strerror(errno);
}

// The CSV goes to "<file>.part" and takes the file's name only when it is whole.
bool WriteHistoryCsvFile(HistoryStore& store, const HistoryFilter& filter, char separator,
                         const std::filesystem::path& file, std::string& error,
                         const std::atomic<bool>* stop) {
    // A failed or stopped export removes the part file, and a file already at the target name
    // stays untouched.
    std::filesystem::path part = file;
    part += kPartSuffix;
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = part.string() + ": " + SystemReason();
        return false;
    }
    std::string readError;
    const bool read = ExportHistoryCsv(store, filter, separator, out, readError, stop);
    out.flush();
    // Flushed before the check so a late write failure counts. When the read failed, its error is
    // reported instead of the write reason.
    const bool written = static_cast<bool>(out);
    const std::string writeReason = written ? std::string{} : SystemReason();
    out.close();
    std::error_code ignored;
    if (!read || !written) {
        std::filesystem::remove(part, ignored);
        error = file.string() + ": " + (read ? writeReason : readError);
        return false;
    }
    std::error_code renamed;
    // On a failed rename the part file is removed too, and the system's message becomes the error.
    std::filesystem::rename(part, file, renamed);
    if (renamed) {
        std::filesystem::remove(part, ignored);
        error = file.string() + ": " + renamed.message();
        return false;
    }
    return true;
}

}  // namespace

HistoryWindow::HistoryWindow(Host host) : QWidget(nullptr, Qt::Window), host_(std::move(host)) {
    setObjectName("FormHistory");
    setWindowTitle(kCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kDesignWidth, kDesignHeight);
    PaintPacer::Of(*this);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(BuildSourcePanel());
    tabs_ = new QTabWidget(splitter);
    tabs_->addTab(BuildPlotTab(), "График");
    tabs_->addTab(BuildTableTab(), "Таблица");
    splitter->addWidget(tabs_);
    // Only the tabs take extra width when the window grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({kSourceListWidth, kDesignWidth - kSourceListWidth});

    auto* statusBar = new QHBoxLayout;
    statusLabel_ = new QLabel(this);
    sizeLabel_ = new QLabel(this);
    statusBar->addWidget(statusLabel_, 1);
    statusBar->addWidget(sizeLabel_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildTopBar());
    layout->addWidget(splitter, 1);
    layout->addLayout(statusBar);

    // The size line refreshes every 5 seconds for as long as the window exists, whichever tab is
    // shown.
    sizeTimer_.setInterval(kSizeEveryMs);
    connect(&sizeTimer_, &QTimer::timeout, this, [this] { ShowSize(); });
    sizeTimer_.start();

    // Single-shot and restarted on each span change. A run of wheel notches or a drag therefore
    // leads to one read, once they stop for 250 ms.
    spanTimer_.setSingleShot(true);
    spanTimer_.setInterval(kSpanPauseMs);
    connect(&spanTimer_, &QTimer::timeout, this, [this] {
        if (span_) {
            ReadPlot(span_->from, span_->to);
        }
    });
    // Switching tabs calls ReadTable, which returns early unless the table tab is shown.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { ReadTable(); });
    // The box already starts at Day, so this calls PeriodChosen directly and fills the edits with
    // the day ending now. The source list stays empty until the first show calls Refresh.
    SetPeriod(HistoryPeriodKind::Day);
}

HistoryWindow::~HistoryWindow() {
    // Joins any running export thread, which uses the host's store and the stop flag.
    StopExport();
}

QWidget* HistoryWindow::BuildSourcePanel() {
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("Светильники и счётчики:", panel));
    sources_ = new QListWidget(panel);
    sources_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A city lists 100,000 units: rows of one height are laid out without measuring each.
    sources_->setUniformItemSizes(true);
    layout->addWidget(sources_, 1);
    connect(sources_, &QListWidget::itemSelectionChanged, this, [this] {
        const std::vector<HistorySource> picked = PickedSources();
        const bool anyUnit = std::any_of(picked.begin(), picked.end(),
                                         [](const HistorySource& s) { return !s.IsMeter(); });
        const bool fieldIsMeter =
            HistoryPlotFields()[static_cast<std::size_t>(std::max(fieldBox_->currentIndex(), 0))]
                .meter;
        // A meter alone gets a meter value, a unit a unit value, whatever was plotted before.
        if (!picked.empty() && anyUnit == fieldIsMeter) {
            const auto& fields = HistoryPlotFields();
            // Takes the first field of the fitting kind; a pick with any unit gets the first unit
            // field.
            const auto it =
                std::find_if(fields.begin(), fields.end(),
                             [&](const HistoryPlotField& f) { return f.meter != anyUnit; });
            fieldBox_->setCurrentIndex(static_cast<int>(it - fields.begin()));
            return;  // the field's change reads the plot
        }
        FieldChosen();
    });
    return panel;
}

QWidget* HistoryWindow::BuildTopBar() {
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("Период:", bar));
    periodBox_ = new QComboBox(bar);
    for (const char* name : kPeriodNames) {
        periodBox_->addItem(name);
    }
    layout->addWidget(periodBox_);
    fromEdit_ = new QDateTimeEdit(bar);
    toEdit_ = new QDateTimeEdit(bar);
    for (QDateTimeEdit* edit : {fromEdit_, toEdit_}) {
        edit->setDisplayFormat(kTimeEditFormat);
        edit->setCalendarPopup(true);
    }
    layout->addWidget(new QLabel("с", bar));
    layout->addWidget(fromEdit_);
    layout->addWidget(new QLabel("по", bar));
    layout->addWidget(toEdit_);
    layout->addSpacing(12);
    layout->addWidget(new QLabel("Величина:", bar));
    fieldBox_ = new QComboBox(bar);
    for (const HistoryPlotField& field : HistoryPlotFields()) {
        fieldBox_->addItem(QString::fromStdString(field.name));
    }
    layout->addWidget(fieldBox_);
    layout->addStretch(1);
    auto* refresh = new QPushButton("Обновить", bar);
    exportButton_ = new QPushButton("Экспорт CSV ...", bar);
    layout->addWidget(refresh);
    layout->addWidget(exportButton_);

    connect(periodBox_, &QComboBox::currentIndexChanged, this, [this] { PeriodChosen(); });
    for (QDateTimeEdit* edit : {fromEdit_, toEdit_}) {
        connect(edit, &QDateTimeEdit::editingFinished, this, [this] {
            // The edits cause a read only in the Custom period; otherwise PeriodChosen rewrites
            // them.
            if (periodBox_->currentIndex() == static_cast<int>(HistoryPeriodKind::Custom)) {
                FieldChosen();
            }
        });
    }
    connect(fieldBox_, &QComboBox::currentIndexChanged, this, [this] { FieldChosen(); });
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(exportButton_, &QPushButton::clicked, this, [this] { AskExport(); });
    return bar;
}

QWidget* HistoryWindow::BuildPlotTab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    readout_ = new QLabel(tab);
    // Keeps the row's height while the readout is empty, so the plot does not jump as text comes
    // and goes.
    readout_->setMinimumHeight(readout_->sizeHint().height());
    chartView_ = new HistoryChartView(*readout_, tab);
    auto* plot = new QChart;
    plot->legend()->setAlignment(Qt::AlignRight);
    // The view made a chart of its own and releases it without deleting it.
    QChart* madeByTheView = chartView_->chart();
    chartView_->setChart(plot);
    delete madeByTheView;
    // Zoom, drag and double click reach the window through this callback.
    chartView_->SetOnRangeChanged([this](qint64 from, qint64 to) { SpanChanged(from, to); });
    layout->addWidget(chartView_, 1);
    auto* hint = new QLabel(
        "Колесо мыши: масштаб, перетаскивание: сдвиг, двойной щелчок: весь "
        "период",
        tab);
    auto* row = new QHBoxLayout;
    row->addWidget(readout_, 1);
    row->addWidget(hint);
    layout->addLayout(row);
    return tab;
}

QWidget* HistoryWindow::BuildTableTab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Записи:", tab));
    kindBox_ = new QComboBox(tab);
    for (const KindChoice& choice : kKinds) {
        kindBox_->addItem(choice.name, static_cast<int>(choice.kind));
    }
    row->addWidget(kindBox_);
    row->addStretch(1);
    layout->addLayout(row);
    table_ = new HistoryTableModel(this);
    tableView_ = new QTableView(tab);
    tableView_->setModel(table_);
    tableView_->verticalHeader()->hide();
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(tableView_, 1);
    connect(kindBox_, &QComboBox::currentIndexChanged, this, [this] { ReadTable(); });
    return tab;
}

QChart* HistoryWindow::Chart() const {
    return chartView_->chart();
}

void HistoryWindow::Refresh() {
    const std::string error = ListSources();
    // A list error is written after FieldChosen, so FieldChosen's own status text does not replace
    // it.
    ShowSize();
    FieldChosen();
    if (!error.empty()) {
        statusLabel_->setText(QString::fromStdString(error));  // why nothing is listed
    }
}

std::string HistoryWindow::ListSources() {
    // The selection is remembered by kind and label, because the list is rebuilt and indexes
    // change. It is sorted for binary_search below.
    std::vector<std::pair<bool, std::string>> picked;
    for (const HistorySource& source : PickedSources()) {
        picked.emplace_back(source.IsMeter(), source.Label());
    }
    std::sort(picked.begin(), picked.end());
    std::string error;
    std::vector<HistorySource> listed = ListHistorySources(host_.store, error);
    // Signals stay blocked while the list is cleared and refilled, so no selection change reads
    // the plot midway.
    const QSignalBlocker quiet(sources_);
    sources_->clear();
    listed_ = std::move(listed);
    for (std::size_t i = 0; i < listed_.size(); ++i) {
        // Filled before it joins the list: an item made inside the list looks itself up in
        // all the rows for each value set, which at 100,000 rows took seconds.
        auto* item = new QListWidgetItem(QString::fromStdString(listed_[i].Label()));
        // Each item keeps its index into listed_, which PickedSources and SelectRows read back.
        item->setData(Qt::UserRole, static_cast<int>(i));
        sources_->addItem(item);
    }
    SelectRows([&picked](const HistorySource& source) {
        return std::binary_search(picked.begin(), picked.end(),
                                  std::pair<bool, std::string>{source.IsMeter(), source.Label()});
    });
    return error;
}

// One selection for all the rows: selecting row by row costs a pass over the selection each,
// which at a city's 100,000 rows held the window for seconds.
int HistoryWindow::SelectRows(const std::function<bool(const HistorySource&)>& wanted) {
    // Returns the first selected row, or -1 when none matched.
    QItemSelection selection;
    int first = -1;
    for (int row = 0; row < sources_->count(); ++row) {
        const auto index =
            static_cast<std::size_t>(sources_->item(row)->data(Qt::UserRole).toInt());
        if (index < listed_.size() && wanted(listed_[index])) {
            const QModelIndex at = sources_->model()->index(row, 0);
            selection.select(at, at);
            first = first < 0 ? row : first;
        }
    }
    // Blocked here too: callers decide whether to send the change, as ShowSelected does.
    const QSignalBlocker quiet(sources_);
    sources_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    return first;
}

std::vector<HistorySource> HistoryWindow::PickedSources() const {
    QModelIndexList rows = sources_->selectionModel()->selectedIndexes();
    // Sorted by row so sources come back in list order, whatever order the rows were selected in.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<HistorySource> picked;
    for (const QModelIndex& row : rows) {
        const auto index = static_cast<std::size_t>(row.data(Qt::UserRole).toInt());
        if (index < listed_.size()) {
            picked.push_back(listed_[index]);
        }
    }
    return picked;
}

void HistoryWindow::SelectUnits(const std::vector<std::uint32_t>& serials) {
    // Relists from the store before selecting, so the serials are matched against current sources.
    ListSources();
    ShowSelected(SelectRows([&serials](const HistorySource& source) {
        return source.unit &&
               std::find(serials.begin(), serials.end(), source.unit->serial) != serials.end();
    }));
}

void HistoryWindow::SelectMeter(const HistoryId& station, std::string_view meter) {
    ListSources();
    ShowSelected(SelectRows([&station, meter](const HistorySource& source) {
        return source.meter && source.meter->station == station && source.meter->meter == meter;
    }));
}

void HistoryWindow::ShowSelected(int firstRow) {
    if (firstRow >= 0) {
        sources_->scrollToItem(sources_->item(firstRow));
    }
    // The selection was set with signals blocked, so the change is sent here by hand. That fits
    // the field to the picks and reads the plot.
    emit sources_->itemSelectionChanged();
}

void HistoryWindow::SetPeriod(HistoryPeriodKind kind) {
    // Setting the index the box already has emits no change, so PeriodChosen is called directly.
    if (periodBox_->currentIndex() == static_cast<int>(kind)) {
        PeriodChosen();
        return;
    }
    periodBox_->setCurrentIndex(static_cast<int>(kind));
}

void HistoryWindow::SetCustomPeriod(HistoryTimeMs from, HistoryTimeMs to) {
    {
        // Blocked so the index change does not read the plot with the old edit times. PeriodChosen
        // runs once, after both edits are set.
        const QSignalBlocker quietBox(periodBox_);
        periodBox_->setCurrentIndex(static_cast<int>(HistoryPeriodKind::Custom));
    }
    fromEdit_->setDateTime(LocalTime(from));
    toEdit_->setDateTime(LocalTime(to));
    PeriodChosen();
}

HistoryPeriod HistoryWindow::Period() const {
    // The edits show local time, and toMSecsSinceEpoch turns it back into UTC milliseconds.
    return HistoryPeriod{fromEdit_->dateTime().toMSecsSinceEpoch(),
                         toEdit_->dateTime().toMSecsSinceEpoch()};
}

void HistoryWindow::PeriodChosen() {
    const auto kind = static_cast<HistoryPeriodKind>(periodBox_->currentIndex());
    const bool custom = kind == HistoryPeriodKind::Custom;
    fromEdit_->setEnabled(custom);
    toEdit_->setEnabled(custom);
    if (!custom) {
        // Preset periods end at the host's clock at the moment of choosing and do not move on by
        // themselves.
        const HistoryPeriod period = PeriodEndingAt(kind, host_.now());
        fromEdit_->setDateTime(LocalTime(period.from));
        toEdit_->setDateTime(LocalTime(period.to));
    }
    FieldChosen();
}

void HistoryWindow::FieldChosen() {
    // Clearing the span drops any zoom. A pending span timer still fires but then does nothing.
    span_.reset();
    const HistoryPeriod period = Period();
    ReadPlot(period.from, period.to);
    ReadTable();
}

void HistoryWindow::SpanChanged(qint64 from, qint64 to) {
    // 0, 0 is the double click asking for the whole period, so the edit boxes' period is read
    // again.
    if (from == 0 && to == 0) {
        FieldChosen();
        return;
    }
    // Each call restarts the single-shot timer, so only the last span is read.
    span_ = HistoryPeriod{from, to};
    spanTimer_.start();
}

void HistoryWindow::ReadPlot(HistoryTimeMs from, HistoryTimeMs to) {
    // An empty or reversed period draws nothing and leaves the chart as it was.
    if (to <= from) {
        statusLabel_->setText("Конец периода раньше его начала.");
        return;
    }
    HistoryPlotRequest request;
    request.sources = PickedSources();
    request.field =
        HistoryPlotFields()[static_cast<std::size_t>(std::max(fieldBox_->currentIndex(), 0))];
    request.from = from;
    request.to = to;
    // One column per pixel of the plot area as last laid out; before layout, or when the area is
    // narrower than 100, 100 columns.
    request.columns = std::max(static_cast<int>(Chart()->plotArea().width()), kLeastColumns);
    int points = 0;
    std::string error;
    // On a read failure the chart keeps the lines read before it, and the error replaces the point
    // count.
    if (!FillHistoryChart(*Chart(), host_.store, request, points, error)) {
        statusLabel_->setText(QString::fromStdString(error));
        return;
    }
    statusLabel_->setText(request.sources.empty() ? "Выберите светильники или счётчики слева."
                                                  : "Точек на графике: " + QString::number(points));
}

HistoryFilter HistoryWindow::TableFilter(std::size_t limit) const {
    HistoryFilter filter;
    // The kind comes from the item's data, not from its index.
    filter.kind = static_cast<HistoryKind>(kindBox_->currentData().toInt());
    const HistoryPeriod period = Period();
    filter.from = period.from;
    filter.to = period.to;
    filter.limit = limit;
    // A source of the other kind adds nothing: meters count only for station kinds, and units only
    // for the others.
    for (const HistorySource& source : PickedSources()) {
        if (source.meter && IsStationKind(filter.kind)) {
            filter.stations.push_back(source.meter->station);
        } else if (source.unit && !IsStationKind(filter.kind)) {
            filter.units.push_back(source.unit->devEui);
        }
    }
    return filter;
}

void HistoryWindow::ReadTable() {
    // Index 1 is the table tab, the second one added in the constructor.
    if (tabs_->currentIndex() != 1) {
        return;  // read when the tab is shown
    }
    // At most kMaxTableRows rows are read, and reaching that count is shown as a cut-off table.
    const HistoryFilter filter = TableFilter(kMaxTableRows);
    std::vector<std::vector<std::string>> rows;
    std::string error;
    const char separator = host_.decimalSeparator;
    const bool read = host_.store.ReadRows(
        filter,
        [&rows, separator](const HistoryRecord& record) {
            // Cells are formatted as the CSV writes them, with the host's decimal separator.
            rows.push_back(HistoryCsvCells(record, separator));
            return true;
        },
        error);
    // Rows read before a failure are still shown, with the error in the status line.
    table_->SetRows(filter.kind, std::move(rows));
    tableView_->resizeColumnsToContents();
    if (!read) {
        statusLabel_->setText(QString::fromStdString(error));
    } else if (static_cast<std::size_t>(table_->rowCount()) >= kMaxTableRows) {
        statusLabel_->setText("Показаны первые " + QString::number(kMaxTableRows) +
                              " строк; экспорт запишет все.");
    } else {
        statusLabel_->setText("Строк: " + QString::number(table_->rowCount()));
    }
}

// Both texts are read from the store on the GUI thread, every 5 seconds and on Refresh.
void HistoryWindow::ShowSize() {
    std::string text =
        "Размер базы: " + HistorySizeText(host_.store.SizeBytes(), host_.decimalSeparator);
    const std::string behind = HistoryBacklogText(host_.store.Backlog(), host_.now());
    if (!behind.empty()) {
        text += " · " + behind;
    }
    sizeLabel_->setText(QString::fromStdString(text));
}

bool HistoryWindow::ExportCsv(const std::filesystem::path& file, std::string& error) {
    // Blocks the caller until the file is written and cannot be stopped.
    return WriteHistoryCsvFile(host_.store, TableFilter(0), host_.decimalSeparator, file, error,
                               nullptr);
}

void HistoryWindow::StartExport(const std::filesystem::path& file) {
    // One export at a time: a request while Exporting() is true is ignored.
    if (Exporting()) {
        return;
    }
    const QString fileName = QString::fromStdString(file.string());
    exportButton_->setEnabled(false);
    statusLabel_->setText("Идёт экспорт в " + fileName + " ...");
    // Reset before the thread starts, since StopExport leaves the flag set.
    stopExport_ = false;
    exportThread_ = std::thread(
        [this, file, fileName, filter = TableFilter(0), separator = host_.decimalSeparator] {
            std::string error;
            const bool written =
                WriteHistoryCsvFile(host_.store, filter, separator, file, error, &stopExport_);
            // Queued to the window; dropped with the window when it is already gone.
            QMetaObject::invokeMethod(
                this,
                [this, fileName, written, reason = QString::fromStdString(error)] {
                    ExportEnded(fileName, written, reason);
                },
                Qt::QueuedConnection);
        });
}

void HistoryWindow::ExportEnded(const QString& fileName, bool written, const QString& error) {
    // The thread's last act is queuing this call, so the join only waits for that to return.
    if (exportThread_.joinable()) {
        exportThread_.join();
    }
    if (closed_) {
        return;  // stopped by the close; the file was left as it was
    }
    exportButton_->setEnabled(true);
    if (!written) {
        statusLabel_->clear();
        // On failure the part file is already removed, and the reason is shown in a dialog.
        app::ShowMessage(this, error, "Ошибка", app::MessageKind::Error);
        return;
    }
    statusLabel_->setText("Записано: " + fileName);
}

void HistoryWindow::StopExport() {
    if (exportThread_.joinable()) {
        // The flag reaches ExportHistoryCsv through WriteHistoryCsvFile. The join then waits for
        // the thread however long it takes.
        stopExport_ = true;
        exportThread_.join();
    }
}

void HistoryWindow::AskExport() {
    QFileDialog dialog(this, "Экспорт истории в CSV файл");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter("Файл экспорта (*.csv)");
    dialog.setDefaultSuffix("csv");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    StartExport(std::filesystem::path(S(dialog.selectedFiles().first())));
}

void HistoryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows, such as a restore from the window system, and every later show skip this,
    // so placement and the first listing happen once.
    if (event->spontaneous() || restored_) {
        return;
    }
    restored_ = true;
    app::LoadFormPlacement(*this);
    // The source list is first read here, not in the constructor.
    Refresh();
}

void HistoryWindow::closeEvent(QCloseEvent* event) {
    // closeEvent can run more than once; the guard keeps the stop, the save and the onClosed call
    // to the first.
    if (!closed_) {
        closed_ = true;
        // The store may go before the window's deferred deletion.
        StopExport();
        app::SaveFormPlacement(*this);
        if (host_.onClosed) {
            host_.onClosed();
        }
    }
    QWidget::closeEvent(event);
}

}  // namespace nocturna::views
