#ifndef SETTING_H
#define SETTING_H

#include "items.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

struct ExchangeOrigin;
struct ExpansionTrace;

// A log record: 1 error, 2 warning, 3 debug; any other level is plain text.
struct YBLog
{
    int level = 0;
    QString text;
};

// The process-wide store: configuration directory, loaded settings, session
// variables, log filter and last error. The request engine and the catalogue
// readers are static members too; each group lives in its own source file.
class Setting : public QObject
{
    Q_OBJECT

public:
    ~Setting() override;

    static Setting *instance();
    static QJsonObject &settings();
    static QMap<QString, QVariant> *session();
    // Writers of the session call this once their writes are done, so that
    // views of the session follow on the same event-loop pass.
    static void notifySessionChanged();
    static int logLevel();
    static void log(YBLog log);
    void setError(const QString &error);
    static QString lastError();
    // Why the last read of settings.json failed; None when it did not.
    struct LoadFailure
    {
        enum class Reason { None, Unreadable, NotJson };
        Reason reason = Reason::None;
        QString message; // the file's error text, or the parser's
        int offset = -1; // NotJson: where the parser stopped
    };

    // False when settings.json could not be read or parsed; the settings
    // then stay as they were and loadError says why, naming the file.
    static bool loadSettings();
    static QString loadError();
    static LoadFailure loadFailure();
    // The directory whose settings.json gave the settings in force; empty
    // while none has, and the settings are the empty object.
    static QString liveSettingDir();
    // Before the store's first read, this makes dir the only one read.
    static void useSettingDir(const QString &dir);
    // Makes dir current and loads its settings.json, leaving the per-user
    // list of directories untouched: for callers that name a directory once.
    static void loadSettingsFrom(const QString &dir);
    static QString settingDir();

    // The per-user list of known configuration directories, the current one last.
    static QStringList filePaths();
    static void setFilePaths(const QStringList &paths);

    // Asks for the value of an INPUT_ variable; false means no value (cancelled
    // or none to give), which expands as empty text.
    using InputPrompt = std::function<bool(const QString &key, QString *value)>;
    // The register installs its dialog; with no prompt set, INPUT_ variables
    // expand as empty text.
    static void setInputPrompt(InputPrompt prompt);

    // Template expansion with the process's own values: these settings and
    // session, the installed prompt and today's date; warnings go to the log,
    // and what was read to the trace when one is given.
    static QString parseTemplate(const QString &text, ExpansionTrace *trace = nullptr);
    static QJsonValue findJsonValue(const QJsonObject &object, const QString &key);

    // Service transport. One exchange at a time: the origin (or the source
    // alone) says who asks and what the request was expanded from, for the
    // exchange record.
    static bool sendData(const QByteArray &request, QByteArray &reply,
                         const QString &source = QString());
    static bool sendData(const QByteArray &request, QByteArray &reply,
                         const ExchangeOrigin &origin);
    static bool sendJson(const QJsonObject &request, QJsonObject &response,
                         const QString &source = QString());
    static bool sendJson(const QJsonObject &request, QJsonObject &response,
                         const ExchangeOrigin &origin);
    static void cancelExchange(); // cancels the running exchange, if any (no window needed)
    static bool isExchangeRunning();

    // Request files in the configuration directory. Where a file is made, a
    // name that could leave the directory (a separator, NUL, "." or "..") or
    // that Windows cannot hold in a file name (a control character, one of
    // < > : " | ? *) is refused; where one is read or removed, only the first.
    static bool isSafeRequestName(const QString &name);
    static bool isReachableRequestName(const QString &name);
    // The template's expansion, parsed; the trace as parseTemplate's.
    static QJsonObject loadRequest(const QString &name, ExpansionTrace *trace = nullptr);
    static QString readReqData(const QString &name, const QString &kind);
    static bool saveReqData(const QString &name, const QString &content, const QString &kind);
    static bool deleteReqData(const QString &name, const QString &kind);
    static QStringList listReqData(const QString &kind);

    // Catalogue readers
    static QList<ProductItem> products();
    static QList<PayItem> payList();

signals:
    void hasError();
    void newLog(YBLog log);
    void sessionChanged();
    // After every loadSettings(): the directory or its settings.json may have changed.
    void settingsLoaded();

private:
    Setting();
    static Setting *loaded();
    bool load();
    bool loadFrom(const QString &dir);
    bool fail(LoadFailure failure, const QString &error);

    bool m_loaded = false;
    QJsonObject m_settings;
    QString m_liveDir;
    QString m_lastError;
    QString m_loadError;
    LoadFailure m_loadFailure;
    QMap<QString, QVariant> *m_session = nullptr;
};

#endif // SETTING_H
