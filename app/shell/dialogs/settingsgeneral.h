#pragma once

#include "app/shell/dialogs/settingspagetemplate.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// "General": the interface language and the address and port on which the device layer
// listens for network hubs. It shows the address bound now, not the stored one; saving
// validates, stores and rebinds at once.
class SettingsGeneral : public SettingsPageTemplate
{
    Q_OBJECT
public:
    explicit SettingsGeneral(QWidget* parent = nullptr);

    void readCurrentValues();
    bool save() override;
    void refresh() override;
    QString title() const override;

    QComboBox* langList() const { return langList_; }
    QLineEdit* addressEdit() const { return address_; }
    QLineEdit* portEdit() const { return port_; }

    // A dotted IPv4 address of four decimal parts 0-255.
    static bool isDottedIpv4(const QString& text);
    // Decimal digits only, 1-65535; the port in `port`.
    static bool parsePort(const QString& text, unsigned short* port);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebindWhenShown();
    void reportBind(int result, bool wasNull);

    QString boundAddress_;
    QString language_;
    int boundPort_ = 0;
    QLabel* langLabel_ = nullptr;
    QComboBox* langList_ = nullptr;
    QGroupBox* group_ = nullptr;
    QLabel* addressLabel_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLabel* portLabel_ = nullptr;
    QLineEdit* port_ = nullptr;
};
