// The main window's controls, menus, timers and dialogs: names, captions, hints, sizes and
// initial states. Behaviour lives in tappform.cpp.

#include "app/flowlayout.h"
#include "app/icons.h"
#include "app/linebar.h"
#include "app/portbox.h"
#include "app/singlelinevalidator.h"
#include "app/statustext.h"
#include "app/tappform.h"
#include "base/desktopfont.h"
#include "port/serialports.h"
#include "receive/readpane.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets the Qt object name and hands back the same pointer, so each widget can be built, named and
// assigned in one expression; the name is what QObject::findChild and style-sheet selectors such
// as #ComboBox1 match.
template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A row or column on `owner` with the given margins and spacing.
template <typename Layout> Layout* boxLayout(QWidget* owner, QMargins margins, int spacing) {
    // Constructing a layout with a widget as parent installs it as that widget's layout, so each
    // owner passed here must not already have one; the margins and spacing are then set on that
    // installed layout.
    auto* layout = new Layout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// A bare named QWidget that only serves as a container; its children and look come from the layout
// that the caller installs on it afterwards.
QWidget* panel(const char* name, QWidget* parent) {
    return named(new QWidget(parent), name);
}

// Every box made here is editable, with its items fixed at construction. Its width is fixed here
// too and does not follow the items, which is why ComboBox1 passes 0 and sets its width later.
QComboBox* editableBox(const char* name, int width, const QStringList& items, QWidget* parent) {
    auto* box = named(new QComboBox(parent), name);
    box->setEditable(true);
    box->setValidator(new SingleLineValidator(box)); // its text is stored
    // Typed texts stay texts of the box; they never become new items.
    box->setInsertPolicy(QComboBox::NoInsert);
    // The width is fixed before the items go in, so a long item is cut off by the box rather than
    // widening it.
    box->setFixedWidth(width);
    box->addItems(items);
    return box;
}

// A push button with a caption and an icon at a fixed size, so its look does not change when the
// caption or the font changes.
QPushButton* textButton(const char* name, const QString& caption, const QString& icon, QSize size,
                        QWidget* parent) {
    auto* button = named(new QPushButton(caption, parent), name);
    button->setIcon(brevaneIcon(icon));
    button->setFixedSize(size);
    return button;
}

// A square tool button whose icon is 8 pixels smaller than the button: for example, side 25 gives
// a 17 by 17 icon and side 30 gives 22 by 22, leaving 4 pixels on each side.
QToolButton* iconButton(const char* name, const QIcon& icon, int side, QWidget* parent) {
    auto* button = named(new QToolButton(parent), name);
    button->setIcon(icon);
    button->setFixedSize(side, side);
    button->setIconSize(QSize(side - 8, side - 8));
    return button;
}

// Adds a named action to the menu. An empty icon name, which is the default, leaves the action
// without an icon instead of looking one up.
QAction* item(QMenu* menu, const char* name, const QString& caption,
              const QString& icon = QString()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    if (!icon.isEmpty())
        action->setIcon(brevaneIcon(icon));
    return action;
}

// A separator is itself a QAction, so it is named like any other item and can be found by that
// name.
QAction* separator(QMenu* menu, const char* name) {
    QAction* action = menu->addSeparator();
    action->setObjectName(QLatin1String(name));
    return action;
}

// Names both the QMenu and the action that opens it in the parent menu, the latter with "Item"
// appended (TextEncoding1 and TextEncoding1Item), so the two objects never share a name.
QMenu* submenu(QMenu* parent, const char* name, const QString& caption) {
    QMenu* menu = parent->addMenu(caption);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name) + QLatin1String("Item"));
    return menu;
}

// A group of ticked items of which exactly one is ticked at a time.
QAction* choice(QMenu* menu, QActionGroup* group, const char* name, const QString& caption,
                bool ticked = false) {
    // The action is made checkable and its initial state is set before it joins the group; each
    // group built in buildMenus passes true for exactly one of its choices, so every group starts
    // with one item ticked.
    QAction* action = item(menu, name, caption);
    action->setCheckable(true);
    action->setChecked(ticked);
    group->addAction(action);
    return action;
}

// With the Exclusive policy, clicking the item that is already ticked leaves it ticked, unlike
// ExclusiveOptional, so a group can never be left with nothing ticked once something is ticked.
// The group is owned by its parent.
QActionGroup* exclusiveGroup(QObject* parent) {
    auto* group = new QActionGroup(parent);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    return group;
}

// Only names the timer and sets its interval in milliseconds. The timer is neither started nor
// made single-shot here; buildTimersAndDialogs does that for each timer that needs it.
QTimer* timer(const char* name, int interval, QObject* parent) {
    auto* t = named(new QTimer(parent), name);
    t->setInterval(interval);
    return t;
}

} // namespace

// Builds the widget tree from top to bottom: top bar, line bar, splitter (send area above,
// read-type bar and read pane below), log bar, then status bar. buildMenus relies on the widgets
// created here.
void TAppForm::buildLayout() {
    auto* central = new QWidget(this);
    setCentralWidget(central);
    // With zero margins and spacing, the panels touch the window edges and each other; each panel
    // sets its own inner margins.
    auto* column = boxLayout<QVBoxLayout>(central, QMargins(0, 0, 0, 0), 0);

    // Top bar: port, line settings, auto-detect and connect.
    Panel1 = panel("Panel1", central);
    // The top bar holds the wrapping settings area and the connect button side by side.
    auto* top = boxLayout<QHBoxLayout>(Panel1, QMargins(6, 3, 6, 3), 4);
    // The port and line settings wrap into a second row when the window is narrow (a small
    // screen, or a large scale factor) rather than forcing the window wider than the screen.
    auto* settings = new QWidget(Panel1);
    settings->setObjectName(QStringLiteral("Panel1Settings"));
    auto* flow = new FlowLayout(settings, 12, 2);
    // The flow area gets no margins of its own, so its rows start at the top bar's 6 and 3 pixel
    // margins.
    flow->setContentsMargins(0, 0, 0, 0);
    Label1 = named(new QLabel(QStringLiteral("Port"), Panel1), "Label1");
    // Width 0 is only a placeholder: the real width is computed once the port list is in the box.
    ComboBox1 = editableBox("ComboBox1", 0, {}, Panel1); // its width follows from its list
    preparePortBox(ComboBox1);
    // When the environment supplies a port-list function, its result fills the box; otherwise the
    // box is filled from portBoxList given an empty list.
    setPortList(ComboBox1, m_env.portList ? m_env.portList() : portBoxList({}));
    // Selects the first entry of whatever list was set, so the box starts showing a port entry and
    // not empty text.
    ComboBox1->setCurrentIndex(0);
    // portBoxWidth reads the box's own items, so it must run after setPortList has filled the
    // list.
    ComboBox1->setFixedWidth(portBoxWidth(ComboBox1));
    // A 25-pixel square button, which gives a 17-pixel icon; auto-raise draws it flat until the
    // mouse is over it.
    ButtonWand = iconButton("ButtonWand", brevaneIcon("wand", "wand-gray"), 25, Panel1);
    ButtonWand->setToolTip(QStringLiteral("Auto Detect"));
    ButtonWand->setAutoRaise(true);
    Label2 = named(new QLabel(QStringLiteral("Baud rate"), Panel1), "Label2");
    ComboBox2 = editableBox("ComboBox2", 70,
                            {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                             "38400", "56000", "57600", "115200", "128000", "256000"},
                            Panel1);
    // In this list "9600" is item 6 (counting from 0, starting at "110"). If the text were ever
    // removed from the list, findText would return -1 and the box would start with no current
    // item.
    ComboBox2->setCurrentIndex(ComboBox2->findText(QStringLiteral("9600")));
    Label3 = named(new QLabel(QStringLiteral("Parity"), Panel1), "Label3");
    // No current index is set: adding items to an empty QComboBox selects the first, so Parity
    // starts at "NO" and, below, Stop bits starts at "1".
    ComboBox3 = editableBox("ComboBox3", 60, {"NO", "EVEN", "ODD", "MARK", "SPACE"}, Panel1);
    Label4 = named(new QLabel(QStringLiteral("Data bits"), Panel1), "Label4");
    ComboBox4 = editableBox("ComboBox4", 50, {"5", "6", "7", "8"}, Panel1);
    // Index 3 of "5" to "8" is "8", the data-bit default.
    ComboBox4->setCurrentIndex(3);
    Label5 = named(new QLabel(QStringLiteral("Stop bits"), Panel1), "Label5");
    ComboBox5 = editableBox("ComboBox5", 50, {"1", "1.5", "2"}, Panel1);
    // Created before the group helper runs, because that helper reads this button's height (32
    // here) to size every group.
    ButtonConnect =
        textButton("ButtonConnect", QStringLiteral("CONNECT"), "connect", QSize(110, 32), Panel1);
    // Each label stays with its box.
    const auto group = [&](std::initializer_list<QWidget*> widgets) {
        // Each label and box pair gets its own row widget, so the flow layout moves them as a
        // single piece. Adding them to that row re-parents them from Panel1 to the row widget.
        auto* g = new QWidget(settings);
        // Every group is as tall as the connect button, so all wrapped rows share one height and
        // line up with it.
        g->setFixedHeight(ButtonConnect->height());
        auto* row = boxLayout<QHBoxLayout>(g, QMargins(0, 0, 0, 0), 4);
        for (QWidget* w : widgets)
            row->addWidget(w);
        flow->addWidget(g);
    };
    group({Label1, ComboBox1, ButtonWand});
    for (auto [label, box] : {std::pair{Label2, ComboBox2}, std::pair{Label3, ComboBox3},
                              std::pair{Label4, ComboBox4}, std::pair{Label5, ComboBox5}})
        group({label, box});
    // Stretch 1 gives the settings area all spare width. The connect button, aligned to the top,
    // stays beside the first row when the settings wrap onto a second one.
    top->addWidget(settings, 1);
    top->addWidget(ButtonConnect, 0, Qt::AlignTop);
    column->addWidget(Panel1);
    PanelLines = named(new LineBar(central), "PanelLines");
    column->addWidget(PanelLines);

    // Send area above the splitter; read-type bar and read pane below it.
    Splitter1 = named(new QSplitter(Qt::Vertical, central), "Splitter1");
    // A 5-pixel handle with live resizing; since children cannot collapse, neither the send area
    // nor the read area can be dragged down to nothing.
    Splitter1->setHandleWidth(5);
    Splitter1->setOpaqueResize(true);
    Splitter1->setChildrenCollapsible(false);

    Panel2 = panel("Panel2", Splitter1);
    auto* send = boxLayout<QHBoxLayout>(Panel2, QMargins(2, 2, 2, 2), 2);
    PanelLeft = panel("PanelLeft", Panel2);
    // 60 pixels holds the 57-pixel-wide Text and File buttons with a little room to spare.
    PanelLeft->setFixedWidth(60);
    auto* modes = boxLayout<QVBoxLayout>(PanelLeft, QMargins(0, 0, 0, 0), 2);
    ButtonText =
        textButton("ButtonText", QStringLiteral("Text"), "textedit32", QSize(57, 30), PanelLeft);
    ButtonText->setEnabled(false);
    ButtonFile =
        textButton("ButtonFile", QStringLiteral("File"), "folderfile32", QSize(57, 30), PanelLeft);
    modes->addWidget(ButtonText);
    modes->addWidget(ButtonFile);
    modes->addStretch(1);

    PanelFile = panel("PanelFile", Panel2);
    // 338 pixels covers the file list plus the 100-pixel column of check boxes beside it.
    PanelFile->setFixedWidth(338);
    auto* fileRow = boxLayout<QHBoxLayout>(PanelFile, QMargins(0, 0, 0, 0), 2);
    ListView1 = named(new QTableView(PanelFile), "ListView1");
    // The model is parented to the view, so it is deleted together with the view.
    ListView1Model = new FileListModel(ListView1);
    ListView1->setModel(ListView1Model);
    ListView1->horizontalHeader()->hide();
    ListView1->horizontalHeader()->setStretchLastSection(true);
    ListView1->verticalHeader()->hide();
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font's line height plus 4 pixels and cannot be resized by
    // the user.
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 4);
    ListView1->setShowGrid(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // With CustomContextMenu, a right click emits customContextMenuRequested instead of showing a
    // default menu; buildMenus connects that signal to PopupMenu2.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* checks = new QWidget(PanelFile);
    checks->setFixedWidth(100);
    auto* checkColumn = new QVBoxLayout(checks);
    checkColumn->setContentsMargins(2, 0, 0, 0);
    CheckBoxStart = named(new QCheckBox(QStringLiteral("Auto Start"), checks), "CheckBoxStart");
    CheckBoxRepeat = named(new QCheckBox(QStringLiteral("Auto Repeat"), checks), "CheckBoxRepeat");
    CheckBoxClose = named(new QCheckBox(QStringLiteral("Auto Close"), checks), "CheckBoxClose");
    checkColumn->addWidget(CheckBoxStart);
    checkColumn->addWidget(CheckBoxRepeat);
    checkColumn->addWidget(CheckBoxClose);
    checkColumn->addStretch(1);
    fileRow->addWidget(ListView1);
    fileRow->addWidget(checks);
    // Starts hidden, so the send row first shows only PanelLeft, the send editor and
    // PanelSendRight.
    PanelFile->hide();

    EditSend = named(new SendTextEdit(Panel2), "EditSend");
    // An always-visible scroll bar keeps the editor's text width the same whether or not the text
    // overflows.
    EditSend->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ButtonSend = named(new QToolButton(Panel2), "ButtonSend");
    ButtonSend->setText(QStringLiteral("SEND"));
    ButtonSend->setIcon(brevaneIcon("send"));
    ButtonSend->setIconSize(QSize(24, 24));
    ButtonSend->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // MenuButtonPopup splits the button: the main part sends, and the arrow part opens the menu
    // attached in buildMenus.
    ButtonSend->setPopupMode(QToolButton::MenuButtonPopup);
    ButtonSend->setFixedSize(110, 64);
    ButtonSend->setEnabled(false);
    // The send format stands under the send button, so what the box holds is never a guess;
    // it changes the format exactly as Options > Send Format does.
    PanelSendRight = panel("PanelSendRight", Panel2);
    auto* right = boxLayout<QVBoxLayout>(PanelSendRight, QMargins(0, 0, 0, 0), 2);
    // The "&m" in the caption, together with the buddy set below, makes Alt+M move focus to the
    // format box.
    LabelSendFormat =
        named(new QLabel(QStringLiteral("For&mat:"), PanelSendRight), "LabelSendFormat");
    ComboBoxSendFormat = named(new QComboBox(PanelSendRight), "ComboBoxSendFormat");
    ComboBoxSendFormat->addItems(
        {QStringLiteral("ASCII"), QStringLiteral("HEX"), QStringLiteral("BIN")});
    ComboBoxSendFormat->setToolTip(
        QStringLiteral("How the send box is sent: as text (ASCII), or as HEX digit pairs or BIN "
                       "groups of eight digits"));
    LabelSendFormat->setBuddy(ComboBoxSendFormat);
    // The row's layout is installed on an unnamed widget that is never kept in a variable;
    // parentWidget() gets that widget back when it is added to the column.
    auto* formatRow = boxLayout<QHBoxLayout>(new QWidget(PanelSendRight), QMargins(0, 0, 0, 0), 4);
    formatRow->addWidget(LabelSendFormat);
    formatRow->addWidget(ComboBoxSendFormat, 1);
    right->addWidget(ButtonSend);
    right->addWidget(formatRow->parentWidget());
    right->addStretch(1);
    send->addWidget(PanelLeft);
    send->addWidget(PanelFile);
    send->addWidget(EditSend, 1);
    send->addWidget(PanelSendRight);

    auto* lower = new QWidget(Splitter1);
    auto* lowerColumn = boxLayout<QVBoxLayout>(lower, QMargins(3, 0, 3, 0), 0);
    Panel3 = panel("Panel3", lower);
    // 30 pixels high, the same as the 30-pixel square buttons placed in it.
    Panel3->setFixedHeight(30);
    auto* readBar = boxLayout<QHBoxLayout>(Panel3, QMargins(0, 0, 0, 0), 0);
    Button1 = iconButton("Button1", brevaneIcon("Item6"), 30, Panel3);
    Button2 = iconButton("Button2", brevaneIcon("Item8"), 30, Panel3);
    Button3 = iconButton("Button3", brevaneIcon("Item2"), 30, Panel3);
    Button4 = iconButton("Button4", brevaneIcon("Item36"), 30, Panel3);
    Button5 = iconButton("Button5", brevaneIcon("Item17"), 30, Panel3);
    for (QToolButton* b : {Button1, Button2, Button3, Button4, Button5})
        readBar->addWidget(b);
    readBar->addSpacing(20);
    // A QButtonGroup is exclusive by default, so exactly one read type stays selected once
    // RadioButton1 is checked below.
    ReadTypeGroup = new QButtonGroup(Panel3);
    RadioButton1 = named(new QRadioButton(QStringLiteral("ASCII"), Panel3), "RadioButton1");
    RadioButton2 = named(new QRadioButton(QStringLiteral("HEX"), Panel3), "RadioButton2");
    RadioButton2->setToolTip(QStringLiteral("Hexadecimal"));
    RadioButton3 = named(new QRadioButton(QStringLiteral("DEC"), Panel3), "RadioButton3");
    RadioButton3->setToolTip(QStringLiteral("Decimal"));
    RadioButton4 = named(new QRadioButton(QStringLiteral("OCT"), Panel3), "RadioButton4");
    RadioButton4->setToolTip(QStringLiteral("Octal"));
    RadioButton5 = named(new QRadioButton(QStringLiteral("BIN"), Panel3), "RadioButton5");
    RadioButton5->setToolTip(QStringLiteral("Binary"));
    for (QRadioButton* r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5}) {
        ReadTypeGroup->addButton(r);
        readBar->addWidget(r);
        readBar->addSpacing(6);
    }
    // ASCII is the read type at start.
    RadioButton1->setChecked(true);
    readBar->addStretch(1);
    Memo1 = named(new ReadPane(lower), "Memo1");
    lowerColumn->addWidget(Panel3);
    lowerColumn->addWidget(Memo1, 1);

    Splitter1->addWidget(Panel2);
    Splitter1->addWidget(lower);
    // Only the lower part takes extra height when the window grows; the send area keeps its size.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // These sizes are set before the window has its real height, so the two panes start in roughly
    // the ratio of 70 to 300.
    Splitter1->setSizes({70, 300});
    column->addWidget(Splitter1, 1);

    // Log bar.
    Panel4 = panel("Panel4", central);
    // 38 pixels is the 32-pixel log button plus the 3-pixel top and bottom margins.
    Panel4->setFixedHeight(38);
    auto* logRow = boxLayout<QHBoxLayout>(Panel4, QMargins(3, 3, 3, 3), 6);
    ButtonLog = textButton("ButtonLog", QStringLiteral("Start Logging"), "file_extension_log",
                           QSize(130, 32), Panel4);
    Label6 = named(new QLabel(QStringLiteral("Directory:"), Panel4), "Label6");
    // The directory label, edit and Browse button all start disabled.
    Label6->setEnabled(false);
    EditLogDir = named(new QLineEdit(Panel4), "EditLogDir");
    EditLogDir->setValidator(new SingleLineValidator(EditLogDir)); // its text is stored
    EditLogDir->setFixedWidth(235);
    EditLogDir->setEnabled(false);
    Button7 = textButton("Button7", QStringLiteral("Browse..."), "folder32", QSize(90, 32), Panel4);
    Button7->setEnabled(false);
    logRow->addWidget(ButtonLog);
    logRow->addWidget(Label6);
    logRow->addWidget(EditLogDir);
    logRow->addWidget(Button7);
    logRow->addStretch(1);
    column->addWidget(Panel4);

    // Status bar: connection, bytes read, bytes sent, last sent chunk.
    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    setStatusBar(StatusBar1);
    StatusBar1->setSizeGripEnabled(true);
    // Four panels: connection, bytes read, bytes sent, and the last chunk sent. The first and last
    // start empty.
    const QString texts[4] = {QString(), QStringLiteral("Bytes Read: 0"),
                              QStringLiteral("Bytes Sent: 0"), QString()};
    for (int i = 0; i < 4; ++i) {
        // StatusText receives 200 for panels 0 to 2 and 50 for panel 3.
        auto* label = new StatusText(texts[i], i < 3 ? 200 : 50, StatusBar1);
        label->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        // Only panel 3 has a stretch factor (1), so it alone takes the status bar's spare width.
        StatusBar1->addWidget(label, i < 3 ? 0 : 1);
        // statusPanel(3), which Clear1Click empties, is the last entry stored here.
        m_statusPanels[i] = label;
    }
}

// Must run after buildLayout: it reads ListView1, ButtonSend, Memo1 and Button1 to Button5, which
// only exist once the layout is built.
void TAppForm::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Each title's first letter is its access key (Alt+F, Alt+E, Alt+V, Alt+O, Alt+T, Alt+H).

    File1 = named(bar->addMenu(QStringLiteral("&File")), "File1");
    // Clear1, Save1 and Copy1 get their handlers in connectAppearanceHandlers. They use the same
    // icon names as Button1, Button2 and Button3, which trigger them.
    Clear1 = item(File1, "Clear1", QStringLiteral("Clear"), "Item6");
    Save1 = item(File1, "Save1", QStringLiteral("Save to File..."), "Item8");
    SaveRaw1 = item(File1, "SaveRaw1", QStringLiteral("Save Raw Bytes..."));
    N2 = separator(File1, "N2");
    Exit1 = item(File1, "Exit1", QStringLiteral("Exit"), "exit");

    Edit1 = named(bar->addMenu(QStringLiteral("&Edit")), "Edit1");
    Copy1 = item(Edit1, "Copy1", QStringLiteral("Copy to Clipboard"), "Item2");
    // Searches everything received since the last Clear, in a bar over the read pane.
    Find1 = item(Edit1, "Find1", QStringLiteral("Find..."));
    // The platform's standard Find key sequence.
    Find1->setShortcut(QKeySequence::Find);
    // The lambda reads Memo1 only when the action fires, so the read pane must already exist by
    // then, which buildLayout guarantees.
    connect(Find1, &QAction::triggered, this, [this] { Memo1->showFindBar(); });

    View1 = named(bar->addMenu(QStringLiteral("&View")), "View1");
    ControlLines1 = item(View1, "ControlLines1", QStringLiteral("Control Lines"));
    ControlLines1->setCheckable(true);
    // Checkable and ticked at start.
    ControlLines1->setChecked(true);

    Options1 = named(bar->addMenu(QStringLiteral("&Options")), "Options1");
    ChangeBackgroundColor1 = item(Options1, "ChangeBackgroundColor1",
                                  QStringLiteral("Change Background Color..."), "Item17");
    ChangeFont1 = item(Options1, "ChangeFont1", QStringLiteral("Change Font..."), "Item36");
    Timestamps1 = item(Options1, "Timestamps1", QStringLiteral("Timestamps"));
    Timestamps1->setCheckable(true);
    TerminalColors1 = item(Options1, "TerminalColors1", QStringLiteral("Terminal Colours"));
    TerminalColors1->setCheckable(true);
    TextEncoding1 = submenu(Options1, "TextEncoding1", QStringLiteral("Text Encoding"));
    // Latin-1 and UTF-8 are exclusive, and Latin-1 starts ticked.
    QActionGroup* encodings = exclusiveGroup(TextEncoding1);
    Latin11 = choice(TextEncoding1, encodings, "Latin11", QStringLiteral("Latin-1"), true);
    UTF81 = choice(TextEncoding1, encodings, "UTF81", QStringLiteral("UTF-8"));
    DumpLayout1 = item(Options1, "DumpLayout1", QStringLiteral("Dump Layout"));
    DumpLayout1->setCheckable(true);
    LogRaw1 = item(Options1, "LogRaw1", QStringLiteral("Log Raw Bytes"));
    LogRaw1->setCheckable(true);
    N4 = separator(Options1, "N4");
    Advanced1 = submenu(Options1, "Advanced1", QStringLiteral("Advanced"));
    O1 = submenu(Advanced1, "O1", QStringLiteral("TO (Time-out Processing)"));
    // One variable g is reused for each submenu's group; each group is parented to its own
    // submenu, so reusing the pointer loses nothing.
    QActionGroup* g = exclusiveGroup(O1);
    TOON = choice(O1, g, "TOON", QStringLiteral("ON"));
    TOOFF = choice(O1, g, "TOOFF", QStringLiteral("OFF"), true);
    XON1 = submenu(Advanced1, "XON1", QStringLiteral("XON Protocol"));
    g = exclusiveGroup(XON1);
    XONON = choice(XON1, g, "XONON", QStringLiteral("ON"));
    XONOFF = choice(XON1, g, "XONOFF", QStringLiteral("OFF"), true);
    ODSR1 = submenu(Advanced1, "ODSR1", QStringLiteral("ODSR (Data Set Ready)"));
    g = exclusiveGroup(ODSR1);
    ODSRON = choice(ODSR1, g, "ODSRON", QStringLiteral("ON"));
    ODSROFF = choice(ODSR1, g, "ODSROFF", QStringLiteral("OFF"), true);
    OCTS1 = submenu(Advanced1, "OCTS1", QStringLiteral("OCTS (Clear To Send)"));
    g = exclusiveGroup(OCTS1);
    OCTSON = choice(OCTS1, g, "OCTSON", QStringLiteral("ON"));
    OCTSOFF = choice(OCTS1, g, "OCTSOFF", QStringLiteral("OFF"), true);
    DTR1 = submenu(Advanced1, "DTR1", QStringLiteral("DTR (Data Terminal Ready)"));
    g = exclusiveGroup(DTR1);
    DTRON = choice(DTR1, g, "DTRON", QStringLiteral("ON"));
    DTROFF = choice(DTR1, g, "DTROFF", QStringLiteral("OFF"), true);
    // DTR has a third choice, Handshake, in the same exclusive group as ON and OFF.
    DTRHS = choice(DTR1, g, "DTRHS", QStringLiteral("Handshake"));
    RTS1 = submenu(Advanced1, "RTS1", QStringLiteral("RTS (Request To Send)"));
    g = exclusiveGroup(RTS1);
    RTSON = choice(RTS1, g, "RTSON", QStringLiteral("ON"));
    RTSOFF = choice(RTS1, g, "RTSOFF", QStringLiteral("OFF"), true);
    RTSHS = choice(RTS1, g, "RTSHS", QStringLiteral("Handshake"));
    // RTS has four choices; only one of ON, OFF, Handshake and Toggle can be ticked.
    RTSTG = choice(RTS1, g, "RTSTG", QStringLiteral("Toggle"));
    IDSR1 = submenu(Advanced1, "IDSR1", QStringLiteral("IDSR (DSR Circuit Sensitivity)"));
    g = exclusiveGroup(IDSR1);
    IDSRON = choice(IDSR1, g, "IDSRON", QStringLiteral("ON"));
    IDSROFF = choice(IDSR1, g, "IDSROFF", QStringLiteral("OFF"), true);
    ChangeSendPeriod1 =
        item(Options1, "ChangeSendPeriod1", QStringLiteral("Change Send Period..."));
    SendFormat1 = submenu(Options1, "SendFormat1", QStringLiteral("Send Format"));
    g = exclusiveGroup(SendFormat1);
    // ASCII starts ticked here, and the ComboBoxSendFormat in the send area lists the same three
    // formats.
    ASCII1 = choice(SendFormat1, g, "ASCII1", QStringLiteral("ASCII"), true);
    HEX1 = choice(SendFormat1, g, "HEX1", QStringLiteral("HEX"));
    BIN1 = choice(SendFormat1, g, "BIN1", QStringLiteral("BIN"));
    N1 = separator(Options1, "N1");
    ResettoDefaults1 = item(Options1, "ResettoDefaults1", QStringLiteral("Reset to Defaults..."));

    // The object name ools1 is used exactly as it stands, for both the member and the menu.
    ools1 = named(bar->addMenu(QStringLiteral("&Tools")), "ools1");
    SendLater2 = item(ools1, "SendLater2", QStringLiteral("Send Later..."));

    Help1 = named(bar->addMenu(QStringLiteral("&Help")), "Help1");
    Help2 = item(Help1, "Help2", QStringLiteral("Online Help"), "help");
    // F1 opens the online help.
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    N3 = separator(Help1, "N3");
    UpdateNotifications1 =
        item(Help1, "UpdateNotifications1", QStringLiteral("Update Notifications"));
    UpdateNotifications1->setCheckable(true);
    UpdateNotifications1->setChecked(true);
    // Shown, and enabled once the update check has finished: a user must be able to turn off
    // the request to the network.
    UpdateNotifications1->setEnabled(false);
    // A named separator between the update item and the items below it.
    UpdateNotificationsBar = separator(Help1, "UpdateNotificationsBar");
    // Shown: a user must be able to choose the language.
    Language1 = item(Help1, "Language1", QStringLiteral("Language..."), "flag");
    connect(Language1, &QAction::triggered, this, &TAppForm::Language1Click);
    // "&F" and "&A" are the access keys inside the Help menu.
    SendFeedback1 = item(Help1, "SendFeedback1", QStringLiteral("Send &Feedback..."), "feedback");
    connect(SendFeedback1, &QAction::triggered, this, &TAppForm::SendFeedback1Click);
    About1 = item(Help1, "About1", QStringLiteral("&About..."), "about");
    connect(About1, &QAction::triggered, this, &TAppForm::About1Click);

    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    SendPeriodically1 =
        item(PopupMenu1, "SendPeriodically1", QStringLiteral("Send Periodically"), "time_go");
    SendLater1 = item(PopupMenu1, "SendLater1", QStringLiteral("Send Later..."));
    // The send popup opens from the arrow part of ButtonSend.
    ButtonSend->setMenu(PopupMenu1);

    PopupMenu2 = named(new QMenu(this), "PopupMenu2");
    Delete1 = item(PopupMenu2, "Delete1", QStringLiteral("Delete Selected"));
    DeleteAll1 = item(PopupMenu2, "DeleteAll1", QStringLiteral("Delete All"));
    // The view reports the click position in viewport coordinates, so the position is mapped from
    // the viewport, not from the view, before the menu is placed.
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu2->popup(ListView1->viewport()->mapToGlobal(at));
    });

    // The icon buttons of the read-type bar do exactly what their menu items do.
    connect(Button1, &QToolButton::clicked, Clear1, &QAction::trigger);
    connect(Button2, &QToolButton::clicked, Save1, &QAction::trigger);
    connect(Button3, &QToolButton::clicked, Copy1, &QAction::trigger);
    connect(Button4, &QToolButton::clicked, ChangeFont1, &QAction::trigger);
    connect(Button5, &QToolButton::clicked, ChangeBackgroundColor1, &QAction::trigger);
}

// Creates the timers, with intervals in milliseconds, and the dialogs they share. Only TimerStart
// and TimerChecker are started here.
void TAppForm::buildTimersAndDialogs() {
    TimerStart = timer("TimerStart", 10, this);
    TimerDisplay = timer("TimerDisplay", 100, this);
    TimerReconnect = timer("TimerReconnect", 1000, this);
    TimerSendPeriodically = timer("TimerSendPeriodically", 100, this);
    // A coarse timer may fire up to 5 % early: a period is never cut short.
    TimerSendPeriodically->setTimerType(Qt::PreciseTimer);
    // Its 1000 ms interval is only a default until it is aimed at a moment of the wall clock.
    TimerSendLater = timer("TimerSendLater", 1000, this);
    // Aimed at a moment of the wall clock, once the Send Later window has its schedule.
    TimerSendLater->setTimerType(Qt::PreciseTimer);
    // Fires once for each start and does not repeat.
    TimerSendLater->setSingleShot(true);
    TimerChecker = timer("TimerChecker", 1000, this);
    // Running from the start; they tick once the message loop runs, after FormCreate().
    TimerStart->start();
    // Both timers were started above; TimerChecker ticks every 1000 ms.
    TimerChecker->start();

    FontDialog = named(new QFontDialog(desktopFont(8), this), "FontDialog");
    ColorDialog = named(new QColorDialog(this), "ColorDialog");
    // The custom-colour part is shown expanded: only Qt's own dialog has it.
    ColorDialog->setOption(QColorDialog::DontUseNativeDialog, true);
    // The dialog chooseSavePath runs when no chooseSaveFile function is supplied.
    SaveDialog = named(new QFileDialog(this), "SaveDialog");
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    // A typed name without an extension gets ".txt" appended.
    SaveDialog->setDefaultSuffix(QStringLiteral("txt"));
    SaveDialog->setNameFilters(
        {QStringLiteral("TXT File (*.txt)"), QStringLiteral("Any File (*)")});
    // Turning this option off means that choosing an existing file asks for confirmation before it
    // is overwritten.
    SaveDialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    OpenDialog1 = named(new QFileDialog(this), "OpenDialog1");
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // Only a single existing file can be chosen.
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
}
