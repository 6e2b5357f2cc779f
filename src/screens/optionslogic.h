#pragma once

// The options dialog ("Settings") without its widgets: the check boxes and number boxes of
// the workstation settings and the report options, the port with its "Auto" search, the
// port type and the interface language. Check boxes change their setting in memory at
// once; "Save" clamps the number boxes and writes `config` and "system/protocol".

#include "core/protocoloptions.h"
#include "device/portmap.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tv {

class DeviceSearch;
class SecretStore;
struct TOptionData;

class OptionsLogic : public QObject {
    Q_OBJECT
public:
    // One check box: either a report option byte or a settings key (1 = checked).
    struct Check {
        const char* name;    // object name of the box, stable across languages
        const char* caption; // English source text
        int protocolByte = -1;
        int TOptionData::*field = nullptr;
    };
    static const std::vector<Check>& checks();

    enum class Number { MaxPulse, CompressionAfter, SystolicThreshold, SvrLimit, RefreshMinutes };
    // What "Save" stores for a typed text: the rules of each box (pulse 70..200, 100 when
    // not a number; systolic threshold 40..100 else 100, 50 when not a number; SVR limit
    // 1..20 else 6; compression 14 and refresh 2 minutes when not a number).
    static int stored_number(Number box, const QString& text);

    // The port types by position (`devtype`) and the languages with their codes.
    static QStringList port_types();
    static QStringList language_names();
    static QStringList language_codes();

    using PortLister = std::function<QList<PortEntry>()>;

    explicit OptionsLogic(TOptionData& options, SecretStore* secrets = nullptr, QObject* parent = nullptr);
    ~OptionsLogic() override;

    bool checked(const char* name) const;
    void setChecked(const char* name, bool on);
    ProtocolOptions& protocol() { return m_protocol; }

    QString numberText(Number box) const;
    void setNumberText(Number box, const QString& text);

    // The ports present; the lister defaults to the machine's serial ports. Tests and the
    // demo hand in their own (a pseudo-terminal is not listed by the system).
    void setPortLister(PortLister lister) { m_lister = std::move(lister); }
    QList<PortEntry> ports() const;
    static QString port_label(const PortEntry& port);
    // Index in ports() of the port the settings name, -1 when it is not present.
    int currentPortIndex(const QList<PortEntry>& ports) const;
    void choosePort(const PortEntry& port);

    // "Auto": tries the USB ports (all listed ones when a lister was handed in) one after
    // another with timers; searchFinished() tells the result. The window stays live.
    void startPortSearch();
    bool searching() const;

    int portType() const;
    void setPortType(int devtype);

    int languageIndex() const;
    // Stores the language code and puts its catalogue in force; true when it changed.
    bool setLanguage(int index);

    bool domestic() const;
    void toggleDomestic();
    // The device's venous-pressure measurement mode.
    bool vp() const;
    void toggleVp();

    // "Save": the number boxes by their rules, then `config` and "system/protocol".
    bool save();

signals:
    void searchProgress(int index, int total);
    // `found`: the port now in the settings, or 0 when no device answered.
    void searchFinished(int found);

private:
    TOptionData& m_opt;
    SecretStore* m_secrets;
    ProtocolOptions m_protocol;
    QStringList m_numbers;
    PortLister m_lister;
    QList<PortEntry> m_searched;
    std::unique_ptr<DeviceSearch> m_search;
};

}
