#pragma once

// TAppForm: the main window. Builds the whole layout, menus, timers and dialogs; at creation
// computes the start-up values, opens the settings store and applies every stored setting to
// the controls in a fixed order, and from then on writes every setting change to the file at
// once. Controls and handlers carry the names used throughout the program so that each
// behaviour can be found by name; they are public so tests can drive the window as a user
// would.
//
// Creating the window is two steps: the constructor builds the controls, FormCreate() (called
// once, before the window is shown) computes the start-up values and applies the settings.
// Between the two, tests can watch the controls to see the order of start-up.

#include "app/colorvalues.h"
#include "app/linesequence.h"
#include "app/settingsstore.h"
#include "app/statustext.h"
#include "base/appenvironment.h"
#include "base/textencoding.h"
#include "port/portsession.h"
#include "receive/panetexttarget.h"
#include "receive/receivestamper.h"
#include "receive/terminalscreen.h"
#include "receive/trafficlogwriter.h"
#include "receive/utf8streamdecoder.h"
#include "transmit/filelistmodel.h"
#include "transmit/sendformat.h"
#include "transmit/sendlaterscheduler.h"
#include "transmit/sendtextedit.h"

#include <QColor>
#include <QFont>
#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QButtonGroup;
class QCheckBox;
class QColorDialog;
class QComboBox;
class QFileDialog;
class QFontDialog;
class QLabel;
class LineBar;
class LineSequenceRunner;
class QLineEdit;
class QMenu;
class PaneTextJob;
class PortWatcher;
class ReadPane;
class LocaleFormats;
class TChecker;
class TFormSendLater;
class TNewVer;
class WallClockWatcher;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QSocketNotifier;
class QSplitter;
class QStatusBar;
class QTableView;
class QTimer;
class QToolButton;

class TAppForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TAppForm(AppEnvironment env, QWidget* parent = nullptr);
    ~TAppForm() override;

    SettingsStore& settings() { return *m_settings; }
    const AppEnvironment& environment() const { return m_env; }
    StatusText* statusPanel(int index) const { return m_statusPanels[index]; }

    // Writes one key of section "Settings" and the whole file; a failed write is shown.
    void writeSetting(const QString& key, const QString& value);
    // Keeps the language chosen in the language window for the next start (key LanguageFile):
    // a file name such as "German.lang.txt", or "English".
    void SetLanguageFile(const QString& Filename);

    // The port session: the open line (null while disconnected) and the connected flag.
    SerialDevice* PortHandle() const { return m_port.device(); }
    const PortSession& portSession() const { return m_port; }
    bool PortConnected = false;
    // Connected, but the device went away (unplugged); it is opened again when it comes back.
    bool DeviceGone = false;
    // Bytes read from and written to the port since the last connect or Clear.
    quint64 BytesReadCount = 0;
    quint64 BytesSentCount = 0;

    // Opens and configures the port named `comPortText`; true on success. With showErrors the
    // reason of a failure is shown in a message box.
    bool ComOlustur(const QString& comPortText, bool showErrors);
    // Configures the open port from the boxes and the Advanced ticks; true only if every step
    // succeeded.
    bool ComSetup();
    void ComKapa();
    // Turns port paths into devices from the next connect on; tests stand in devices of their
    // own.
    void setDeviceFactory(PortSession::DeviceFactory factory) {
        m_port.setDeviceFactory(std::move(factory));
    }

    // Received text not yet shown; kept across disconnects until a display tick shows it.
    QString PendingReceived;
    // The folder last picked with Browse... in this run.
    QString LastBrowseFolder;
    // Takes what the port reader has read (at most about 1 MiB a call) into PendingReceived,
    // with the times it was read while Timestamps1 is ticked, counting every byte; reports
    // bytes the reader had to drop, and lets go of a device that went away. Returns how many
    // bytes it took.
    qint64 ComOku();
    // How the port reader of the next connection reads (its queue's size, its clock); tests
    // set a small queue or a clock of their own.
    PortReader::Options readerOptions;
    // Queues one entry for today's "incoming" or "outgoing" log file and returns at once; the
    // log's own thread writes it. A failed write or a full queue is noted in the status bar,
    // once per logging session, never in a message box.
    void LogKaydet(const QString& appendStr, const QString& fileNameType);
    // The same for the raw log (Log Raw Bytes): `bytes` go to today's "incoming.bin" or
    // "outgoing.bin" exactly as they are.
    void LogKaydetRaw(const QByteArray& bytes, const QString& fileNameType);
    // How the log reaches the disk, its queue's bound and how long a quit waits for it; read
    // when logging first starts, so tests can stand in a slow disk before that.
    TrafficLogWriter::Options trafficLogOptions;
    // Waits until every log entry queued so far is written (or has failed), at most until
    // `deadline`; true when nothing is left.
    bool waitLogWritten(QDeadlineTimer deadline);

    // The one send routine: `str` in the current send format, in chunks of at most 32 bytes
    // with 50 ms between them, counted, shown and logged; reports its own failures.
    void ComTextGonder(const QString& str);
    // Waits `milliseconds` while handling every event (timers, clicks, other sends).
    void PumpedDelay(qint64 milliseconds);
    // Loads the lines of the file at `path` into the file list and switches to file mode; does
    // nothing when no file is there.
    void DosyaSec(const QString& path);
    // The position of the next file-list row to send.
    int FileLineIndex = 0;
    // The send format in force (Options > Send Format, or the box under the send button).
    SendFormat sendFormat() const;
    // The text encoding in force (Options > Text Encoding).
    TextEncoding textEncoding() const;
    // The send box's text with its line breaks as CR LF, as it is sent.
    QString sendBoxText() const;

    // Restores the read pane's colours and font from the settings; false when a stored value
    // does not convert (the message is shown and start-up stops there).
    bool FontHatirla();
    // Stores the pane's text colour and font (four keys, one write of the file).
    void FontKaydet();
    // The pane's colours as the settings file keeps them (0x00BBGGRR or a system colour). With
    // none stored, the system colours of the palette's base and text, so a dark desktop theme
    // gives a dark pane; system colours follow the palette as it changes.
    quint32 BackgroundColorValue = kWindowColor;
    quint32 TextColorValue = kWindowTextColor;

    // The window's dialogs, replaceable by tests; unset: the real dialogs.
    struct Dialogs {
        std::function<std::optional<QColor>(const QColor& initial)> chooseColor;
        std::function<std::optional<std::pair<QFont, QColor>>(const QFont&, const QColor&)>
            chooseFont;
        std::function<QString()> chooseSaveFile;
        // A Save or Copy that runs longer than this shows its progress with a Cancel (a
        // window-modal QProgressDialog, a child of the window).
        int progressDelayMs = 200;
    } dialogs;
    // The Save to File or Copy to Clipboard that runs now, done in steps while the window
    // stays free; null when none does.
    PaneTextJob* paneJob() const;

    // The Send Later window: created once, right after the main window's start-up, and only
    // hidden when closed.
    void createSendLaterWindow();
    TFormSendLater* FormSendLater = nullptr;
    const LocaleFormats& localeFormats() const { return *m_formats; }
    void BaglantiBasladi(const QString& comPortText);
    void BaglantiBitti();
    // Reads the port box's list anew (devices came or went); the box's text stays as it is.
    void refreshPortList();

    // Top bar.
    QWidget* Panel1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
           *Label5 = nullptr;
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr, *ComboBox3 = nullptr,
              *ComboBox4 = nullptr, *ComboBox5 = nullptr;
    QToolButton* ButtonWand = nullptr;
    QPushButton* ButtonConnect = nullptr;

    // Send area.
    QWidget* Panel2 = nullptr;
    QWidget* PanelLeft = nullptr;
    QPushButton *ButtonText = nullptr, *ButtonFile = nullptr;
    QWidget* PanelFile = nullptr;
    QTableView* ListView1 = nullptr;
    FileListModel* ListView1Model = nullptr;
    QCheckBox *CheckBoxStart = nullptr, *CheckBoxRepeat = nullptr, *CheckBoxClose = nullptr;
    SendTextEdit* EditSend = nullptr;
    QToolButton* ButtonSend = nullptr;
    // Under the send button: the send format in force, changeable there (Alt+M).
    QWidget* PanelSendRight = nullptr;
    QLabel* LabelSendFormat = nullptr;
    QComboBox* ComboBoxSendFormat = nullptr;
    QSplitter* Splitter1 = nullptr;

    // Control lines under the top bar (View > Control Lines, key ShowLines), and the runner
    // of its timed Pulse, Reset board and Break.
    LineBar* PanelLines = nullptr;
    LineSequenceRunner* LineRunner = nullptr;
    // Beside Bytes Read: the line's error counts since the connect, shown only when one is not
    // zero.
    StatusText* StatusBarLineErrors = nullptr;

    // Read-type bar and read pane.
    QWidget* Panel3 = nullptr;
    QToolButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr,
                *Button5 = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr,
                 *RadioButton4 = nullptr, *RadioButton5 = nullptr;
    QButtonGroup* ReadTypeGroup = nullptr;
    ReadPane* Memo1 = nullptr;

    // Log bar and status bar.
    QWidget* Panel4 = nullptr;
    QPushButton* ButtonLog = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* EditLogDir = nullptr;
    QPushButton* Button7 = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    // Main menu.
    QMenu *File1 = nullptr, *Edit1 = nullptr, *View1 = nullptr, *Options1 = nullptr,
          *ools1 = nullptr, *Help1 = nullptr;
    // Ticked: the control-line bar is shown (key ShowLines).
    QAction* ControlLines1 = nullptr;
    QAction *Clear1 = nullptr, *Save1 = nullptr, *N2 = nullptr, *Exit1 = nullptr;
    // Writes exactly the bytes received since the last Clear, whatever the pane shows.
    QAction* SaveRaw1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Find1 = nullptr;
    QAction *ChangeBackgroundColor1 = nullptr, *ChangeFont1 = nullptr, *N4 = nullptr;
    // Ticked: received data is shown and logged with the time it was read.
    QAction* Timestamps1 = nullptr;
    // Ticked: the ASCII view draws the colours and line edits of terminal sequences
    // (key TerminalColors).
    QAction* TerminalColors1 = nullptr;
    // Received text is decoded, and typed text encoded, as Latin-1 or UTF-8 (key TextEncoding).
    QMenu* TextEncoding1 = nullptr;
    QAction *Latin11 = nullptr, *UTF81 = nullptr;
    // Ticked: the digit views show rows of offsets, values and characters (key DumpLayout).
    QAction* DumpLayout1 = nullptr;
    // Ticked: the traffic logs hold exactly the bytes received and sent (key LogRaw).
    QAction* LogRaw1 = nullptr;
    QMenu* Advanced1 = nullptr;
    QMenu *O1 = nullptr, *XON1 = nullptr, *ODSR1 = nullptr, *OCTS1 = nullptr, *DTR1 = nullptr,
          *RTS1 = nullptr, *IDSR1 = nullptr;
    QAction *TOON = nullptr, *TOOFF = nullptr, *XONON = nullptr, *XONOFF = nullptr,
            *ODSRON = nullptr, *ODSROFF = nullptr, *OCTSON = nullptr, *OCTSOFF = nullptr,
            *DTRON = nullptr, *DTROFF = nullptr, *DTRHS = nullptr, *RTSON = nullptr,
            *RTSOFF = nullptr, *RTSHS = nullptr, *RTSTG = nullptr, *IDSRON = nullptr,
            *IDSROFF = nullptr;
    QAction* ChangeSendPeriod1 = nullptr;
    QMenu* SendFormat1 = nullptr;
    QAction *ASCII1 = nullptr, *HEX1 = nullptr, *BIN1 = nullptr;
    QAction *N1 = nullptr, *ResettoDefaults1 = nullptr;
    QAction* SendLater2 = nullptr;
    QAction *Help2 = nullptr, *N3 = nullptr, *UpdateNotifications1 = nullptr,
            *UpdateNotificationsBar = nullptr, *Language1 = nullptr, *SendFeedback1 = nullptr,
            *About1 = nullptr;

    // Pop-up menus.
    QMenu* PopupMenu1 = nullptr;
    QAction *SendPeriodically1 = nullptr, *SendLater1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction *Delete1 = nullptr, *DeleteAll1 = nullptr;

    // Timers.
    // The read tick runs when the port reader has something for the window (its wake
    // descriptor is readable); none while disconnected or the device is gone.
    QSocketNotifier* ReadPortNotifier = nullptr;
    // While the device is gone: looks for it once a second.
    QTimer* TimerReconnect = nullptr;
    // TimerSendPeriodically is precise, so no period is cut short; TimerSendLater is a precise
    // single shot aimed at the middle of the next second with a waiting entry, off while none
    // waits.
    QTimer *TimerStart = nullptr, *TimerDisplay = nullptr, *TimerSendPeriodically = nullptr,
           *TimerSendLater = nullptr, *TimerChecker = nullptr;

    // The update pop-up, once a check has asked for it (at most one a run).
    TNewVer* NewVer = nullptr;

    // Dialogs.
    QFontDialog* FontDialog = nullptr;
    QColorDialog* ColorDialog = nullptr;
    QFileDialog* SaveDialog = nullptr;
    QFileDialog* OpenDialog1 = nullptr;

public slots:
    void ChangeBackgroundColor1Click();
    void ChangeFont1Click();
    void Clear1Click();
    void Save1Click();
    void Copy1Click();

    void SendLater1Click();
    void SendLater2Click();
    void TimerSendLaterTimer();

    void ButtonSendClick();
    void ASCII1Click();
    void HEX1Click();
    void BIN1Click();
    void SendPeriodically1Click();
    void TimerSendPeriodicallyTimer();
    void ChangeSendPeriod1Click();
    void ButtonFileClick();
    void ButtonTextClick();
    void Delete1Click();
    void DeleteAll1Click();

    void TimerReadPortTimer();
    // The reader has something: taken now, or at the display tick when the stream is slow.
    void portReadable();
    void TimerDisplayTimer();
    void Timestamps1Click();
    void TerminalColors1Click();
    void TextEncodingClick();
    void DumpLayout1Click();
    void LogRaw1Click();
    void SaveRaw1Click();
    void TimerReconnectTimer();
    void ButtonLogClick();
    void Button7Click();

    void ButtonConnectClick();
    void ButtonWandClick();

    void TOONClick();
    void TOOFFClick();
    void XONONClick();
    void XONOFFClick();
    void ODSRONClick();
    void ODSROFFClick();
    void OCTSONClick();
    void OCTSOFFClick();
    void DTRONClick();
    void DTROFFClick();
    void DTRHSClick();
    void RTSONClick();
    void RTSOFFClick();
    void RTSHSClick();
    void RTSTGClick();
    void IDSRONClick();
    void IDSROFFClick();

    void FormCreate();
    void FormShow();
    void FormClose();
    void TimerStartTimer();
    void Exit1Click();
    void ResettoDefaults1Click();
    void Language1Click();
    void SendFeedback1Click();
    void About1Click();

    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox3Change();
    void ComboBox4Change();
    void ComboBox5Change();

    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();
    void RadioButton5Click();

    void EditLogDirChange();

    void CheckBoxRepeatClick();
    void CheckBoxCloseClick();
    void CheckBoxStartClick();

    void TimerCheckerTimer();
    void UpdateNotifications1Click();
    void Help2Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void buildMenus();
    void buildTimersAndDialogs();
    void connectHandlers();
    void applyStoredLineSettings();
    void storeExclusiveTick(QCheckBox* box, const char* key, QCheckBox* other);
    void connectPortHandlers();
    void watchPorts();
    void connectReceiveHandlers();
    // The control-line bar: its wiring, its stored state, and what a connect, a reopen and a
    // disconnect do to it.
    void connectLineHandlers();
    void applyStoredLineBarSettings();
    void ControlLines1Click();
    void linesConnected();
    void linesDisconnected();
    void showLineReading(const LineReading& reading, int generation);
    // Reads the lines now (after a change of ours; the watcher tells only of inputs).
    void readLinesNow();
    void setOutputLine(unsigned line, bool on);
    void runLineSequence(QList<LineStep> steps);
    void applyLineStep(const LineStep& step);
    // A duration key of settings.ini in milliseconds; `fallback` when absent or not sensible.
    int lineMs(const char* key, int fallback) const;
    // Shows the error counts beside Bytes Read (at the display tick).
    void showLineCounters();
    // Ticks the rendering options (colours, encoding, dump layout, raw log) as stored.
    void applyStoredRenderingSettings();
    void connectTransmitHandlers();
    void connectAppearanceHandlers();
    void connectServiceHandlers();
    QString serviceHost() const;
    // Opens a page or file for any window; what nothing could open is shown as an address.
    std::function<void(const QUrl&)> pageOpener() const;
    QColor displayColor(quint32 value, bool background) const;
    // Shows BackgroundColorValue and TextColorValue in the pane, as the palette now gives them.
    void showPaneColors();
    // Runs a Save or Copy: its progress shows past dialogs.progressDelayMs, its failure as a
    // message.
    void runPaneJob(PaneTextJob* job);
    void showPaneJobProgress();
    void showMessageFromConversion(const QString& text);
    bool isTextMode() const;
    bool isLogging() const;
    void setSendButtonSplit(bool split);
    void changeSendFormat(QAction* clicked);
    // The format a Send Format item stands for, and the item of a format.
    SendFormat formatOf(const QAction* item) const;
    QAction* sendFormatItem(SendFormat format) const;
    void fileLineStep();
    // Aims TimerSendLater at the next second with a waiting entry; stops it when none waits.
    void armSendLater();
    void showConnectionControls(bool connected);
    // The first status panel while connected: "Connected: " + the port + `state`; the port's
    // name gives way before the state when room is short.
    void showConnectedStatus(const QString& state = QString());
    // Why a send found no open line: not connected, or the device went away.
    QString noPortReason() const;
    ModeInputs modeInputs() const;
    // The read tick follows the port reader's wake descriptor; none while nothing is read.
    void watchPortDescriptor();
    // Switches the read tick off before the reader and its descriptor go away.
    void stopWatchingPort();
    void portWentAway();
    // Starts the display tick if it is not running: something is pending or a counter changed.
    void wakeDisplay();
    ReadView readView() const;
    // Appends a batch from the reader to PendingReceived (see ComOku).
    void takeReceived(const PortReader::Batch& batch, const PortReader& reader);
    // The traffic log's writer, made on first use from trafficLogOptions.
    TrafficLogWriter& logWriter();
    // Puts what the writer reported into the log's status note (on the window's thread).
    void showLogProblem(const TrafficLogProblem& problem);
    void showLogNote();

    AppEnvironment m_env;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<LocaleFormats> m_formats;
    PortSession m_port;
    QString m_connectedPortText; // what the status bar names while connected
    // Counts the connects, so a line report posted for an earlier connection is dropped.
    // Read on the watcher's thread.
    std::atomic<int> m_lineGeneration{0};
    // The counters as the status bar shows them; the display tick stops once they are shown.
    quint64 m_shownRead = ~quint64(0);
    quint64 m_shownSent = ~quint64(0);
    // Bytes the port reader dropped since the connect because its queue was full.
    quint64 m_lostBytes = 0;
    // While Timestamps1 is ticked: where each read's text starts in PendingReceived and when it
    // was read, so the display tick can stamp the read time rather than its own.
    QList<std::pair<qsizetype, QDateTime>> m_pendingReadTimes;
    ReceiveStamper m_stamper;
    // How received text was last shown: a change of view or option starts afresh.
    enum class RenderMode { None, Plain, Utf8, Terminal, Dump };
    RenderMode renderMode(ReadView view) const;
    RenderMode m_renderMode = RenderMode::None;
    // Terminal colours: the screen writes into the pane's text through the target; the read
    // time of what it is fed stamps the lines it starts.
    PaneTextTarget m_paneTarget;
    TerminalScreen m_screen{m_paneTarget};
    QDateTime m_lineTime;
    Utf8StreamDecoder m_utf8;
    // Shows and logs PendingReceived as the view and the options say.
    void showPending(ReadView view, bool logging);
    void changeRenderMode(PaneText& text, RenderMode mode);
    // Shows bytes the decoder holds for a character that has not come whole; returns the first
    // position changed.
    qsizetype flushDecoder(PaneText& text);
    // The same for the pane, once no more bytes come (disconnect).
    void flushReceived();
    // The pane was cleared: decoding and terminal state start again.
    void resetRendering();
    void setupPaneTarget();
    // The save dialog's answer (empty: cancelled).
    QString chooseSavePath();
    // How Save to File turns the pane's text into bytes in the text encoding in force.
    std::function<QByteArray(QStringView)> paneTextEncoder() const;
    // A dump's columns line up only in a fixed-pitch face.
    void applyPaneFixedPitch();
    DeviceError m_setupError;            // why the last ComSetup failed, for the message's detail
    QAction* m_sendFormatItem = nullptr; // the send format in force; null: ASCII
    StatusText* m_statusPanels[4] = {};
    std::shared_ptr<TChecker> m_checker; // shared: its incomplete type may die anywhere
    bool m_ending = false; // set once this copy is on its way out: nothing more is written
    // Tells when devices come or go; null when the list is read only once.
    PortWatcher* m_portWatcher = nullptr;
    // Which Send Later entries are due, and when to look next; with the Send Later window.
    std::unique_ptr<SendLaterScheduler> m_sendLaterScheduler;
    WallClockWatcher* m_wallClock = nullptr; // aims the Send Later tick again when the clock is set
    // The traffic log's thread and queue; its report reaches the window as a posted call.
    std::unique_ptr<TrafficLogWriter> m_logWriter;
    // The status bar's note about the log, made when there is first something to say; what
    // it says in this logging session: why a write failed, and whether entries were dropped.
    StatusText* m_logNote = nullptr;
    QString m_logFailure;
    qsizetype m_logFailureFolderFrom = 0, m_logFailureFolderLength = 0;
    bool m_logDropped = false;
    bool m_logging = false; // Start Logging pressed, and Stop Logging not yet
    QPointer<PaneTextJob> m_paneJob;
    QPointer<QProgressDialog> m_paneJobProgress;
    QProgressBar* m_paneJobBar = nullptr; // the dialog's bar, set without processing events
};
