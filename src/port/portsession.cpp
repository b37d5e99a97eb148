/*
 * Opens, configures, reads and lets go of one serial device, and keeps what is needed to open it
 * again. open() records the identity and link, and a successful setup() records the applied
 * settings; reopen() needs both. release() ends the watcher and reader threads before it closes
 * the device, while close() also forgets the identity, link and settings, so a reopen() after
 * close() fails. startReading() works only once a device is open, and it makes a watcher only when
 * a line report was set before it.
 */
#include "port/portsession.h"

#include "port/portnames.h"
#include "port/serialports.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The by-id name that stands for the same device as `path`, else `path` itself; empty for a
// pseudo-terminal's own numbered name, which is handed to the next terminal opened.
QString identityOf(const QString& path, const QString& byIdFolder) {
    if (QFileInfo(path).absolutePath() == QDir(byIdFolder).absolutePath())
        return path; // already a by-id name
    if (const QString name = byIdNameFor(path, byIdFolder); !name.isEmpty())
        return QDir(byIdFolder).absoluteFilePath(name);
    // With no by-id name, a /dev/pts path gets an empty identity, so canReopen() is false;
    // cleanPath makes a spelling such as /dev/./pts/3 match too.
    if (QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(QLatin1String("/dev/pts/")))
        return QString();
    return path;
}

} // namespace

PortSession::PortSession(DeviceFactory factory, QString byIdFolder)
    : m_factory(std::move(factory)), m_byIdFolder(std::move(byIdFolder)) {
    // An empty factory is replaced, so every later m_factory call has a target.
    if (!m_factory)
        m_factory = [](const QString& path) { return makeSerialDevice(path); };
}

PortSession::~PortSession() {
    close();
}

DeviceError PortSession::open(const QString& portText) {
    // A failed open returns before m_device is set, so the session then holds no device and has
    // forgotten the one before.
    close();
    m_applied.reset();
    const QString path = devicePathFor(portText);
    std::unique_ptr<SerialDevice> device = m_factory(path);
    if (const DeviceError error = device->open())
        return error;
    m_device = std::move(device);
    m_identity = path == QLatin1String(kLoopbackPort) ? path : identityOf(path, m_byIdFolder);
    // A link is kept only when no by-id name was found and the path is not a pseudo-terminal's:
    // for those, the identity differs from the path.
    m_link = m_identity == path ? PortLink::of(path) : std::nullopt;
    return {};
}

void PortSession::release() {
    m_watcher.reset(); // stops and joins its thread before the device is touched
    m_reader.reset();  // likewise
    if (m_device) {
        m_device->close();
        m_device.reset();
    }
}

DeviceError PortSession::startReading(PortReader::Options options) {
    if (!m_device)
        return {DeviceError::Io, 0, QStringLiteral("The port is not open.")};
    // A session that already reads keeps its reader; the new options are not used.
    if (m_reader)
        return {};
    auto reader = std::make_unique<PortReader>(*m_device, std::move(options));
    if (const DeviceError error = reader->start())
        return error;
    m_reader = std::move(reader);
    // The watcher starts only after the reader has started; a reader that fails to start leaves no
    // watcher.
    if (m_lineReport) {
        m_watcher = std::make_unique<LineWatcher>(*m_device, m_lineReport);
        m_watcher->setPollingEnabled(m_linePolling);
        m_watcher->start();
    }
    return {};
}

void PortSession::setLinePolling(bool enabled) {
    m_linePolling = enabled;
    if (m_watcher)
        m_watcher->setPollingEnabled(enabled);
}

DeviceError PortSession::reopen() {
    release();
    // m_applied is set only by a successful setup(), so opening without a setup leaves nothing to
    // reopen.
    if (!m_applied || m_identity.isEmpty())
        return {DeviceError::Io, 0, QStringLiteral("There is no port to open again.")};
    if (m_link && !m_link->leadsToSameDevice())
        return {DeviceError::NotFound, 0,
                QStringLiteral("The link no longer leads to the device that was connected.")};
    std::unique_ptr<SerialDevice> device = m_factory(m_identity);
    if (const DeviceError error = device->open())
        return error;
    // The device is closed and dropped, but the identity and settings stay, so reopen() can be
    // tried again.
    if (const DeviceError error = device->configure(*m_applied)) {
        device->close();
        return error;
    }
    m_device = std::move(device);
    if (m_link)
        m_link = PortLink::of(m_identity); // the link as it now is leads to this device
    return {};
}

DeviceError PortSession::setup(const ModeInputs& inputs) {
    // The mode string is recorded even when no device is open or it fails to parse.
    m_lastMode = buildModeString(inputs);
    if (!m_device)
        return {DeviceError::Io, 0, QStringLiteral("The port is not open.")};
    const ModeParseResult parsed = parseModeString(m_lastMode);
    // A rejected text leaves nothing to apply; the caller closes the port again.
    if (!parsed.settings)
        return {DeviceError::BadSettings, 0, parsed.error};
    if (const DeviceError error = m_device->configure(*parsed.settings))
        return error;
    // When configure fails, the settings of the setup before stay as the ones reopen() applies.
    m_applied = parsed.settings;
    return {};
}

void PortSession::close() {
    release();
    m_applied.reset();
    m_identity.clear();
    m_link.reset();
}
