/*
 * A window for the send-later schedule: a command box, a date picker, a time picker, one button
 * and a table whose entries live in a SendLaterModel. The schedule file is read once at
 * construction and written back whole after each button click or delete. The button's caption is
 * its mode: clicking a row loads that entry into the controls and turns ADD into EDIT, while
 * clicking empty space or deleting clears the box and returns it to ADD. A file that could not be
 * read completely is moved or copied aside first; if that fails, saving stays off for the rest of
 * the run.
 */
#include "transmit/tformsendlater.h"

#include "base/atomicfile.h"
#include "base/keepaside.h"
#include "base/localeformats.h"
#include "base/messageboxservice.h"
#include "base/regularfile.h"
#include "transmit/sendlatermodel.h"

#include <QAction>
#include <QDateEdit>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QTimeEdit>

namespace {

// Appends a full stop unless one is there, so a reason such as "Permission denied" can be followed
// by another sentence.
QString asSentence(const QString& text) {
    return text.endsWith(u'.') ? text : text + u'.';
}

// One phrase per kind of loss, e.g. two unreadable lines and undecodable characters give "2
// unreadable lines, characters that could not be decoded".
QString whatWasLost(const ParsedSchedule& parsed) {
    QStringList parts;
    if (parsed.unreadableLines == 1)
        parts << QStringLiteral("1 unreadable line");
    else if (parsed.unreadableLines > 1)
        parts << QStringLiteral("%1 unreadable lines").arg(parsed.unreadableLines);
    if (!parsed.lossless)
        parts << QStringLiteral("characters that could not be decoded");
    if (parsed.latin1Lines == 1)
        parts << QStringLiteral("1 line that is not UTF-8, read as Latin-1");
    else if (parsed.latin1Lines > 1)
        parts << QStringLiteral("%1 lines that are not UTF-8, read as Latin-1")
                     .arg(parsed.latin1Lines);
    return parts.join(QStringLiteral(", "));
}

} // namespace

TFormSendLater::TFormSendLater(SendLaterContext context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(std::move(context)) {
    setObjectName(QStringLiteral("TFormSendLater"));
    setWindowTitle(QStringLiteral("Send Later"));
    resize(615, 370);

    Memo1 = new SendTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker2 = new QTimeEdit(this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    // The pickers read and show dates and times as the list does, in the locale's formats.
    DateTimePicker1->setLocale(m_context.formats->dateDisplayLocale());
    DateTimePicker1->setDisplayFormat(m_context.formats->dateDisplayFormat());
    DateTimePicker2->setLocale(m_context.formats->timeDisplayLocale());
    DateTimePicker2->setDisplayFormat(m_context.formats->timeDisplayFormat());
    Button1 = new QPushButton(QStringLiteral("ADD"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(110, 53);

    ListView1 = new QTableView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    // The model is parented to the view and is deleted with it; entries() and every change to the
    // list go through it.
    ListView1Model = new SendLaterModel(ListView1);
    ListView1->setModel(ListView1Model);
    ListView1->verticalHeader()->hide();
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListView1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListView1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    ListView1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    ListView1->horizontalHeader()->resizeSection(1, 100);
    ListView1->horizontalHeader()->resizeSection(2, 100);
    ListView1->setShowGrid(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows are never edited in place: a click loads the row into the controls above, and the
    // button writes it back.
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse clicks in a scroll area reach its viewport, not the view, so the viewport is the one
    // filtered.
    ListView1->viewport()->installEventFilter(this);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Delete1 = PopupMenu1->addAction(QStringLiteral("Delete"));
    Delete1->setObjectName(QStringLiteral("Delete1"));
    SelectAll1 = PopupMenu1->addAction(QStringLiteral("Select All"));
    SelectAll1->setObjectName(QStringLiteral("SelectAll1"));
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // customContextMenuRequested gives the point in viewport coordinates for a scroll area,
        // hence the mapping from the viewport.
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
    });
    connect(Delete1, &QAction::triggered, this, &TFormSendLater::Delete1Click);
    connect(SelectAll1, &QAction::triggered, this, &TFormSendLater::SelectAll1Click);
    connect(Button1, &QPushButton::clicked, this, &TFormSendLater::Button1Click);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->addWidget(Memo1, 0, 0, 2, 1);
    grid->addWidget(DateTimePicker1, 0, 1);
    grid->addWidget(DateTimePicker2, 1, 1);
    grid->addWidget(Button1, 0, 2, 2, 1);
    grid->addWidget(ListView1, 2, 0, 1, 3);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);

    // Loads the schedule file once, before the window is first shown.
    FormCreate();
}

TFormSendLater::~TFormSendLater() = default;

const QList<SendLaterEntry>& TFormSendLater::entries() const {
    return ListView1Model->entries();
}

QString TFormSendLater::memoCommand() const {
    return Memo1->exactText();
}

void TFormSendLater::setMemoCommand(const QString& command) {
    Memo1->setExactText(command);
}

void TFormSendLater::FormCreate() {
    SendLaterHatirla();
}

void TFormSendLater::FormShow() {
    // The clock comes from the context; each show that is not spontaneous resets both pickers to
    // it, dropping what was set before the window was hidden.
    const QDateTime now = m_context.clock();
    DateTimePicker1->setDate(now.date());
    DateTimePicker2->setTime(now.time());
}

void TFormSendLater::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window brought back from the taskbar was never hidden: the pickers keep what the user
    // set in them.
    if (event->spontaneous())
        return;
    if (!m_placed) {
        // Centred on the main window's screen the first time; afterwards where the user left it.
        m_placed = true;
        // Without a parent the primary screen is used; if no screen is found the window stays
        // where the system put it.
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    FormShow();
}

void TFormSendLater::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window wherever the focus is, as in a dialog; closing only hides it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A click anywhere in the list, on a row or on empty space, once the selection has followed it.
bool TFormSendLater::eventFilter(QObject* watched, QEvent* event) {
    // Only left-button releases on the viewport count; the base returns false, so the view still
    // handles the event.
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        ListView1Click();
    return QWidget::eventFilter(watched, event);
}

// The smallest selected row, whatever order selectedRows gives them in; -1 when nothing is
// selected. Rows 5 and 2 selected give 2.
int TFormSendLater::firstSelectedRow() const {
    int first = -1;
    for (const QModelIndex& index : ListView1->selectionModel()->selectedRows())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

SendLaterEntry TFormSendLater::entryFromControls() const {
    return {memoCommand(), m_context.formats->shortDate(DateTimePicker1->date()),
            m_context.formats->longTime(DateTimePicker2->time())};
}

void TFormSendLater::Button1Click() {
    // ADD appends a new entry; EDIT, set by ListView1Click, overwrites the first selected row, and
    // with no row selected changes nothing.
    if (Button1->text() == QLatin1String("ADD")) {
        // An empty box adds nothing and only beeps, when a beep is set.
        if (Memo1->toPlainText().isEmpty()) {
            if (m_context.beep)
                m_context.beep();
        } else {
            ListView1Model->append(entryFromControls());
        }
    } else {
        const int row = firstSelectedRow();
        if (row >= 0)
            ListView1Model->replace(row, entryFromControls());
    }
    // Saved after every click, the beep and the empty EDIT included, so the file follows the list.
    SendLaterKaydet();
}

void TFormSendLater::ListView1Click() {
    const int row = firstSelectedRow();
    if (row < 0) {
        Memo1->clear();
        Button1->setText(QStringLiteral("ADD"));
        return;
    }
    const SendLaterEntry entry = entries().at(row);
    setMemoCommand(entry.command);
    const auto date = m_context.formats->readDate(entry.date);
    // An unreadable date or time shows an error and stops here: the memo already holds the
    // command, and the button keeps its caption.
    if (!date) {
        m_context.messages->showMessage(
            MessageIcon::Error, m_context.errorCaption,
            QStringLiteral("'%1' is not a valid date.").arg(entry.date));
        return;
    }
    DateTimePicker1->setDate(*date);
    const auto time = m_context.formats->readTime(entry.time);
    if (!time) {
        m_context.messages->showMessage(
            MessageIcon::Error, m_context.errorCaption,
            QStringLiteral("'%1' is not a valid time.").arg(entry.time));
        return;
    }
    DateTimePicker2->setTime(*time);
    Button1->setText(QStringLiteral("EDIT"));
}

void TFormSendLater::Delete1Click() {
    // All selected rows go in one call; the box is cleared and the button returns to ADD, since no
    // row is being edited any more.
    QList<int> rows;
    for (const QModelIndex& index : ListView1->selectionModel()->selectedRows())
        rows.append(index.row());
    ListView1Model->removeRowsAt(rows);
    Memo1->clear();
    Button1->setText(QStringLiteral("ADD"));
    SendLaterKaydet();
}

void TFormSendLater::SelectAll1Click() {
    ListView1->selectAll();
}

// Fills the model from m_context.filePath; every outcome but a missing file or a complete parse is
// reported once, through reportUnreadable.
void TFormSendLater::SendLaterHatirla() {
    const QString& path = m_context.filePath;
    const RegularFileRead read = readRegularFile(path);
    if (read.status == RegularFileRead::Status::Missing)
        return; // no schedule yet
    if (!read.ok()) {
        // Nothing of it can be loaded: it moves out of the way, so the first save makes a new
        // file instead of writing over it.
        reportUnreadable(QStringLiteral("Cannot read file \"%1\". %2 The schedule starts empty")
                             .arg(path, asSentence(read.reason)),
                         moveAside(path), QStringLiteral("the file was moved to"),
                         QStringLiteral("moved"));
        return;
    }
    // What was parsed is shown even from a damaged file; unreadable lines are simply absent from
    // the list.
    const ParsedSchedule parsed = parseSchedule(read.bytes, m_context.separator);
    ListView1Model->setEntries(parsed.entries);
    if (parsed.complete())
        return;
    // The next save writes only what was read, and as UTF-8, so the file as it is goes aside
    // first.
    const KeptAside kept = copyAside(path, read.bytes);
    QString problem;
    // Here only Latin-1 lines kept the read from being complete: no entry is missing, so the
    // message warns of wrong-looking characters instead.
    if (parsed.unreadableLines == 0 && parsed.lossless) {
        // Everything was read, but lines that are not UTF-8 were taken as Latin-1: a guess.
        problem = QStringLiteral("File \"%1\" is not all UTF-8 text: %2 read as Latin-1 (one "
                                 "character per byte), so some characters may look wrong. The "
                                 "entries are loaded and the next save writes them as UTF-8")
                      .arg(path, parsed.latin1Lines == 1
                                     ? QStringLiteral("1 line was")
                                     : QStringLiteral("%1 lines were").arg(parsed.latin1Lines));
    } else {
        problem = QStringLiteral("Part of file \"%1\" could not be read (%2). The other entries "
                                 "are loaded")
                      .arg(path, whatWasLost(parsed));
    }
    reportUnreadable(problem, kept, QStringLiteral("the file as it was is kept as"),
                     QStringLiteral("copied"));
}

// Ends the problem text with where the old file went. When moving or copying it aside failed,
// m_memoryOnly is set so SendLaterKaydet never writes over that file during this run, and the
// system's error text says why.
void TFormSendLater::reportUnreadable(const QString& problem, const KeptAside& kept,
                                      const QString& done, const QString& failed) {
    QString text = problem + QStringLiteral("; ");
    if (kept.ok()) {
        text += QStringLiteral("%1 \"%2\".").arg(done, kept.path);
    } else {
        m_memoryOnly = true;
        text += QStringLiteral("the file could not be %1 aside (%2), so it is left as it is and "
                               "changes to the schedule last only until the program ends.")
                    .arg(failed, qt_error_string(kept.sysErrno));
    }
    m_context.messages->showMessage(MessageIcon::Error, m_context.errorCaption, text);
}

// Writes the whole list, serialized with the separator, through replaceFileAtomically, which
// returns 0 on success or an error number. Nothing is written once m_memoryOnly is set; a failed
// write only shows an error and the list in the window stays as it is.
void TFormSendLater::SendLaterKaydet() {
    if (m_memoryOnly)
        return;
    const int err = replaceFileAtomically(m_context.filePath,
                                          serializeSchedule(entries(), m_context.separator));
    if (err != 0)
        m_context.messages->showMessage(MessageIcon::Error, m_context.errorCaption,
                                        QStringLiteral("Cannot create file \"%1\". %2")
                                            .arg(m_context.filePath, qt_error_string(err)));
}
